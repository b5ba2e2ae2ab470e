/*
 * Builds the change lists that add focus layers and emoji clips and that set blur ramps and shape
 * trims on existing clips. The bodies take a const Project and answer with either a CoreError or
 * the changes, so nothing is edited in place here. The adding bodies find a lane, fill in a new
 * Clip and push it into a ChangeList. The setting bodies check the listed clips and then pass a
 * per-clip step to modify_listed_clips. A moving emoji takes another path and is handed to
 * code_layer::add_code as a preset.
 */
#include "commands/clip/layer_add_body.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "commands/clip/code_layer_body.hpp"
#include "commands/clip/listed_clips.hpp"
#include "logic/film_layers.hpp"
#include "logic/focus.hpp"
#include "qm/core/logic/clip_queries.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::TrackKind;
using model::timeline::LaneKey;

constexpr Time kFocusLayerLength = Time::from_secs(5);

// Both ends count as inside; NaN and infinities do not.
bool within(float v, float low, float high) { return std::isfinite(v) && v >= low && v <= high; }

// The first given share outside low..high, in the order listed.
std::optional<CoreError> share_error(
    std::initializer_list<std::pair<const char*, const std::optional<float>*>> shares, float low,
    float high) {
  // Each pair holds a pointer to an optional, so *value asks whether the share was given and
  // **value is the number; shares not given are skipped.
  for (const auto& [field, value] : shares)
    if (*value && !within(**value, low, high))
      return CoreError::out_of_range(field, low, high, **value);
  return std::nullopt;
}

}  // namespace

namespace focus_layer {

Result run(const Project& project, const FocusLayerAdd& args) {
  const model::timeline::Timeline& timeline = project.timeline;
  const Time start = args.start.value_or(Time{});
  Time duration = kFocusLayerLength;
  // A given duration is taken as it is. Otherwise the layer stops at the timeline's end when that
  // is less than five seconds off: on a 12 s timeline a start at 9 s gives 3 s, while a start at 4
  // s, or at 12 s where nothing is left, gives the full 5 s.
  if (args.duration) {
    duration = *args.duration;
  } else if (const Time rest = time::saturating_sub(timeline.duration(), start);
             rest.us >= 1 && rest < kFocusLayerLength) {
    duration = rest;
  }
  if (duration.us < 1 || start.us < 0)
    return std::unexpected(CoreError::invalid("start must be ≥ 0 and duration positive"));
  auto end = logic::checked_end(start, duration);
  if (!end) return std::unexpected(std::move(end.error()));

  const model::focus::Focus focus = args.focus.value_or(model::focus::Focus{});
  if (focus.shape == model::focus::FocusShape::Lens)
    return std::unexpected(CoreError::invalid(
        "a focus layer blurs the flat picture below it: Band, Spot or Fade (Lens needs a tilted "
        "layer)"));
  if (!within(focus.blur, 0, 120))
    return std::unexpected(CoreError::out_of_range("focus.blur", 0, 120, focus.blur));

  // The stack is ordered by lanes, so the named clip is turned into the key of its lane; with no
  // clip named, order_with_lane gets an empty optional.
  std::optional<LaneKey> above;
  if (args.above) {
    const Clip* under = timeline.find_clip(*args.above);
    if (!under) return std::unexpected(CoreError::not_found("clip", *args.above));
    above = LaneKey{under->track, under->lane_index};
  }

  auto lane = logic::unused_effects_lane(timeline);
  if (!lane) return std::unexpected(std::move(lane.error()));

  Clip layer = Clip::make(model::clip::ClipKind::Effect, TrackKind::Effects, start, duration);
  layer.lane_index = *lane;
  layer.transform = {};
  layer.content = ClipContent(ClipContent::FocusLayer{});
  layer.focus = focus;
  // Comes after the layer has its times and content, because the query takes the clip itself.
  if (focus.follow != model::focus::FocusFollow::Off && !logic::clip_has_recording(project, layer))
    return std::unexpected(
        CoreError::invalid("Follow needs a recording made in Quillmont under the layer, which "
                           "keeps where the pointer went"));

  const LaneKey key{TrackKind::Effects, *lane};
  edit::ChangeList out;
  // The clip goes in before the new stack order, which names the lane that clip occupies.
  edit::push_clip_added(out, std::move(layer));
  out.emplace_back(
      edit::change::StackChanged{timeline.stack, logic::order_with_lane(timeline, key, above)});
  return out;
}

}  // namespace focus_layer

namespace clip_set_blur_ramp {

Result run(const Project& project, const ClipSetBlurRamp& args) {
  if (args.amount && !within(*args.amount, 0, 120))
    return std::unexpected(CoreError::out_of_range("amount", 0, 120, *args.amount));
  if (auto e = share_error({{"start", &args.start}, {"end", &args.end}}, 0, 1))
    return std::unexpected(std::move(*e));
  if (args.angle && !std::isfinite(*args.angle))
    return std::unexpected(CoreError::invalid("angle must be a number of degrees"));
  // All listed clips are looked at before modify_listed_clips runs, so one unsuitable clip refuses
  // the whole command.
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!logic::shows_focusable_picture(**found))
      return std::unexpected(
          CoreError::invalid("a blur ramp goes on a layer with a picture: text, a shape, a "
                             "picture, a logo or a video"));
  }
  return modify_listed_clips(project, args.clip_ids,
                             [&](Clip& c) { logic::blur_ramp_apply(args, c); });
}

}  // namespace clip_set_blur_ramp

namespace path_anim {

namespace {

// Null for a clip with no content or with content other than a shape.
model::clip::ShapeContent* shape_of(Clip& clip) {
  return clip.content ? std::get_if<ClipContent::Shape>(&*clip.content) : nullptr;
}

// Every listed clip is there, editable and a shape (pen paths and lines are shapes too).
std::expected<void, CoreError> check_shape_clips(const Project& project,
                                                 std::span<const ClipId> clip_ids) {
  // An empty list has to be refused here, since the loop below would let it through.
  if (clip_ids.empty()) return std::unexpected(empty_clip_ids_error());
  for (const ClipId& id : clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& c = **found;
    if (!c.content || !std::holds_alternative<ClipContent::Shape>(*c.content))
      return std::unexpected(
          CoreError::invalid("clip " + id.to_string() + " isn't a shape, pen path or line"));
  }
  return {};
}

}  // namespace

Result run(const Project& project, const ShapeTrimSet& args) {
  // The range checks run even when `remove` is set, so a bad share fails the command although its
  // value would go unused.
  if (auto e = share_error({{"start", &args.start}, {"end", &args.end}}, 0, 1))
    return std::unexpected(std::move(*e));
  if (auto e = share_error({{"offset", &args.offset}}, -1, 1))
    return std::unexpected(std::move(*e));
  if (auto ok = check_shape_clips(project, args.clip_ids); !ok)
    return std::unexpected(std::move(ok.error()));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    model::clip::ShapeContent* shape = shape_of(c);
    if (!shape) return;
    // `remove` wins over any values sent with it.
    if (args.remove) {
      shape->trim.reset();
      return;
    }
    // Values not given keep what the layer has, or the ShapeTrim defaults if it had no trim: with
    // 0.2 to 0.8 set, sending only an end of 0.5 gives 0.2 to 0.5.
    model::clip::ShapeTrim trim = shape->trim.value_or(model::clip::ShapeTrim{});
    if (args.start) trim.start = *args.start;
    if (args.end) trim.end = *args.end;
    if (args.offset) trim.offset = *args.offset;
    if (args.order) trim.order = *args.order;
    shape->trim = trim;
  });
}

}  // namespace path_anim

namespace emoji_layer {

Result add_emoji(const Project& project, const ClipAddEmoji& args,
                 std::span<const logic::EmojiEntry> catalogue, const logic::CodeLibrary& library) {
  auto found = logic::emoji_lookup(catalogue, args.emoji);
  if (!found) return std::unexpected(std::move(found.error()));
  const logic::EmojiEntry& entry = **found;
  if (args.duration.us < 1)
    return std::unexpected(CoreError::invalid("duration must be positive"));

  logic::EmojiSettings settings;
  settings.id = entry.emoji.id;
  // A moving emoji is always color, whatever look was asked for; a still one falls back to
  // three_d.
  settings.look = args.moving ? commands::clip::emoji_layer::EmojiLook::color
                              : args.look.value_or(commands::clip::emoji_layer::EmojiLook::three_d);
  settings.moving = args.moving;
  settings.blink = args.blink.value_or(true);
  settings.tone = args.tone;
  settings.turn = args.turn.value_or(0.0f);
  settings.motion = args.motion.value_or(100.0f);
  settings.speed = args.speed.value_or(1.0f);
  // What is checked is the finished settings, with the defaults above filled in.
  if (auto ok = logic::emoji_settings_check(catalogue, entry, settings); !ok)
    return std::unexpected(std::move(ok.error()));

  clip_add_content::CanvasRect rect;
  if (args.rect) {
    rect = *args.rect;
  } else {
    const auto [w, h] = project.canvas_size();
    // A 240 by 240 square in the middle, as fractions of the canvas: at 1920 by 1080 it is 0.125
    // wide and about 0.222 high, from x 0.4375 and y about 0.389.
    rect = {0.5f - 120 / w, 0.5f - 120 / h, 240 / w, 240 / h};
  }

  // This branch returns early, so the end, lane and rect steps below apply to still emojis only.
  if (settings.moving) {
    code_layer::ClipAddCode code;
    code.preset = "emoji-player";
    code.vars = logic::emoji_player_vars(settings);
    code.start = args.start;
    code.duration = args.duration;
    code.rect = rect;
    code.name = entry.emoji.name;
    return code_layer::add_code(project, code, library);
  }

  auto end = logic::checked_end(args.start, args.duration);
  if (!end) return std::unexpected(std::move(end.error()));
  Clip clip = Clip::make(model::clip::ClipKind::Image, TrackKind::Images, args.start,
                         args.duration);
  // The lane is sought for the clip's whole span, which is why the checked end is needed first.
  auto lane = project.timeline.lane_above_overlaps(TrackKind::Images, Range{args.start, *end});
  if (!lane) return std::unexpected(std::move(lane.error()));
  clip.lane_index = *lane;
  // Written as a negated test so that a NaN size fails too, since comparisons with NaN are false.
  if (!(rect.width > 0 && rect.height > 0))
    return std::unexpected(CoreError::invalid("rect width and height must be positive"));
  clip.transform.x = rect.x, clip.transform.y = rect.y;
  clip.transform.width = rect.width, clip.transform.height = rect.height;

  edit::ChangeList out;
  // Must come before the push below, which moves the clip away; changes it appends land ahead of
  // the added clip.
  if (auto placed =
          logic::emoji_place_picture(project, out, clip, settings, entry.emoji.name, library);
      !placed)
    return std::unexpected(std::move(placed.error()));
  edit::push_clip_added(out, std::move(clip));
  return out;
}

Result run(const Project& project, const ClipAddEmoji& args) {
  return add_emoji(project, args, logic::builtin_emoji(), logic::builtin_code_library());
}

}  // namespace emoji_layer

}  // namespace qm_core::commands::clip
