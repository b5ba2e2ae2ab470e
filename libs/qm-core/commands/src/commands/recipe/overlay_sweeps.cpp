#include "commands/recipe/overlay_sweeps.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace qm_core::commands::recipe {

namespace {

using build::AnimProp;
using model::clip::RevealKind;
using model::clip::ShapeKind;
using namespace model::animation::easing;

// Moves the layers across the rect from off its left side to over it by `in`, holds, and on off
// its right side from `out` to the end.
void sweep_across(Shot& s, const std::vector<std::size_t>& layers, float start, float in, float out,
                  float end) {
  const float w = s.w();
  for (const std::size_t i : layers) {
    const float x = s.b.clips[i].transform.x;
    build::keys(s.b, i, AnimProp::X,
                {{start, x - 1.15f * w, ExpoInOut{}},
                 {in, x, Linear{}},
                 {out, x, ExpoInOut{}},
                 {end, x + 1.15f * w, Linear{}}});
  }
}

// Three panels, the colour between two of the accent, sweep over the cut one after another and
// leave the same way.
void panel_sweep(Shot& s) {
  const float D = s.D;
  const std::string* fills[] = {&s.b.accent, &s.b.color, &s.b.accent};
  for (int k = 0; k < 3; ++k) {
    const float lag = 0.07f * static_cast<float>(k) * D;
    const auto i = build::shape(s.b, ShapeKind::rectangle, s.r(), *fills[k], 0, D, 0);
    // Each covers the rect from 0.3 to 0.56 of the run after its lag: all three at the cut.
    sweep_across(s, {i}, lag, 0.3f * D + lag, 0.56f * D + lag, 0.86f * D + lag);
  }
}

// A frosted pane slides over the cut with a bright leading edge: the cut happens behind it.
void glass_wipe(Shot& s) {
  const float D = s.D;
  const auto [blur, pane] = build::glass_panel(s.b, s.r(), 0, D, 0, 0);
  s.b.clips[pane].transform.opacity = 1;
  build::set_shape_gradient(s.b, pane, "#FFFFFFCC", "#DCE6F5E6", 90);
  const CanvasRect edge_box{s.x() + s.w() - 0.012f * s.w(), s.y(), 0.012f * s.w(), s.h()};
  const auto edge =
      build::shape(s.b, ShapeKind::rectangle, edge_box, std::string("#FFFFFF"), 0, D, 0);
  sweep_across(s, {blur, pane, edge}, 0, 0.45f * D, 0.55f * D, D);
  for (const std::size_t i : {blur, pane, edge})
    s.b.clips[i].keyframes.erase(
        std::remove_if(s.b.clips[i].keyframes.begin(), s.b.clips[i].keyframes.end(),
                       [](const auto& k) { return k.property == AnimProp::Opacity; }),
        s.b.clips[i].keyframes.end());
}

// A strip of film, dark with rows of sprocket holes along its edges, runs across the cut.
void celluloid_wipe(Shot& s) {
  const float D = s.D;
  std::vector<std::size_t> strip;
  strip.push_back(build::shape(s.b, ShapeKind::rectangle, s.r(), std::string("#17120D"), 0, D, 0));
  const auto frame = build::shape(s.b, ShapeKind::rectangle, s.at(0.04f, 0.16f, 0.92f, 0.68f),
                                  std::string("#3A2A18"), 0, D, 0);
  build::set_shape_gradient(s.b, frame, "#5A3A1C", "#2A1D10", 90);
  strip.push_back(frame);
  const float hole_w = 0.045f, hole_h = 0.07f;
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k < 12; ++k) {
      const float fx = 0.02f + static_cast<float>(k) * (0.96f / 12) + 0.01f;
      const float fy = row == 0 ? 0.04f : 1 - 0.04f - hole_h;
      strip.push_back(build::shape(s.b, ShapeKind::rectangle, s.at(fx, fy, hole_w, hole_h),
                                   std::string("#E9DCC3"), 0, D, 2));
    }
  sweep_across(s, strip, 0, 0.45f * D, 0.55f * D, D);
}

// A thick stroke of ink scrawls over the frame and, past the cut, wipes away.
void ink_scrawl(Shot& s) {
  const float D = s.D;
  // Zig-zags from the left to the right in a 100 x 100 box, thick enough to close the frame.
  const std::string d =
      "M-10 8 L40 -4 L-6 30 L70 6 L-4 56 L104 14 L2 84 L108 42 L20 108 L110 72 L60 112 L112 100";
  // A third of the rect's height in canvas px: neighbouring strokes overlap.
  const float width = 0.34f * s.h() * s.f.hpx;
  const auto ink =
      build::path_shape(s.b, s.r(), d, {0, 0, 100, 100}, std::nullopt, s.b.accent, width);
  if (auto* shape = s.b.clips[ink].content
                        ? std::get_if<model::clip::ShapeContent>(&*s.b.clips[ink].content)
                        : nullptr) {
    shape->stroke_style.cap = model::clip::StrokeCap::round;
    shape->stroke_style.join = model::clip::StrokeJoin::round;
  }
  build::keys(s.b, ink, AnimProp::Progress, {{0, 0, EaseIn{}}, {0.48f * D, 1, Linear{}}});
  build::reveal(s.b, ink, RevealKind::Wipe, true, {{0.52f * D, 0, ExpoIn{}}, {D, 1, Linear{}}}, 0);
}

}  // namespace

bool build_overlay_sweep(Shot& s, std::string_view style) {
  if (style == "panel_sweep")
    panel_sweep(s);
  else if (style == "glass_wipe")
    glass_wipe(s);
  else if (style == "celluloid_wipe")
    celluloid_wipe(s);
  else if (style == "ink_scrawl")
    ink_scrawl(s);
  else
    return false;
  return true;
}

}  // namespace qm_core::commands::recipe
