/*
 * Validates three clip commands and turns each into a list of changes: draw-on animation for
 * shapes, motion paths for layers, and unlinking. The project is const throughout, so edits go to
 * copies of clips and the caller gets a change list or an error. The two animation commands check
 * every listed clip before changing one, then pass a per-clip edit to `modify_listed_clips`. What
 * depends on the whole project or on the other clips, the canvas aspect and the write-on order, is
 * worked out once beforehand and shared by those edits.
 */
#include "commands/clip/path_tools_body.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <variant>

#include <fmt/format.h>

#include "commands/clip/keyframe_steps.hpp"
#include "commands/clip/share_checks.hpp"
#include "logic/listed_clips.hpp"
#include "qm/core/logic/clip_selection.hpp"
#include "qm/core/model/path_geom.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

// A zero height falls back to 16:9 instead of dividing by zero. A 1920 by 1080 canvas gives about
// 1.778.
float canvas_aspect(const Project& project) {
  const auto [w, h] = project.aspect.sides();
  if (h == 0) return 16.0f / 9.0f;
  return static_cast<float>(static_cast<double>(w) / static_cast<double>(h));
}

}  // namespace qm_core::commands::clip

namespace qm_core::commands::clip::path_anim {

namespace {

using edit::CoreError;
using model::animation::AnimProp;
using model::animation::Keyframe;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::MotionPath;
using model::clip::PathPoint;

// Coordinates are fractions of the canvas, so −2 to 3 allows two canvas sizes beyond each edge.
// The optional `out` pair is held to the same range, but only when present.
bool point_on_canvas(const PathPoint& p) {
  if (!within(p.x, -2, 3) || !within(p.y, -2, 3)) return false;
  return !p.out || (within((*p.out)[0], -2, 3) && within((*p.out)[1], -2, 3));
}

// A clip without content can move unless its track is a sound track. The track is tested first, so
// content never makes a clip on a sound track movable.
bool can_move(const Clip& clip) {
  if (model::timeline::is_sound_track(clip.track)) return false;
  if (!clip.content) return true;
  return !std::holds_alternative<ClipContent::ColorLayer>(*clip.content) &&
         !std::holds_alternative<ClipContent::FocusLayer>(*clip.content) &&
         !std::holds_alternative<ClipContent::Film>(*clip.content);
}

// Works as a patch: fields absent from `args` keep the stored path's values, or the defaults for a
// new path. `remove` wins over every other field. A clip with no path must come with `points`,
// which `run` checks beforehand.
void write_motion_path(Clip& clip, const MotionPathSet& args, float aspect) {
  if (args.remove) {
    clip.motion_path.reset();
    return;
  }
  MotionPath path = clip.motion_path ? *clip.motion_path : MotionPath{};
  // The aspect is refreshed on every edit, even one that changes only the easing, so the path
  // carries the canvas shape of its latest edit.
  path.aspect = aspect;
  if (args.points) path.points = *args.points;
  if (args.closed) path.closed = *args.closed;
  if (args.smooth) path.smooth = *args.smooth;
  if (args.start) path.start = *args.start;
  if (args.end) path.end = *args.end;
  if (args.duration) path.duration = *args.duration;
  if (args.easing) path.easing = *args.easing;
  if (args.orient) path.orient = *args.orient;
  if (args.repeat) path.repeat = *args.repeat;
  clip.motion_path = std::move(path);
}

// Microseconds, so one second per clip when no duration is given.
constexpr std::int64_t default_draw_length = 1'000'000;
// Microseconds allowed per clip when write-on gets no duration: three clips share 2.4 seconds.
constexpr std::int64_t write_on_share = 800'000;

// Where one layer's writing begins (timeline time) and how long it takes.
struct WriteOnEntry {
  ClipId id;
  Time begin;
  Time length;
};

// Each layer writes in turn, left to right among those that start together, for a share of
// the whole time in proportion to its outline.
std::vector<WriteOnEntry> write_on_sequence(std::span<const Clip* const> clips,
                                            std::optional<Time> duration, Time offset) {
  std::vector<const Clip*> sorted(clips.begin(), clips.end());
  // The sort is stable, so clips with the same start and the same x keep the order in which they
  // were listed.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Clip* a, const Clip* b) {
    if (a->start != b->start) return a->start < b->start;
    return a->transform.x < b->transform.x;
  });
  // A given duration is the time for the whole group, not for each clip.
  const std::int64_t total = duration ? duration->us
                                      : time::trunc_saturating(static_cast<double>(write_on_share) *
                                                               static_cast<double>(sorted.size()));
  std::vector<float> weights;
  float sum = 0;
  for (const Clip* c : sorted) {
    // The floor of 1 gives a clip with no measurable outline a small share and keeps `sum` above
    // zero for the division below.
    weights.push_back(std::max(shape_outline_length(*c), 1.0f));
    sum += weights.back();
  }
  std::vector<WriteOnEntry> out;
  // Must come before `front()`, which needs a non-empty list.
  if (sorted.empty()) return out;
  Time running = time::saturating_add(sorted.front()->start, offset);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Outlines of 300 and 100 with a total of 1,600,000 get 1,200,000 and 400,000 microseconds.
    const float share = weights[i] * static_cast<float>(total) / sum;
    // At least one microsecond, so a clip's writing never has zero length.
    const std::int64_t length =
        std::max<std::int64_t>(time::trunc_saturating(static_cast<double>(share)), 1);
    // A clip can't be written before it appears on the timeline. If the previous one ends at 1.2 s
    // and this one starts at 2 s, writing waits until 2 s, so the group may take longer than
    // `total`.
    const Time begin = std::max(running, sorted[i]->start);
    out.push_back({sorted[i]->id, begin, Time{length}});
    running = time::saturating_add(begin, Time{length});
  }
  return out;
}

Keyframe key(AnimProp property, Time time, float value, model::animation::Easing easing) {
  Keyframe k;
  k.property = property;
  k.time = time;
  k.value = value;
  k.easing = easing;
  return k;
}

// Keyframe times are relative to the clip's start, and so is `offset`. The `sequence` matters only
// to the write_on style, and its times are on the timeline.
void write_draw_on(Clip& clip, const ShapeDrawOnApply& args, Time offset,
                   std::span<const WriteOnEntry> sequence) {
  using model::animation::easing::EaseInOut;
  using model::animation::easing::Linear;
  const Time d = clip.duration;
  // The animation is no longer than the clip: the default second becomes 0.6 s on a 0.6 s clip.
  // The inner floor keeps the length at 1 or more even for a clip of zero duration.
  const Time length{std::min(args.duration ? args.duration->us : default_draw_length,
                             std::max<std::int64_t>(d.us, 1))};
  if (clip.content)
    if (auto* shape = std::get_if<ClipContent::Shape>(&*clip.content)) {
      // The order is stored inside the trim, so a shape without one gets a default trim first.
      if (!shape->trim) shape->trim = model::clip::ShapeTrim{};
      shape->trim->order = args.style == DrawOnStyle::write_on ? model::clip::TrimOrder::one_by_one
                                                               : model::clip::TrimOrder::together;
    }
  const Time zero{};
  // Shared by the plain and the fading style, which differ only in the opacity keys added
  // afterwards.
  auto draw_on_keys = [&] {
    const Keyframe keys[] = {
        key(AnimProp::Progress, std::max(offset, zero), 0, EaseInOut{}),
        key(AnimProp::Progress, std::max(time::saturating_add(offset, length), zero), 1,
            EaseInOut{})};
    replace_property_keyframes(clip, AnimProp::Progress, keys);
  };
  switch (args.style) {
    case DrawOnStyle::draw_on:
      draw_on_keys();
      break;
    case DrawOnStyle::draw_on_fade: {
      draw_on_keys();
      // The fade lasts a quarter of the clip, at most half a second: 0.3 s for a 1.2 s clip, 0.5 s
      // for a 10 s one.
      const Time tail{std::min(d.us / 4, std::int64_t{500'000})};
      // The fade waits for the drawing to finish, even if that leaves it less time than `tail`.
      const Time from =
          std::max(time::saturating_add(offset, length), time::saturating_sub(d, tail));
      // Fading starts from the clip's own opacity, so a half-transparent layer doesn't jump to
      // full strength first.
      const Keyframe keys[] = {key(AnimProp::Opacity, from, clip.transform.opacity, EaseInOut{}),
                               key(AnimProp::Opacity, d, 0, EaseInOut{})};
      replace_property_keyframes(clip, AnimProp::Opacity, keys);
      break;
    }
    case DrawOnStyle::write_on: {
      // These values stand only if the clip has no entry in the sequence.
      Time begin = offset;
      Time len = length;
      for (const WriteOnEntry& e : sequence)
        if (e.id == clip.id) {
          // Sequence times are on the timeline; keyframes need them relative to this clip.
          begin = time::saturating_sub(e.begin, clip.start);
          len = e.length;
          break;
        }
      const Keyframe keys[] = {
          key(AnimProp::Progress, begin, 0, Linear{}),
          key(AnimProp::Progress, std::min(time::saturating_add(begin, len), d), 1, Linear{})};
      replace_property_keyframes(clip, AnimProp::Progress, keys);
      break;
    }
    case DrawOnStyle::draw_off: {
      // Here `offset` counts back from the clip's end. A 5 s clip with a 1 s offset and a 1 s
      // length gets keys at 3 s and 4 s. The floor at `length` keeps the first key from going
      // below zero.
      const Time end = std::max(time::saturating_sub(d, offset), length);
      const Keyframe keys[] = {
          key(AnimProp::TrimStart, time::saturating_sub(end, length), 0, EaseInOut{}),
          key(AnimProp::TrimStart, end, 1, EaseInOut{})};
      replace_property_keyframes(clip, AnimProp::TrimStart, keys);
      break;
    }
  }
}

}  // namespace

Result run(const Project& project, const ShapeDrawOnApply& args) {
  if (args.clip_ids.empty()) return std::unexpected(logic::empty_clip_ids_error());
  const auto& timeline = project.timeline;
  std::vector<const Clip*> clips;
  for (const ClipId& id : args.clip_ids) {
    auto found = timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;
    if (!clip.content || !std::holds_alternative<ClipContent::Shape>(*clip.content))
      return std::unexpected(CoreError::invalid(
          fmt::format("clip {} isn't a shape, pen path or line", id.to_string())));
    clips.push_back(&clip);
  }
  if (args.duration && args.duration->us < 1)
    return std::unexpected(CoreError::invalid("duration must be more than 0"));
  if (args.start && args.start->us < 0)
    return std::unexpected(CoreError::invalid("start can't be before the layer starts"));
  const Time offset = args.start.value_or(Time{});

  // Only write-on needs this, because each clip's begin time depends on the clips written before
  // it. It is computed from the unedited clips.
  std::vector<WriteOnEntry> sequence;
  if (args.style == DrawOnStyle::write_on)
    sequence = write_on_sequence(clips, args.duration, offset);
  return logic::modify_listed_clips(
      timeline, args.clip_ids, [&](Clip& copy) { write_draw_on(copy, args, offset, sequence); });
}

Result run(const Project& project, const MotionPathSet& args) {
  if (args.clip_ids.empty()) return std::unexpected(logic::empty_clip_ids_error());
  if (args.start && !within(*args.start, 0, 1))
    return std::unexpected(CoreError::out_of_range("start", 0, 1, *args.start));
  if (args.end && !within(*args.end, 0, 1))
    return std::unexpected(CoreError::out_of_range("end", 0, 1, *args.end));
  if (args.points) {
    if (args.points->size() < 2)
      return std::unexpected(CoreError::invalid("a motion path needs at least two points"));
    if (!std::all_of(args.points->begin(), args.points->end(), point_on_canvas))
      return std::unexpected(
          CoreError::invalid("points are 0–1 of the canvas (a little past the edges is fine)"));
  }
  if (args.duration && args.duration->us <= 0)
    return std::unexpected(CoreError::invalid("duration must be more than 0"));

  const auto& timeline = project.timeline;
  for (const ClipId& id : args.clip_ids) {
    auto found = timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& clip = **found;
    if (!can_move(clip))
      return std::unexpected(
          CoreError::invalid(fmt::format("clip {} isn't a layer that can move", id.to_string())));
    // Changing only timing or easing needs a path to change. Removing is accepted on a clip that
    // has none.
    if (!args.points && !args.remove && !clip.motion_path)
      return std::unexpected(CoreError::invalid(
          fmt::format("clip {} has no motion path yet: give `points`", id.to_string())));
  }

  const float aspect = canvas_aspect(project);
  return logic::modify_listed_clips(timeline, args.clip_ids,
                                    [&](Clip& copy) { write_motion_path(copy, args, aspect); });
}

}  // namespace qm_core::commands::clip::path_anim

namespace qm_core::commands::clip::clip_link {

// Unlinking reaches past the listed clips: the links they hold are collected first, then the link
// is cleared on the clips found for those links, so no partner keeps a link to a clip that has
// left.
Result run(const Project& project, const ClipUnlink& args) {
  const auto& clips = project.timeline.clips;
  const std::vector<LinkId> links = logic::link_ids_of_clips(clips, args.clip_ids);
  const std::vector<ClipId> sharing = logic::clips_with_links(clips, links);
  if (sharing.empty())
    return std::unexpected(edit::CoreError::invalid("those clips aren't linked"));

  edit::ChangeList list;
  for (const ClipId& id : sharing) {
    auto found = project.timeline.clip_for_edit(id);
    // One clip that can't be edited fails the whole command, and the changes gathered so far are
    // dropped with `list`.
    if (!found) return std::unexpected(std::move(found.error()));
    model::clip::Clip copy = **found;
    copy.link.reset();
    edit::push_clip_changed(list, **found, std::move(copy));
  }
  return list;
}

}  // namespace qm_core::commands::clip::clip_link
