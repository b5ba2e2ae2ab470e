/*
 * Answers the core's text measurement calls from a cache, and on a miss from a text system made on
 * first use. install_text_measurer registers a callback that turns each run into a request and
 * hands it to measure_run. cache_lock guards the map and its font generation, text_lock guards
 * measuring and its counter. The two are taken one after the other, never nested, so lookups do
 * not wait for a long measurement.
 */
#include "qm/engine/text/measuring.hpp"

#include <bit>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <unordered_map>

#include "qm/core/flex/measure.hpp"
#include "text/builtin_fonts.hpp"
#include "text/font_db.hpp"
#include "text/text_ops.hpp"

namespace qm_engine::text {

class TextMeasurer {
 public:
  std::mutex cache_lock;
  std::uint64_t generation = 0;
  struct KeyHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint32_t>& k) const {
      return static_cast<std::size_t>(k.first ^ (std::uint64_t{k.second} * 0x9E3779B97F4A7C15ULL));
    }
  };
  std::unordered_map<std::pair<std::uint64_t, std::uint32_t>, TextMeasure, KeyHash> map;
  std::once_flag text_once;
  std::unique_ptr<TextSystem> text;
  std::mutex text_lock;
  std::uint64_t measured = 0;

  // If the constructor throws, call_once leaves the flag unset and the next call tries again.
  TextSystem& system() {
    std::call_once(text_once, [this] { text = std::make_unique<TextSystem>(new_font_system()); });
    return *text;
  }
};

TextMeasure measure_run(TextMeasurer& m, float scale, const TextMeasureRequest& request, bool wrap,
                        float wrap_width) {
  TextMeasureRequest eff = request;
  // A built-in family keeps its requested size: at scale 1.5 a size of 20 becomes 30 for other
  // fonts only.
  if (!(request.font && is_builtin_family(*request.font)) && scale != 1.0f)
    eff.size = request.size * scale;
  // Widths are compared by bit pattern; all ones, a NaN pattern, stands for no wrapping.
  const auto key = std::make_pair(request_hash(eff, false),
                                  wrap ? std::bit_cast<std::uint32_t>(wrap_width) : 0xFFFFFFFFu);
  // Read before measuring, so an answer overtaken by a font change is stored under the old
  // generation and later lookups pass it by.
  const std::uint64_t g = font_generation();
  {
    const std::lock_guard lock(m.cache_lock);
    if (m.generation == g && !m.map.empty())
      if (auto it = m.map.find(key); it != m.map.end()) return it->second;
  }
  TextMeasure answer;
  {
    TextSystem& system = m.system();
    const std::lock_guard lock(m.text_lock);
    try {
      answer = measure_text(system, eff, wrap ? std::optional<float>(wrap_width) : std::nullopt);
    } catch (const std::exception& e) {
      // The core gets an answer whatever happens; one line of width 0 is the safe one.
      std::fprintf(stderr, "[text] measuring failed: %s\n", e.what());
      answer = TextMeasure{1, 0};
    }
    ++m.measured;
  }
  const std::lock_guard lock(m.cache_lock);
  // The cache is emptied whole, after a font change or beyond 20000 entries, and then takes the
  // new answer.
  if (m.generation != g) {
    m.map.clear();
    m.generation = g;
  } else if (m.map.size() > 20000) {
    m.map.clear();
  }
  m.map[key] = answer;
  return answer;
}

MeasurerStats measurer_stats(TextMeasurer& m) {
  MeasurerStats s;
  {
    const std::lock_guard lock(m.text_lock);
    s.measured = m.measured;
  }
  const std::lock_guard lock(m.cache_lock);
  s.entries = m.map.size();
  return s;
}

std::shared_ptr<TextMeasurer> install_text_measurer(float scale) {
  auto m = std::make_shared<TextMeasurer>();
  // The callback's copy of the pointer keeps the measurer alive even when the caller drops the
  // returned one.
  qm_core::flex::measure::set_measurer(
      [m, scale](const qm_core::flex::measure::TextRun& run, bool wrap, float max_width) {
        TextMeasureRequest r;
        r.text = run.text;
        r.font = run.font;
        r.letter_spacing = run.tracking;
        r.word_spacing = run.word_spacing;
        r.size = run.size;
        r.line_height = run.line_height;
        r.weight = run.weight;
        r.italic = run.italic;
        const TextMeasure t = measure_run(*m, scale, r, wrap, max_width);
        return qm_core::flex::measure::Measured{t.lines, t.width};
      });
  try {
    run_until_exit([m] { m->system(); }, "qm-text-measure");
  } catch (...) {
    // No warm-up: the first measurement makes the text system.
  }
  return m;
}

void ensure_text_measurer() {
  static std::once_flag once;
  std::call_once(once, [] { install_text_measurer(1.0f); });
}

}  // namespace qm_engine::text
