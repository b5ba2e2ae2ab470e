// The engine's one PNG writer: 8-bit RGB or RGBA rows as PNG bytes or a file, and the indexed
// form with a transparency table for small built-in pictures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qm_engine::sprite {

enum class PngChannels { rgb = 3, rgba = 4 };

// Rows top to bottom, `stride` bytes apart (0: width x channels, no padding).
struct PngRows {
  std::span<const std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PngChannels channels = PngChannels::rgba;
  std::size_t stride = 0;
};

// The writer's text on failure (a size of 0, too few bytes for the rows).
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const PngRows& rows);
std::expected<void, std::string> write_png_file(const std::filesystem::path& file,
                                                const PngRows& rows);

// One palette index a pixel, the palette's colours and their opacities (as many as colours);
// empty colours: `rows` are RGBA. Written row by row with the library's default filters and
// compression. Empty on failure.
struct IndexedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::uint8_t* rows = nullptr;
  std::vector<std::array<std::uint8_t, 3>> colours;
  std::vector<std::uint8_t> alphas;
};
std::vector<std::uint8_t> encode_png_by_rows(const IndexedPng& plan);

}  // namespace qm_engine::sprite
