/*
 * Turns one captured frame into a PNG file: the pixels are first brought to straight RGBA, then
 * encoded in memory, and the file is opened only once the encoding has succeeded. The first step
 * that fails ends the call with its message.
 */
#include "png_frame.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/core.h>

#include "qm/engine/picture/png_write.hpp"

namespace qm_web {

std::string png_frame_name(std::uint32_t index) { return fmt::format("{:05}.png", index); }

std::expected<void, std::string> write_png_frame(const std::filesystem::path& folder,
                                                 std::uint32_t index,
                                                 std::span<const std::uint8_t> pixels,
                                                 const qm_engine::code::PixelLayout& layout,
                                                 std::uint32_t width, std::uint32_t height) {
  const auto rgba = qm_engine::code::straight_rgba(pixels, layout, width, height);
  if (rgba.empty()) return std::unexpected(std::string("the frame is smaller than its size"));
  const auto path = folder / png_frame_name(index);
  const auto png =
      qm_engine::sprite::encode_png({rgba, width, height, qm_engine::sprite::PngChannels::rgba});
  if (!png) return std::unexpected(png.error());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    return std::unexpected(
        fmt::format("couldn't write {}: {}", path.string(), std::strerror(errno)));
  const bool written = std::fwrite(png->data(), 1, png->size(), file) == png->size();
  // Writes are buffered, so a full disk may show only when fclose flushes. The close stands on its
  // own line so that the file is closed after a short write too.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed)
    return std::unexpected(
        fmt::format("couldn't write {}: {}", path.string(), std::strerror(errno)));
  return {};
}

}  // namespace qm_web
