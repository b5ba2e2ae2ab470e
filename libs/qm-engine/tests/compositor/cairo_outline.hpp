#pragma once

// cairo's coverage of a drawn mask's closed outline of cubic curves at a picture size: the
// reference the compositor's drawn masks are checked against.

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qm/core/model/mask/mask.hpp"

namespace qm_engine::compositor::testing {

// The outline's points are shares of `box` (left, top, width, height in px) turned by `turn`
// radians about the box's centre; the whole w x h picture is drawn.
inline std::vector<std::uint8_t> cairo_outline_coverage_in_box(
    std::span<const qm_core::model::mask::MaskPoint> p, std::uint32_t w, std::uint32_t h,
    std::array<double, 4> box, double turn = 0) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, int(w), int(h));
  cairo_t* cr = cairo_create(s);
  cairo_translate(cr, box[0] + box[2] / 2, box[1] + box[3] / 2);
  cairo_rotate(cr, turn);
  cairo_translate(cr, -box[2] / 2, -box[3] / 2);
  cairo_scale(cr, box[2], box[3]);
  cairo_move_to(cr, p[0].x, p[0].y);
  for (std::size_t i = 1; i <= p.size(); ++i) {
    const auto& a = p[i - 1];
    const auto& b = p[i % p.size()];
    cairo_curve_to(cr, a.x + a.out_x, a.y + a.out_y, b.x + b.in_x, b.y + b.in_y, b.x, b.y);
  }
  cairo_close_path(cr);
  cairo_identity_matrix(cr);
  cairo_fill(cr);
  cairo_surface_flush(s);
  std::vector<std::uint8_t> out(std::size_t(w) * h);
  const int stride = cairo_image_surface_get_stride(s);
  for (std::uint32_t y = 0; y < h; ++y)
    std::copy_n(cairo_image_surface_get_data(s) + std::size_t(y) * stride, w,
                out.begin() + std::size_t(y) * w);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

inline std::vector<std::uint8_t> cairo_outline_coverage(
    std::span<const qm_core::model::mask::MaskPoint> p, std::uint32_t w, std::uint32_t h) {
  return cairo_outline_coverage_in_box(p, w, h, {0, 0, double(w), double(h)});
}

}  // namespace qm_engine::compositor::testing
