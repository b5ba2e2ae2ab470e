/*
 * Describes the command that switches clips' effects off and on: a static table of its fields,
 * with help text, wrapped in one record that describe hands out by reference.
 */
#include "qm/core/commands/clip/clip_set_effects_off.hpp"

namespace qm_core::commands::clip::clip_set_effects_off {

namespace rec = qm_core::rec;

// The pointer is unnamed and never read; its type alone picks this overload, so a null one serves.
const rec::RecordDesc& describe(const ClipSetEffectsOff*) {
  using T = ClipSetEffectsOff;
  // Static because the record and the returned reference outlive the call.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change."),
      rec::field<&T::off>("off", rec::required, "Off (true) or back on (false)."),
      rec::field<&T::effect>("effect", rec::optional_defaulted,
                             "Only this effect of each clip (0 = the first in Adjust › Effects)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetEffectsOff", fields,
      "Switches clips' effects off or back on (Lab effects, echo, glitch; not the colour\n"
      "grade): the whole clip's, or with `effect` only that one (its place in the clip's\n"
      "effects, from 0). They keep their settings; preview and export skip them while off.",
      "qm_core::commands::clip::clip_set_effects_off::ClipSetEffectsOff"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_effects_off
