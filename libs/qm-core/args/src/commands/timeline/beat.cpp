/*
 * Describes the command that sets or clears the beat belonging to the timeline itself.
 */
#include "qm/core/commands/timeline/beat.hpp"

namespace qm_core::commands::timeline::beat {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const TimelineSetBeat*) {
  using T = TimelineSetBeat;
  // Null is a meaningful value here, not an error: one command both sets and clears, so the field
  // has to accept it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::beat>("beat", rec::optional, "The beat, or null for none."),
  };
  static constexpr rec::RecordDesc desc{
      "TimelineSetBeat", fields,
      "Sets the timeline's own beat (found in a stretch of the mix, such as a group of\n"
      "sound): the beat guides show its beats and bars across its range. Null clears it.\n"
      "A file's own beat is `media_set_beats`.",
      "qm_core::commands::timeline::beat::TimelineSetBeat"};
  return desc;
}

}  // namespace qm_core::commands::timeline::beat
