// Passes that decorate drawn letters in place, in order: stroke, gradient fill, stacked
// outlines, extrusion, box behind the text. Straight-alpha RGBA throughout.
#pragma once

#include <cstdint>
#include <vector>

#include "qm/engine/text/text_spec.hpp"
#include "text/text_ops.hpp"

namespace qm_engine::text {

struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t>& pixels;
  const std::vector<std::uint8_t>& coverage;  // empty without a stroke
};

// `over(top, bottom)` with straight alpha; false when the result is not visible.
struct Color4f {
  float r, g, b, a;  // colour 0–255, alpha 0–1
};
Color4f over(Color4f top, Color4f bottom);

void decorate(const TextSpec& spec, Picture pic, const std::vector<LineEntry>& lines, float pad_h,
              float pad_v);

// Weights of a disc of radius r, as (dx, dy, weight).
struct KernelTap {
  int dx, dy;
  float w;
};
std::vector<KernelTap> disc_kernel(float r);

}  // namespace qm_engine::text
