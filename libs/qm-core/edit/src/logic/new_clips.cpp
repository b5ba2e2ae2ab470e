/*
 * Supplies names, box and colour for clips made of built-in content. The names come from tables
 * indexed by the enumeration value, so table and enumeration must keep the same order. The box and
 * colour helpers pass a failed check on as an error and otherwise treat a missing argument as
 * valid input.
 */
#include "logic/new_clips.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "commands/text_cleanup.hpp"
#include "qm/core/logic/place.hpp"
#include "qm/core/logic/rect_size.hpp"

namespace qm_core::logic {

namespace {

using model::clip::GeneratorKind;
using model::clip::ShapeKind;

// In enumeration order.
constexpr std::array<std::string_view, 9> shape_names = {
    "Rectangle", "Ellipse", "Line", "Arrow", "Star", "Scallop", "Polygon", "Asterisk", "Path",
};
// Fails the build when the table's length no longer fits the position of the last kind named here.
// It checks the count only: two swapped names would still compile.
static_assert(static_cast<std::size_t>(ShapeKind::path) + 1 == shape_names.size());

constexpr std::array<std::string_view, 31> generator_names = {
    "Truchet",         "ParticleSphere", "ParticleTorus", "DotGrid",   "Burst",      "Rings",
    "Waveform",        "AudioWave",      "AudioMeter",    "AudioRing", "Starfield",  "Confetti",
    "PerspectiveGrid", "Spiral",         "Orbits",        "Radar",     "MatrixRain", "Bokeh",
    "Hexagons",        "Stripes",        "FlowField",     "BarChart",  "LineChart",  "Donut",
    "Ripple",          "Scanline",       "LightSweep",    "Grain",     "GlowOrbs",   "LightLeak",
    "GlitchStrips",
};
static_assert(static_cast<std::size_t>(GeneratorKind::glitch_strips) + 1 == generator_names.size());

}  // namespace

std::string_view display_name(ShapeKind kind) {
  // A value outside the table gives an empty name instead of reading past the end.
  const auto i = static_cast<std::size_t>(kind);
  return i < shape_names.size() ? shape_names[i] : std::string_view{};
}

std::string_view display_name(GeneratorKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < generator_names.size() ? generator_names[i] : std::string_view{};
}

std::expected<void, edit::CoreError> put_in_rect(
    model::clip::Transform& box,
    const std::optional<commands::clip::clip_add_content::CanvasRect>& rect) {
  if (!rect) return {};
  // The box is written only after the check has passed, so a refused rect leaves it as it was.
  auto checked = check_rect_size(*rect);
  if (!checked) return std::unexpected(std::move(checked.error()));
  box.x = checked->x, box.y = checked->y, box.width = checked->width, box.height = checked->height;
  return {};
}

std::expected<std::string, edit::CoreError> given_colour(const std::optional<std::string>& text,
                                                         std::string_view fallback, bool alpha) {
  // The fallback stands in only for a missing text. A text that is given but blank stays blank and
  // means no colour, even when the fallback is a real one.
  const std::string_view trimmed =
      commands::text::trim_space(text ? std::string_view(*text) : fallback);
  if (trimmed.empty()) return std::string();
  return parse_hex_colour(trimmed, alpha);
}

}  // namespace qm_core::logic
