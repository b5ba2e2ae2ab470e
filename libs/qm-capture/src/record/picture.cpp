/*
 * Decides which part of a source to take and how large to write it, then samples it into NV12.
 * layout_for() gives a crop inside the source and even output sides; to_nv12() relies on both as
 * it walks the output in 2 x 2 blocks, each yielding four luma bytes and one U, V pair.
 */
#include "record/picture.hpp"

#include <algorithm>
#include <cmath>

namespace qm_capture::record {

std::optional<Layout> layout_for(std::uint32_t width, std::uint32_t height,
                                 const std::optional<Area>& area,
                                 std::optional<std::uint32_t> max_width) {
  Crop crop{0, 0, width, height};
  if (area) {
    // The area grows outward to whole pixels: x 10.4 with width 20.2 ends at 30.6, so columns 10
    // to 30 are taken, 21 in all.
    const double x0 = std::clamp(std::floor(area->x), 0.0, static_cast<double>(width));
    const double y0 = std::clamp(std::floor(area->y), 0.0, static_cast<double>(height));
    const double x1 = std::clamp(std::ceil(area->x + area->width), 0.0, static_cast<double>(width));
    const double y1 =
        std::clamp(std::ceil(area->y + area->height), 0.0, static_cast<double>(height));
    if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
    crop = {static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
            static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)};
  }
  std::uint64_t out_w = crop.width;
  std::uint64_t out_h = crop.height;
  if (max_width && *max_width >= 2 && out_w > *max_width) {
    // Half the divisor is added to round: 1366 x 768 cut to 1280 gives 719.65, so 720, where plain
    // division would give 719 and then 718 as the even height.
    out_h = (out_h * *max_width + out_w / 2) / out_w;
    out_w = *max_width;
  }
  out_w &= ~std::uint64_t{1};
  out_h &= ~std::uint64_t{1};
  out_w = std::min<std::uint64_t>(out_w, 8192);
  out_h = std::min<std::uint64_t>(out_h, 8192);
  if (out_w < 2 || out_h < 2) return std::nullopt;
  return Layout{crop, static_cast<std::uint32_t>(out_w), static_cast<std::uint32_t>(out_h)};
}

namespace {

struct Rgb {
  int r, g, b;
};

inline Rgb pixel(const pw::VideoFrame& f, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = f.bytes.data() + static_cast<std::size_t>(y) * f.stride + x * 4u;
  if (f.order == pw::PixelOrder::rgbx) return {p[0], p[1], p[2]};
  return {p[2], p[1], p[0]};
}

// BT.709 limited range, 16-bit fixed point.
inline std::uint8_t luma_of(const Rgb& c) {
  // Black gives 16 and white 235: 56284 * 255 + 32768 over 65536 is 219, plus 16.
  return static_cast<std::uint8_t>((11966 * c.r + 40254 * c.g + 4064 * c.b + 32768) / 65536 + 16);
}

}  // namespace

void to_nv12(const pw::VideoFrame& frame, const Layout& layout, Nv12& out) {
  const std::uint32_t w = layout.width;
  const std::uint32_t h = layout.height;
  out.width = w;
  out.height = h;
  out.luma.resize(static_cast<std::size_t>(w) * h);
  out.chroma.resize(static_cast<std::size_t>(w) * (h / 2));
  const Crop& c = layout.crop;
  // Source columns are worked out once for all rows. With a 1920-wide crop written 1280 wide,
  // output column 2 reads crop column 3.
  std::vector<std::uint32_t> xs(w);
  for (std::uint32_t x = 0; x < w; ++x)
    xs[x] =
        std::min(c.x + static_cast<std::uint32_t>((static_cast<std::uint64_t>(x) * c.width) / w),
                 frame.width - 1);
  auto source_row = [&](std::uint32_t y) {
    return std::min(
        c.y + static_cast<std::uint32_t>((static_cast<std::uint64_t>(y) * c.height) / h),
        frame.height - 1);
  };
  for (std::uint32_t y = 0; y < h; y += 2) {
    const std::uint32_t sy0 = source_row(y);
    const std::uint32_t sy1 = source_row(y + 1);
    std::uint8_t* l0 = out.luma.data() + static_cast<std::size_t>(y) * w;
    std::uint8_t* l1 = l0 + w;
    std::uint8_t* uv = out.chroma.data() + static_cast<std::size_t>(y / 2) * w;
    for (std::uint32_t x = 0; x < w; x += 2) {
      const Rgb a = pixel(frame, xs[x], sy0);
      const Rgb b = pixel(frame, xs[x + 1], sy0);
      const Rgb d = pixel(frame, xs[x], sy1);
      const Rgb e = pixel(frame, xs[x + 1], sy1);
      l0[x] = luma_of(a);
      l0[x + 1] = luma_of(b);
      l1[x] = luma_of(d);
      l1[x + 1] = luma_of(e);
      const int r = a.r + b.r + d.r + e.r;
      const int g = a.g + b.g + d.g + e.g;
      const int bl = a.b + b.b + d.b + e.b;
      // Sums of four pixels: the averages' coefficients divided by 4.
      const int u = (-6596 * r - 22189 * g + 28784 * bl) / 4;
      // The coefficients sum to 0, so greys land on 128. Full red sums to 1020 and gives 112 + 128
      // = 240, the top of the range.
      const int v = (28784 * r - 26145 * g - 2639 * bl) / 4;
      // Division truncates toward zero, so the rounding half takes the value's sign: -40000
      // becomes -1 and gives 127.
      uv[x] = static_cast<std::uint8_t>(
          std::clamp((u + (u >= 0 ? 32768 : -32768)) / 65536 + 128, 16, 240));
      uv[x + 1] = static_cast<std::uint8_t>(
          std::clamp((v + (v >= 0 ? 32768 : -32768)) / 65536 + 128, 16, 240));
    }
  }
}

}  // namespace qm_capture::record
