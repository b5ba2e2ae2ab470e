/*
 * Small helpers that read clips and their JSON form without changing them: which keys a change
 * touches, whether a stretch of a lane is occupied, and whether a copied group has drifted from an
 * existing one. The public overloads for spans of clips and of clip pointers go through one
 * template each, with deref hiding the difference, so both follow the same rules.
 * group_copy_differs pairs clips by slot and track before comparing text and, on request,
 * placement.
 */
#include "qm/core/model/clip/clip_steps.hpp"

#include <cmath>
#include <cstddef>
#include <variant>

#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model::clip {

nlohmann::json clip_props_value(const Clip& clip) {
  nlohmann::json value = rec::to_tree(clip);
  // Erasing by key throws on JSON that is not an object, hence the test. A key that is absent is
  // ignored.
  if (value.is_object())
    for (const char* key : {"id", "group", "preset_ref", "link", "media_id"}) value.erase(key);
  return value;
}

bool timing_touched(std::span<const std::string> changed_keys) {
  for (const std::string& k : changed_keys)
    if (k == "duration" || k == "start") return true;
  return false;
}

// An empty list gives true, since no key contradicts it.
bool only_size_changed(std::span<const std::string> keys) {
  for (const std::string& k : keys)
    if (k != "size") return false;
  return true;
}

bool has_key_besides_length(const nlohmann::json& object) {
  if (!object.is_object()) return false;
  for (const auto& [key, value] : object.items())
    if (key != "length") return true;
  return false;
}

namespace {

const Clip& deref(const Clip& c) { return c; }
// The pointer is not tested, so spans of pointers must hold no nulls.
const Clip& deref(const Clip* c) { return *c; }

template <class List>
std::optional<flex::FlexLayout> first_tree(const List& clips) {
  for (const auto& entry : clips) {
    const Clip& c = deref(entry);
    if (c.flex && c.flex->tree) return *c.flex->tree;
  }
  return std::nullopt;
}

// Ranges are half-open: a clip over 0–100 does not collide with a range starting at 100. A
// zero-length range at 50 inside that clip does count as taken.
template <class List>
bool lane_taken(const List& clips, TrackKind track, std::uint16_t lane_index, Time start,
                Time duration) {
  const Time end = qm_core::time::saturating_add(start, duration);
  for (const auto& entry : clips) {
    const Clip& c = deref(entry);
    if (c.track == track && c.lane_index == lane_index && c.start < end &&
        start < qm_core::time::saturating_add(c.start, c.duration))
      return true;
  }
  return false;
}

const std::string* text_of(const Clip& c) {
  if (!c.content) return nullptr;
  const auto* t = std::get_if<TextContent>(&*c.content);
  return t ? &t->text : nullptr;
}

bool same_slot(const Clip& a, const Clip& b) {
  return a.flex && b.flex && a.flex->slot == b.flex->slot && a.track == b.track;
}

}  // namespace

std::optional<flex::FlexLayout> first_flex_tree(std::span<const Clip> clips) {
  return first_tree(clips);
}
std::optional<flex::FlexLayout> first_flex_tree(std::span<const Clip* const> clips) {
  return first_tree(clips);
}

bool lane_range_taken(std::span<const Clip> clips, TrackKind track, std::uint16_t lane_index,
                      Time start, Time duration) {
  return lane_taken(clips, track, lane_index, start, duration);
}
bool lane_range_taken(std::span<const Clip* const> clips, TrackKind track, std::uint16_t lane_index,
                      Time start, Time duration) {
  return lane_taken(clips, track, lane_index, start, duration);
}

// Positions index `clips` unchecked, so each must be below its size. Repeated positions collapse
// in the set.
std::set<ClipId> clip_ids_at(std::span<const std::size_t> positions, std::span<const Clip> clips) {
  std::set<ClipId> out;
  for (std::size_t i : positions) out.insert(clips[i].id);
  return out;
}

bool group_copy_differs(std::span<const Clip> fresh, std::span<const Clip> existing,
                        bool placement) {
  for (std::size_t k = 0; k < fresh.size(); ++k) {
    const Clip& n = fresh[k];
    if (!n.flex) continue;
    // Several clips may share a slot, so they pair by rank. The second fresh clip of a slot has j
    // = 1, which passes over the first existing match and takes the second.
    std::size_t j = 0;
    for (std::size_t i = 0; i < k; ++i)
      if (same_slot(fresh[i], n)) ++j;
    const Clip* counterpart = nullptr;
    for (const Clip& e : existing)
      if (same_slot(e, n) && j-- == 0) {
        counterpart = &e;
        break;
      }
    // A fresh clip with no partner does not count as a difference.
    if (!counterpart) continue;
    const std::string* a = text_of(n);
    const std::string* b = text_of(*counterpart);
    if ((a == nullptr) != (b == nullptr) || (a && *a != *b)) return true;
    if (placement) {
      const auto& t = n.transform;
      const auto& u = counterpart->transform;
      for (const auto& [x, y] : {std::pair{t.x, u.x}, std::pair{t.y, u.y},
                                 std::pair{t.width, u.width}, std::pair{t.height, u.height}})
        if (std::fabs(x - y) >= 0.001) return true;
    }
  }
  return false;
}

edit::CoreError invalid_error(std::string_view message) {
  return edit::CoreError::invalid(std::string(message));
}

}  // namespace qm_core::model::clip
