#include "png_frame.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/core.h>

namespace qm_web {

std::string png_frame_name(std::uint32_t index) { return fmt::format("{:05}.png", index); }

std::expected<void, std::string> write_png_frame(const std::filesystem::path& folder, std::uint32_t index,
                                                 std::span<const std::uint8_t> pixels,
                                                 const qm_engine::code::PixelLayout& layout, std::uint32_t width,
                                                 std::uint32_t height) {
  const auto rgba = qm_engine::code::straight_rgba(pixels, layout, width, height);
  if (rgba.empty()) return std::unexpected(std::string("the frame is smaller than its size"));
  const auto path = folder / png_frame_name(index);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::unexpected(fmt::format("couldn't write {}: {}", path.string(), std::strerror(errno)));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  const int ok = png_image_write_to_stdio(&image, file, 0, rgba.data(), png_int_32(width * 4), nullptr);
  const bool closed = std::fclose(file) == 0;
  if (!ok) return std::unexpected(std::string(image.message));
  if (!closed) return std::unexpected(fmt::format("couldn't write {}: {}", path.string(), std::strerror(errno)));
  return {};
}

}  // namespace qm_web
