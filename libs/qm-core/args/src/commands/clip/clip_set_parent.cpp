/*
 * Describes the command that links layers to a parent layer, or unlinks them when the parent is
 * null.
 */
#include "qm/core/commands/clip/clip_set_parent.hpp"

namespace qm_core::commands::clip::clip_set_parent {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipSetParent*) {
  using T = ClipSetParent;
  // parent may be left out as well as null, so a call with clip_ids alone unlinks.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Layers to link."),
      rec::field<&T::parent>("parent", rec::optional_defaulted,
                             "The layer they move with; null unlinks them."),
  };
  // Loops are refused: with A the parent of B, making B the parent of A would leave neither with a
  // pose to start from.
  static constexpr rec::RecordDesc desc{
      "ClipSetParent", fields,
      "Rigs layers: each of `clip_ids` moves with `parent` (null unlinks). A child follows "
      "its\nparent's motion from the parent's resting pose, so linking moves nothing; turn "
      "the\nparent and its children swing with it around its pivot (set pivots with "
      "clip_modify\n`pivot_x`/`pivot_y`: shoulder, elbow, hip). Chains can be any length; "
      "loops are refused.",
      "qm_core::commands::clip::clip_set_parent::ClipSetParent"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_parent
