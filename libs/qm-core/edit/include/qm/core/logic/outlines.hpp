// Lists of outlines and path pieces for the shape commands and the draw-on of shape clips.
// Each reads its input once, in order, and answers a new list; empty input gives an empty list.
#pragma once

#include <span>
#include <vector>

#include "qm/core/model/path_geom.hpp"

namespace qm_core::logic {

struct OutlinePoint {
  double x = 0;
  double y = 0;
  bool operator==(const OutlinePoint&) const = default;
};
using Outline = std::vector<OutlinePoint>;

// One shape taking part in a combine: its place in the combine's order and its outlines.
struct ShapeOutlines {
  double sort_key = 0;
  std::vector<Outline> outlines;
  bool operator==(const ShapeOutlines&) const = default;
};

// Copies of every shape's outlines, shape by shape, each shape's in order.
std::vector<Outline> outlines_of_shapes(std::span<const ShapeOutlines> shapes);

// Every point of every outline, outline by outline.
std::vector<const OutlinePoint*> points_of_outlines(std::span<const Outline> outlines);

}  // namespace qm_core::logic
