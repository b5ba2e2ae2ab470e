/*
 * Sorts the ranges, then sweeps once, growing the last joined range or starting a new one.
 */
#include "commands/captions/merged_ranges.hpp"

#include <algorithm>

namespace qm_core::commands::captions {

std::vector<Range> merged(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<Range> out;
  for (const Range& r : ranges) {
    // Taking the larger end keeps a contained range from shortening its host: 0–10 then 2–5 stays
    // 0–10, and 10–12 makes it 0–12.
    if (!out.empty() && r.start <= out.back().end)
      out.back().end = std::max(out.back().end, r.end);
    else
      out.push_back(r);
  }
  return out;
}

}  // namespace qm_core::commands::captions
