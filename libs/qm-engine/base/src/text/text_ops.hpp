// Small operations shared by layout, rasteriser and decorations: the glyph pixel writer, the
// colour of a stop list, word starts, word-spacing runs, the scaled spec and the line list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/engine/text/text_spec.hpp"
#include "qm/engine/text/text_system.hpp"

namespace qm_engine::text {

struct PixelTarget {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t>* pixels = nullptr;  // RGBA
  std::vector<std::uint8_t>* coverage = nullptr;  // optional
  std::int32_t ink_left = 0, ink_top = 0, ink_right = 0, ink_bottom = 0;
  std::optional<std::int32_t> bottom_clip;  // layout row at and below which nothing is drawn
  std::int32_t dx = 0, dy = 0;
};

// Writes a w × h block of one colour whose alpha is the glyph's coverage times the run's own
// alpha `run_alpha`: the strongest pixel wins, pixels are never blended.
void write_glyph_pixels(PixelTarget& t, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h, Rgba color, std::uint8_t run_alpha);
Rgba sample_stops(std::span<const ColorStop> stops, float t);
std::vector<std::size_t> word_starts(std::string_view text);
// Runs of spaces (U+0020) and of other text; space runs get `spacing` as letter spacing.
std::vector<TextRunSpan> split_word_spacing(std::string_view text, std::size_t offset,
                                            const RunAttrs& attrs, float spacing);
TextSpec scaled_spec(const TextSpec& spec, float k);

struct LineEntry {
  float top = 0, height = 0, left = 0, width = 0;
};
std::vector<LineEntry> line_list(const TextLayout& layout, std::optional<std::uint16_t> max_lines);

// Text that is empty or white space only.
bool is_blank(std::string_view text);
// The character that ends just before byte `at`.
char32_t char_before(std::string_view text, std::size_t at);
// A measure request's hash: text, font, weight, italic, spacings and size; line height only
// when asked (it changes no answer of the measurer).
std::uint64_t request_hash(const TextMeasureRequest& r, bool with_line_height);

float round_half_away(float v);
std::uint8_t to_byte(float v);  // rounded half away from zero, clamped to 0–255

}  // namespace qm_engine::text
