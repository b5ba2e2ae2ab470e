// Gradient stops from the model's colour texts, as every fill of the scene builds them: evenly
// spaced colours, positioned stops, and positioned stops moved along by a shift.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qm/engine/layers/colors.hpp"

namespace qm_engine::scene {

struct StopRGBA8 {
  float position = 0;
  std::uint32_t colour = 0;  // R in bits 0-7, G 8-15, B 16-23, A 24-31
  bool operator==(const StopRGBA8&) const = default;
};

using TextStop = std::pair<std::string, float>;  // colour text, position

// Colour i of the list at i / d (`d` at least 1), starting at index `first`; a text that does
// not read is opaque black.
std::vector<StopRGBA8> even_stops(const std::vector<std::string>& colours, std::uint32_t d,
                                  std::uint32_t first = 0);
// The stops at their positions clamped to 0..1 (not a number counts as 0); a text that does not
// read is opaque black.
std::vector<StopRGBA8> fill_stops(const std::vector<TextStop>& stops);
// The same with `shift` added after clamping; a text that does not read is transparent black.
std::vector<StopRGBA8> shifted_stops(const std::vector<TextStop>& stops, float shift);

// A stop's colour as bytes R, G, B, A, and as 0..1 floats.
std::array<std::uint8_t, 4> stop_bytes(const StopRGBA8& s);
layers::Rgba stop_rgba(const StopRGBA8& s);

}  // namespace qm_engine::scene
