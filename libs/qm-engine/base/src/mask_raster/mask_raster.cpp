/*
 * Draws a layer's visible masks at a given time into one 8-bit coverage picture. Each mask is
 * filled with cairo, grown or shrunk, feathered by box blurs, then folded in list order into a
 * float buffer by its mode. The result is kept under a hash of everything that shapes it, so an
 * unchanged set of masks is drawn once and later calls get the cached raster.
 */
#include "qm/engine/mask_raster/mask_raster.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "qm/engine/caches/caches.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/engine/picture/box_blur.hpp"

namespace qm_engine::mask_raster {

namespace mask = qm_core::model::mask;

namespace {

// Rasters found by key. A hit doesn't move its entry, so the one that leaves when the cache is
// full is the oldest added, not the least used.
struct Cache {
  std::mutex mutex;
  std::vector<MaskRaster> entries;  // oldest first
};
Cache& cache() { return caches::current().get<Cache>(); }

bool finite_outline(std::span<const mask::MaskPoint> points) {
  return std::ranges::all_of(points, [](const mask::MaskPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.in_x) &&
           std::isfinite(p.in_y) && std::isfinite(p.out_x) && std::isfinite(p.out_y);
  });
}

// The closed outline of cubic curves through the points, in raster pixels.
void outline(cairo_t* cr, std::span<const mask::MaskPoint> pts, double w, double h) {
  cairo_new_path(cr);
  // Reads the first point unchecked: draw turns empty outlines away before this.
  cairo_move_to(cr, pts[0].x * w, pts[0].y * h);
  const std::size_t n = pts.size();
  for (std::size_t i = 1; i <= n; ++i) {
    const auto& a = pts[i - 1];
    // The last step wraps to point 0, which closes the shape with a curve. Handles are offsets
    // from their own point, hence the sums below.
    const auto& b = pts[i % n];
    cairo_curve_to(cr, (a.x + a.out_x) * w, (a.y + a.out_y) * h, (b.x + b.in_x) * w,
                   (b.y + b.in_y) * h, b.x * w, b.y * h);
  }
  cairo_close_path(cr);
}

// 0..255 coverage of the outline filled (or stroked `stroke` pixels wide), tightly packed.
std::vector<std::uint8_t> draw(std::span<const mask::MaskPoint> pts, std::uint32_t w,
                               std::uint32_t h, double stroke) {
  std::vector<std::uint8_t> out(std::size_t(w) * h, 0);
  // Points with bad numbers make an outline that cannot be drawn: it covers nothing.
  if (pts.empty() || !finite_outline(pts)) return out;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, int(w), int(h));
  cairo_t* cr = cairo_create(surface);
  outline(cr, pts, w, h);
  if (stroke > 0) {
    cairo_set_line_width(cr, stroke);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
  } else {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
  cairo_surface_flush(surface);
  // Cairo may pad rows beyond the width, so they are copied one at a time into the packed buffer.
  // If cairo failed, the buffer stays all zero.
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (data && cairo_status(cr) == CAIRO_STATUS_SUCCESS)
    for (std::uint32_t y = 0; y < h; ++y)
      std::copy_n(data + std::size_t(y) * stride, w, out.begin() + std::size_t(y) * w);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

long round_half_away(double v) { return std::lround(v); }

}  // namespace

std::pair<std::uint32_t, std::uint32_t> raster_size(float aspect) {
  const double a = std::isfinite(aspect) && aspect > 0 ? double(aspect) : 16.0 / 9.0;
  if (a >= 1) return {512u, std::uint32_t(std::max(round_half_away(512 / a), 8L))};
  return {std::uint32_t(std::max(round_half_away(512 * a), 8L)), 512u};
}

std::optional<MaskRaster> rasterize(std::span<const mask::LayerMask> masks, std::int64_t time,
                                    float aspect) {
  std::vector<const mask::LayerMask*> shown;
  for (const auto& m : masks)
    if (!m.hidden) shown.push_back(&m);
  if (shown.empty()) return std::nullopt;
  const auto [w, h] = raster_size(aspect);
  // Expand and feather are measured against a picture 1080 high; this scales them to raster
  // pixels.
  const double s = double(h) / 1080.0;

  qm_core::text::SipHash13 hash;
  std::string text = "[";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i) text += ',';
    text += qm_core::rec::to_text(*shown[i]);
  }
  text += ']';
  hash.write(text);
  // Marks the end of the text before the fixed-width numbers.
  const unsigned char end = 0xff;
  hash.write(&end, 1);
  // Writes the low byte first, so the key doesn't depend on the machine's byte order.
  auto write_le = [&](auto v) {
    unsigned char b[sizeof v];
    for (std::size_t i = 0; i < sizeof v; ++i) b[i] = (std::uint64_t(v) >> (8 * i)) & 0xff;
    hash.write(b, sizeof v);
  };
  write_le(std::uint32_t(w));
  write_le(std::uint32_t(h));
  // Time joins the key only when some mask has several keys; otherwise one raster serves every
  // time.
  if (std::ranges::any_of(shown, [](const mask::LayerMask* m) { return m->keys.size() > 1; }))
    write_le(std::uint64_t(time));
  const std::uint64_t key = hash.finish();
  {
    std::scoped_lock lock(cache().mutex);
    for (const auto& e : cache().entries)
      if (e.key == key) return e;
  }

  const auto first = shown.front()->mode;
  // A leading add builds up from nothing. A leading subtract or intersect cuts from a full
  // picture, since on an empty one it would leave nothing.
  std::vector<float> acc(std::size_t(w) * h, first == mask::MaskMode::add ? 0.0f : 1.0f);
  for (const mask::LayerMask* m : shown) {
    const auto outline_now = m->points_at(time);
    const auto pts = outline_now.points();
    auto cover = draw(pts, w, h, 0);
    const double e = double(m->expand) * s;
    // A stroke is centred on the outline, so a width of 2 x |e| reaches |e| pixels to each side.
    // At 288 high, an expand of 30 gives e = 8 and a stroke of 16. Growing joins the stroke to the
    // fill; shrinking takes it away.
    if (std::isfinite(e) && std::fabs(e) >= 0.5) {
      const auto edge = draw(pts, w, h, 2 * std::fabs(e));
      for (std::size_t i = 0; i < cover.size(); ++i)
        cover[i] = e > 0 ? std::max(cover[i], edge[i])
                         : std::uint8_t(unsigned(cover[i]) * (255u - edge[i]) / 255u);
    }
    const double fr = double(m->feather) * s * 0.5;
    // Radii beyond the picture blur no further; the cap keeps the sums in range.
    const long r = std::isfinite(fr) ? std::min(round_half_away(fr), 1024L) : 0;
    if (r > 0) {
      std::vector<std::uint8_t> across(cover.size());
      // Three box blurs in each direction come close to a Gaussian. Each round ends back in cover,
      // where the blending reads it.
      for (int round = 0; round < 3; ++round) {
        picture::box_blur_pass(cover, across, w, h, std::uint32_t(r), false, 1);
        picture::box_blur_pass(across, cover, w, h, std::uint32_t(r), true, 1);
      }
    }
    const float o = std::isfinite(m->opacity) ? std::clamp(m->opacity, 0.0f, 1.0f) : 0.0f;
    for (std::size_t i = 0; i < acc.size(); ++i) {
      float v = cover[i] / 255.0f;
      if (m->invert) v = 1 - v;
      v *= o;
      switch (m->mode) {
        case mask::MaskMode::add:
          acc[i] = std::max(acc[i], v);
          break;
        case mask::MaskMode::subtract:
          acc[i] = acc[i] * (1 - v);
          break;
        case mask::MaskMode::intersect:
          // Opacity weakens the cut: at 0.5, a pixel outside the mask is capped at 0.5 and one
          // inside at 1. At 0 the cap is 1 everywhere and the mask changes nothing.
          acc[i] = std::min(acc[i], v + (1 - o));
          break;
      }
    }
  }
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(acc.size());
  for (std::size_t i = 0; i < acc.size(); ++i)
    (*bytes)[i] = std::uint8_t(std::lround(std::clamp(acc[i], 0.0f, 1.0f) * 255));
  MaskRaster out{std::move(bytes), key, w, h};
  std::scoped_lock lock(cache().mutex);
  auto& entries = cache().entries;
  if (entries.size() >= kCachedRasters) entries.erase(entries.begin());
  entries.push_back(out);
  return out;
}

}  // namespace qm_engine::mask_raster
