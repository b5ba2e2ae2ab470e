/*
 * Lists the names and help texts of three effect enums for the rec layer. Each describe overload
 * takes a typed pointer that serves only to pick the enum by overload resolution, and returns a
 * reference to a table built at compile time.
 */
#include "qm/core/model/transition_effect/kinds.hpp"

namespace qm_core::model::transition_effect {

namespace rec = qm_core::rec;

// The pointer is unnamed and never read, so a null pointer cast to the right type is enough to
// call this. Both tables are static, so the returned reference stays valid after the call.
const rec::EnumDesc& describe(const EffectClip*) {
  static constexpr rec::EnumValue values[] = {
      {"outgoing", "The clip ending at the cut (Clip A)."},
      {"incoming", "The clip starting there (Clip B)."},
      {"this", "A clip effect's one picture: the clip it plays on (format 3)."},
  };
  static constexpr auto desc =
      rec::enum_desc<EffectClip>("EffectClip", values, "One of the two pictures in a transition.",
                                 "qm_core::model::transition_effect::EffectClip");
  return desc;
}

// Keep the entries in the order of the enumerators: check_project_aspect in follow_ups.cpp, for
// one, finds a name in such a table by the enumerator's number.
const rec::EnumDesc& describe(const MaskShape*) {
  static constexpr rec::EnumValue values[] = {
      {"wipe", "A straight edge."},
      {"iris", "A circle."},
      {"blinds", "Strips."},
      {"split", "Opens from the middle."},
      {"diamond", "A diamond."},
      {"film_erase", "A ragged emulsion edge with grain and scratches."},
      {"neon_burn", "A hot burning edge."},
      {"scribble", "Hand-drawn light strokes."},
      {"light_scrawl", "Luminous travelling curves, cutting at the middle."},
      {"analog_flash", "Film flashes, cutting at the middle."},
      {"prism_flare", "A prism bloom, cutting at the middle."},
  };
  static constexpr auto desc = rec::enum_desc<MaskShape>(
      "MaskShape", values, "The reveal edges the engine draws (reveal.wgsl).",
      "qm_core::model::transition_effect::MaskShape");
  return desc;
}

// Entries may leave out the help text, as all but the last do here.
const rec::EnumDesc& describe(const EffectFilmLook*) {
  static constexpr rec::EnumValue values[] = {
      {"film_burn"},
      {"light_leak"},
      {"burnt_edges"},
      {"cross_burn"},
      {"grunge_cut"},
      {"scratch_cut"},
      {"frame_jump"},
      {"dust_flicker"},
      {"flash"},
      {"whip_pan"},
      {"zoom_blur"},
      {"lens_flare"},
      {"film_roll"},
      {"sprocket_slide"},
      {"iris"},
      {"ink"},
      {"gate_leak",
       "Light through a film gate, as burn pack clip 44: in from the right, white\nat the cut, out "
       "to the left."},
  };
  static constexpr auto desc = rec::enum_desc<EffectFilmLook>(
      "EffectFilmLook", values, "The film looks of the film pass (film.wgsl), in its order.",
      "qm_core::model::transition_effect::EffectFilmLook");
  return desc;
}

}  // namespace qm_core::model::transition_effect
