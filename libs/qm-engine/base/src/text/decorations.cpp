/*
 * Draws strokes, gradients, outlines, extrusion and background boxes into a rendered text picture.
 * The passes run in a fixed order and each builds on the pixels left by the earlier ones, so the
 * order decides what lies above what. The stroke works from glyph coverage, while the paint
 * effects share an alpha plane captured after the stroke. Outlines, extrusion and boxes are
 * composited beneath what is already there, so front layers come first. Blending uses straight
 * alpha, with colour on a 0 to 255 scale and alpha on 0 to 1.
 */
#include "text/decorations.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm_engine::text {

// Places a on top of b. Dividing by the combined alpha keeps the colour unpremultiplied: a at
// alpha 0.5 over an opaque b gives the plain average at alpha 1. When both are transparent the
// division is avoided and b's colour is kept with zero alpha.
Color4f over(Color4f a, Color4f b) {
  const float out = b.a * (1 - a.a) + a.a;
  if (!(out > 0)) return {b.r, b.g, b.b, 0};
  const auto ch = [&](float ca, float cb) { return (cb * b.a * (1 - a.a) + ca * a.a) / out; };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), out};
}

namespace {

Color4f at(const std::vector<std::uint8_t>& px, std::size_t i) {
  return {float(px[i * 4]), float(px[i * 4 + 1]), float(px[i * 4 + 2]),
          float(px[i * 4 + 3]) / 255.0f};
}

void put(std::vector<std::uint8_t>& px, std::size_t i, Color4f c) {
  px[i * 4] = to_byte(c.r);
  px[i * 4 + 1] = to_byte(c.g);
  px[i * 4 + 2] = to_byte(c.b);
  px[i * 4 + 3] = to_byte(c.a * 255);
}

Color4f of(Rgba c, float alpha) { return {float(c.r), float(c.g), float(c.b), alpha}; }

// Builds the stroke band as the glyph grown by outer minus the glyph shrunk by inner. An inside
// stroke only shrinks, an outside stroke only grows, and a centred one splits the width. The floor
// of 1 keeps a very thin stroke visible.
void stroke_pass(const TextSpec& spec, Picture& pic) {
  const TextStroke& st = *spec.stroke;
  // Wider strokes than this cost more than any picture they could show.
  const float w = std::min(st.width, 512.0f);
  float outer = 0, inner = 0;
  switch (spec.stroke_align) {
    case StrokeAlign::Inside:
      outer = 0;
      inner = std::max(w, 1.0f);
      break;
    case StrokeAlign::Center:
      outer = std::max(w / 2, 1.0f);
      inner = w / 2;
      break;
    case StrokeAlign::Outside:
      outer = std::max(w, 1.0f);
      inner = 0;
      break;
  }
  const auto ko = disc_kernel(outer), ki = disc_kernel(inner);
  const int W = static_cast<int>(pic.width), H = static_cast<int>(pic.height);
  const auto cov = [&](int x, int y) -> float {
    // Outside the picture counts as empty, so an inside stroke also runs along a glyph cut off by
    // the picture's edge.
    if (x < 0 || y < 0 || x >= W || y >= H) return 0;
    return pic.coverage[static_cast<std::size_t>(y) * W + x] / 255.0f;
  };
  std::vector<std::uint8_t> src = pic.pixels;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      float D = 0;
      for (const KernelTap& t : ko) D = std::max(D, t.w * cov(x + t.dx, y + t.dy));
      if (!(D > 0)) continue;
      float E = 0;
      // D is the grown coverage and E is how strongly emptiness reaches this pixel. For an outside
      // stroke, a bare pixel touched by full ink has D = 1 and E = 1, giving 1; a solid pixel has
      // E = 0, giving 0.
      for (const KernelTap& t : ki) E = std::max(E, t.w * (1 - cov(x + t.dx, y + t.dy)));
      const float s = std::clamp(D + E - 1, 0.0f, 1.0f) * st.color.a / 255.0f;
      const std::size_t i = static_cast<std::size_t>(y) * W + x;
      Color4f fill = at(src, i);
      if (!spec.fill) fill.a = 0;
      const Color4f stroke = of(st.color, s);
      // An inside stroke overlaps the fill and must cover it; otherwise the fill stays on top and
      // hides the inner half of the stroke.
      const Color4f c =
          spec.stroke_align == StrokeAlign::Inside ? over(stroke, fill) : over(fill, stroke);
      // With the fill switched off, this erases glyph pixels that the stroke does not reach.
      if (!(c.a > 0)) {
        pic.pixels[i * 4 + 3] = 0;
        continue;
      }
      put(pic.pixels, i, c);
    }
}

// Recolours every pixel with some alpha, the stroke included, and scales the stop's alpha by the
// pixel's own so that soft edges survive. The gradient spans the bounding box of those pixels, not
// the whole picture.
void gradient_pass(const TextGradient& g, Picture& pic, const std::vector<float>& alpha) {
  const int W = static_cast<int>(pic.width), H = static_cast<int>(pic.height);
  int x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (alpha[static_cast<std::size_t>(y) * W + x] > 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return;
  const float th = g.angle * std::numbers::pi_v<float> / 180.0f;
  const float c = std::cos(th), s = std::sin(th);
  float pmin = 0, pmax = 0;
  bool first = true;
  for (int cx : {x0, x1})
    for (int cy : {y0, y1}) {
      // Projecting the four corners onto the gradient direction gives the range that maps to 0
      // through 1. At angle 0 with columns 10 to 110, column 60 lands at 0.5.
      const float p = cx * c + cy * s;
      pmin = first ? p : std::min(pmin, p);
      pmax = first ? p : std::max(pmax, p);
      first = false;
    }
  const float w = x1 - x0 == 0 ? 1.0f : float(x1 - x0), h = y1 - y0 == 0 ? 1.0f : float(y1 - y0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * W + x;
      const float a = alpha[i];
      if (!(a > 0)) continue;
      float t;
      if (g.radial) {
        const float rx = std::max(g.radial->reach_x, 0.001f),
                    ry = std::max(g.radial->reach_y, 0.001f);
        // Centre and reach are fractions of the bounding box, so unequal sides give an ellipse.
        const float u = ((x - x0) / w - g.radial->center_x) / rx,
                    v = ((y - y0) / h - g.radial->center_y) / ry;
        t = std::sqrt(u * u + v * v);
      } else {
        t = (x * c + y * s - pmin) / std::max(pmax - pmin, 1.0f);
      }
      const Rgba col = sample_stops(g.stops, std::min(t, 1.0f));
      pic.pixels[i * 4] = col.r;
      pic.pixels[i * 4 + 1] = col.g;
      pic.pixels[i * 4 + 2] = col.b;
      pic.pixels[i * 4 + 3] = std::min<std::uint8_t>(to_byte(col.a * a), 255);
    }
}

// Approximates each pixel's distance to the ink with two sweeps, costing 1 per straight step and
// about 1.414 per diagonal. Half-covered or denser pixels start at 0 and fainter ones at 0.5. With
// no ink, the huge start value remains and no outline of ordinary width appears.
std::vector<float> distance_plane(const std::vector<float>& alpha, int W, int H) {
  std::vector<float> d(alpha.size());
  for (std::size_t i = 0; i < alpha.size(); ++i)
    d[i] = alpha[i] >= 0.5f ? 0.0f : alpha[i] > 0 ? 0.5f : 1'000'000.0f;
  constexpr float kD = 1.4142135f;
  const auto relax = [&](int x, int y, int nx, int ny, float cost) {
    if (nx < 0 || ny < 0 || nx >= W || ny >= H) return;
    float& v = d[static_cast<std::size_t>(y) * W + x];
    v = std::min(v, d[static_cast<std::size_t>(ny) * W + nx] + cost);
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      relax(x, y, x - 1, y, 1);
      relax(x, y, x, y - 1, 1);
      relax(x, y, x - 1, y - 1, kD);
      relax(x, y, x + 1, y - 1, kD);
    }
  // The first sweep only carries distances down and sideways from visited neighbours; this reverse
  // sweep brings in ink lying below or to the right.
  for (int y = H - 1; y >= 0; --y)
    for (int x = W - 1; x >= 0; --x) {
      relax(x, y, x + 1, y, 1);
      relax(x, y, x, y + 1, 1);
      relax(x, y, x + 1, y + 1, kD);
      relax(x, y, x - 1, y + 1, kD);
    }
  return d;
}

void composite_under(Picture& pic, std::size_t i, Rgba color, float alpha) {
  const Color4f c = over(at(pic.pixels, i), of(color, alpha));
  if (c.a > 0) put(pic.pixels, i, c);
}

void box_pass(const TextBox& box, Picture& pic, const std::vector<LineEntry>& lines, float pad_h,
              float pad_v) {
  struct R {
    float x, y, w, h;
  };
  std::vector<R> rects;
  const auto& p = box.padding;
  // Padding is ordered top, right, bottom, left. The pads shift line positions into picture
  // coordinates.
  for (const LineEntry& l : lines)
    rects.push_back({l.left + pad_h - p[3], l.top + pad_v - p[0], l.width + p[3] + p[1],
                     l.height + p[0] + p[2]});
  if (rects.empty()) return;
  if (!box.per_line) {
    float x0 = rects[0].x, y0 = rects[0].y, x1 = x0 + rects[0].w, y1 = y0 + rects[0].h;
    for (const R& r : rects) {
      x0 = std::min(x0, r.x);
      y0 = std::min(y0, r.y);
      x1 = std::max(x1, r.x + r.w);
      y1 = std::max(y1, r.y + r.h);
    }
    rects = {{x0, y0, x1 - x0, y1 - y0}};
  }
  // One positive corner radius makes all four replace the common radius, so corners left at zero
  // become square.
  bool corners = false;
  for (float r : box.corner_radii) corners = corners || r > 0;
  const int W = static_cast<int>(pic.width), H = static_cast<int>(pic.height);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      float best = 0;
      for (const R& r : rects) {
        const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
        float rad = box.radius;
        if (corners) {
          const bool upper = py < cy, right = cx <= px;
          rad = upper ? (right ? box.corner_radii[1] : box.corner_radii[0])
                      : (right ? box.corner_radii[2] : box.corner_radii[3]);
        }
        rad = std::max(std::min({rad, r.w / 2, r.h / 2}), 0.0f);
        if (std::isnan(rad)) rad = 0;
        const float qx = std::abs(px - cx) - r.w / 2 + rad, qy = std::abs(py - cy) - r.h / 2 + rad;
        const float mx = std::max(qx, 0.0f), my = std::max(qy, 0.0f);
        // Signed distance to the rounded rectangle, negative inside. A pixel centre exactly on the
        // edge gives 0 and therefore half coverage.
        const float dist = std::sqrt(mx * mx + my * my) + std::min(std::max(qx, qy), 0.0f) - rad;
        // Taking the maximum keeps overlapping line boxes from darkening a translucent colour
        // twice.
        best = std::max(best, std::clamp(0.5f - dist, 0.0f, 1.0f));
      }
      if (!(best > 0)) continue;
      const std::size_t i = static_cast<std::size_t>(y) * W + x;
      Color4f c = over(at(pic.pixels, i), of(box.color, best * box.color.a / 255.0f));
      c.a = std::max(c.a, 0.000001f);
      put(pic.pixels, i, c);
    }
}

}  // namespace

std::vector<KernelTap> disc_kernel(float r) {
  if (!(r > 0)) return {{0, 0, 1}};
  const float rr = std::max(r, 0.5f);
  const int R = static_cast<int>(std::ceil(rr));
  std::vector<KernelTap> out;
  for (int dy = -(R + 1); dy <= R + 1; ++dy)
    for (int dx = -(R + 1); dx <= R + 1; ++dx) {
      const float w = std::clamp(rr + 0.5f - std::sqrt(float(dx * dx + dy * dy)), 0.0f, 1.0f);
      if (w > 0) out.push_back({dx, dy, w});
    }
  return out;
}

void decorate(const TextSpec& spec, Picture pic, const std::vector<LineEntry>& lines, float pad_h,
              float pad_v) {
  const int W = static_cast<int>(pic.width), H = static_cast<int>(pic.height);
  if (spec.stroke && spec.stroke->width > 0 && !pic.coverage.empty()) stroke_pass(spec, pic);
  if (spec.paint) {
    std::vector<float> alpha(static_cast<std::size_t>(W) * H);
    // Captured before the gradient, so transparent stops do not shrink the shape that outlines and
    // extrusion follow.
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = pic.pixels[i * 4 + 3] / 255.0f;
    const TextPaint& paint = *spec.paint;
    if (paint.gradient && paint.gradient->stops.size() >= 2)
      gradient_pass(*paint.gradient, pic, alpha);
    std::vector<float> dist;
    float total = 0;
    if (!paint.outlines.empty()) {
      dist = distance_plane(alpha, W, H);
      for (const TextOutline& o : paint.outlines) {
        // Widths accumulate outward. With widths 2 and 3, a pixel at distance 4 is missed by the
        // first outline and filled by the second, which reaches 5.
        total += o.width;
        for (std::size_t i = 0; i < dist.size(); ++i) {
          const float k = std::clamp(total + 0.5f - dist[i], 0.0f, 1.0f);
          if (k > 0) composite_under(pic, i, o.color, k * o.color.a / 255.0f);
        }
      }
    }
    if (paint.extrude) {
      const TextExtrude& e = *paint.extrude;
      const auto source = [&](std::size_t i) {
        return dist.empty() ? alpha[i] : std::clamp(total + 0.5f - dist[i], 0.0f, 1.0f);
      };
      // NaN is replaced before the integer conversion, which would otherwise be undefined. The cap
      // bounds the work, since each step walks the whole picture.
      const int n = std::max(
          static_cast<int>(std::ceil(std::isnan(e.depth) ? 0.0f : std::min(e.depth, 4096.0f))), 1);
      const float th = e.angle * std::numbers::pi_v<float> / 180.0f;
      std::vector<std::pair<float, float>> plane(alpha.size(), {0.0f, 0.0f});
      for (int k = n; k >= 1; --k) {
        const int dx = static_cast<int>(std::round(std::cos(th) * k)),
                  dy = static_cast<int>(std::round(std::sin(th) * k));
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            const float v = source(static_cast<std::size_t>(y) * W + x);
            if (!(v > 0)) continue;
            const int tx = x + dx, ty = y + dy;
            if (tx < 0 || ty < 0 || tx >= W || ty >= H) continue;
            auto& cell = plane[static_cast<std::size_t>(ty) * W + tx];
            // Steps run from far to near, so on equal coverage the nearer one wins. The second
            // value is the relative depth: 0 would be the start colour and 1, at the farthest
            // step, is the end colour.
            if (cell.first <= v) cell = {v, float(k) / float(n)};
          }
      }
      for (std::size_t i = 0; i < plane.size(); ++i) {
        const auto [b, t] = plane[i];
        if (!(b > 0)) continue;
        const auto mix = [t](std::uint8_t a, std::uint8_t z) {
          return to_byte(a + (float(z) - float(a)) * t);
        };
        const Rgba col{mix(e.color.r, e.end_color.r), mix(e.color.g, e.end_color.g),
                       mix(e.color.b, e.end_color.b), mix(e.color.a, e.end_color.a)};
        composite_under(pic, i, col, col.a / 255.0f * b);
      }
    }
  }
  // Runs last so that the box lies behind the text and all its effects, and it applies even
  // without paint.
  if (spec.box) box_pass(*spec.box, pic, lines, pad_h, pad_v);
}

}  // namespace qm_engine::text
