// What a text with a changing effect shows at one moment: the characters and their runs.
// The sweep band, the cycle's change animation and entrance animators are drawn elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/model/clip/text.hpp"
#include "qm/core/model/clip/text_motion.hpp"

namespace qm_engine::scene {

// A text clip's span as the text effects draw it.
struct RenderSpan {
  std::string text;
  std::optional<std::string> font;
  std::optional<float> size;
  std::optional<float> tracking;
  std::optional<std::uint16_t> weight;
  std::optional<bool> italic;
  std::optional<std::array<std::uint8_t, 4>> color;  // R, G, B, A
  bool operator==(const RenderSpan&) const = default;
};

// The spans copied as they stand; a colour only from "#RRGGBB" or "#RRGGBBAA" (either case),
// always opaque: the alpha pair isn't read. Any other colour text gives none.
std::vector<RenderSpan> render_spans(std::span<const qm_core::model::clip::TextSpan> spans);

}  // namespace qm_engine::scene

namespace qm_engine::layers {

struct ShownRun {
  qm_core::model::clip::TextSpan span;  // its text possibly cut short
  std::uint32_t color = 0;              // packed RGBA, red in the low byte, alpha 255
  bool has_color = false;
  bool operator==(const ShownRun&) const = default;
};

struct ShownText {
  std::string text;
  std::vector<ShownRun> spans;  // empty: the whole text in the clip's own style
  bool operator==(const ShownText&) const = default;
};

// The first `count` characters of the text (or of its runs), with a "|" cursor when visible.
ShownText typed_text(std::string_view text, std::span<const qm_core::model::clip::TextSpan> spans,
                     std::size_t count, bool cursor);

// `seconds` from the clip's start.
ShownText text_effect_at(std::string_view text,
                         std::span<const qm_core::model::clip::TextSpan> spans,
                         const std::optional<qm_core::model::clip::TextEffect>& effect,
                         double seconds);

}  // namespace qm_engine::layers
