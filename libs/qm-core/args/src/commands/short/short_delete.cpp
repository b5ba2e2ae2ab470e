/*
 * Describes the command that deletes shorts, which takes a list of ids so that one command can
 * remove several at once.
 */
#include "qm/core/commands/short/short_delete.hpp"

namespace qm_core::commands::shorts::short_delete {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShortDelete*) {
  using T = ShortDelete;
  // The list is required, so there is no shorthand where leaving it out would mean every short.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::short_ids>("short_ids", rec::required, "Shorts to delete."),
  };
  static constexpr rec::RecordDesc desc{
      "ShortDelete", fields, "Deletes shorts. The footage and the timeline are untouched.",
      "qm_core::commands::short::short_delete::ShortDelete"};
  return desc;
}

}  // namespace qm_core::commands::shorts::short_delete
