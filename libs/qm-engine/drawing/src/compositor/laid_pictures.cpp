#include "compositor/laid_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "compositor/sprite_pass.hpp"

namespace qm_engine::compositor {

namespace {

bool whole(float v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e7f; }
bool zero(const draw_list::Vec4& v) { return v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0; }

// The software GPU's 8-bit product of two normalised values, rounded.
inline std::uint32_t mul8(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t ab = a * b;
  return (ab + (ab >> 8) + 128) >> 8;
}

// One row of `count` texels over premultiplied pixels: colour s * a + d * (1 - a), alpha
// a + d * (1 - a), each product rounded and the sum saturated, as the GPU blends 8-bit
// targets.
void over_row(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i, src += 4, dst += 4) {
    const std::uint32_t a = src[3];
    if (a == 0) continue;
    if (a == 255) {
      std::memcpy(dst, src, 4);
      continue;
    }
    for (int c = 0; c < 3; ++c)
      dst[c] = std::uint8_t(std::min<std::uint32_t>(mul8(src[c], a) + mul8(dst[c], 255 - a), 255));
    dst[3] = std::uint8_t(std::min<std::uint32_t>(a + mul8(dst[3], 255 - a), 255));
  }
}

}  // namespace

bool lays_as_texels(const Placed& p, std::uint32_t tw, std::uint32_t th) {
  if (tw == 0 || th == 0) return false;
  const bool on_texels = whole(p.rect.x) && whole(p.rect.y) && p.rect.z == float(tw) &&
                         p.rect.w == float(th) && p.uv.x == 0 && p.uv.y == 0 && p.uv.z == 1 &&
                         p.uv.w == 1;
  // At full opacity, unturned, unsmeared, fully revealed and untilted.
  const bool plain = p.params.x == 1 && p.params.y == 0 && p.params.z == 0 && p.params.w >= 1 &&
                     p.pivot.z == 0 && p.pivot.w == 0;
  // A picture (misc.y) with no soft edge, radius or marks; no tint, mask, warp, corners; no
  // light copy.
  const bool bare = p.misc.x == 0 && p.misc.y == 1 && p.misc.z == 0 && p.misc.w == 0 &&
                    p.tint.w <= 0 && p.mask.x <= 0 && zero(p.warp) && zero(p.corners) &&
                    p.keep.x >= 0;
  return on_texels && plain && bare;
}

void lay_under(const LaidPicture& footage, std::uint8_t* rgba, std::size_t pitch,
               std::uint32_t width, std::uint32_t height) {
  if (!footage.picture) return;
  const sprite::Picture& pic = *footage.picture;
  if (pic.width != width || pic.height != height ||
      pic.pixels.size() < std::size_t(width) * height * 4)
    return;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = rgba + std::size_t(y) * pitch;
    const std::uint8_t* under = pic.pixels.data() + std::size_t(y) * width * 4;
    for (std::uint32_t x = 0; x < width * 4; x += 4) {
      const unsigned rest = 255u - row[x + 3];
      for (std::uint32_t c = 0; c < 4; ++c)
        row[x + c] = std::uint8_t(std::min(255u, row[x + c] + (rest * under[x + c] + 127) / 255));
    }
  }
}

void lay_pictures(std::span<const LaidPicture> pictures, std::uint8_t* rgba, std::size_t pitch,
                  std::uint32_t width, std::uint32_t height) {
  for (const LaidPicture& laid : pictures) {
    if (!laid.picture) continue;
    const sprite::Picture& pic = *laid.picture;
    if (pic.pixels.size() < std::size_t(pic.width) * pic.height * 4) continue;
    const std::int64_t x0 = std::max<std::int64_t>(laid.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(laid.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(laid.x) + pic.width, width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(laid.y) + pic.height, height);
    if (x1 <= x0 || y1 <= y0) continue;
    if (laid.opaque) {
      // Each texel over the frame is the texel itself.
      for (std::int64_t y = y0; y < y1; ++y)
        std::memcpy(rgba + std::size_t(y) * pitch + std::size_t(x0) * 4,
                    pic.pixels.data() +
                        (std::size_t(y - laid.y) * pic.width + std::size_t(x0 - laid.x)) * 4,
                    std::size_t(x1 - x0) * 4);
      continue;
    }
    auto rows = [&](std::int64_t from, std::int64_t to) {
      for (std::int64_t y = from; y < to; ++y) {
        const std::uint8_t* src =
            pic.pixels.data() +
            (std::size_t(y - laid.y) * pic.width + std::size_t(x0 - laid.x)) * 4;
        over_row(src, rgba + std::size_t(y) * pitch + std::size_t(x0) * 4, std::uint32_t(x1 - x0));
      }
    };
    // Big pictures are shared out by rows, which no two parts share.
    const std::int64_t n = y1 - y0;
    const std::int64_t parts =
        (x1 - x0) * n < 200'000
            ? 1
            : std::clamp<std::int64_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::jthread> helpers;
    for (std::int64_t p = 1; p < parts; ++p)
      helpers.emplace_back([&, p] { rows(y0 + n * p / parts, y0 + n * (p + 1) / parts); });
    rows(y0, y0 + n / parts);
  }
}

}  // namespace qm_engine::compositor
