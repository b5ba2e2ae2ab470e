// Preview frames as JPEG, by libjpeg-turbo straight from the renderer's RGBA. The frame's project
// time rides along in a comment marker, so whoever shows or checks a frame knows its moment.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm_engine::preview {

// `rgba` is width x height x 4 bytes (alpha ignored). Quality 1..100.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, int quality,
    std::optional<std::int64_t> time_us = std::nullopt);

// The time a frame was made for, from its comment marker; none when it has none.
std::optional<std::int64_t> jpeg_time_us(std::span<const std::uint8_t> jpeg);

}  // namespace qm_engine::preview
