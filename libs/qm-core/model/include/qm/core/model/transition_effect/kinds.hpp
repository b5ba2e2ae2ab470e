// The pictures of a transition, the reveal edges and the film looks that effect layers name.
#pragma once

#include <cstdint>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::transition_effect {

enum class EffectClip : std::uint8_t {
  outgoing,  // Clip A, ending at the cut
  incoming,  // Clip B, starting there
  self,      // "this": a clip effect's one picture
};

// The edges the reveal pass draws, in its order.
enum class MaskShape : std::uint8_t {
  wipe,
  iris,
  blinds,
  split,
  diamond,
  film_erase,
  neon_burn,
  scribble,
  light_scrawl,
  analog_flash,
  prism_flare,
};

// The looks of the film pass, in its order.
enum class EffectFilmLook : std::uint8_t {
  film_burn,
  light_leak,
  burnt_edges,
  cross_burn,
  grunge_cut,
  scratch_cut,
  frame_jump,
  dust_flicker,
  flash,
  whip_pan,
  zoom_blur,
  lens_flare,
  film_roll,
  sprocket_slide,
  iris,
  ink,
  gate_leak,
};

const rec::EnumDesc& describe(const EffectClip*);
const rec::EnumDesc& describe(const MaskShape*);
const rec::EnumDesc& describe(const EffectFilmLook*);

}  // namespace qm_core::model::transition_effect
