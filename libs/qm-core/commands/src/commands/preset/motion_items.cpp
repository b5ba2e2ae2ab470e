// Entrances, exits and emphasis: short key tracks over a stretch of the layer, measured from
// the values the layer rests at, replacing only the keys inside that stretch.
#include "commands/preset/motion.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/core/commands/clip/keyframes.hpp"

namespace qm_core::commands::preset::motion {

namespace {

using nlohmann::json;

// Key times here count microseconds from the layer's start, not from the start of the timeline.
struct ItemTrack {
  std::string property;
  std::vector<MotionPresetKey> keys;
};

// The stretch an item covers, from F to T in microseconds from the layer's start. It stays in
// doubles because a third of the duration need not be whole; times are truncated when the keys are
// written.
struct Span {
  double F = 0;
  double T = 0;
};

// `span` has to be set before tracks are pushed, since the two-key helper and the builder read
// their key times from it.
struct Items {
  Span span;
  std::vector<ItemTrack> tracks;

  // An easing describes the way to the next key, so the named one sits on the first key. The
  // "linear" on the second applies only towards a later key that the layer keeps.
  void push_two_key_track(const char* property, const char* easing, double from, double to) {
    tracks.push_back({property, {{span.F, from, easing}, {span.T, to, "linear"}}});
  }
  void push(const char* property, std::vector<MotionPresetKey> keys) {
    tracks.push_back({property, std::move(keys)});
  }
};

// Entrances are pinned to the layer's start and exits to its end, so `at` matters only for an
// emphasis.
Span span_of(std::string_view kind, const model::clip::Clip& clip, Time at,
             std::optional<Time> length) {
  const double D = static_cast<double>(clip.duration.us);
  // An asked-for length is capped at two thirds of the layer; without one the item takes a third,
  // at most half a second. A 6 s layer gets 500000, so its exit runs from 5500000 to 6000000,
  // while a 1.2 s layer gets 400000.
  const double L =
      length ? std::min(D / 1.5, static_cast<double>(length->us)) : std::min(D / 3.0, 500000.0);
  if (kind == "entrance") return {0, L};
  if (kind == "exit") return {D - L, D};
  // `at` is timeline time, so the layer's start is taken off, and a moment before the layer counts
  // as 0. At 5 s on a layer that starts at 2 s, F is 3000000 and T is 3600000 by default, or the
  // layer's end if that comes sooner.
  const double F = std::max(static_cast<double>(at.us) - static_cast<double>(clip.start.us), 0.0);
  const double asked = length ? static_cast<double>(length->us) : 600000.0;
  return {F, std::min(D, F + asked)};
}

// One keyframe_set per track: the keys outside the item's stretch stay, the track's join them,
// in time order (keys of one time keep their order).
std::vector<OneCall> item_keyframe_set_calls(const model::clip::Clip& clip, const Span& span,
                                             const std::vector<ItemTrack>& tracks) {
  std::vector<OneCall> out;
  for (const ItemTrack& track : tracks) {
    std::vector<std::pair<std::int64_t, json>> keys;
    for (const model::animation::Keyframe& k : clip.keyframes) {
      // The key's property is compared in its JSON form, because the track names its property as a
      // string. Keys of other properties don't enter this call.
      if (rec::to_tree(k.property) != track.property) continue;
      const double t = static_cast<double>(k.time.us);
      // Both ends belong to the stretch, so an old key exactly on F or T gives way to the item's
      // own key there.
      if (!(t < span.F || t > span.T)) continue;
      keys.emplace_back(k.time.us, json{{"time", k.time.us},
                                        {"value", static_cast<double>(k.value)},
                                        {"easing", rec::to_tree(k.easing)}});
    }
    for (json& k : keyframe_entries(track.keys)) {
      const std::int64_t t = k["time"].get<std::int64_t>();
      keys.emplace_back(t, std::move(k));
    }
    // An old key and a new one can share a time when F is not whole: on a 1 s layer a default exit
    // starts at 666666.67, so an old key at 666666 stays, and the new first key is truncated to
    // 666666 as well. The stable sort then leaves the old one first, as it was added first.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    json list = json::array();
    for (auto& k : keys) list.push_back(std::move(k.second));
    out.push_back(call_from_parts<commands::clip::keyframes::KeyframeSet>(
        json{{"clip_ids", json::array({clip.id.to_string()})},
             {"property", track.property},
             {"keys", std::move(list)}}));
  }
  return out;
}

// Each `_at` table holds fractions of the stretch and pairs by position with the table below it,
// so the two must keep the same length. The scale table multiplies the resting scale, the lifts
// are subtracted from y and the turns are added to the rotation. Over a 600000 stretch the
// heartbeat's second key falls at 90000 with 1.14 times the resting scale.
constexpr std::array<double, 5> heartbeat_at{0, 0.15, 0.3, 0.45, 1};
constexpr std::array<double, 5> heartbeat_scale{1, 1.14, 1, 1.1, 1};
constexpr std::array<double, 5> bounce_at{0, 0.25, 0.5, 0.75, 1};
constexpr std::array<double, 5> bounce_lift{0, 0.04, 0, 0.015, 0};
constexpr std::array<double, 6> swing_at{0, 0.2, 0.4, 0.6, 0.8, 1};
constexpr std::array<double, 6> swing_turn{0, 12, -9, 5, -3, 0};

// The tracks of the named item; false for a name its kind doesn't have.
bool build(std::string_view kind, std::string_view name, Items& it,
           const model::clip::AnimatedTransform& rest) {
  const double x = rest.x, y = rest.y, r = rest.rotation, o = rest.opacity, s = rest.scale;
  const double F = it.span.F, T = it.span.T;
  if (kind == "entrance") {
    // Fade returns early because the other entrances share the opacity track added after the name
    // chain; falling through would add that track twice.
    if (name == "Fade") {
      it.push_two_key_track("opacity", "ease_out", 0, o);
      return true;
    }
    if (name == "Pop")
      it.push_two_key_track("scale", "back_out", 0.6, s);
    else if (name == "Drop")
      it.push_two_key_track("y", "bounce_out", y - 0.25, y);
    else if (name == "Zoom in")
      it.push_two_key_track("scale", "expo_out", 1.35 * s, s);
    else if (name == "Blur in")
      it.push_two_key_track("blur", "expo_out", 40, 0);
    else if (name == "Spin in") {
      it.push_two_key_track("rotation", "expo_out", r - 180, r);
      it.push_two_key_track("scale", "expo_out", 0.2, s);
    } else if (name == "Slide up")
      it.push_two_key_track("y", "expo_out", y + 0.06, y);
    else if (name == "Slide down")
      it.push_two_key_track("y", "expo_out", y - 0.06, y);
    else if (name == "Slide left")
      it.push_two_key_track("x", "expo_out", x + 0.08, x);
    else if (name == "Slide right")
      it.push_two_key_track("x", "expo_out", x - 0.08, x);
    else
      return false;
    it.push_two_key_track("opacity", "ease_out", 0, o);
    return true;
  }
  if (kind == "exit") {
    if (name == "Fade") {
      it.push_two_key_track("opacity", "ease_in", o, 0);
      return true;
    }
    // Shrink returns before the shared fade, so it animates scale alone and leaves opacity as it
    // is.
    if (name == "Shrink") {
      it.push_two_key_track("scale", "back_in", s, 0);
      return true;
    }
    if (name == "Zoom")
      it.push_two_key_track("scale", "expo_in", s, 1.4 * s);
    else if (name == "Blur out")
      it.push_two_key_track("blur", "ease_in", 0, 40);
    else if (name == "Spin out") {
      it.push_two_key_track("rotation", "expo_in", r, r + 180);
      it.push_two_key_track("scale", "expo_in", s, 0.2);
    } else if (name == "Slide up")
      it.push_two_key_track("y", "ease_in", y, y - 0.06);
    else if (name == "Slide down")
      it.push_two_key_track("y", "ease_in", y, y + 0.06);
    else if (name == "Slide left")
      it.push_two_key_track("x", "ease_in", x, x - 0.08);
    else if (name == "Slide right")
      it.push_two_key_track("x", "ease_in", x, x + 0.08);
    else
      return false;
    it.push_two_key_track("opacity", "ease_in", o, 0);
    return true;
  }
  // An unknown kind was given an emphasis span by `span_of`, but it is refused here, so that span
  // is never used.
  if (kind != "emphasis") return false;
  if (name == "Pulse")
    it.push("scale",
            {{F, s, "ease_out"}, {(F + T) / 2, 1.12 * s, "ease_in_out"}, {T, s, "linear"}});
  else if (name == "Heartbeat")
    it.push("scale", keys_from_fractions_times(heartbeat_at, heartbeat_scale, F, T, s));
  else if (name == "Bounce")
    it.push("y", keys_from_fractions_minus(bounce_at, bounce_lift, F, T, y));
  else if (name == "Swing")
    it.push("rotation", keys_from_fractions_plus(swing_at, swing_turn, F, T, r));
  else if (name == "Shake")
    it.push("x", shake_keys(x, 0.012, F, T, 0, 6));
  else if (name == "Wiggle")
    it.push("rotation", shake_keys(r, 6, F, T, 0, 6));
  else if (name == "Flash")
    it.push("opacity", wiggle_keys(0, 6, F, T, o));
  else
    return false;
  return true;
}

}  // namespace

// The order matters: the span decides when the layer is sampled, and the sampled values are what
// the tracks start from or return to.
Calls in_out_calls(std::string_view kind, std::string_view name, const model::clip::Clip& clip,
                   Time at, std::optional<Time> length) {
  Items items;
  items.span = span_of(kind, clip, at, length);
  // An exit leaves from the values the layer has when the exit begins. An entrance or emphasis
  // settles into those it has at the end of its stretch.
  const double rest_at = kind == "exit" ? items.span.F : items.span.T;
  // The span counts from the layer's start while the sampling takes timeline time, so the start is
  // added back, saturating instead of overflowing.
  const Time when =
      time::saturating_add(clip.start, Time::from_us(time::trunc_saturating(rest_at)));
  const model::clip::AnimatedTransform rest = model::clip::transform_at(clip, when);
  if (!build(kind, name, items, rest))
    return std::unexpected(edit::CoreError::invalid("unknown animation " + std::string(kind) + " " +
                                                    std::string(name)));
  return collect(item_keyframe_set_calls(clip, items.span, items.tracks));
}

}  // namespace qm_core::commands::preset::motion
