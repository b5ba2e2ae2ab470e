#include "qm/core/logic/cut_times.hpp"

#include <algorithm>

namespace qm_core::logic {

std::vector<Time> cut_times_inside(const std::array<Time, 3>& times, Time low, Time high) {
  std::vector<Time> out;
  for (const Time& t : times)
    if (low < t && t < high) out.push_back(t);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace qm_core::logic
