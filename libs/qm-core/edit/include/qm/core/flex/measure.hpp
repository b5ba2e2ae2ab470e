// Text size for layout before any font is loaded: line count and widest line of a run, from
// the engine's measurer once it is installed, else from a fixed per-character estimate.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm_core::flex::measure {

struct TextRun {
  std::string text;  // line feeds separate paragraphs
  std::optional<std::string> font;
  float tracking = 0;      // extra space after every character, in sizes
  float word_spacing = 0;  // extra space for every space, in sizes
  float size = 0;          // px
  std::uint16_t weight = 400;
  bool italic = false;
  float line_height = 1;  // multiple of the size
};

struct Measured {
  std::uint32_t lines = 1;
  float width = 0;
  bool operator==(const Measured&) const = default;
};

using Measurer = std::function<Measured(const TextRun& run, bool wrap, float max_width)>;

// The run measured, wrapped at `max_width` when `wrap` is set; a run without a font takes the
// thread's default font (the project's, during an edit).
Measured measure_text(const TextRun& run, bool wrap, float max_width);

// Installs the process-wide measurer when none is installed yet; a later one is dropped.
void set_measurer(Measurer measurer);

// `measure_text` without the default font.
Measured estimate_lines(const TextRun& run, bool wrap, float max_width);

// The width of a run holding one line or one word.
float run_width(const TextRun& run);

}  // namespace qm_core::flex::measure
