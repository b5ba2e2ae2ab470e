// One text to lay out and draw, as the text pass, the layout checks, the vector export and the
// measuring service describe it. Colours are straight-alpha RGBA bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm_engine::text {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

enum class TextAlign : std::uint8_t { Left = 0, Center = 1, Right = 2 };
enum class StrokeAlign : std::uint8_t { Inside = 0, Center = 1, Outside = 2 };
enum class TextUnit : std::uint8_t { Character = 0, Word = 1, Line = 2 };

struct TextStroke {
  Rgba color{};
  float width = 0;
  bool operator==(const TextStroke&) const = default;
};

struct TextOutline {
  Rgba color{};
  float width = 0;
  bool operator==(const TextOutline&) const = default;
};

struct ColorStop {
  float position = 0;
  Rgba color{};
  bool operator==(const ColorStop&) const = default;
};

struct RadialReach {
  float center_x = 0.5f, center_y = 0.5f;  // shares of the painted area
  float reach_x = 0.5f, reach_y = 0.5f;    // shares of its width and height
  bool operator==(const RadialReach&) const = default;
};

struct TextGradient {
  std::vector<ColorStop> stops;
  float angle = 0;  // degrees; 0 left to right, 90 top to bottom
  std::optional<RadialReach> radial;
  bool operator==(const TextGradient&) const = default;
};

struct TextExtrude {
  Rgba color{};
  Rgba end_color{};
  float depth = 0;  // px
  float angle = 0;  // degrees; 0 right, 90 down
  bool operator==(const TextExtrude&) const = default;
};

struct TextPaint {
  std::vector<TextOutline> outlines;  // innermost first
  std::optional<TextGradient> gradient;
  std::optional<TextExtrude> extrude;
  bool operator==(const TextPaint&) const = default;
};

struct TextBox {
  Rgba color{};
  std::array<float, 4> padding{};       // top, right, bottom, left
  float radius = 0;
  std::array<float, 4> corner_radii{};  // top left, top right, bottom right, bottom left
  bool per_line = false;
  bool operator==(const TextBox&) const = default;
};

// A styled run; unset fields take the text's own values.
struct SpanSpec {
  std::string text;
  std::optional<Rgba> color;
  std::optional<std::uint16_t> weight;
  std::optional<bool> italic;
  std::optional<std::string> font;
  std::optional<float> size;  // used only when greater than 0
  std::optional<float> letter_spacing;
  bool operator==(const SpanSpec&) const = default;
};

struct TextSpec {
  std::string text;  // laid out only when `spans` is empty
  float size = 48;   // px; below 1 counts as 1
  std::uint16_t weight = 400;
  Rgba color{};
  TextAlign align = TextAlign::Left;
  float width = 0;  // wrap width of a fixed-width text
  std::optional<std::string> font;  // absent: the generic sans-serif family
  bool italic = false;
  float letter_spacing = 0;  // em after every character
  float word_spacing = 0;    // em at every space
  std::vector<SpanSpec> spans;
  float line_height = 1.2f;  // multiple of the size, clamped to 0.5–4
  std::optional<TextUnit> unit;
  bool glyph_boxes = false;
  std::optional<TextStroke> stroke;
  StrokeAlign stroke_align = StrokeAlign::Center;
  bool fill = true;
  std::optional<std::uint16_t> max_lines;
  bool auto_width = false;
  std::optional<float> fit_height;
  std::optional<TextPaint> paint;
  std::optional<TextBox> box;
  bool operator==(const TextSpec&) const = default;
};

// Equal specs hash equal; `stroke_align` counts only with a stroke. Render caches mix in the
// font generation so that installed fonts give new keys.
std::uint64_t content_hash(const TextSpec& spec);

struct TextMeasureRequest {
  std::string text;
  std::optional<std::string> font;
  float letter_spacing = 0;
  float word_spacing = 0;
  float size = 16;
  float line_height = 1.2f;
  std::uint16_t weight = 400;
  bool italic = false;
  bool operator==(const TextMeasureRequest&) const = default;
};

// The spec measuring lays out: no spans, opaque black, left aligned, filled, no decorations.
TextSpec spec_of(const TextMeasureRequest& request, std::optional<float> wrap_width);

}  // namespace qm_engine::text
