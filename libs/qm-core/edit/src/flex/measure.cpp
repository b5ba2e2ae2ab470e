/*
 * Measures how wide a text run is and how many lines it takes. measure_text fills in the default
 * font and passes the run to estimate_lines, which uses an installed measurer if there is one and
 * otherwise estimates from rough character widths. In the estimate, run_width supplies the width
 * of every word and paragraph, and lines are broken greedily at spaces.
 */
#include "qm/core/flex/measure.hpp"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "qm/core/edit/default_font.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::flex::measure {

namespace {

// The measurer is published once through an atomic pointer; readers never take the lock.
struct Installed {
  std::mutex lock;
  std::optional<Measurer> measurer;
  std::atomic<const Measurer*> published{nullptr};
};

Installed& installed() {
  static Installed i;
  return i;
}

// Rough advance widths as fractions of the font size, before the font factor is applied.
float units_of(char32_t c) {
  switch (c) {
    case U' ':
    case U'I':
    case U'f':
    case U'r':
    case U't':
      return 0.34f;
    case U'!':
    case U'\'':
    case U',':
    case U'.':
    case U':':
    case U';':
    case U'i':
    case U'j':
    case U'l':
    case U'|':
      return 0.27f;
    case U'%':
    case U'@':
    case U'M':
    case U'W':
    case U'm':
    case U'w':
      return 0.86f;
    case U'\u2605':
      return 1.05f;
    default:
      break;
  }
  if (c >= U'A' && c <= U'Z') return 0.68f;
  if (c >= U'0' && c <= U'9') return 0.66f;
  if (c >= 0x2E80) return 1.0f;
  return 0.56f;
}

// Named fonts are matched before weight, so weight has no effect on them or on a font with "Mono"
// in its name.
float font_factor(std::string_view name, std::uint16_t weight) {
  if (name == "Anton") return 0.72f;
  if (name == "Archivo Black") return 1.32f;
  if (name == "Playfair Display") return 0.96f;
  if (name == "Instrument Serif") return 0.8f;
  if (name.find("Mono") != std::string_view::npos) return 1.0f;
  if (weight > 799) return 1.14f;
  if (weight >= 600) return 1.09f;
  return 1.04f;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    out.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
}

// Adds at least one line and stops at the uint32 maximum, because casting a larger or infinite
// double to an integer is undefined.
void add_lines(std::uint32_t& lines, double more) {
  const double total = static_cast<double>(lines) + (more >= 1 ? more : 1.0);
  lines = total >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
              ? std::numeric_limits<std::uint32_t>::max()
              : static_cast<std::uint32_t>(total);
}

float width_of(const TextRun& run, std::string_view text) {
  TextRun part = run;
  part.text = std::string(text);
  return run_width(part);
}

}  // namespace

float run_width(const TextRun& run) {
  if (run.text.empty()) return 0;
  const std::string_view name = run.font ? std::string_view(*run.font) : std::string_view{};
  const bool mono = name.find("Mono") != std::string_view::npos;
  const float f = font_factor(name, run.weight);
  float units = 0;
  std::size_t spaces = 0, chars = 0;
  for (std::size_t i = 0; i < run.text.size();) {
    const char32_t c = text::utf8::next(run.text, i);
    ++chars;
    if (c == U' ') ++spaces;
    units += mono ? 0.6f : units_of(c);
  }
  // Tracking counts once per character, including the last, and word spacing once per space, both
  // relative to the size. "Hi" in a mono font at size 20 with no tracking gives 2 * 0.6 * 1.0 * 20
  // = 24.
  return (static_cast<float>(spaces) * run.word_spacing + f * units +
          run.tracking * static_cast<float>(chars)) *
         run.size;
}

Measured estimate_lines(const TextRun& run, bool wrap, float max_width) {
  if (const Measurer* m = installed().published.load(std::memory_order_acquire))
    return (*m)(run, wrap, max_width);

  const std::vector<std::string_view> paragraphs = split_lines(run.text);
  Measured out{0, 0};
  if (!wrap) {
    out.lines = static_cast<std::uint32_t>(paragraphs.size());
    for (std::string_view p : paragraphs) out.width = std::max(out.width, width_of(run, p));
    out.lines = std::max<std::uint32_t>(out.lines, 1);
    return out;
  }
  const float space = width_of(run, " ");
  const float m = max_width;
  for (std::string_view p : paragraphs) {
    ++out.lines;
    float line = 0;
    for (std::string_view word : model::text_lists::split_words(p)) {
      const float v = width_of(run, word);
      // The first word of a line is never pushed down, however wide. At a max_width of zero each
      // further word gets its own line, and the split below is skipped because it divides by m.
      if (line > 0 && m < space + line + v) {
        out.width = std::max(out.width, line);
        ++out.lines;
        line = 0;
      }
      line = line == 0 ? v : line + space + v;
      if (m > 0 && line > m) {
        // All the breaks at once: stepping by m would never end for a huge word on a tiny m.
        const double steps = std::ceil(static_cast<double>(line) / m - 1);
        add_lines(out.lines, steps);
        const double rest = static_cast<double>(line) - steps * m;
        // An infinite width leaves no finite rest, so the last line counts as full.
        line = std::isfinite(rest) ? static_cast<float>(std::clamp(rest, 0.0, double{m})) : m;
        out.width = std::max(out.width, m);
      }
    }
    out.width = std::max(out.width, line);
  }
  out.lines = std::max<std::uint32_t>(out.lines, 1);
  return out;
}

// A run's own font wins; the default is put into a copy only when the run names none.
Measured measure_text(const TextRun& run, bool wrap, float max_width) {
  const std::optional<std::string>& fallback = edit::current_default_font();
  if (run.font || !fallback) return estimate_lines(run, wrap, max_width);
  TextRun with = run;
  with.font = *fallback;
  return estimate_lines(with, wrap, max_width);
}

// The first measurer stays for good, and empty or later ones are ignored. Readers hold a bare
// pointer to it, so it must not be replaced once published. It is stored before the release store,
// which pairs with the acquire load in estimate_lines, so a reader that sees the pointer also sees
// the finished object.
void set_measurer(Measurer measurer) {
  if (!measurer) return;
  Installed& inst = installed();
  const std::lock_guard guard(inst.lock);
  if (inst.measurer) return;
  inst.measurer = std::move(measurer);
  inst.published.store(&*inst.measurer, std::memory_order_release);
}

}  // namespace qm_core::flex::measure
