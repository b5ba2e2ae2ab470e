// Keyframe value ranges and the per-layer steps of key retiming: which keys a retime filter
// picks, where the earliest of them sits, and moving them about an anchor.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// A finite value inside the property's range (bounds inclusive).
std::expected<void, edit::CoreError> check_keyframe_value(model::animation::AnimProp property,
                                                          float value);

// Which keys a retime touches (times count from the layer's start) and how they move.
struct KeyRetime {
  std::optional<model::animation::AnimProp> property{};
  std::optional<Time> from{};
  std::optional<Time> to{};
  std::optional<float> scale{};  // none: 1
  std::optional<Time> shift{};
};

bool key_matches(const KeyRetime& filter, const model::animation::Keyframe& key);

// The smallest timeline time (layer start + key time) of a matching key.
std::optional<Time> earliest_matching_key_time(const KeyRetime& filter,
                                               const std::vector<model::animation::Keyframe>& keys,
                                               Time layer_start);

// Matching keys scaled about `anchor` (a timeline time), then shifted, and kept inside the
// layer's length; the list is re-sorted. Answers whether any key's time changed.
bool retime_keyframes(const KeyRetime& filter, std::vector<model::animation::Keyframe>& keys,
                      Time layer_start, Time layer_duration, Time anchor);

}  // namespace qm_core::logic
