/*
 * Describes the pair of commands that set and clear the play area; the pointer type passed to
 * `describe` picks the overload, and the pointer itself is never read.
 */
#include "qm/core/commands/timeline/play_area.hpp"

namespace qm_core::commands::timeline::play_area {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const PlayAreaSet*) {
  using T = PlayAreaSet;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::range>("range", rec::required, "The range to loop."),
  };
  static constexpr rec::RecordDesc desc{"PlayAreaSet", fields, "Sets the loop and export range.",
                                        "qm_core::commands::timeline::play_area::PlayAreaSet"};
  return desc;
}

const rec::RecordDesc& describe(const PlayAreaClear*) {
  // The empty list means the command takes no arguments, so there is no `fields` array to point
  // at. A cleared play area is a command of its own, not a null `range`.
  static constexpr rec::RecordDesc desc{"PlayAreaClear",
                                        {},
                                        "Removes the play area.",
                                        "qm_core::commands::timeline::play_area::PlayAreaClear"};
  return desc;
}

}  // namespace qm_core::commands::timeline::play_area
