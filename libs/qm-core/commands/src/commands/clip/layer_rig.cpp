/*
 * Checks and carries out the commands that give layers masks, a parent or a repeater. Masks are
 * set on one clip and the change is built right here. Parents and repeaters take a list of clips,
 * and once their checks pass, the logic functions build the changes. The first failed check ends a
 * command with its error.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_masks.hpp"
#include "qm/core/commands/clip/clip_set_parent.hpp"
#include "qm/core/commands/clip/motion_tools.hpp"

#include <cmath>

#include "qm/core/logic/layers.hpp"
#include "qm/core/logic/motion_tools.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::clip_set_masks {

Result run(const Project& project, const ClipSetMasks& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const model::clip::Clip& clip = **found;
  if (!logic::can_carry_masks(clip))
    return std::unexpected(
        edit::CoreError::invalid("masks go on video, picture, shape and color layers"));
  if (args.masks.size() > logic::max_layer_masks)
    return std::unexpected(edit::CoreError::invalid("at most 32 masks on a layer"));
  // One bad mask refuses the whole list, and its own message becomes the error.
  for (const model::mask::LayerMask& m : args.masks)
    if (auto problem = m.validate()) return std::unexpected(edit::CoreError::invalid(*problem));
  model::clip::Clip after = clip;
  after.masks = args.masks;
  edit::ChangeList out;
  // The new masks go onto a copy so that it can be compared with the clip; setting equal masks
  // gives an empty change list.
  if (after != clip) edit::push_clip_changed(out, clip, std::move(after));
  return out;
}

}  // namespace qm_core::commands::clip::clip_set_masks

namespace qm_core::commands::clip::clip_set_parent {

Result run(const Project& project, const ClipSetParent& args) {
  // Links are checked only when a parent is given; otherwise set_clip_parents gets the empty
  // optional directly.
  if (args.parent)
    if (auto ok = logic::check_parent_links(project.timeline, args.clip_ids, *args.parent); !ok)
      return std::unexpected(std::move(ok.error()));
  return logic::set_clip_parents(project.timeline, args.clip_ids, args.parent);
}

}  // namespace qm_core::commands::clip::clip_set_parent

namespace qm_core::commands::clip::motion_tools {

namespace {

// Gives nothing for a value that is unset or within lo..hi, ends included; NaN and infinities are
// reported.
std::optional<edit::CoreError> out_of_range(const char* field, const std::optional<float>& v,
                                            float lo, float hi) {
  if (!v || (std::isfinite(*v) && *v >= lo && *v <= hi)) return std::nullopt;
  return edit::CoreError::out_of_range(field, lo, hi, *v);
}

}  // namespace

Result run(const Project& project, const RepeaterSet& args) {
  // All the checks are worked out first, and the earliest failure in this order is reported before
  // any clip is looked up.
  const std::optional<edit::CoreError> checks[] = {
      out_of_range("copies", args.copies, 0, 36),
      out_of_range("offset_x", args.offset_x, -4000, 4000),
      out_of_range("offset_y", args.offset_y, -4000, 4000),
      out_of_range("rotation", args.rotation, -360, 360),
      out_of_range("scale", args.scale, 0.05f, 4),
      out_of_range("end_opacity", args.end_opacity, 0, 1),
  };
  for (const auto& e : checks)
    if (e) return std::unexpected(*e);
  for (const ClipId& id : args.clip_ids) {
    const model::clip::Clip* c = project.timeline.find_clip(id);
    if (!c) return std::unexpected(edit::CoreError::not_found("clip", id));
    // The kind of layer matters only when a repeater is being set, so `remove` works on other
    // layers too.
    if (!args.remove && !logic::is_graphic_layer(*c))
      return std::unexpected(edit::CoreError::invalid(
          "the repeater copies graphics (text, shapes, pictures, code, generators), not video "
          "or sound"));
  }
  return logic::apply_repeater(project.timeline, args.clip_ids, args);
}

}  // namespace qm_core::commands::clip::motion_tools
