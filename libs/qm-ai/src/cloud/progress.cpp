/*
 * Smooths a progress value that arrives in jumps, creeping towards the next step between reports
 * and never moving back.
 */
#include "qm/ai/progress.hpp"

#include <algorithm>
#include <cmath>

namespace qm_ai {

float ProgressEstimate::update(float raw, Clock::time_point now) {
  if (!std::isnan(raw)) raw = std::clamp(raw, 0.0f, 1.0f);
  if (raw > last_raw_) {
    const float took = std::chrono::duration<float>(now - last_step_).count();
    step_time_ = std::max(took, 1.0f);
    last_raw_ = raw;
    last_step_ = now;
  }
  const float x = last_raw_;
  // With 4 steps and x at 0.25, end is 0.5; after one step_time_, about 78% of that gap is shown.
  const float end = std::min(std::floor(x * steps_) + 1.0f, steps_) / steps_;
  const float t = std::chrono::duration<float>(now - last_step_).count();
  const float g = std::exp(-t / (0.5f * step_time_));
  const float candidate = x + (end - x) * 0.9f * (1.0f - g);
  if (!std::isnan(candidate)) shown_ = std::max(shown_, candidate);
  shown_ = std::min(shown_, 1.0f);
  return shown_;
}

}  // namespace qm_ai
