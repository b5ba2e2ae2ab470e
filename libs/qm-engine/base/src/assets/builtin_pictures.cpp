#include "qm/engine/assets/builtin_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <system_error>

#include <jpeglib.h>

#include "qm/engine/assets/asset_store.hpp"

namespace qm_engine::assets {

namespace {

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf back;
};

void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1); }
void jpeg_quiet(j_common_ptr, int) {}

}  // namespace

std::optional<sprite::Picture> decode_jpeg(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpeg_fail;
  err.base.emit_message = jpeg_quiet;
  // Declared before the jump point so a failure midway still sees what was made.
  sprite::Picture picture;
  std::vector<std::uint8_t> row;
  if (setjmp(err.back)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  info.out_color_space = JCS_RGB;
  if (info.image_width > 16384 || info.image_height > 16384) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_start_decompress(&info);
  picture.width = info.output_width;
  picture.height = info.output_height;
  picture.pixels.resize(std::size_t(picture.width) * picture.height * 4);
  row.resize(std::size_t(picture.width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    const std::size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, rows, 1);
    std::uint8_t* out = picture.pixels.data() + y * picture.width * 4;
    for (std::size_t x = 0; x < picture.width; ++x) {
      out[4 * x] = row[3 * x];
      out[4 * x + 1] = row[3 * x + 1];
      out[4 * x + 2] = row[3 * x + 2];
      out[4 * x + 3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return picture;
}

sprite::Picture shrink_picture(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                               std::uint32_t size) {
  const std::uint32_t want = std::max<std::uint32_t>(size, 16);
  const std::uint32_t longest = std::max(width, height);
  sprite::Picture out;
  if (longest <= want) {
    out.width = width;
    out.height = height;
    out.pixels.assign(rgba.begin(), rgba.end());
    return out;
  }
  const double s = double(want) / double(longest);
  out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(width * s)));
  out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(height * s)));
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const auto r0 = static_cast<std::uint32_t>(std::floor(y / s));
    const auto r1 = std::max(r0 + 1, std::min(static_cast<std::uint32_t>(std::floor((y + 1) / s)), height));
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const auto c0 = static_cast<std::uint32_t>(std::floor(x / s));
      const auto c1 = std::max(c0 + 1, std::min(static_cast<std::uint32_t>(std::floor((x + 1) / s)), width));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      std::uint64_t count = 0;
      for (std::uint32_t r = r0; r < r1 && r < height; ++r)
        for (std::uint32_t c = c0; c < c1 && c < width; ++c) {
          const std::uint8_t* p = rgba.data() + (std::size_t(r) * width + c) * 4;
          for (int k = 0; k < 4; ++k) sum[k] += p[k];
          ++count;
        }
      std::uint8_t* o = out.pixels.data() + (std::size_t(y) * out.width + x) * 4;
      for (int k = 0; k < 4; ++k) o[k] = static_cast<std::uint8_t>(count ? sum[k] / count : 0);
    }
  }
  return out;
}

std::optional<sprite::Picture> emoji_picture(std::string_view path, std::uint32_t size) {
  if (!path.starts_with("qm:emoji/")) return std::nullopt;
  return sprite::load_picture(std::string(path), size);
}

std::optional<sprite::Picture> builtin_picture(std::string_view path, std::uint32_t size) {
  if (path.size() > 8 && path.starts_with("qm:emoji/")) return emoji_picture(path, size);
  if (path.size() <= 6 || !path.starts_with("qm:bg/")) return std::nullopt;
  const std::string_view id = path.substr(6);
  if (!builtin_background_by_id(id)) return std::nullopt;
  const auto parent = music_dir().parent_path();
  std::error_code ec;
  if (parent.empty() || !std::filesystem::exists(parent, ec)) return std::nullopt;
  const auto file = read_whole_file(parent / "backgrounds" / (std::string(id) + ".qma"));
  if (!file) return std::nullopt;
  const auto opened = open_asset_container(*file);
  if (!opened) return std::nullopt;
  auto picture = decode_jpeg(opened->body);
  if (!picture) return std::nullopt;
  return shrink_picture(picture->width, picture->height, picture->pixels, size);
}

}  // namespace qm_engine::assets
