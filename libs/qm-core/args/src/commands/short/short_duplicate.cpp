/*
 * Describes the command that copies a short, optionally giving the copy another shape.
 */
#include "qm/core/commands/short/short_duplicate.hpp"

namespace qm_core::commands::shorts::short_duplicate {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShortDuplicate*) {
  using T = ShortDuplicate;
  // Only the shape can be changed while copying. Title, framing, captions and headline have no
  // entry here; `ShortModify` has fields for them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::short_id>("short_id", rec::required, "Short to copy."),
      rec::field<&T::aspect>("aspect", rec::optional_defaulted,
                             "The copy's shape (default: the same)."),
  };
  static constexpr rec::RecordDesc desc{
      "ShortDuplicate", fields, "Copies a short, for the same moment in another shape.",
      "qm_core::commands::short::short_duplicate::ShortDuplicate"};
  return desc;
}

}  // namespace qm_core::commands::shorts::short_duplicate
