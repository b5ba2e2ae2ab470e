// How a text clip's words are styled: background, paint, styled runs and their rows, and the
// small layout choices of a text (alignment, letter case, sizing, vertical placement).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/shape.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::clip {

// What a text background covers.
enum class TextBackgroundMode : std::uint8_t { box, block, lines };
const rec::EnumDesc& describe(const TextBackgroundMode*);

// A background behind the words; when set it takes the place of the content's `box_color`.
struct TextBackground {
  std::string color;
  TextBackgroundMode mode = TextBackgroundMode::box;
  float pad_x = 24;
  float pad_y = 12;
  std::optional<std::array<float, 4>> pad_sides;  // top, right, bottom, left; wins over pad_x/y
  float radius = 12;
  std::optional<std::array<float, 4>> corners;  // clockwise from top left; wins over radius
  bool operator==(const TextBackground&) const = default;
};
const rec::RecordDesc& describe(const TextBackground*);

struct TextGradient {
  std::vector<ColorStop> stops;
  float angle = 0;
  GradientKind kind = GradientKind::linear;
  std::optional<std::array<float, 2>> center;  // none: the middle of the words
  std::optional<std::array<float, 2>> size;    // none: 0.5 of the words' width and height
  bool operator==(const TextGradient&) const = default;
};
const rec::RecordDesc& describe(const TextGradient*);

struct TextOutline {
  std::string color;
  float width = 0;
  bool operator==(const TextOutline&) const = default;
};
const rec::RecordDesc& describe(const TextOutline*);

struct TextExtrude {
  std::string color;
  std::optional<std::string> end_color;  // none: the same as `color`
  float length = 0;
  float angle = 45;
  bool operator==(const TextExtrude&) const = default;
};
const rec::RecordDesc& describe(const TextExtrude*);

struct TextPaint {
  std::optional<TextGradient> gradient;
  std::vector<TextOutline> outlines;  // innermost first
  std::optional<TextExtrude> extrude;
  bool operator==(const TextPaint&) const = default;
};
const rec::RecordDesc& describe(const TextPaint*);

// Which edge of the text's biggest row a row lines up with.
enum class RowAlign : std::uint8_t { center, left, right, before };
const rec::EnumDesc& describe(const RowAlign*);

// Which end of a row its blur grows towards.
enum class RowEdge : std::uint8_t { all, left, right };
const rec::EnumDesc& describe(const RowEdge*);

struct TextRow {
  RowAlign align = RowAlign::center;
  float x = 0;
  float y = 0;
  float rotation = 0;
  float blur = 0;
  RowEdge blur_edge = RowEdge::all;
  float opacity = 1;
  bool operator==(const TextRow&) const = default;
};
const rec::RecordDesc& describe(const TextRow*);

// A run of the text with its own style; every unset style falls back to the clip's.
struct TextSpan {
  std::string text;
  std::optional<std::string> color;
  std::optional<std::uint16_t> weight;
  std::optional<bool> italic;
  std::optional<std::string> font;
  std::optional<float> size;
  std::optional<float> tracking;
  std::optional<TextRow> row;
  bool operator==(const TextSpan&) const = default;
};
const rec::RecordDesc& describe(const TextSpan*);

enum class TextAlign : std::uint8_t { left, center, right };
const rec::EnumDesc& describe(const TextAlign*);

// The letter case a text is shown in; the stored words keep the case they were typed in.
enum class TextCase : std::uint8_t { upper, lower, title };
const rec::EnumDesc& describe(const TextCase*);

enum class TextSizing : std::uint8_t { fixed, hug, fit };
const rec::EnumDesc& describe(const TextSizing*);

enum class TextVAlign : std::uint8_t { top, middle, bottom };
const rec::EnumDesc& describe(const TextVAlign*);

// ---- letter case as shown ----

// `text_case` when set; otherwise upper case when `caps` is on; otherwise none (as typed).
std::optional<TextCase> resolve_case(std::optional<TextCase> text_case, bool caps);

// `text` in case `c`, with full Unicode mappings (the result may be longer than the input).
std::string apply_case(std::string_view text, TextCase c);

// As above for one of several runs shown one after another: for title case `word_start` says
// whether the run begins a word, and is updated for the run that follows.
std::string apply_case(std::string_view text, TextCase c, bool& word_start);

// The plain text as shown, and each run's text as shown (title case carries across runs).
std::string shown_text(std::string_view text, std::optional<TextCase> text_case, bool caps);
std::vector<std::string> shown_spans(std::span<const TextSpan> spans,
                                     std::optional<TextCase> text_case, bool caps);

}  // namespace qm_core::model::clip
