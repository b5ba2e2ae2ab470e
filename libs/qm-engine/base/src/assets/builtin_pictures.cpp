/*
 * Turns a "qm:" path into RGBA pixels. Emoji paths go to the sprite loader, while background paths
 * pass through a chain: the id is looked up, its container file is read and opened, the JPEG
 * inside is decoded, and the result is shrunk to the asked size. A step that fails ends the chain
 * with nullopt, so callers get a whole picture or none.
 */
#include "qm/engine/assets/builtin_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include "assets/rgb_pixels.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/picture/jpeg_read.hpp"

namespace qm_engine::assets {

std::optional<sprite::Picture> decode_jpeg(std::span<const std::uint8_t> bytes) {
  auto jpeg = sprite::read_jpeg(bytes);
  if (!jpeg) return std::nullopt;
  sprite::Picture picture;
  picture.width = jpeg->width;
  picture.height = jpeg->height;
  // The span is cut to exactly width * height * 3 bytes, so jpeg->rgb must hold at least that
  // many.
  picture.pixels =
      rgb_to_rgba(std::span(jpeg->rgb).first(std::size_t(picture.width) * picture.height * 3));
  return picture;
}

sprite::Picture shrink_picture(std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> rgba, std::uint32_t size) {
  const std::uint32_t want = std::max<std::uint32_t>(size, 16);
  const std::uint32_t longest = std::max(width, height);
  sprite::Picture out;
  if (longest <= want) {
    out.width = width;
    out.height = height;
    out.pixels.assign(rgba.begin(), rgba.end());
    return out;
  }
  // One factor serves both sides, which keeps the proportions: 256x100 with want 64 gives s = 0.25
  // and a 64x25 result, where output column 1 averages source columns 4 to 7.
  const double s = double(want) / double(longest);
  // A very thin picture would otherwise round to nothing: 4000x10 at 100 gives 10 * 0.025 = 0.25,
  // which is raised to 1.
  out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(width * s)));
  out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(height * s)));
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const auto r0 = static_cast<std::uint32_t>(std::floor(y / s));
    // At least one source row is taken even if rounding makes the range empty. That can push r1
    // past the last row, hence the extra r < height test below.
    const auto r1 =
        std::max(r0 + 1, std::min(static_cast<std::uint32_t>(std::floor((y + 1) / s)), height));
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const auto c0 = static_cast<std::uint32_t>(std::floor(x / s));
      const auto c1 =
          std::max(c0 + 1, std::min(static_cast<std::uint32_t>(std::floor((x + 1) / s)), width));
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
  // The id must be a known background before it becomes part of a file name.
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
