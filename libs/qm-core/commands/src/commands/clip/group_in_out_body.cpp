/*
 * Works out the keyframes for a group's entrance, exit or emphasis animation and stores them in
 * the group's motion. The motion is read from the members, cleared of the previous pick of that
 * kind, and put on a temporary clip that spans the whole group. item_tracks makes the animation's
 * keys for that clip, keys_after_setting blends them with the keys already there, and the result
 * replaces those properties in the motion. The finished motion is then written to the members. Key
 * times count in microseconds from the group's earliest start.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/body.hpp"
#include "logic/group_member_edits.hpp"
#include "logic/groups.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::clip_group_motion {

namespace {

using edit::CoreError;
using model::animation::AnimProp;
using model::animation::Easing;
using model::animation::Keyframe;
using model::clip::Clip;
using model::clip::GroupMotion;
namespace ez = model::animation::easing;

// One key of a motion item: microseconds from the layer's start, the value in the property's
// unit, and how the value travels on to the next key.
struct ItemKey {
  // Stays fractional while the tracks are built; keys_after_setting cuts it down to whole
  // microseconds.
  double time;
  double value;
  Easing easing;
};

struct ItemTrack {
  AnimProp property;
  std::vector<ItemKey> keys;
};

// Microseconds from the layer's start, with both edges belonging to the span.
struct ItemSpan {
  double from;
  double to;
};

// The tracks of one Effects › Motion item on `clip`; `span` receives where they lie.
std::expected<std::vector<ItemTrack>, CoreError> item_tracks(const std::string& kind,
                                                             const std::string& name,
                                                             const Clip& clip, Time at,
                                                             std::optional<Time> length,
                                                             ItemSpan& span) {
  // Without a length, an entrance or exit lasts a third of the clip but at most half a second; a
  // given length is capped at two thirds of the clip. On a 3 s clip that makes 0.5 s by default,
  // and a requested 2.5 s becomes 2 s.
  const double d = static_cast<double>(clip.duration.us);
  const double l =
      length ? std::min(d / 1.5, static_cast<double>(length->us)) : std::min(d / 3, 500'000.0);
  const bool entrance = kind == "entrance";
  const bool exit = kind == "exit";
  double f = 0;
  double t = l;
  // An exit is measured back from the end: on a 3 s clip with the default length it runs from 2.5
  // s to 3 s. An entrance keeps the starting values, 0 to l.
  if (exit) {
    f = d - l;
    t = d;
  } else if (!entrance) {
    // Emphasis starts at the given time, never before the clip's start, and runs 0.6 s unless a
    // length is given. Its end is held to the clip's end rather than to the two-thirds cap.
    f = std::max(static_cast<double>(at.us) - static_cast<double>(clip.start.us), 0.0);
    t = std::min(d, f + (length ? static_cast<double>(length->us) : 600'000.0));
  }
  span = {f, t};

  // The resting moment is where the item meets the clip's normal look: the start of an exit, the
  // end of the others. Values are read there with existing keys applied, so an entrance lands on
  // what the clip shows at that point. transform_at is given timeline time, hence the added clip
  // start.
  const double rest = exit ? f : t;
  const auto placed = model::clip::transform_at(
      clip, Time{time::saturating_add(clip.start.us, time::trunc_saturating(rest))});
  const double x = placed.x, y = placed.y, r = placed.rotation, o = placed.opacity,
               s = placed.scale;

  std::vector<ItemTrack> tracks;
  // Two keys, one at each edge of the span. The easing shapes the way between them; the closing
  // key is linear towards whatever key may follow.
  const auto two = [&](AnimProp p, Easing e, double a, double b) {
    tracks.push_back({p, {{f, a, e}, {t, b, ez::Linear{}}}});
  };
  // Keys at fractions of the span, every one with the same easing.
  const auto spread = [&](AnimProp p, Easing e,
                          std::initializer_list<std::pair<double, double>> ks) {
    ItemTrack track{p, {}};
    for (const auto& [fraction, value] : ks)
      track.keys.push_back({f + fraction * (t - f), value, e});
    tracks.push_back(std::move(track));
  };
  // Seven evenly spaced keys swing to alternating sides with shrinking reach, and the first and
  // last sit exactly on the resting value. Around 0 with amplitude 6 the values are 0, 5, -4, 3,
  // -2, 1, 0.
  const auto wobble = [&](AnimProp p, double around, double amplitude) {
    ItemTrack track{p, {}};
    for (int i = 0; i <= 6; ++i) {
      const double fraction = i / 6.0;
      double value = around;
      if (i != 0 && i != 6) value += (i % 2 == 1 ? 1 : -1) * (1 - fraction) * amplitude;
      track.keys.push_back({f + fraction * (t - f), value, ez::EaseInOut{}});
    }
    tracks.push_back(std::move(track));
  };

  bool known = true;
  // Entrances end on the resting value and differ in where they start. Y grows downwards, so Slide
  // up starts at y + 0.06 and Drop starts above at y - 0.25.
  if (entrance) {
    if (name == "Fade")
      two(AnimProp::Opacity, ez::EaseOut{}, 0, o);
    else if (name == "Pop")
      two(AnimProp::Scale, ez::BackOut{}, 0.6, s);
    else if (name == "Drop")
      two(AnimProp::Y, ez::BounceOut{}, y - 0.25, y);
    else if (name == "Zoom in")
      two(AnimProp::Scale, ez::ExpoOut{}, 1.35 * s, s);
    else if (name == "Blur in")
      two(AnimProp::Blur, ez::ExpoOut{}, 40, 0);
    else if (name == "Spin in") {
      two(AnimProp::Rotation, ez::ExpoOut{}, r - 180, r);
      two(AnimProp::Scale, ez::ExpoOut{}, 0.2, s);
    } else if (name == "Slide up")
      two(AnimProp::Y, ez::ExpoOut{}, y + 0.06, y);
    else if (name == "Slide down")
      two(AnimProp::Y, ez::ExpoOut{}, y - 0.06, y);
    else if (name == "Slide left")
      two(AnimProp::X, ez::ExpoOut{}, x + 0.08, x);
    else if (name == "Slide right")
      two(AnimProp::X, ez::ExpoOut{}, x - 0.08, x);
    else
      known = false;
    // Other entrances fade in as well; Fade is left out because it already has its opacity track.
    // Testing known keeps an unrecognised name from collecting a track.
    if (known && name != "Fade") two(AnimProp::Opacity, ez::EaseOut{}, 0, o);
  } else if (exit) {
    // Exits mirror this: they start on the resting value and move away from it, so the item begins
    // without a jump.
    if (name == "Fade")
      two(AnimProp::Opacity, ez::EaseIn{}, o, 0);
    else if (name == "Shrink")
      two(AnimProp::Scale, ez::BackIn{}, s, 0);
    else if (name == "Zoom")
      two(AnimProp::Scale, ez::ExpoIn{}, s, 1.4 * s);
    else if (name == "Blur out")
      two(AnimProp::Blur, ez::EaseIn{}, 0, 40);
    else if (name == "Spin out") {
      two(AnimProp::Rotation, ez::ExpoIn{}, r, r + 180);
      two(AnimProp::Scale, ez::ExpoIn{}, s, 0.2);
    } else if (name == "Slide up")
      two(AnimProp::Y, ez::EaseIn{}, y, y - 0.06);
    else if (name == "Slide down")
      two(AnimProp::Y, ez::EaseIn{}, y, y + 0.06);
    else if (name == "Slide left")
      two(AnimProp::X, ez::EaseIn{}, x, x - 0.08);
    else if (name == "Slide right")
      two(AnimProp::X, ez::EaseIn{}, x, x + 0.08);
    else
      known = false;
    // Shrink goes without the added fade, since it already ends at scale 0.
    if (known && name != "Fade" && name != "Shrink") two(AnimProp::Opacity, ez::EaseIn{}, o, 0);
  } else if (kind == "emphasis") {
    if (name == "Pulse") {
      // The peak lies halfway through the span, and both ends return to the resting scale: at
      // scale 2 the keys are 2, 2.24 and 2.
      tracks.push_back({AnimProp::Scale,
                        {{f, s, ez::EaseOut{}},
                         {(f + t) / 2, 1.12 * s, ez::EaseInOut{}},
                         {t, s, ez::Linear{}}}});
    } else if (name == "Heartbeat") {
      spread(AnimProp::Scale, ez::EaseInOut{},
             {{0, s}, {0.15, s * 1.14}, {0.3, s}, {0.45, s * 1.1}, {1, s}});
    } else if (name == "Bounce") {
      spread(AnimProp::Y, ez::EaseInOut{},
             {{0, y}, {0.25, y - 0.04}, {0.5, y}, {0.75, y - 0.015}, {1, y}});
    } else if (name == "Swing") {
      spread(AnimProp::Rotation, ez::EaseInOut{},
             {{0, r}, {0.2, r + 12}, {0.4, r - 9}, {0.6, r + 5}, {0.8, r - 3}, {1, r}});
    } else if (name == "Shake") {
      wobble(AnimProp::X, x, 0.012);
    } else if (name == "Wiggle") {
      wobble(AnimProp::Rotation, r, 6);
    } else if (name == "Flash") {
      ItemTrack track{AnimProp::Opacity, {}};
      for (int i = 0; i <= 5; ++i)
        track.keys.push_back({f + 0.2 * i * (t - f), i % 2 == 0 ? o : 0.2 * o, ez::Linear{}});
      tracks.push_back(std::move(track));
    } else {
      known = false;
    }
  } else {
    known = false;
  }
  // Unknown kinds and unknown names both end here. The span has been filled in by then, so a
  // caller should use it only on success.
  if (!known) return std::unexpected(CoreError::invalid("unknown animation " + kind + " " + name));
  return tracks;
}

// What setting one track's keys on `clip` leaves for that property: its keys outside the
// track's span, then the track's keys, in time order. Keys carry no lock through this road.
std::vector<Keyframe> keys_after_setting(const Clip& clip, const ItemTrack& track,
                                         const ItemSpan& span) {
  // Keys on the edges of the span are replaced too: for a span of 0 to 500000, existing keys at 0
  // and 500000 go and one at 800000 stays. Only the track's property is returned, so the caller
  // must keep the others itself.
  std::vector<Keyframe> keys;
  for (const Keyframe& k : clip.keyframes) {
    const double at = static_cast<double>(k.time.us);
    if (k.property == track.property && (at < span.from || at > span.to))
      keys.push_back({k.property, k.time, k.value, k.easing, false});
  }
  for (const ItemKey& k : track.keys)
    keys.push_back({track.property, Time{time::trunc_saturating(k.time)},
                    static_cast<float>(k.value), k.easing, false});
  // The stable sort leaves existing keys ahead of new ones where times are equal.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  return keys;
}

// The group's motion with the In & Out of `kind` set to `name`, or taken off without one.
std::expected<GroupMotion, CoreError> group_in_out_motion(const Project& project,
                                                          const GroupId& group,
                                                          const std::string& kind,
                                                          const std::optional<std::string>& name,
                                                          std::optional<Time> length) {
  // Checked first, so a wrong kind is refused even when the command only takes an animation off.
  if (kind != "entrance" && kind != "exit" && kind != "emphasis")
    return std::unexpected(CoreError::invalid("kind is entrance, exit or emphasis"));
  auto found = logic::group_members_and_motion(project.timeline.clips, group);
  if (!found) return std::unexpected(std::move(found.error()));
  GroupMotion motion = std::move(found->motion);

  // Searches anew on each call, because dropping entries from in_out invalidates earlier
  // iterators.
  const auto of_kind = [&] {
    return std::find_if(motion.in_out.begin(), motion.in_out.end(),
                        [&](const auto& e) { return e.kind == kind; });
  };
  if (const auto last = of_kind(); last != motion.in_out.end()) {
    const Time from = last->from, to = last->to;
    // Clears the recorded stretch of the old pick in all properties, both edges included, so the
    // new item is built on the keys that remain.
    std::erase_if(motion.keyframes,
                  [&](const Keyframe& k) { return from <= k.time && k.time <= to; });
    // Every pick of this kind goes, each by its name within the kind: the other kinds may hold
    // a pick of the same name.
    for (auto e = of_kind(); e != motion.in_out.end(); e = of_kind()) {
      // Copied because the call below removes the entry it comes from. This local hides the
      // parameter of the same name only inside the loop; the check after it sees the requested
      // name.
      const std::string name = e->name;
      model::clip::drop_group_in_outs_named(motion.in_out, kind, name);
    }
  }
  if (!name) return motion;

  // A stand-in layer spanning the group plays the item; its keys become the group's.
  std::int64_t first_start = std::numeric_limits<std::int64_t>::max();
  // The limits start out swapped so that the first member sets both. Members at 1–3 s and 2–6 s
  // give a carrier that starts at 1 s and lasts 5 s.
  std::int64_t last_end = std::numeric_limits<std::int64_t>::min();
  for (const Clip* c : logic::group_members(project.timeline.clips, group)) {
    first_start = std::min(first_start, c->start.us);
    last_end = std::max(last_end, time::saturating_add(c->start.us, c->duration.us));
  }
  Clip carrier = Clip::make(model::clip::ClipKind::Shape, model::clip::TrackKind::Shapes,
                            Time{first_start}, Time{time::saturating_sub(last_end, first_start)});
  // These values, with the keyframes and the scale below, are what item_tracks reads as the
  // resting look, so the item ends or starts at the group's own placement.
  carrier.transform.x = motion.x;
  carrier.transform.y = motion.y;
  carrier.transform.rotation = motion.rotation;
  carrier.transform.opacity = motion.opacity;
  carrier.keyframes = motion.keyframes;
  // An existing scale key already tells the item the group's scale, and a second one at time 0
  // would change the animation. The extra key goes on the carrier only; it reaches the group's
  // keys just when the item has a scale track and the key lies outside its span.
  const bool has_scale_key =
      std::any_of(carrier.keyframes.begin(), carrier.keyframes.end(),
                  [](const Keyframe& k) { return k.property == AnimProp::Scale; });
  // A layer's transform has no scale, so a key carries the group's into the item.
  if (std::fabs(motion.scale - 1) > 1.1920929e-7f && !has_scale_key)
    carrier.keyframes.push_back({AnimProp::Scale, Time{0}, motion.scale, ez::EaseInOut{}, false});

  ItemSpan span{};
  // The group's start is passed as the time, so an emphasis begins with the group.
  auto tracks = item_tracks(kind, *name, carrier, Time{first_start}, length, span);
  if (!tracks) return std::unexpected(std::move(tracks.error()));

  // A snapshot from before the loop, which rewrites motion.keyframes, so that new keys can be told
  // from old ones.
  const std::vector<Keyframe> before = motion.keyframes;
  std::int64_t from = std::numeric_limits<std::int64_t>::max();
  std::int64_t to = std::numeric_limits<std::int64_t>::min();
  for (const ItemTrack& track : *tracks) {
    if (track.property == AnimProp::Blur) continue;  // a group's motion has no blur
    // Always built from the carrier's untouched keys. That works because the tracks of one item
    // have different properties; a second track for the same property would overwrite the first.
    std::vector<Keyframe> keys = keys_after_setting(carrier, track, span);
    std::erase_if(motion.keyframes,
                  [&](const Keyframe& k) { return k.property == track.property; });
    for (const Keyframe& k : keys) {
      // Only keys that weren't there before widen the recorded span. A default Fade exit on a 3 s
      // group without earlier keys records 2.5 s to 3 s.
      if (std::find(before.begin(), before.end(), k) == before.end()) {
        from = std::min(from, k.time.us);
        to = std::max(to, k.time.us);
      }
      motion.keyframes.push_back(k);
    }
  }
  // Keys were added property by property, so the whole list is put back in time order.
  std::stable_sort(motion.keyframes.begin(), motion.keyframes.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  // With no new key the limits are still swapped and no pick is recorded. Otherwise the span is
  // stored so that the next change of this kind knows which keys to clear.
  if (from <= to) motion.in_out.push_back({kind, *name, Time{from}, Time{to}});
  return motion;
}

}  // namespace

// A missing group is reported before a wrong kind. Without a name the motion comes back with the
// old pick removed, and it is written to the members the same way.
Result run(const Project& project, const ClipGroupInOut& args) {
  auto group = logic::group_members_and_motion(project.timeline.clips, args.group_id);
  if (!group) return std::unexpected(std::move(group.error()));
  auto motion = group_in_out_motion(project, args.group_id, args.kind, args.name, args.length);
  if (!motion) return std::unexpected(std::move(motion.error()));
  return logic::set_group_motion_on_members(project, group->members, *motion);
}

}  // namespace qm_core::commands::clip::clip_group_motion
