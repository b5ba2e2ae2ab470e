#include "qm/engine/preview/timing_ring.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qm_engine::preview::timing_ring {

double percentile(const std::deque<double>& ring, double q) {
  if (ring.empty()) return 0;
  std::vector<double> sorted(ring.begin(), ring.end());
  std::ranges::stable_sort(sorted);
  const double rank = std::round(q * double(sorted.size() - 1));
  // Saturating: negative and NaN ranks are the first, ranks too large for an index the last + 1.
  std::size_t index = 0;
  if (rank >= double(sorted.size()))
    index = sorted.size();
  else if (rank > 0)
    index = std::size_t(rank);
  return index < sorted.size() ? sorted[index] : 0;
}

}  // namespace qm_engine::preview::timing_ring
