// The engine's text system: a font database with its caches, and layouts of `TextSpec`s
// shaped (HarfBuzz), ordered (ICU bidi) and broken into lines (ICU line breaks). A system is
// used by one thread at a time; its holder serialises its use.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/engine/text/text_spec.hpp"

namespace qm_engine::text {

using FaceId = std::uint32_t;

enum class FamilyKind : std::uint8_t { Named, SansSerif, Serif, Monospace, Cursive, Fantasy };

// Attributes of one run of text.
struct RunAttrs {
  FamilyKind kind = FamilyKind::SansSerif;
  std::string family;  // with FamilyKind::Named
  std::uint16_t weight = 400;
  bool italic = false;
  float letter_spacing = 0;        // em
  std::optional<Rgba> color;       // none: the drawing colour
  std::optional<float> font_size;  // own metrics of a sized span
  std::optional<float> line_height;
  bool operator==(const RunAttrs&) const = default;
};

struct TextRunSpan {
  std::size_t start = 0, end = 0;  // bytes of the layout text
  RunAttrs attrs;
  bool operator==(const TextRunSpan&) const = default;
};

struct LayoutGlyph {
  std::size_t start = 0, end = 0;  // bytes of the layout text
  float x = 0;                     // pen position from the layout's left edge, px
  float advance = 0;               // px
  float x_offset = 0, y_offset = 0;  // em of `font_size`; y upwards
  float font_size = 0;
  FaceId face = 0;
  std::uint32_t glyph = 0;
  std::size_t run = 0;  // index into the layout's runs
  std::optional<Rgba> color;
};

struct LayoutLine {
  std::size_t paragraph = 0;
  std::size_t start = 0, end = 0;  // bytes of the layout text
  bool rtl = false;
  float baseline = 0, top = 0, height = 0, width = 0;
  std::vector<LayoutGlyph> glyphs;  // visual order
};

class TextSystem;
struct ShapedText;

class TextLayout {
 public:
  TextLayout(float font_size, float line_height);
  TextLayout(const TextLayout&);
  TextLayout& operator=(const TextLayout&);
  TextLayout(TextLayout&&) noexcept;
  TextLayout& operator=(TextLayout&&) noexcept;
  ~TextLayout();

  void set_width(std::optional<float> width);  // none: no wrapping
  std::optional<float> width() const { return width_; }
  void set_align(TextAlign align) { align_ = align; }
  void set_plain(std::string text, RunAttrs attrs);
  void set_rich(std::string text, std::vector<TextRunSpan> runs);
  // Shapes the runs when the text or runs changed since the last call, then breaks lines.
  void shape(TextSystem& system);

  const std::string& text() const { return text_; }
  const std::vector<TextRunSpan>& runs() const { return runs_; }
  const std::vector<LayoutLine>& lines() const { return lines_; }
  float font_size() const { return font_size_; }
  float line_height() const { return line_height_; }

 private:
  float font_size_, line_height_;
  std::optional<float> width_;
  TextAlign align_ = TextAlign::Left;
  std::string text_;
  std::vector<TextRunSpan> runs_;
  std::shared_ptr<const ShapedText> shaped_;
  std::vector<LayoutLine> lines_;
};

class TextSystem {
 public:
  struct Impl;
  explicit TextSystem(std::unique_ptr<Impl> impl);
  TextSystem(TextSystem&&) noexcept;
  TextSystem& operator=(TextSystem&&) noexcept;
  ~TextSystem();
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Loads the system's fonts, the script fallback for the system locale, then the fonts folder.
TextSystem new_font_system();
// Adds the carried font files the first time a text names one of their families.
void ensure_builtin_fonts(TextSystem& system, const TextSpec& spec);
// Reloads the fonts folder when the font generation counter moved.
void sync_fonts(TextSystem& system);

struct BuiltLayout {
  TextLayout layout;
  float line_height = 0;  // px
  // Per line of a balanced text: whether its start fell inside a word.
  std::vector<bool> split_flags;
};

BuiltLayout build_layout(TextSystem& system, const TextSpec& spec);
// Even lines for a two- to four-line fixed-width paragraph.
void balance_lines(TextSystem& system, const TextSpec& spec, BuiltLayout& built);
// The shrink-to-fit factor for `fit_height`.
float fit_scale(TextSystem& system, const TextSpec& spec);

struct TextMeasure {
  std::uint32_t lines = 1;
  float width = 0;
  bool operator==(const TextMeasure&) const = default;
};
TextMeasure measure_text(TextSystem& system, const TextMeasureRequest& request,
                         std::optional<float> wrap_width);

// The weight nearest to `weight` among the faces of `family` (ASCII case ignored).
std::uint16_t nearest_weight(TextSystem& system, const std::optional<std::string>& family,
                             std::uint16_t weight);

// The process-wide count of font installs; installers add 1 after writing their files.
std::uint64_t font_generation();
void bump_font_generation();

}  // namespace qm_engine::text
