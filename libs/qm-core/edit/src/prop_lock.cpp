/*
 * Guards the locked parts of a clip against an edit by comparing the clip before and after it. A
 * caller can either get the names of the locked parts that changed, or a copy of the edited clip
 * with those parts put back. Locks come in two kinds, whole properties and single keyframes, and
 * both are read from the clip before the edit, so an edit can't lift a lock and change the value
 * at once. Single locked keyframes are held only while duration and speed stay the same.
 */
#include "qm/core/prop_lock.hpp"

#include <algorithm>
#include <cstdio>

namespace qm_core::prop_lock {

using model::motion_tools::LockProp;
using P = AnimProp;

namespace {

// The keyframe properties behind each lockable part. The arrays are static because the returned
// span only points at them. Blend has no keys, so it gets an empty span.
std::span<const AnimProp> props_of(LockProp part) {
  static constexpr AnimProp position[] = {P::X, P::Y};
  static constexpr AnimProp size[] = {P::Width, P::Height};
  static constexpr AnimProp rotation[] = {P::Rotation};
  static constexpr AnimProp scale[] = {P::Scale};
  static constexpr AnimProp opacity[] = {P::Opacity};
  static constexpr AnimProp depth[] = {P::Z};
  static constexpr AnimProp tilt[] = {P::RotateX, P::RotateY};
  switch (part) {
    case LockProp::Position:
      return position;
    case LockProp::Size:
      return size;
    case LockProp::Rotation:
      return rotation;
    case LockProp::Scale:
      return scale;
    case LockProp::Opacity:
      return opacity;
    case LockProp::Depth:
      return depth;
    case LockProp::Tilt:
      return tilt;
    case LockProp::Blend:
      return {};
  }
  return {};
}

bool fields_differ(LockProp part, const Clip& a, const Clip& b) {
  const auto& x = a.transform;
  const auto& y = b.transform;
  switch (part) {
    case LockProp::Position:
      return !(x.x == y.x && x.y == y.y);
    case LockProp::Size:
      return !(x.width == y.width && x.height == y.height);
    case LockProp::Rotation:
      return !(x.rotation == y.rotation);
    // Scale has no plain field compared or copied here; its lock works through the keys alone.
    case LockProp::Scale:
      return false;
    case LockProp::Opacity:
      return !(x.opacity == y.opacity);
    case LockProp::Depth:
      return !(x.z == y.z);
    case LockProp::Tilt:
      return !(x.rotate_x == y.rotate_x && x.rotate_y == y.rotate_y);
    case LockProp::Blend:
      return !(a.blend == b.blend);
  }
  return false;
}

void copy_fields(LockProp part, const Clip& from, Clip& to) {
  const auto& s = from.transform;
  auto& d = to.transform;
  switch (part) {
    case LockProp::Position:
      d.x = s.x, d.y = s.y;
      break;
    case LockProp::Size:
      d.width = s.width, d.height = s.height;
      break;
    case LockProp::Rotation:
      d.rotation = s.rotation;
      break;
    case LockProp::Scale:
      break;
    case LockProp::Opacity:
      d.opacity = s.opacity;
      break;
    case LockProp::Depth:
      d.z = s.z;
      break;
    case LockProp::Tilt:
      d.rotate_x = s.rotate_x, d.rotate_y = s.rotate_y;
      break;
    case LockProp::Blend:
      to.blend = from.blend;
      break;
  }
}

bool in(std::span<const AnimProp> props, AnimProp p) {
  return std::find(props.begin(), props.end(), p) != props.end();
}

// The `locked` flag is not compared, so locking or unlocking a key does not count as changing it.
bool same_key(const Keyframe& a, const Keyframe& b) {
  return a.property == b.property && a.time == b.time && a.value == b.value && a.easing == b.easing;
}

// Replaces the keys of `props` in `to` by those of `from`, in their order.
void replace_keys(std::span<const AnimProp> props, const Clip& from, Clip& to) {
  // The restored keys go to the end of the list, which can break its time order; keep_locked sorts
  // afterwards.
  std::erase_if(to.keyframes, [&](const Keyframe& k) { return in(props, k.property); });
  for (const Keyframe& k : from.keyframes)
    if (in(props, k.property)) to.keyframes.push_back(k);
}

std::string_view name_of(LockProp part) {
  // The null pointer only carries the type for `describe`. The enum's number is the index, so the
  // described values must be in the enum's order.
  return describe(static_cast<const LockProp*>(nullptr))
      .values[static_cast<std::size_t>(part)]
      .name;
}

std::string_view name_of(AnimProp prop) {
  return describe(static_cast<const AnimProp*>(nullptr))
      .values[static_cast<std::size_t>(prop)]
      .name;
}

bool same_timing(const Clip& a, const Clip& b) {
  return a.duration == b.duration && a.speed == b.speed;
}

}  // namespace

// Walks both lists side by side, skipping keys of other properties. Order counts: the same keys in
// another order are not equal. With no properties given, the lists are equal.
bool keys_equal(std::span<const Keyframe> a, std::span<const Keyframe> b,
                std::span<const AnimProp> props) {
  auto ia = a.begin();
  auto ib = b.begin();
  for (;;) {
    while (ia != a.end() && !in(props, ia->property)) ++ia;
    while (ib != b.end() && !in(props, ib->property)) ++ib;
    // Once one list has run out, they match only if the other has too.
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (!same_key(*ia, *ib)) return false;
    ++ia;
    ++ib;
  }
}

bool has_key(std::span<const Keyframe> keys, const Keyframe& key) {
  return std::any_of(keys.begin(), keys.end(), [&](const Keyframe& k) { return same_key(k, key); });
}

bool has_locks(const Clip& clip) {
  return !clip.locked_props.empty() || std::any_of(clip.keyframes.begin(), clip.keyframes.end(),
                                                   [](const Keyframe& k) { return k.locked; });
}

std::vector<std::string> changed_parts(const Clip& before, const Clip& after) {
  std::vector<std::string> labels;
  for (LockProp part : before.locked_props)
    if (!keys_equal(before.keyframes, after.keyframes, props_of(part)) ||
        fields_differ(part, before, after))
      labels.emplace_back(name_of(part));
  // A clip that changed length or speed moves its keys; locked keys are not held then.
  if (!same_timing(before, after)) return labels;
  for (const Keyframe& k : before.keyframes) {
    // The key may stand anywhere in the new list; only its property, time, value and easing must
    // match.
    if (!k.locked || has_key(after.keyframes, k)) continue;
    char secs[64];
    // Microseconds become seconds with two decimals: 1500000 is shown as 1.50. The time is the one
    // before the edit, also for a key that was moved.
    std::snprintf(secs, sizeof secs, "%.2f", static_cast<double>(k.time.us) / 1e6);
    std::string label = "keyframe ";
    label += name_of(k.property);
    label += " at ";
    label += secs;
    label += 's';
    labels.push_back(std::move(label));
  }
  return labels;
}

Clip keep_locked(const Clip& before, const Clip& after) {
  Clip out = after;
  bool keys_touched = false;
  for (LockProp part : before.locked_props) {
    copy_fields(part, before, out);
    const auto props = props_of(part);
    // Keys are replaced only when they differ, so a clip whose locked keys were left alone keeps
    // its list as it is, unsorted.
    if (!keys_equal(before.keyframes, out.keyframes, props)) {
      replace_keys(props, before, out);
      keys_touched = true;
    }
  }
  // Runs after the locked parts are restored, so keys that came back with them are no longer
  // missing.
  if (same_timing(before, after)) {
    // Holds each property once. A single lost locked key brings back all the old keys of its
    // property, so edits to the unlocked keys beside it are undone as well.
    std::vector<AnimProp> missing;
    for (const Keyframe& k : before.keyframes)
      if (k.locked && !has_key(out.keyframes, k) && !in(missing, k.property))
        missing.push_back(k.property);
    if (!missing.empty()) {
      replace_keys(missing, before, out);
      keys_touched = true;
    }
  }
  // Stable, so keys at the same time stay in the order they had in the list, with restored ones
  // after the others.
  if (keys_touched)
    std::stable_sort(out.keyframes.begin(), out.keyframes.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  return out;
}

}  // namespace qm_core::prop_lock
