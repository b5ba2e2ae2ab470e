#include <utility>

#include "commands/body.hpp"
#include "qm/core/commands/project/project_repair.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/recovery.hpp"

namespace qm_core::commands::project {

namespace {

// The lane repair's result as entries: changed clips, lane states, the stack. Clips pair by id:
// the repair re-sorts the clips once it moves one to another lane, so positions can shift.
edit::ChangeList difference(const Project& before, const Project& after) {
  edit::ChangeList out;
  for (const model::clip::Clip& clip : after.timeline.clips)
    if (const model::clip::Clip* old = before.timeline.find_clip(clip.id); old && !(*old == clip))
      edit::push_clip_changed(out, *old, clip);
  for (const auto& state : after.timeline.lanes) {
    auto old = before.timeline.lane_state(state.key.track, state.key.lane_index);
    if (!(old == state)) out.emplace_back(edit::change::LaneChanged{std::move(old), state});
  }
  if (after.timeline.stack != before.timeline.stack)
    out.emplace_back(edit::change::StackChanged{before.timeline.stack, after.timeline.stack});
  return out;
}

}  // namespace

namespace project_repair {

Result run(const Project& project, const ProjectRepair& args) {
  Project copy = project;
  recovery::pull_keyframes_into_clips(copy);
  auto moved = recovery::repair_lanes(copy, args.allow_footage);
  if (!moved) return std::unexpected(std::move(moved.error()));
  return difference(project, copy);
}

}  // namespace project_repair

}  // namespace qm_core::commands::project
