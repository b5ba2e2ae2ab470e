/*
 * Shifts the listed clips by dx and dy, moving both the transform and the position keyframes. The
 * work is done on copies, and the first clip that can't be edited or overflows ends the command
 * with no changes.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clips_nudge.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "qm/core/model/project/project.hpp"
#include "rec/messages.hpp"

namespace qm_core::commands::clip {

using edit::CoreError;

namespace clips_nudge {

Result run(const Project& project, const ClipsNudge& args) {
  edit::ChangeList list;
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    model::clip::Clip after = **found;
    // A sum past the float range would be an infinity, which no file can hold.
    std::optional<CoreError> overflow;
    // Keeps the old value when the sum isn't finite and records just the first such failure, which
    // is tested once after all the moves of a clip.
    auto move = [&](float& v, float d) {
      if (const float sum = v + d; std::isfinite(sum)) {
        v = sum;
      } else if (!overflow) {
        overflow = CoreError::invalid(rec::msg::invalid_value(
            rec::msg::found_f64(static_cast<double>(v) + d), rec::msg::kind_name(rec::Kind::F32)));
      }
    };
    move(after.transform.x, args.dx);
    move(after.transform.y, args.dy);
    // Keyframes hold positions of their own, so they need the same shift: an X key at 0.2 with dx
    // 0.1 goes to 0.3.
    for (auto& k : after.keyframes) {
      if (k.property == model::animation::AnimProp::X) move(k.value, args.dx);
      if (k.property == model::animation::AnimProp::Y) move(k.value, args.dy);
    }
    if (overflow) return std::unexpected(std::move(*overflow));
    edit::push_clip_changed(list, **found, std::move(after));
  }
  return list;
}

}  // namespace clips_nudge

}  // namespace qm_core::commands::clip
