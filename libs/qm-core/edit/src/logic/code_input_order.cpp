/*
 * Orders two keyed input events by their "at" time, a missing or non-numeric time counting as 0,
 * with false values ahead of the rest on a tie.
 */
#include "qm/core/logic/code_input_order.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace qm_core::logic {

bool code_input_order(std::span<const nlohmann::json> events, std::size_t i, std::size_t j) {
  auto time_of = [](const nlohmann::json& e) {
    if (!e.is_object()) return 0.0;
    const auto it = e.find("at");
    return it != e.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  auto is_false = [](const nlohmann::json& e) {
    if (!e.is_object()) return false;
    const auto it = e.find("value");
    return it != e.end() && it->is_boolean() && !it->get<bool>();
  };
  const double ti = time_of(events[i]), tj = time_of(events[j]);
  // Times up to 0.001 apart count as equal, so 1.0000 and 1.0005 fall through to the value.
  if (std::fabs(ti - tj) > 0.001) return ti < tj;
  const bool fi = is_false(events[i]), fj = is_false(events[j]);
  if (fi != fj) return fi;
  return i < j;
}

}  // namespace qm_core::logic
