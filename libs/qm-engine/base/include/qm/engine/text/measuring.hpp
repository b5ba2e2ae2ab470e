// The engine's text measurer for the core's layout code: real fonts behind one lock, answers
// remembered until installed fonts change, the text system warmed up on a background thread.
#pragma once

#include <cstdint>

#include "qm/engine/text/text_spec.hpp"
#include "qm/engine/text/text_system.hpp"

namespace qm_engine::text {

struct MeasurerStats {
  std::uint64_t measured = 0;  // calls that reached the text system
  std::size_t entries = 0;     // answers in the cache
};

class TextMeasurer;

// Makes a measurer, hands the core its measuring function (the core keeps the first one it
// gets) and starts the warm-up thread. Requests in other families than the carried ones are
// measured at size × `scale`.
std::shared_ptr<TextMeasurer> install_text_measurer(float scale);
// `install_text_measurer(1)` once per process.
void ensure_text_measurer();

TextMeasure measure_run(TextMeasurer& measurer, float scale, const TextMeasureRequest& request,
                        bool wrap, float wrap_width);
MeasurerStats measurer_stats(TextMeasurer& measurer);

}  // namespace qm_engine::text
