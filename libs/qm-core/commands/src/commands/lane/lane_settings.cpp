/*
 * Turns each lane command into at most one `LaneChanged` entry. Every body reads the lane's
 * current state, edits a copy and hands both to `lane_change`, which leaves the list empty when
 * they are equal. The project itself is const here; the result only describes the edit. The mix
 * command checks its arguments before it reads the lane, while the flag commands share `set_lane`
 * and differ only in the setter they pass.
 */
#include "commands/body.hpp"
#include "qm/core/commands/lane/lane_set_flags.hpp"
#include "qm/core/commands/lane/lane_set_locked.hpp"
#include "qm/core/commands/lane/lane_set_mix.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "commands/text_cleanup.hpp"
#include "logic/voice_limits.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::lane {

namespace {

using model::timeline::LaneState;

// One lane change, or nothing when the settings stay as they are.
Result lane_change(LaneState before, LaneState after) {
  std::vector<edit::Change> list;
  if (!(after == before))
    list.emplace_back(edit::change::LaneChanged{std::move(before), std::move(after)});
  return list;
}

}  // namespace

namespace lane_set_mix {

Result run(const Project& project, const LaneSetMix& args) {
  // The range test is negated as a whole so that NaN is refused too: each comparison with NaN is
  // false. 0 and 2 themselves pass, 2.1 doesn't.
  if (args.volume && !(*args.volume >= 0 && *args.volume <= 2))
    return std::unexpected(edit::CoreError::out_of_range("volume", 0, 2, *args.volume));
  if (args.balance && !(std::fabs(*args.balance) <= 1))
    return std::unexpected(edit::CoreError::out_of_range("balance", -1, 1, *args.balance));
  std::optional<model::sound::VoiceFx> voice;
  if (args.voice) {
    // The error of `clamped_voice` ends the command, even when `clear_voice` is set and the voice
    // would not be used.
    auto clamped = logic::clamped_voice(*args.voice);
    if (!clamped) return std::unexpected(std::move(clamped.error()));
    voice = std::move(*clamped);
  }

  const LaneState before = project.timeline.lane_state(args.track, args.lane_index);
  LaneState after = before;
  if (args.volume) after.mix.volume = *args.volume;
  if (args.balance) after.mix.balance = *args.balance;
  // Clearing wins when the command both clears the voice and gives a new one.
  if (args.clear_voice)
    after.mix.voice.reset();
  else if (voice)
    after.mix.voice = std::move(voice);
  // Absent arguments leave their settings alone, so one command can change the volume and keep the
  // balance.
  if (args.room_tone) after.room_tone = *args.room_tone;
  return lane_change(before, std::move(after));
}

}  // namespace lane_set_mix

namespace lane_set_locked {

Result run(const Project& project, const LaneSetLocked& args) {
  const LaneState before = project.timeline.lane_state(args.track, args.lane_index);
  LaneState after = before;
  after.locked = args.locked;
  return lane_change(before, std::move(after));
}

}  // namespace lane_set_locked

namespace lane_set_flags {

namespace {

// `Args` must have `track` and `lane_index`. `set` gets the copy by reference, so `before` still
// holds the old settings for the comparison.
template <class Args, class Set>
Result set_lane(const Project& project, const Args& args, Set set) {
  const LaneState before = project.timeline.lane_state(args.track, args.lane_index);
  LaneState after = before;
  set(after);
  return lane_change(before, std::move(after));
}

}  // namespace

Result run(const Project& project, const LaneSetMuted& args) {
  return set_lane(project, args, [&](LaneState& s) { s.muted = args.muted; });
}

Result run(const Project& project, const LaneSetSolo& args) {
  return set_lane(project, args, [&](LaneState& s) { s.solo = args.solo; });
}

Result run(const Project& project, const LaneSetHidden& args) {
  return set_lane(project, args, [&](LaneState& s) { s.hidden = args.hidden; });
}

Result run(const Project& project, const LaneRename& args) {
  return set_lane(project, args, [&](LaneState& s) {
    std::string name = text::clean_name(args.name);
    // A name with nothing left after cleaning removes the lane's name instead of storing an empty
    // one.
    if (name.empty())
      s.name.reset();
    else
      s.name = std::move(name);
  });
}

Result run(const Project& project, const LaneSetEffectsOff& args) {
  return set_lane(project, args, [&](LaneState& s) { s.effects_off = args.effects_off; });
}

Result run(const Project& project, const LaneSetCollapsed& args) {
  return set_lane(project, args, [&](LaneState& s) { s.collapsed = args.collapsed; });
}

}  // namespace lane_set_flags

}  // namespace qm_core::commands::lane
