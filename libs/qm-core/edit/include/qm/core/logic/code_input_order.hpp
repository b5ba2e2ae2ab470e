// The order in which a code layer's input events play.
#pragma once

#include <cstddef>
#include <span>

#include <nlohmann/json_fwd.hpp>

namespace qm_core::logic {

// Code-layer input event i before j: by `at` (more than 0.001 apart), then a `value` of false
// first, then list order.
bool code_input_order(std::span<const nlohmann::json> events, std::size_t i, std::size_t j);

}  // namespace qm_core::logic
