/*
 * Describes the command that sets a layer's three preset animations: at its start, at its end and
 * looping throughout. The three are separate fields, so one call can set one, clear another and
 * leave the third alone.
 */
#include "qm/core/commands/clip/clip_set_animation.hpp"

namespace qm_core::commands::clip::clip_set_animation {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetAnimation*) {
  using T = ClipSetAnimation;
  // Null and absent differ here. Sending an `in`, a null `out` and no `combo` sets the In, clears
  // the Out and keeps the Combo.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Layers to change."),
      rec::field<&T::in>("in", rec::optional_defaulted, "The In (null clears it).", rec::skip_none),
      rec::field<&T::out>("out", rec::optional_defaulted, "The Out (null clears it).",
                          rec::skip_none),
      rec::field<&T::combo>("combo", rec::optional_defaulted, "The Combo (null clears it).",
                            rec::skip_none),
  };
  // A Combo's duration is one cycle, not the whole run: 0.5 s on a 3 s layer plays six times. The
  // preset names are typed into this text, so a preset added elsewhere has to be added here too.
  static constexpr rec::RecordDesc desc{
      "ClipSetAnimation", fields,
      "A layer's preset animations, Velmora-style: an In as it begins, an Out as it ends, a\n"
      "Combo looping all through it. Each is `{preset, duration}`; null clears it; leave a\n"
      "field out to keep it. They play on top of the layer's keyframes and stay on its ends\n"
      "when it's trimmed. In/Out presets: fade, flash, flash_zoom, pop, punch, spring,\n"
      "glass_pop (grows with a slight overshoot and a glass wobble; made for a Magnifier),\n"
      "slide_left/right/up/down, whip_left/right, drop, rise, bounce, zoom_in, zoom_out,\n"
      "zoom_blur, grow, swirl, shake, unfold, rock, strobe, spin, tilt, flip, blur, wipe,\n"
      "iris, blinds, doors, diamond, glitch (graphics only). Combo (duration = one cycle):\n"
      "pulse, breathe, float, swing, wobble, shake, vibrate, flicker, strobe, heartbeat,\n"
      "beat_zoom, beat_flash, rock, bounce, jello.",
      "qm_core::commands::clip::clip_set_animation::ClipSetAnimation"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_animation
