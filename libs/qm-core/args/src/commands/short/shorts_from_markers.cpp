/*
 * Describes the command that makes a batch of shorts from a project's markers.
 */
#include "qm/core/commands/short/shorts_from_markers.hpp"

namespace qm_core::commands::shorts::shorts_from_markers {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShortsFromMarkers*) {
  using T = ShortsFromMarkers;
  // Neither field is required, so an empty object is a complete command and both defaults apply.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::kind>(
          "kind", rec::optional_defaulted,
          "Only markers of this kind (default: chapters, and range markers of any kind)."),
      rec::field<&T::aspect>("aspect", rec::optional_defaulted,
                             "The shorts' shape (default: the project's)."),
  };
  // Chapters at 0 s, 60 s and 60.5 s with an end at 90 s give shorts of 0–60 and 60.5–90; the half
  // second between the last two falls under the 1 s limit.
  static constexpr rec::RecordDesc desc{
      "ShortsFromMarkers", fields,
      "One short per marked part: each range marker becomes a short of its range, and each\n"
      "chapter a short from it to the next chapter (or the end). Titles come from the\n"
      "markers. Parts shorter than 1 s are left out. One undo step.",
      "qm_core::commands::short::shorts_from_markers::ShortsFromMarkers"};
  return desc;
}

}  // namespace qm_core::commands::shorts::shorts_from_markers
