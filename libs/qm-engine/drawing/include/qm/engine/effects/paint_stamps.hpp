#pragma once

// A paint layer's strokes as a flat list of brush stamps: where each dab of the tip lands, its
// size, turn, colour, tip, grain and the three places in the reveal at which it appears.
// Spacing, pressure, tapers and jitter come from the brush; the jitter from a generator seeded
// by the brush's seed and the stroke's place, so the same strokes always give the same stamps.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/model/effect_graph/drawing.hpp"

namespace qm_engine::effects::paint_stamps {

namespace eg = qm_core::model::effect_graph;

// Five vectors of four floats, as the paint shader reads them:
// a = (x, y as shares of the canvas, size px at 1080, angle radians), b = straight (r, g, b, a),
// c = (tip layer, -1 the drawn round tip; hardness; roundness; wet), d = (reveal place as
// painted, together, one by one, 0), e = (grain texture 0 none or 1-3, scale, amount, 0).
struct Stamp {
  std::array<float, 4> a{}, b{}, c{}, d{}, e{};
  bool operator==(const Stamp&) const = default;
};
static_assert(sizeof(Stamp) == 80);

// Consecutive stamps of strokes that all paint or all erase.
struct Run {
  std::uint32_t first = 0, end = 0;
  bool erase = false;
  bool operator==(const Run&) const = default;
};

struct StampSet {
  std::vector<Stamp> stamps;
  std::vector<Run> runs;
  std::vector<float> starts;  // each stroke's start, seconds
  float duration = 0.0001f;   // of the whole painting, seconds
};

// The brush-atlas layer of a picture tip's name, none when the effect has no such picture.
using TipLookup = std::function<std::optional<int>(const std::string&)>;

// The complete samples of a stroke: groups of five numbers (x, y, pressure, value, seconds);
// a trailing incomplete group is left out.
std::size_t point_count(const eg::Stroke& stroke);
// The stroke's path length in canvas units (1080 on the canvas's shorter side).
float stroke_length(const eg::Stroke& stroke, float aspect);

StampSet build(const std::vector<eg::Stroke>& strokes, float aspect, const TipLookup& tips);

}  // namespace qm_engine::effects::paint_stamps
