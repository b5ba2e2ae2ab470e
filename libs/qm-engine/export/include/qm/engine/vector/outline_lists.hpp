// List steps of the vector export: outlines worth drawing, and paths moved from a source
// rectangle into a box centred on the origin. Each keeps the order of its input.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "qm/engine/vector/vector_doc.hpp"

namespace qm_engine::vector {

using Outline = std::vector<Vec2>;
using OutlineGroup = std::vector<std::optional<Outline>>;

// Group after group, the outlines of more than 2 points; shorter and missing ones are dropped.
std::vector<Outline> keep_real_outlines(std::span<const OutlineGroup> groups);

// The source rectangle (x, y, width, height) maps onto the W × H box centred on the origin:
// its corner to (−W/2, −H/2), its far corner to (W/2, H/2); a side under 0.001 counts as 0.001.
Vec2 map_point_into_box(Vec2 p, const std::array<float, 4>& rect, float W, float H);
// Every vertex and control of every path so mapped; the closed flags stay.
std::vector<BezPath> map_paths_into_box(std::vector<BezPath> paths,
                                        const std::array<float, 4>& rect, float W, float H);

}  // namespace qm_engine::vector
