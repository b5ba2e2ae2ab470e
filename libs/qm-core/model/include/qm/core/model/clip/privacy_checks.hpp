// Privacy finds as an edit takes them: checked, their boxes made to fit the frame, their keys in
// time order.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/privacy.hpp"

namespace qm_core::model::clip {

inline constexpr std::size_t most_keys_a_find = 5000;

// Each find in order: at least one and at most 5000 keys, an id no earlier find has, every key's
// box finite and not empty at a time not before 0; then each box clamped into the frame (at
// least 0.001 wide and high) and the keys sorted by time. The first failing find ends it.
std::expected<std::vector<PrivacyFind>, edit::CoreError> privacy_finds_checked(
    std::span<const PrivacyFind> finds);

}  // namespace qm_core::model::clip
