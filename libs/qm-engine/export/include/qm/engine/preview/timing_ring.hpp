// Statistics over the preview's rings of recent timings (milliseconds, oldest first).
#pragma once

#include <deque>

namespace qm_engine::preview::timing_ring {

// The value at rank round(q × (n − 1)) of the ring sorted ascending, halves rounded away from
// zero. An empty ring, and a rank past the end (q above 1), give 0; a negative or NaN q gives
// the smallest value.
double percentile(const std::deque<double>& ring, double q);

}  // namespace qm_engine::preview::timing_ring
