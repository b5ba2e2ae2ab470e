// The text variant of a clip's content: a title or caption with its font, colours, box,
// outline, effects and layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/model/clip/text_motion.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::clip {

struct TextContent {
  std::string text;  // the plain string, also when `spans` are set
  float size = 0;
  std::uint16_t weight = 0;
  std::string color;
  TextAlign align = TextAlign::center;
  std::optional<std::string> font;  // none: the default sans-serif font
  bool italic = false;
  float tracking = 0;      // em
  float word_spacing = 0;  // em
  std::optional<TextWarp> warp;
  bool caps = false;
  std::optional<TextCase> text_case;  // JSON "case"; wins over `caps`
  std::vector<TextSpan> spans;        // when any, drawn instead of `text`
  std::optional<TextAnimator> animator;
  std::optional<TextEffect> effect;
  std::optional<float> line_height;  // none: 1.2
  std::optional<Shadow> shadow;
  std::optional<std::string> box_color;  // none: captions get a dark box; "": no box at all
  std::optional<std::string> stroke;
  float stroke_width = 0;
  StrokeStyle stroke_style;
  bool fill = true;
  TextSizing sizing = TextSizing::fixed;
  std::optional<std::uint16_t> max_lines;
  TextVAlign valign = TextVAlign::middle;
  std::optional<TextBackground> background;  // wins over `box_color`
  std::optional<TextPaint> paint;
  std::optional<TextPath> path;

  // The plain text and each span's text as drawn, in the resolved letter case.
  std::string shown_text() const;
  std::vector<std::string> shown_spans() const;

  bool operator==(const TextContent&) const = default;
};
const rec::RecordDesc& describe(const TextContent*);

// Every record, enumeration and variant type of text.hpp, text_motion.hpp and this header.
std::span<const rec::TypeOps* const> text_types();

}  // namespace qm_core::model::clip
