/*
 * Flattens nested outline data, keeping its order: shapes into outlines, and outlines into points.
 */
#include "qm/core/logic/outlines.hpp"

#include <cmath>
#include <cstddef>

namespace qm_core::logic {

std::vector<Outline> outlines_of_shapes(std::span<const ShapeOutlines> shapes) {
  std::vector<Outline> out;
  for (const ShapeOutlines& s : shapes) out.insert(out.end(), s.outlines.begin(), s.outlines.end());
  return out;
}

// The pointers lead into `outlines`, so they are valid only while those outlines are neither
// resized nor destroyed.
std::vector<const OutlinePoint*> points_of_outlines(std::span<const Outline> outlines) {
  std::vector<const OutlinePoint*> out;
  for (const Outline& o : outlines)
    for (const OutlinePoint& p : o) out.push_back(&p);
  return out;
}

}  // namespace qm_core::logic
