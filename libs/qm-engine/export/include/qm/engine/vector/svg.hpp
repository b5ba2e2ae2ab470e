// The SVG writer: a baked vector document as one self-contained SVG whose per-frame tracks
// become SMIL animations (`animate`, `animateTransform`) with linear key times.
#pragma once

#include <span>
#include <string>

#include "qm/engine/vector/vector_doc.hpp"

namespace qm_engine::vector {

// The whole document on one line. `looped`: animations repeat for ever; else they hold their
// last value.
std::string write_svg(const VectorDoc& doc, bool looped);

// "M x y" then "C" with six numbers per segment, "Z" when closed; 2 decimals, single spaces.
// Empty for a path without vertices.
std::string svg_path_data(const BezPath& path);
// Every path's data, back to back.
std::string paths_data(std::span<const BezPath> paths);

// One empty `stop` element per stop: offset (clamped to 0..1), colour and opacity.
std::string svg_gradient_stops(std::span<const VectorGradientStop> stops);

// Fixed-point text with exactly `decimals` digits, correctly rounded from the float's exact
// value; negative zero keeps its sign; "NaN", "inf", "-inf" for the others.
std::string fixed(float value, int decimals);
// "#RRGGBB": each channel round(c × 255) halves away from zero, clamped; not a number gives 00.
std::string hex_colour(float r, float g, float b);

}  // namespace qm_engine::vector
