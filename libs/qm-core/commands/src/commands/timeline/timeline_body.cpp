#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/clips_nudge.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/marker/marker_add.hpp"
#include "qm/core/commands/timeline/beat.hpp"
#include "qm/core/commands/timeline/play_area.hpp"
#include "qm/core/commands/zoom/zoom_delete.hpp"
#include "qm/core/commands/zoom/zoom_split.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "qm/core/model/project/project.hpp"
#include "qm/core/model/zoom.hpp"
#include "rec/messages.hpp"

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
  if (!(beat.bpm >= 20.0f && beat.bpm <= 400.0f))
    return std::unexpected(CoreError::out_of_range("bpm", 20, 400, beat.bpm));
  if (!after_zero(beat.range))
    return std::unexpected(CoreError::invalid("the beat needs a range after 0:00"));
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

namespace zoom::zoom_split {

Result run(const Project& project, const ZoomSplit& args) {
  const auto& zooms = project.timeline.zooms;
  const auto it = std::ranges::find(zooms, args.zoom_id, &model::zoom::ZoomBlock::id);
  if (it == zooms.end()) return std::unexpected(CoreError::invalid("no zoom with that id"));
  const model::zoom::ZoomBlock& block = *it;
  const __int128 start = block.range.start.us;
  const __int128 end = block.range.end.us;
  // Wide arithmetic: blocks near the ends of the time line must not wrap.
  const __int128 s = args.at ? __int128{args.at->us} : (start + end) / 2;
  constexpr __int128 side = 300'000;
  if (end - s < side || s - start < side)
    return std::unexpected(
        CoreError::invalid("a step needs at least 0.3 s of the zoom on each side"));
  const float strength = args.strength ? *args.strength : std::min(block.strength + 0.5f, 4.0f);
  const float tx = args.target_x ? *args.target_x : block.target_x;
  const float ty = args.target_y ? *args.target_y : block.target_y;
  if (auto bad = model::zoom::check_zoom_values(strength, tx, ty)) return std::unexpected(*bad);

  const Time at = Time::from_us(static_cast<std::int64_t>(s));
  model::zoom::ZoomBlock first = block;
  first.range.end = at;
  model::zoom::ZoomBlock step{
      .id = ZoomId::random(),
      .range = {at, block.range.end},
      .target_x = tx,
      .target_y = ty,
      .strength = strength,
      .follow_cursor = false,
      .motion = args.motion.value_or(model::zoom::ZoomMotion::slide),
      .manual = true,
      .entry = std::nullopt,
      .exit = block.exit,
      .entry_easing = std::nullopt,
      .exit_easing = block.exit_easing,
      .blur = block.blur,
  };
  edit::ChangeList list;
  list.emplace_back(edit::change::ZoomChanged{block, std::move(first)});
  list.emplace_back(edit::change::ZoomAdded{std::move(step)});
  return list;
}

}  // namespace zoom::zoom_split

namespace zoom::zoom_delete {

Result run(const Project& project, const ZoomDelete& args) {
  if (args.zoom_ids.empty())
    return std::unexpected(CoreError::invalid("zoom_ids must list at least one item"));
  const auto& zooms = project.timeline.zooms;
  edit::ChangeList list;
  for (auto at = args.zoom_ids.begin(); at != args.zoom_ids.end(); ++at) {
    const ZoomId& id = *at;
    // An id named twice is removed once, so undo gives back one block.
    if (std::find(args.zoom_ids.begin(), at, id) != at) continue;
    const auto it = std::ranges::find(zooms, id, &model::zoom::ZoomBlock::id);
    if (it == zooms.end()) return std::unexpected(CoreError::not_found("zoom", id));
    list.emplace_back(edit::change::ZoomRemoved{*it});
  }
  return list;
}

}  // namespace zoom::zoom_delete

namespace clip::clips_nudge {

Result run(const Project& project, const ClipsNudge& args) {
  edit::ChangeList list;
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    model::clip::Clip after = **found;
    // A sum past the float range would be an infinity, which no file can hold.
    std::optional<CoreError> overflow;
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
    for (auto& k : after.keyframes) {
      if (k.property == model::animation::AnimProp::X) move(k.value, args.dx);
      if (k.property == model::animation::AnimProp::Y) move(k.value, args.dy);
    }
    if (overflow) return std::unexpected(std::move(*overflow));
    edit::push_clip_changed(list, **found, std::move(after));
  }
  return list;
}

}  // namespace clip::clips_nudge

}  // namespace qm_core::commands
