/*
 * Returns those of three times that lie strictly between two bounds, ascending and without
 * repeats; `unique` needs the sort before it.
 */
#include "qm/core/logic/cut_times.hpp"

#include <algorithm>

#include "qm/core/model/project/list_walks.hpp"

namespace qm_core::logic {

std::vector<Time> cut_times_inside(const std::array<Time, 3>& times, Time low, Time high) {
  std::vector<Time> out = model::times_strictly_between(times, low, high);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace qm_core::logic
