/*
 * Sets or removes the Focus of layers, pulls its point to a new place over time, and turns a
 * followed pointer path into keyframes. Each run function checks its input and the clips first,
 * then hands modify_listed_clips a lambda that rewrites a clip. The point lives in two places, the
 * plain x and y of the Focus and the FocusX and FocusY keys, so pulling and baking have to keep
 * both in step. Key times count from the start of the clip, not of the timeline.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_focus.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "commands/clip/listed_clips.hpp"
#include "logic/focus.hpp"
#include "qm/core/logic/clip_queries.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::clip_set_focus {

namespace {

using edit::CoreError;
using model::animation::AnimProp;
using model::animation::Easing;
using model::animation::Keyframe;
using model::clip::Clip;
using model::focus::Focus;
using model::focus::FocusFollow;
using model::focus::FocusShape;
namespace easing = model::animation::easing;

constexpr const char* kNotAPicture =
    "focus goes on a layer with a picture: text, a shape, a picture, a logo or a video";

// A pull that gives no length takes this long.
constexpr Time kPullLength = Time::from_us(400000);

bool in_unit_range(float v) { return std::isfinite(v) && v >= 0 && v <= 1; }

bool is_point_key(const Keyframe& k) {
  return k.property == AnimProp::FocusX || k.property == AnimProp::FocusY;
}

// The first number of the call out of its range, in the order the fields are listed.
std::optional<CoreError> range_error(const ClipSetFocus& args) {
  if (args.blur && !(std::isfinite(*args.blur) && *args.blur >= 0 && *args.blur <= 200))
    return CoreError::out_of_range("blur", 0, 200, *args.blur);
  // The table holds pointers to the optionals, so one loop can test all seven and name the field
  // that failed; its order decides which error is reported first.
  const std::pair<const char*, const std::optional<float>*> shares[] = {
      {"sharp", &args.sharp}, {"softness", &args.softness},   {"x", &args.x},
      {"y", &args.y},         {"smoothing", &args.smoothing}, {"start", &args.start},
      {"end", &args.end},
  };
  for (const auto& [field, value] : shares)
    if (*value && !in_unit_range(**value)) return CoreError::out_of_range(field, 0, 1, **value);
  if (args.angle && !std::isfinite(*args.angle))
    return CoreError::invalid("angle must be a number of degrees");
  return std::nullopt;
}

std::optional<CoreError> clip_error(const Project& project, const ClipSetFocus& args,
                                    const Clip& clip) {
  if (!logic::shows_focusable_picture(clip)) return CoreError::invalid(kNotAPicture);
  if (logic::is_focus_layer(clip)) {
    if (args.remove)
      return CoreError::invalid(
          "a focus layer is its Focus: delete the layer (clip_delete) to take it off");
    // The shape is tested on the Focus that would result, not on the arguments, so a Lens is
    // refused wherever focus_from_args took it from.
    const std::optional<Focus> f = logic::focus_from_args(args, clip);
    if (f && f->shape == FocusShape::Lens)
      return CoreError::invalid(
          "a focus layer blurs the flat picture below it: Band, Spot or Fade (Lens needs a "
          "tilted layer)");
  }
  if (args.follow && *args.follow != FocusFollow::Off && !logic::clip_has_recording(project, clip))
    return CoreError::invalid(
        "Follow needs a recording made in Quillmont, which keeps where the pointer went");
  return std::nullopt;
}

// A focus point read back from keys, held to −1–2 as a Focus evaluated at a time holds it.
float held_point(float v) { return std::isnan(v) ? v : std::clamp(v, -1.0f, 2.0f); }

}  // namespace

Result run(const Project& project, const ClipSetFocus& args) {
  if (auto e = range_error(args)) return std::unexpected(std::move(*e));
  // All listed clips are checked before the first is modified, so one unsuitable clip refuses the
  // whole call.
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    if (auto e = clip_error(project, args, **found)) return std::unexpected(std::move(*e));
  }
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    c.focus = logic::focus_from_args(args, c);
    // Without this, keys of the focus properties would stay on a clip whose Focus is gone.
    if (args.remove)
      std::erase_if(c.keyframes,
                    [](const Keyframe& k) { return logic::is_focus_property(k.property); });
  });
}

Result run(const Project& project, const ClipFocusPull& args) {
  if (!in_unit_range(args.x)) return std::unexpected(CoreError::out_of_range("x", 0, 1, args.x));
  if (!in_unit_range(args.y)) return std::unexpected(CoreError::out_of_range("y", 0, 1, args.y));
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  if (!logic::shows_focusable_picture(clip))
    return std::unexpected(CoreError::invalid(kNotAPicture));

  // With a clip starting at 10 s and args.at of 12 s, arrive is 2 s in clip time, and a pull of
  // the default length leaves at 1.6 s. Both ends of the clip are allowed.
  const Time arrive = time::saturating_sub(args.at, clip.start);
  if (arrive.us < 0 || arrive > clip.duration)
    return std::unexpected(CoreError::invalid("pull focus inside the layer's time"));
  // A negative length counts as zero, which makes the move a jump instead of a pull.
  const Time length = args.duration ? std::max(*args.duration, Time{}) : kPullLength;
  // A pull longer than the time before arrive starts at the clip's start, and so gets shorter:
  // arriving at 0.1 s, the default pull takes 0.1 s.
  const Time leave = std::max(time::saturating_sub(arrive, length), Time{});

  return modify_listed_clips(project, std::span(&args.clip_id, 1), [&](Clip& c) {
    // A layer without a Focus gets a new one here: Lens when it is tilted and not itself a focus
    // layer, else Spot.
    Focus f = c.focus ? *c.focus
                      : logic::new_focus(!logic::is_focus_layer(c) && logic::is_tilted(c)
                                             ? FocusShape::Lens
                                             : FocusShape::Spot);
    // Follow goes off on the copy before evaluate_at reads the point, and the stored Focus then
    // carries it off too.
    f.follow = FocusFollow::Off;
    const Easing eased{easing::EaseInOut{}};
    // False for a zero length and also when arrive is 0, where no time is left to travel; both
    // cases fall through to the jumps below.
    if (leave < arrive && length.us > 0) {
      // The starting point must be read before the keys are erased, or the keys that shape it
      // would already be gone.
      const auto from = f.evaluate_at(c.keyframes, leave);
      std::erase_if(c.keyframes, [&](const Keyframe& k) {
        // Both bounds are strict: the old point keys inside the pull would bend its path, while
        // the two ends are written by set_keyframe below.
        return is_point_key(k) && k.time > leave && k.time < arrive;
      });
      logic::set_keyframe(c.keyframes, AnimProp::FocusX, leave, eased, held_point(from.x));
      logic::set_keyframe(c.keyframes, AnimProp::FocusY, leave, eased, held_point(from.y));
      logic::set_keyframe(c.keyframes, AnimProp::FocusX, arrive, eased, args.x);
      logic::set_keyframe(c.keyframes, AnimProp::FocusY, arrive, eased, args.y);
    } else if (std::ranges::any_of(c.keyframes, is_point_key)) {
      logic::set_keyframe(c.keyframes, AnimProp::FocusX, arrive, eased, args.x);
      logic::set_keyframe(c.keyframes, AnimProp::FocusY, arrive, eased, args.y);
    } else {
      // With no point keys the plain point moves, which holds for the whole layer and not just
      // from arrive on.
      f.x = args.x;
      f.y = args.y;
    }
    c.focus = f;
  });
}

Result run(const Project& project, const ClipFocusBakeFollow& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  if (!clip.focus) return std::unexpected(CoreError::invalid("the layer has no Focus"));
  if (clip.focus->follow == FocusFollow::Off)
    return std::unexpected(CoreError::invalid("Follow is off: there is nothing to make keys from"));
  if (args.path.empty())
    return std::unexpected(
        CoreError::invalid("no pointer data: Follow needs a recording made in Quillmont"));

  // Click following gets eased moves between its points; the other modes get straight ones.
  const Easing eased = clip.focus->follow == FocusFollow::Clicks ? Easing{easing::EaseInOut{}}
                                                                 : Easing{easing::Linear{}};
  const std::vector<clip_set_focus::FocusSample> points = logic::simplify_timed_points(args.path);
  return modify_listed_clips(project, std::span(&args.clip_id, 1), [&](Clip& c) {
    // Old point keys go first, or they would mix with those made from the path.
    std::erase_if(c.keyframes, is_point_key);
    for (const auto& p : points) {
      // Samples outside the clip are held to its ends: in a 10 s clip, one at 12 s is written at
      // 10 s and one before the start at 0.
      const Time at{std::max<std::int64_t>(std::min(p.at, c.duration.us), 0)};
      logic::set_keyframe(c.keyframes, AnimProp::FocusX, at, eased, std::clamp(p.x, 0.0f, 1.0f));
      logic::set_keyframe(c.keyframes, AnimProp::FocusY, at, eased, std::clamp(p.y, 0.0f, 1.0f));
    }
    // The keys now carry the movement. With Follow off, a second call is refused by the check
    // above.
    if (c.focus) c.focus->follow = FocusFollow::Off;
  });
}

}  // namespace qm_core::commands::clip::clip_set_focus
