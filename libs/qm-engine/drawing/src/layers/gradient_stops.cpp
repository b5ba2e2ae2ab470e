/*
 * Turns lists of colour texts into gradient stops, each a position and a colour packed with red in
 * the lowest byte, and unpacks such colours again. A text that doesn't parse becomes black, opaque
 * in even_stops and fill_stops but fully transparent in shifted_stops.
 */
#include "qm/engine/layers/gradient_stops.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::scene {

namespace {

std::uint32_t colour_or(const std::string& text, const layers::Rgba& fallback) {
  return layers::pack_rgba(layers::parse_hex_rgba(text).value_or(fallback));
}

// clamp would let NaN through, so anything not finite becomes 0.
float unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

}  // namespace

std::vector<StopRGBA8> even_stops(const std::vector<std::string>& colours, std::uint32_t d,
                                  std::uint32_t first) {
  const float div = float(std::max(d, 1u));
  std::vector<StopRGBA8> out;
  out.reserve(colours.size() > first ? colours.size() - first : 0);
  // Positions count from the start of the list, not from `first`: three colours with d 2 and first
  // 1 give stops at 0.5 and 1.
  for (std::size_t i = first; i < colours.size(); ++i)
    out.push_back({float(i) / div, colour_or(colours[i], {0, 0, 0, 1})});
  return out;
}

std::vector<StopRGBA8> fill_stops(const std::vector<TextStop>& stops) {
  std::vector<StopRGBA8> out;
  out.reserve(stops.size());
  for (const auto& [text, at] : stops) out.push_back({unit(at), colour_or(text, {0, 0, 0, 1})});
  return out;
}

std::vector<StopRGBA8> shifted_stops(const std::vector<TextStop>& stops, float shift) {
  // The shift is added after clamping, so positions may leave 0 to 1.
  const float by = std::isfinite(shift) ? shift : 0.0f;
  std::vector<StopRGBA8> out;
  out.reserve(stops.size());
  for (const auto& [text, at] : stops)
    out.push_back({unit(at) + by, colour_or(text, {0, 0, 0, 0})});
  return out;
}

std::array<std::uint8_t, 4> stop_bytes(const StopRGBA8& s) {
  return {std::uint8_t(s.colour), std::uint8_t(s.colour >> 8), std::uint8_t(s.colour >> 16),
          std::uint8_t(s.colour >> 24)};
}

layers::Rgba stop_rgba(const StopRGBA8& s) {
  const auto b = stop_bytes(s);
  return {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f};
}

}  // namespace qm_engine::scene
