// Small steps that preset application, group layout and the group commands share: a clip as a
// value without its identity, tests over lists of changed keys, the first layout tree of a list
// of layers, whether a lane is taken over a span, and whether a group's new copies differ from
// the clips they replace. Each is a plain function of its inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

// The clip as its stored JSON object without "id", "group", "preset_ref", "link" and
// "media_id": two clips that differ only in those give equal values.
nlohmann::json clip_props_value(const Clip& clip);

// Whether any of the changed keys is "duration" or "start".
bool timing_touched(std::span<const std::string> changed_keys);

// Whether every key is "size" (true for none).
bool only_size_changed(std::span<const std::string> keys);

// Whether the object has a key other than "length", walking its keys in order; `Map` is a
// sorted map from key texts (such as preset values).
template <class Map>
bool has_key_besides_length(const Map& object) {
  for (const auto& entry : object)
    if (std::string_view(entry.first) != "length") return true;
  return false;
}
bool has_key_besides_length(const nlohmann::json& object);

// A copy of the layout tree of the first clip whose flex layout has one.
std::optional<flex::FlexLayout> first_flex_tree(std::span<const Clip> clips);
std::optional<flex::FlexLayout> first_flex_tree(std::span<const Clip* const> clips);

// Whether a clip on `track` and `lane_index` overlaps [start, start + duration); touching spans
// don't.
bool lane_range_taken(std::span<const Clip> clips, TrackKind track, std::uint16_t lane_index,
                      Time start, Time duration);
bool lane_range_taken(std::span<const Clip* const> clips, TrackKind track, std::uint16_t lane_index,
                      Time start, Time duration);

// The ids of the clips at `positions` (each a valid index of `clips`).
std::set<ClipId> clip_ids_at(std::span<const std::size_t> positions, std::span<const Clip> clips);

// Whether a new copy of a group's layers differs from the layer it stands for: the k-th new
// layer of a slot and track against the k-th existing one of that slot and track, by their
// text (or being text at all) and, with `placement`, by x, y, width or height moving 0.001 or
// more. Layers without a flex layout, or without a counterpart, are passed over.
bool group_copy_differs(std::span<const Clip> fresh, std::span<const Clip> existing,
                        bool placement);

// The `Invalid` edit error with `message`.
edit::CoreError invalid_error(std::string_view message);

}  // namespace qm_core::model::clip
