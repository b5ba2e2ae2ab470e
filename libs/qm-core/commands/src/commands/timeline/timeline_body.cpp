/*
 * Sets or clears the beat and the play area of the timeline. Each `run` checks its arguments
 * against the project it is given and answers with a list of at most one change, holding the old
 * and the new value. An empty list means there was nothing to change.
 */
#include "commands/body.hpp"
#include "qm/core/commands/timeline/beat.hpp"
#include "qm/core/commands/timeline/play_area.hpp"

#include <cstdint>
#include <optional>

#include "qm/core/model/project/project.hpp"

namespace qm_core::commands {

using edit::CoreError;

namespace {

// 0 ≤ start < end.
bool after_zero(const Range& r) { return r.start.us >= 0 && r.end.us > r.start.us; }

}  // namespace

namespace timeline::beat {

Result run(const Project& project, const TimelineSetBeat& args) {
  const auto& old = project.timeline.beat;
  edit::ChangeList list;
  if (!args.beat) {
    if (old) list.emplace_back(edit::change::BeatChanged{old, std::nullopt});
    return list;
  }
  TimelineBeat beat = *args.beat;
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(beat.bpm >= 20.0f && beat.bpm <= 400.0f))
    return std::unexpected(CoreError::out_of_range("bpm", 20, 400, beat.bpm));
  if (!after_zero(beat.range))
    return std::unexpected(CoreError::invalid("the beat needs a range after 0:00"));
  // Keeps the offset in 0–3 (5 becomes 1), before the comparison below, so equal beats compare
  // equal.
  beat.bar_offset = static_cast<std::uint8_t>(beat.bar_offset & 3u);
  if (old && *old == beat) return list;
  list.emplace_back(edit::change::BeatChanged{old, beat});
  return list;
}

}  // namespace timeline::beat

namespace timeline::play_area {

Result run(const Project& project, const PlayAreaSet& args) {
  if (!after_zero(args.range))
    return std::unexpected(CoreError::invalid("the play area needs a range after 0:00"));
  edit::ChangeList list;
  list.emplace_back(edit::change::PlayAreaChanged{project.timeline.play_area, args.range});
  return list;
}

Result run(const Project& project, const PlayAreaClear&) {
  edit::ChangeList list;
  if (project.timeline.play_area)
    list.emplace_back(edit::change::PlayAreaChanged{project.timeline.play_area, std::nullopt});
  return list;
}

}  // namespace timeline::play_area

}  // namespace qm_core::commands
