// A text drawn into its own straight-alpha RGBA picture, with the margin it keeps for
// decorations and the boxes of its animation units; optionally every glyph's outline.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "qm/engine/text/text_spec.hpp"
#include "qm/engine/text/text_system.hpp"

namespace qm_engine::text {

struct RenderedText {
  std::vector<std::uint8_t> pixels;  // width × height × 4, rows top to bottom
  std::vector<std::array<float, 4>> unit_rects;  // x, y, width, height
  std::vector<std::uint32_t> unit_ids;
  std::vector<std::uint32_t>
      unit_words;  // the word (counted over the whole text) each box starts in
  // Where each unit is drawn in the picture when the units are drawn apart (letters animated
  // one by one), and the width that adds to the picture: the units' own layout is that much
  // narrower than `width`.
  std::vector<std::array<float, 4>> spread_rects;
  std::uint32_t spread_width = 0;
  std::int32_t margin_x = 0;
  std::int32_t margin_y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool rtl = false;
};

struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct MoveTo {
  Point p;
};
struct LineTo {
  Point p;
};
struct QuadTo {
  Point c, p;
};
struct CubicTo {
  Point c1, c2, p;
};
struct Close {};
using PathSegment = std::variant<MoveTo, LineTo, QuadTo, CubicTo, Close>;

struct GlyphOutline {
  std::optional<std::uint32_t> unit;
  std::vector<PathSegment> path;  // picture pixels, y downwards
  Rgba color{};
};

RenderedText render_text(TextSystem& system, const TextSpec& spec, bool with_margin);
std::pair<RenderedText, std::vector<GlyphOutline>> render_text_outlines(TextSystem& system,
                                                                        const TextSpec& spec);

}  // namespace qm_engine::text
