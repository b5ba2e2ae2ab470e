#include "footage_copy.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

namespace qm_engine::compositor {

namespace {

bool zero(const Vec4& v) { return v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0; }

// Where along one axis each drawn pixel reads its source: the two texels and the weight of
// the second in 256ths, as the software GPU's sampler has them for 8-bit textures (the place in
// eight fraction bits, less half a texel). The place is rounded: where it falls on a 256th, as at
// whole and simple scales, the GPU's own float error goes either way.
struct Tap {
  std::int32_t first = 0, second = 0, weight = 0;
};

std::vector<Tap> taps(std::uint32_t count, std::uint32_t start, float edge, float size_px,
                      float view_at, float view_size, std::uint32_t texels) {
  std::vector<Tap> out(count);
  const std::int32_t last = std::int32_t(std::max(texels, 1u)) - 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const double local = (double(start + i) + 0.5 - edge) / size_px;
    const double scaled = (view_at + local * view_size) * double(texels) * 256.0;
    const std::int32_t fixed = std::int32_t(std::lround(std::clamp(scaled, -1.0e8, 1.0e8))) - 128;
    const std::int32_t whole = fixed >> 8;
    out[i] = {std::clamp(whole, 0, last), std::clamp(whole + 1, 0, last), fixed & 255};
  }
  return out;
}

// One step between two 8-bit values, rounded to the nearest, as that sampler blends them.
inline std::int32_t lerp8(std::int32_t a, std::int32_t b, std::int32_t w) {
  return a + (((b - a) * w + 128) >> 8);
}

struct Axes {
  std::vector<Tap> x, y, cx, cy;
};

inline std::uint8_t unorm8(float v) {
  return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The layer shader's BT.709 limited-range conversion, in its float steps, by code value.
struct Bt709 {
  float y[256], cb_g[256], cb_b[256], cr_r[256], cr_g[256];
  Bt709() {
    for (int v = 0; v < 256; ++v) {
      const float t = float(v) / 255.0f;
      y[v] = (t - 16.0f / 255.0f) * 255.0f / 219.0f;
      const float c = (t - 128.0f / 255.0f) * 255.0f / 224.0f;
      cb_g[v] = 0.1873f * c;
      cb_b[v] = 1.8556f * c;
      cr_r[v] = 1.5748f * c;
      cr_g[v] = 0.4681f * c;
    }
  }
};

void colour_row(const std::uint8_t* luma, const std::uint8_t* chroma, std::uint32_t width,
                std::uint8_t* out) {
  static const Bt709 k;
  for (std::uint32_t i = 0; i < width; ++i) {
    const float y = k.y[luma[i]];
    const std::uint8_t cb = chroma[2 * i], cr = chroma[2 * i + 1];
    out[4 * i] = unorm8(y + k.cr_r[cr]);
    out[4 * i + 1] = unorm8(y - k.cb_g[cb] - k.cr_g[cr]);
    out[4 * i + 2] = unorm8(y + k.cb_b[cb]);
    out[4 * i + 3] = 255;
  }
}

void resample_rows(const Axes& a, const Nv12View& s, std::uint32_t cw, std::uint32_t from,
                   std::uint32_t to, std::uint32_t width, std::uint8_t* luma, std::uint8_t* chroma,
                   std::uint8_t* rgba) {
  // With colour asked for, the planes' rows are worked in a row of scratch each.
  std::vector<std::uint8_t> row_y(rgba ? width : 0), row_c(rgba ? std::size_t(width) * 2 : 0);
  for (std::uint32_t r = from; r < to; ++r) {
    std::uint8_t* out = rgba ? row_y.data() : luma + std::size_t(r) * width;
    std::uint8_t* cout = rgba ? row_c.data() : chroma + std::size_t(r) * width * 2;
    const Tap ty = a.y[r];
    const std::uint8_t* top = s.luma.data() + std::size_t(ty.first) * s.width;
    const std::uint8_t* bottom = s.luma.data() + std::size_t(ty.second) * s.width;
    for (std::uint32_t c = 0; c < width; ++c) {
      const Tap tx = a.x[c];
      const std::int32_t t = lerp8(top[tx.first], top[tx.second], tx.weight);
      const std::int32_t b = lerp8(bottom[tx.first], bottom[tx.second], tx.weight);
      out[c] = std::uint8_t(lerp8(t, b, ty.weight));
    }
    const Tap cy = a.cy[r];
    const std::uint8_t* ctop = s.chroma.data() + std::size_t(cy.first) * cw * 2;
    const std::uint8_t* cbottom = s.chroma.data() + std::size_t(cy.second) * cw * 2;
    for (std::uint32_t c = 0; c < width; ++c) {
      const Tap tx = a.cx[c];
      for (int k = 0; k < 2; ++k) {
        const std::int32_t t = lerp8(ctop[tx.first * 2 + k], ctop[tx.second * 2 + k], tx.weight);
        const std::int32_t b =
            lerp8(cbottom[tx.first * 2 + k], cbottom[tx.second * 2 + k], tx.weight);
        cout[c * 2 + k] = std::uint8_t(lerp8(t, b, cy.weight));
      }
    }
    if (rgba) colour_row(out, cout, width, rgba + std::size_t(r) * width * 4);
  }
}

}  // namespace

std::optional<CopyBox> copy_box(const Camera& c, std::uint32_t out_width, std::uint32_t out_height,
                                std::uint32_t source_width, std::uint32_t source_height) {
  const bool upright = c.look.x == 0 && c.look.z == 0 && c.look.w == 0 &&
                       (std::lround(c.out.w) & 3) == 0;
  const bool square = c.out.z <= 0 && zero(c.corners);
  const bool clean_edge = c.cut.y <= 0 && c.cut.z <= 0.25f && c.matte_top.x <= 0;
  const bool straight_source = c.stab.x == 0 && c.stab.z == 0 && c.key_amt.w <= 0;
  if (!upright || !square || !clean_edge || !straight_source) return std::nullopt;
  if (!(c.look.y >= 0 && c.look.y <= 1)) return std::nullopt;
  const float w = float(out_width), h = float(out_height);
  const float drawn_w = c.frame.z * w, drawn_h = c.frame.w * h;
  if (!(drawn_w > 0 && drawn_h > 0 && c.view.z > 0 && c.view.w > 0)) return std::nullopt;
  // At or below the source's own size: a larger draw would show the sampler's blend between
  // texels, which the fetch cannot give.
  if (drawn_w > c.view.z * float(source_width) * 1.0001f ||
      drawn_h > c.view.w * float(source_height) * 1.0001f)
    return std::nullopt;
  const float left = (c.frame.x - c.frame.z + 1) * w / 2;
  const float top = (1 - c.frame.y - c.frame.w) * h / 2;
  if (!std::isfinite(left) || !std::isfinite(top)) return std::nullopt;
  const float x0 = std::clamp(std::floor(left), 0.0f, w), x1 = std::clamp(std::ceil(left + drawn_w), 0.0f, w);
  const float y0 = std::clamp(std::floor(top), 0.0f, h), y1 = std::clamp(std::ceil(top + drawn_h), 0.0f, h);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return CopyBox{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0),
                 std::uint32_t(y1 - y0)};
}

std::optional<CopyBox> covered_pixels(const Camera& c, std::uint32_t out_width,
                                      std::uint32_t out_height) {
  const float w = float(out_width), h = float(out_height);
  const float left = (c.frame.x - c.frame.z + 1) * w / 2, right = left + c.frame.z * w;
  const float top = (1 - c.frame.y - c.frame.w) * h / 2, bottom = top + c.frame.w * h;
  // Pixel p is covered when its centre p + 0.5 lies in [edge, far edge).
  const auto first = [](float edge, float size) { return std::clamp(std::ceil(edge - 0.5f), 0.0f, size); };
  const float x0 = first(left, w), x1 = first(right, w), y0 = first(top, h), y1 = first(bottom, h);
  if (!(x1 > x0 && y1 > y0)) return std::nullopt;
  return CopyBox{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0),
                 std::uint32_t(y1 - y0)};
}

bool plain_colour(const Camera& c) {
  return c.look.y == 1 && zero(c.grade) && c.tone.x == 0 && c.fx.w == 0 && c.fx.x <= 0;
}

void resample_to_box(const Camera& c, std::uint32_t out_width, std::uint32_t out_height,
                     const CopyBox& box, const Nv12View& s, std::vector<std::uint8_t>& luma,
                     std::vector<std::uint8_t>& chroma, std::vector<std::uint8_t>* rgba) {
  const float w = float(out_width), h = float(out_height);
  const float drawn_w = c.frame.z * w, drawn_h = c.frame.w * h;
  const float left = (c.frame.x - c.frame.z + 1) * w / 2;
  const float top = (1 - c.frame.y - c.frame.w) * h / 2;
  const std::uint32_t cw = std::max(s.width / 2, 1u), ch = std::max(s.height / 2, 1u);
  Axes a{taps(box.width, box.x, left, drawn_w, c.view.x, c.view.z, s.width),
         taps(box.height, box.y, top, drawn_h, c.view.y, c.view.w, s.height),
         taps(box.width, box.x, left, drawn_w, c.view.x, c.view.z, cw),
         taps(box.height, box.y, top, drawn_h, c.view.y, c.view.w, ch)};
  const std::size_t pixels = std::size_t(box.width) * box.height;
  if (rgba) {
    rgba->resize(pixels * 4);
  } else {
    luma.resize(pixels);
    chroma.resize(pixels * 2);
  }
  std::uint8_t* out_rgba = rgba ? rgba->data() : nullptr;
  // Big pictures are shared out by rows; each row's bytes are the same whoever works them.
  const std::uint32_t parts =
      pixels < 200'000 ? 1u
                       : std::clamp<std::uint32_t>(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::jthread> helpers;
  for (std::uint32_t p = 1; p < parts; ++p)
    helpers.emplace_back([&, p] {
      resample_rows(a, s, cw, box.height * p / parts, box.height * (p + 1) / parts, box.width,
                    luma.data(), chroma.data(), out_rgba);
    });
  resample_rows(a, s, cw, 0, box.height / parts, box.width, luma.data(), chroma.data(), out_rgba);
}

}  // namespace qm_engine::compositor
