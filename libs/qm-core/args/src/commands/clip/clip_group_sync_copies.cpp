/*
 * Describes the command that gives every other copy of a group the look of one copy. The caller
 * names only the source copy, by `group_id`; the targets follow from which groups are copies of
 * it, so there is no list of them to pass.
 */
#include "qm/core/commands/clip/clip_group_sync_copies.hpp"

namespace qm_core::commands::clip::clip_group_sync_copies {

namespace rec = qm_core::rec;

// The parameter has no name and is not read. It only picks the overload by type, so a null pointer
// of that type will do.
const rec::RecordDesc& describe(const ClipGroupSyncCopies*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipGroupSyncCopies::group_id>("group_id", rec::required,
                                                 "The copy whose look the others take."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupSyncCopies", fields,
      "Apply to all copies: every other copy of a group (the same saved preset put in again, or a\n"
      "duplicated group) takes this one's look: each layer's style, its sizing and opacity, and\n"
      "the group's auto layout. Each copy keeps its own words, pictures, sounds, place and timing.",
      "qm_core::commands::clip::clip_group_sync_copies::ClipGroupSyncCopies"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_group_sync_copies
