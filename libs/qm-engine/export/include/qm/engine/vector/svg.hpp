// The SVG writer: a baked vector document as one self-contained SVG whose per-frame tracks
// become SMIL animations (`animate`, `animateTransform`) with linear key times.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qm/engine/vector/vector_doc.hpp"

namespace qm_engine::vector {

// The whole document on one line. `looped`: animations repeat for ever; else they hold their
// last value.
std::string write_svg(const VectorDoc& doc, bool looped);

// "M x y" then "C" with six numbers per segment, "Z" when closed; 2 decimals, single spaces.
// Empty for a path without vertices.
std::string svg_path_data(const BezPath& path);
namespace svg {

// Appends every path's data to `out`, back to back with no separator.
void path_data_all(std::span<const BezPath> paths, std::string& out);

// Appends one empty `stop` element per stop: offset (clamped to 0..1, 4 decimals), colour and
// opacity (unclamped, 3 decimals).
void gradient_stop_elements(std::span<const VectorGradientStop> stops, std::string& out);

// The layer's scale at each document frame from `first` to `last` (both included), as factors
// (100 percent is 1): the sample at clamp(frame − the layer's start, 0, n − 1). A layer with no
// samples (or n 0) gives 1, 1.
std::vector<Vec2> scale_per_frame(const VectorLayer& layer, std::uint64_t first, std::uint64_t last,
                                  std::uint64_t n);

}  // namespace svg

// Fixed-point text with exactly `decimals` digits, correctly rounded from the float's exact
// value; negative zero keeps its sign; "NaN", "inf", "-inf" for the others.
std::string fixed(float value, int decimals);
// "#RRGGBB": each channel round(c × 255) halves away from zero, clamped; not a number gives 00.
std::string hex_colour(float r, float g, float b);

}  // namespace qm_engine::vector
