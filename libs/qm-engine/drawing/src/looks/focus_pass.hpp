#pragma once

// The numbers of a clip's focus blur pass in output pixels: where the layer is, how strong the
// blur is and the sharp area's shape. The lens shape is depth of field from the layer's own
// tilt, drawn by the layer itself; only inside a device mockup does it become a sharp band.

#include <array>
#include <optional>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/draw_list/scene.hpp"

namespace qm_engine::looks {

// The clip's placed quad: position and size in canvas units, rotation and tilts in degrees.
struct FocusQuad {
  float x = 0, y = 0, w = 0, h = 0;
  float rotation = 0, scale = 1, tilt_x = 0, tilt_y = 0;
};
struct OutputFactors {
  float px = 1, py = 1, pz = 1;  // sizes across, sizes down, blur strength
};

enum class FocusKind : int { Fade = 0, WideSpot = 1, Band = 2, RoundSpot = 3 };

struct FocusPass {
  std::array<float, 4> area{};  // centre and half size, output px
  float rotation = 0;           // radians
  float strength = 0;           // output px
  float inner = 0, outer = 0;
  float angle = 0;  // radians
  float kind = 0;
  float look = 0;   // 0 clean, 1 bokeh
  float marker = 0;
  std::array<float, 2> position{0.5f, 0.5f};
  float switch_on = 0;
  bool operator==(const FocusPass&) const = default;
};

struct TiltBand {
  float angle_degrees = 0, inner = 0, outer = 0, strength = 0;
};
std::optional<TiltBand> tilt_lens(float amount, float sharp, const FocusQuad&,
                                  const OutputFactors&);

// None when the clip has nothing to blur (no focus, a lens outside a device, or under half a
// pixel of blur).
std::optional<FocusPass> focus_pass_at(const qm_core::model::clip::Clip&, const FocusQuad&,
                                       qm_core::Time t, const OutputFactors&);

// The blur ramp that draws a focus pass: the pass's kinds are the ramp's measures, its sizes
// the ramp's start and end. Values that are not numbers fall back to a centred, unturned ramp.
draw_list::Ramp focus_ramp_of(const FocusPass&, qm_core::model::blur_ramp::BlurRampFalloff);

}  // namespace qm_engine::looks
