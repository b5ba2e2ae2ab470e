/*
 * Sets, adds, deletes and retimes keyframes, sets expressions, and resets parts of a layer. Most
 * commands check their input first and then pass a small edit to the shared helper for listed
 * clips, so bad input is refused before a clip is changed. Retiming covers both the clips' own
 * keys and the group's motion keys, and measures them from one common anchor. A separate command
 * at the end writes keys into a group's motion, which is stored on its members.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/commands/clip/keyframes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "commands/clip/group_member_steps.hpp"
#include "commands/clip/keyframe_steps.hpp"
#include "commands/clip/listed_clips.hpp"
#include "logic/focus.hpp"
#include "logic/group_member_edits.hpp"
#include "logic/groups.hpp"
#include "logic/key_retime.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::keyframes {

namespace {

using edit::CoreError;
namespace expr = model::animation::expression;

// A NaN frequency fails the comparisons and is refused. The amount may be negative but must be
// finite, and a period needs at least 10,000 microseconds, which is 10 ms. Other kinds of
// expression pass without a test.
bool expression_in_range(const model::animation::Expression& e) {
  if (const auto* w = std::get_if<expr::Wiggle>(&e))
    return std::isfinite(w->amount) && w->frequency >= 0 && w->frequency <= 60;
  if (const auto* o = std::get_if<expr::Oscillate>(&e))
    return std::isfinite(o->amount) && o->period.us >= 10'000;
  return true;
}

// Takes one part of the layer's look or motion back to how a new layer has it.
void clear_part(ResetPart part, Clip& c) {
  switch (part) {
    case ResetPart::animation:
      c.anim.in.reset();
      c.anim.out.reset();
      c.anim.combo.reset();
      break;
    case ResetPart::keyframes:
      c.keyframes.clear();
      c.expressions.clear();
      c.motion_path.reset();
      break;
    case ResetPart::color:
      c.grade.reset();
      break;
    case ResetPart::effects:
      c.effects.clear();
      // Some effects are kept in the color grade, so these fields are reset one by one while the
      // rest of the grade stays.
      if (c.grade) {
        c.grade->vignette = 0;
        c.grade->blur = 0;
        c.grade->fisheye = 0;
        c.grade->gradient_map.reset();
        c.grade->posterize.reset();
        c.grade->grain.reset();
      }
      break;
    case ResetPart::bloom:
      c.bloom.reset();
      break;
    case ResetPart::focus:
    case ResetPart::blur_ramp:
      // A focus layer gets a fresh default focus instead of none, while other layers lose theirs.
      if (logic::is_focus_layer(c))
        c.focus = model::focus::Focus{};
      else
        c.focus.reset();
      c.blur_ramp.reset();
      c.transform.focus = 0;
      // Keys on focus properties must go too, or they would go on animating what was just reset.
      std::erase_if(c.keyframes,
                    [](const Keyframe& k) { return logic::is_focus_property(k.property); });
      break;
    case ResetPart::motion_blur:
      c.motion_blur.reset();
      break;
    case ResetPart::masks:
      c.masks.clear();
      c.reveal.reset();
      break;
    case ResetPart::echo:
      c.echo.reset();
      break;
    case ResetPart::material:
      c.material.reset();
      break;
    case ResetPart::background:
      c.remove_background = false;
      break;
    case ResetPart::frame:
      c.frame.reset();
      break;
    case ResetPart::crop:
      c.crop.reset();
      break;
    case ResetPart::fades:
      c.fade_in = Time{};
      c.fade_out = Time{};
      break;
    case ResetPart::sound:
      c.denoise = 0;
      c.pitch = 0;
      break;
  }
}

// Media layers fill the frame again (a picture shown on a video layer goes); every layer loses
// its turn, tilt, depth and depth blur.
void put_in_place(Clip& c) {
  auto& t = c.transform;
  // Layers without media keep their position and size; only the resets at the end apply to them.
  if (c.media_id) {
    t.x = 0;
    t.y = 0;
    t.width = 1;
    t.height = 1;
    t.focus_x = 0.5f;
    t.focus_y = 0.5f;
    const bool video_kind = c.kind == model::clip::ClipKind::ScreenVideo ||
                            c.kind == model::clip::ClipKind::CameraVideo ||
                            c.kind == model::clip::ClipKind::Broll;
    if (video_kind && c.content &&
        std::holds_alternative<model::clip::ClipContent::Image>(*c.content))
      c.content.reset();
  }
  t.rotation = 0;
  t.rotate_x = 0;
  t.rotate_y = 0;
  t.z = 0;
  t.focus = 0;
}

}  // namespace

Result run(const Project& project, const KeyframeSet& args) {
  std::vector<Keyframe> keys;
  keys.reserve(args.keys.size());
  // Each value is checked before an edit starts, so one bad key refuses the whole set.
  for (const Key& key : args.keys) {
    if (auto ok = logic::check_keyframe_value(args.property, key.value); !ok)
      return std::unexpected(std::move(ok.error()));
    keys.push_back(Keyframe{args.property, key.time, key.value, key.easing, false});
  }
  // The sort is stable so that keys at the same time keep the order they were given in. Times 2,
  // 1, 2 become 1, 2, 2 with the first 2 still ahead of the last.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  return modify_listed_clips(project, args.clip_ids,
                             [&](Clip& c) { replace_property_keyframes(c, args.property, keys); });
}

Result run(const Project& project, const KeyframeAdd& args) {
  if (auto ok = logic::check_keyframe_value(args.property, args.value); !ok)
    return std::unexpected(std::move(ok.error()));
  return modify_listed_clips(project, std::span(&args.clip_id, 1), [&](Clip& c) {
    add_keyframe(c, args.property, args.time, args.easing, args.value);
  });
}

Result run(const Project& project, const KeyframeDelete& args) {
  // The key is looked up here because the edit below has no way to report that nothing matched.
  // Property and time must both be equal; a key close by does not count.
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const auto& keys = (*found)->keyframes;
  if (std::none_of(keys.begin(), keys.end(), [&](const Keyframe& k) {
        return k.property == args.property && k.time == args.time;
      }))
    return std::unexpected(CoreError::invalid("no keyframe for that property at that time"));
  return modify_listed_clips(project, std::span(&args.clip_id, 1),
                             [&](Clip& c) { delete_keyframe(c, args.property, args.time); });
}

Result run(const Project& project, const ClipSetExpressions& args) {
  // One expression out of range refuses the whole list, which otherwise replaces the clips'
  // expressions completely.
  if (!std::all_of(args.expressions.begin(), args.expressions.end(), expression_in_range))
    return std::unexpected(CoreError::invalid(
        "expression out of range: frequency 0–60 a second, period at least 10 ms"));
  return modify_listed_clips(project, args.clip_ids,
                             [&](Clip& c) { c.expressions = args.expressions; });
}

Result run(const Project& project, const ClipReset& args) {
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    for (ResetPart part : args.parts) clear_part(part, c);
    // This clears keys and expressions but leaves the motion path, which goes only with the
    // keyframes part.
    if (args.motion) {
      c.keyframes.clear();
      c.expressions.clear();
    }
    if (args.place) put_in_place(c);
  });
}

Result run(const Project& project, const KeyframesRetime& args) {
  // A missing scale counts as 1 for this check only; the filter below receives the scale as it was
  // given.
  const float s = args.scale.value_or(1.0f);
  if (!std::isfinite(s) || s < 0.01f || s > 100.0f)
    return std::unexpected(CoreError::out_of_range("scale", 0, 100, s));
  const auto& clips = project.timeline.clips;

  std::vector<const Clip*> members;
  if (args.group_id) {
    members = logic::group_members(clips, *args.group_id);
    if (members.empty()) return std::unexpected(CoreError::invalid("no group with that id"));
  }
  // The listed clips come first, then the group members not already listed. With A and B listed
  // and B and C in the group, the targets are A, B, C, so B is not retimed twice.
  std::vector<ClipId> targets = args.clip_ids;
  for (const Clip* m : members)
    if (std::find(args.clip_ids.begin(), args.clip_ids.end(), m->id) == args.clip_ids.end())
      targets.push_back(m->id);
  if (targets.empty()) return std::unexpected(CoreError::invalid("give clip_ids or a group_id"));

  Time group_start{};
  Time group_end{};
  // The group's span runs from the earliest start to the latest end of its members: clips at 1–3 s
  // and 2–6 s give 1–6 s. The sums saturate, so a clip near the end of the time range cannot
  // overflow.
  if (!members.empty()) {
    group_start = members.front()->start;
    group_end = time::saturating_add(members.front()->start, members.front()->duration);
    for (const Clip* m : members) {
      group_start = std::min(group_start, m->start);
      group_end = std::max(group_end, time::saturating_add(m->start, m->duration));
    }
  }

  const logic::KeyRetime filter{args.property, args.from, args.to, args.scale, args.shift};
  // The earliest matching key among all targets. Sharing it keeps the keys of different clips in
  // step; an anchor per clip would shift them against each other.
  std::optional<Time> anchor;
  const auto take = [&](std::optional<Time> t) {
    if (t && (!anchor || *t < *anchor)) anchor = t;
  };
  for (const Clip& c : clips) {
    if (std::find(targets.begin(), targets.end(), c.id) == targets.end()) continue;
    // A clip's own keys are measured from its start, the group's motion keys from the start of the
    // group's span, so each call gets the start that fits its keys.
    take(logic::earliest_matching_key_time(filter, c.keyframes, c.start));
    if (!args.group_id) continue;
    const auto motion = std::find_if(c.group_motions.begin(), c.group_motions.end(),
                                     [&](const auto& m) { return m.group == *args.group_id; });
    if (motion != c.group_motions.end())
      take(logic::earliest_matching_key_time(filter, motion->keyframes, group_start));
  }
  // The anchor stays empty when no key passes the filter on any target.
  if (!anchor) return std::unexpected(CoreError::invalid("no keyframes there to retime"));

  // Set when at least one call reports a move. The |= runs each call regardless of earlier
  // results, which a short-circuiting || would not.
  bool moved = false;
  auto list = modify_listed_clips(project, targets, [&](Clip& c) {
    moved |= logic::retime_keyframes(filter, c.keyframes, c.start, c.duration, *anchor);
    if (!args.group_id) return;
    // Members hold their own copies of the group's motion, so each copy is retimed with the same
    // span and anchor.
    for (auto& m : c.group_motions)
      if (m.group == *args.group_id)
        moved |= logic::retime_keyframes(filter, m.keyframes, group_start,
                                         time::saturating_sub(group_end, group_start), *anchor);
  });
  // This error has to be returned first: after a failed edit, moved may be false just because the
  // callback did not run.
  if (!list) return list;
  if (!moved) return std::unexpected(CoreError::invalid("that leaves every keyframe where it is"));
  return list;
}

}  // namespace qm_core::commands::clip::keyframes

namespace qm_core::commands::clip::clip_group_motion {

Result run(const Project& project, const ClipGroupKeyframes& args) {
  using model::animation::AnimProp;
  constexpr AnimProp group_props[] = {AnimProp::X,       AnimProp::Y,     AnimProp::Rotation,
                                      AnimProp::Opacity, AnimProp::Scale, AnimProp::RotateX,
                                      AnimProp::RotateY, AnimProp::Z};
  // Groups animate fewer properties than clips, so others are refused before the members are
  // looked up.
  if (std::find(std::begin(group_props), std::end(group_props), args.property) ==
      std::end(group_props))
    return std::unexpected(edit::CoreError::invalid(
        "a group animates x, y, scale, rotation, opacity, rotate_x, rotate_y and z"));
  auto found = logic::group_members_and_motion(project.timeline.clips, args.group_id);
  if (!found) return std::unexpected(std::move(found.error()));
  std::vector<Keyframe> keys;
  for (const keyframes::Key& key : args.keys) {
    if (auto ok = logic::group_motion_value_check(args.property, key.value); !ok)
      return std::unexpected(std::move(ok.error()));
    // Time 0 is allowed, as only negative times are refused.
    if (key.time.us < 0) return std::unexpected(edit::CoreError::invalid("key times start at 0"));
    keys.push_back(Keyframe{args.property, key.time, key.value, key.easing, false});
  }
  // Starts from the group's present motion and replaces the keys of one property, so offsets and
  // the keys of other properties survive. With no keys given, an empty set takes the place of that
  // property's keys.
  model::clip::GroupMotion motion = std::move(found->motion);
  replace_property_keyframes(motion.keyframes, args.property, keys);
  return logic::set_group_motion_on_members(project, found->members, motion);
}

}  // namespace qm_core::commands::clip::clip_group_motion
