// A captured frame as an 8-bit RGBA PNG file named by its index ("00000.png", "123456.png").
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "qm/engine/code/code_frames.hpp"

namespace qm_web {

std::string png_frame_name(std::uint32_t index);

std::expected<void, std::string> write_png_frame(const std::filesystem::path& folder,
                                                 std::uint32_t index,
                                                 std::span<const std::uint8_t> pixels,
                                                 const qm_engine::code::PixelLayout& layout,
                                                 std::uint32_t width, std::uint32_t height);

}  // namespace qm_web
