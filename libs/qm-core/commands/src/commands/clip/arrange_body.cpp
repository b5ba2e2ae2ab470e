/*
 * Turns requests about layer order, clip animation and device frames into change lists, leaving
 * the project as it is. The two layer commands work on a list of lanes whose last entry is the
 * front, and emit a single StackChanged only when the order differs. The animation and device
 * commands first check their arguments against the project, then give logic::modify_listed_clips a
 * function that edits one clip. Since checks come before edits, a refused command returns an error
 * and no partial changes.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"
#include "qm/core/commands/clip/clip_set_animation.hpp"
#include "qm/core/commands/clip/clip_set_device.hpp"

#include <algorithm>
#include <optional>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "logic/listed_clips.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::clip_arrange {

using model::clip::Clip;
using model::timeline::LaneKey;

// Moves the lane of each listed clip in turn within a working copy of the order, so all clips on
// that lane change layer together. Each id sees the order left by the ones before it, and an error
// at any id drops the moves already made.
Result run(const Project& project, const ClipArrange& args) {
  if (args.clip_ids.empty()) return std::unexpected(logic::empty_clip_ids_error());
  const auto& timeline = project.timeline;
  const std::vector<LaneKey> start = model::timeline::lane_stack_order(timeline, timeline.stack);
  std::vector<LaneKey> order = start;
  for (const ClipId& id : args.clip_ids) {
    const Clip* clip = timeline.find_clip(id);
    if (clip == nullptr) return std::unexpected(edit::CoreError::not_found("clip", id));
    if (timeline.lane_locked(clip->track, clip->lane_index))
      return std::unexpected(edit::CoreError::lane_locked(clip->track, clip->lane_index));
    if (!model::timeline::is_visual_track(clip->track))
      return std::unexpected(edit::CoreError::invalid("only pictures and graphics have layers"));
    const LaneKey key{clip->track, clip->lane_index};
    auto at = std::find(order.begin(), order.end(), key);
    if (at == order.end()) continue;  // every visual lane in use is in the order
    const std::size_t i = static_cast<std::size_t>(at - order.begin());
    const std::size_t n = order.size();
    // `to` is the lane's index in the finished list, and it is still a valid insert position after
    // the erase. With lanes A, B, C, moving B forward gives i = 1 and to = 2: erasing leaves A, C,
    // and inserting at 2 gives A, C, B.
    std::size_t to = 0;
    switch (args.to) {
      case ArrangeTo::front:
        to = n - 1;
        break;
      case ArrangeTo::forward:
        // The lane at the front has nowhere further to go, so the index stops at n - 1 and the
        // lane returns to its place.
        to = std::min(i + 1, n - 1);
        break;
      case ArrangeTo::backward:
        // The index is unsigned, so 0 is handled apart; subtracting from it would wrap to a huge
        // position.
        to = i == 0 ? 0 : i - 1;
        break;
      case ArrangeTo::back:
        to = 0;
        break;
    }
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), key);
  }
  edit::ChangeList out;
  // Compared with the resolved order the moves started from, not with the stored stack, so moves
  // that cancel out emit nothing even where those two differ.
  if (order != start)
    out.emplace_back(edit::change::StackChanged{timeline.stack, std::move(order)});
  return out;
}

// Replaces the stored stack with the given order instead of moving lanes within it. A lane without
// a layer refuses the whole command.
Result run(const Project& project, const LaneStackSet& args) {
  std::vector<LaneKey> order;
  order.reserve(args.order.size());
  for (const LaneKey& key : args.order) {
    if (!model::timeline::is_visual_track(key.track))
      return std::unexpected(edit::CoreError::invalid(fmt::format(
          "{} has no layer (audio tracks don't stack)", model::clip::display_name(key.track))));
    // A key equal to the one just before it is dropped, so A, A, B is stored as A, B. The empty
    // test comes first because back() needs an element.
    if (order.empty() || !(order.back() == key)) order.push_back(key);
  }
  edit::ChangeList out;
  if (order != project.timeline.stack)
    out.emplace_back(edit::change::StackChanged{project.timeline.stack, std::move(order)});
  return out;
}

}  // namespace qm_core::commands::clip::clip_arrange

namespace qm_core::commands::clip::clip_set_animation {

namespace {

// The declared size has to match the number of names. A larger one would leave empty names at the
// end, which check() would then accept as a preset.
constexpr std::array<std::string_view, 35> in_out_presets{
    "fade",       "flash",       "flash_zoom", "pop",        "punch",     "spring",     "glass_pop",
    "slide_left", "slide_right", "slide_up",   "slide_down", "whip_left", "whip_right", "drop",
    "rise",       "bounce",      "zoom_in",    "zoom_out",   "zoom_blur", "grow",       "swirl",
    "shake",      "unfold",      "rock",       "strobe",     "spin",      "tilt",       "flip",
    "blur",       "wipe",        "iris",       "blinds",     "doors",     "diamond",    "glitch"};

// Some names, such as "shake" and "bounce", are in both lists; others are in one, so "pulse" works
// as a combo but is refused for in and out.
constexpr std::array<std::string_view, 15> combo_presets{
    "pulse",  "breathe",   "float",     "swing",      "wobble", "shake",  "vibrate", "flicker",
    "strobe", "heartbeat", "beat_zoom", "beat_flash", "rock",   "bounce", "jello"};

// Both limits are allowed values. The error text in check() spells them out as 0.1–10 s, so the
// two need to change together.
constexpr Time shortest = Time::from_us(100000);
constexpr Time longest = Time::from_us(10000000);

// Returns the error, or nothing when the slot is fine. A slot has three states: not given, given
// but empty to remove the animation, and given with one. Only the last has anything to check.
std::optional<edit::CoreError> check(const AnimSlot& slot, bool combo, std::string_view field) {
  if (!slot || !*slot) return std::nullopt;
  const model::layer_anim::LayerAnim& anim = **slot;
  const std::span<const std::string_view> names =
      combo ? std::span<const std::string_view>(combo_presets)
            : std::span<const std::string_view>(in_out_presets);
  if (std::find(names.begin(), names.end(), anim.preset) == names.end())
    return edit::CoreError::invalid(fmt::format("unknown {} preset \"{}\" (one of {})", field,
                                                anim.preset, fmt::join(names, ", ")));
  if (anim.duration < shortest || anim.duration > longest)
    return edit::CoreError::invalid(fmt::format("{}.duration is 0.1–10 s", field));
  return std::nullopt;
}

// Only the outer optional is tested, so a slot given without an animation clears the held one,
// while a slot not given leaves it alone.
void take(std::optional<model::layer_anim::LayerAnim>& held, const AnimSlot& slot) {
  if (slot) held = *slot;
}

}  // namespace

Result run(const Project& project, const ClipSetAnimation& args) {
  if (auto bad = check(args.in, false, "in")) return std::unexpected(std::move(*bad));
  if (auto bad = check(args.out, false, "out")) return std::unexpected(std::move(*bad));
  if (auto bad = check(args.combo, true, "combo")) return std::unexpected(std::move(*bad));
  // Walks the project's clips and not the ids, so an id that matches no clip isn't reported by
  // this loop.
  for (const model::clip::Clip& clip : project.timeline.clips) {
    if (!model::timeline::is_sound_track(clip.track)) continue;
    if (std::find(args.clip_ids.begin(), args.clip_ids.end(), clip.id) != args.clip_ids.end())
      return std::unexpected(edit::CoreError::invalid("sound clips don't animate"));
  }
  return logic::modify_listed_clips(project.timeline, args.clip_ids, [&](model::clip::Clip& clip) {
    take(clip.anim.in, args.in);
    take(clip.anim.out, args.out);
    take(clip.anim.combo, args.combo);
  });
}

}  // namespace qm_core::commands::clip::clip_set_animation

namespace qm_core::commands::clip::clip_set_device {

namespace {

using model::animation::AnimProp;
using model::animation::Easing;
using model::animation::Keyframe;
namespace easing = model::animation::easing;

// The time counts from the clip's start, in microseconds.
Keyframe make_key(AnimProp property, std::int64_t us, float value, Easing ease) {
  Keyframe k;
  k.property = property;
  k.time = Time::from_us(us);
  k.value = value;
  k.easing = std::move(ease);
  return k;
}

// A pair of keys: `from` at the start easing out, `to` after `seconds`.
void add_pair(std::vector<Keyframe>& keys, AnimProp property, float from, float to, float seconds) {
  const auto us = static_cast<std::int64_t>(seconds * 1000000.0f);
  keys.push_back(make_key(property, 0, from, easing::ExpoOut{}));
  keys.push_back(make_key(property, us, to, easing::Linear{}));
}

// Removes every key of the four properties an entrance can use, including keys that came from
// elsewhere, so choosing another entrance replaces the last one instead of adding to it. Keys of
// other properties stay, and `none` stops after the removal.
void apply_entrance(model::clip::Clip& clip, DeviceEntrance entrance) {
  std::erase_if(clip.keyframes, [](const Keyframe& k) {
    return k.property == AnimProp::Y || k.property == AnimProp::Opacity ||
           k.property == AnimProp::Scale || k.property == AnimProp::RotateY;
  });
  if (entrance == DeviceEntrance::none) return;
  // The resting values come from the transform, so the motion ends exactly where the clip sits
  // without keys.
  const float y = clip.transform.y;
  const float turn = clip.transform.rotate_y;
  auto& keys = clip.keyframes;
  keys.push_back(make_key(AnimProp::Opacity, 0, 0, easing::EaseOut{}));
  keys.push_back(make_key(AnimProp::Opacity, 220000, 1, easing::Linear{}));
  switch (entrance) {
    case DeviceEntrance::rise:
      // A clip resting at y = 0.35 starts at 0.47 and settles at 0.35 after 550000 µs.
      add_pair(keys, AnimProp::Y, y + 0.12f, y, 0.55f);
      break;
    case DeviceEntrance::scale:
      add_pair(keys, AnimProp::Scale, 0.86f, 1.0f, 0.5f);
      break;
    case DeviceEntrance::swing:
      // Starts 48° short of the resting turn: a clip tilted to 16° swings from -32° to 16°.
      add_pair(keys, AnimProp::RotateY, turn - 48, turn, 0.7f);
      add_pair(keys, AnimProp::Scale, 0.92f, 1.0f, 0.7f);
      break;
    case DeviceEntrance::none:
      break;
  }
  // The new keys were appended property by property, after the kept ones, so time order has to be
  // restored. The stable sort leaves keys with equal times in the order they were added.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

// Writes both angles whatever the tilt, so going from `left` to `back` also clears the 16° turn.
void set_tilt(model::clip::Clip& clip, DeviceTilt tilt) {
  float x = 0, y = 0;
  switch (tilt) {
    case DeviceTilt::none:
      break;
    case DeviceTilt::left:
      y = 16;
      break;
    case DeviceTilt::right:
      y = -16;
      break;
    case DeviceTilt::back:
      x = 14;
      break;
  }
  clip.transform.rotate_x = x;
  clip.transform.rotate_y = y;
}

void set_device(model::clip::Clip& clip, const ClipSetDevice& args) {
  // No device means take it off: the rest of the frame style stays, and the other arguments are
  // ignored.
  if (!args.device) {
    if (clip.frame) clip.frame->device.reset();
    return;
  }
  // An existing frame and device are edited in place, so options not given keep their earlier
  // values. They are created only where the clip has none.
  model::clip::FrameStyle& frame = clip.frame ? *clip.frame : clip.frame.emplace();
  model::clip::DeviceFrame& device = frame.device ? *frame.device : frame.device.emplace();
  device.kind = *args.device;
  if (args.fit) device.fit = *args.fit;
  if (args.finish) device.finish = *args.finish;
  if (args.open) device.open = *args.open;
  // Runs even when `open` isn't given, so a value already held is brought within 0 to 180 as well.
  device.open = std::clamp(device.open, 0.0f, 180.0f);
  // Clearing comes before setting, so a command that gives both ends up with the new logo.
  if (args.remove_logo) device.logo.reset();
  if (args.logo) device.logo = *args.logo;
  if (args.shadow) device.shadow = *args.shadow;
  // The tilt has to come before the entrance, because the swing reads rotate_y as its resting
  // angle.
  if (args.tilt) set_tilt(clip, *args.tilt);
  if (args.entrance) apply_entrance(clip, *args.entrance);
}

}  // namespace

Result run(const Project& project, const ClipSetDevice& args) {
  using model::media::MediaKind;
  // Checks the listed clips before any is edited, so one clip that isn't a video refuses the
  // command for all of them.
  for (const model::clip::Clip& clip : project.timeline.clips) {
    if (std::find(args.clip_ids.begin(), args.clip_ids.end(), clip.id) == args.clip_ids.end())
      continue;
    const model::media::MediaRef* media =
        clip.media_id ? model::project::find_media(project, *clip.media_id) : nullptr;
    if (media == nullptr || media->kind != MediaKind::video)
      return std::unexpected(edit::CoreError::invalid("device frames go on videos"));
  }
  if (args.logo) {
    const model::media::MediaRef* logo = model::project::find_media(project, *args.logo);
    if (logo == nullptr || logo->kind != MediaKind::image)
      return std::unexpected(edit::CoreError::invalid("the logo must be a picture in the project"));
  }
  return logic::modify_listed_clips(project.timeline, args.clip_ids,
                                    [&](model::clip::Clip& clip) { set_device(clip, args); });
}

}  // namespace qm_core::commands::clip::clip_set_device
