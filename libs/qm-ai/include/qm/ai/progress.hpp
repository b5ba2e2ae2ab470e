// Smooth progress for jobs that report only coarse steps: after each real step the shown
// value creeps towards the end of that step at the pace of the last step, never more than
// 90 % of the way there and never backwards.
#pragma once

#include <chrono>

namespace qm_ai {

class ProgressEstimate {
 public:
  using Clock = std::chrono::steady_clock;
  ProgressEstimate(float steps, float step_seconds, Clock::time_point start = Clock::now())
      : last_step_(start), steps_(steps < 1.0f ? 1.0f : steps), step_time_(step_seconds) {}

  float update(float raw) { return update(raw, Clock::now()); }
  float update(float raw, Clock::time_point now);

 private:
  Clock::time_point last_step_;
  float steps_;
  float last_raw_ = 0.0f;
  float step_time_;
  float shown_ = 0.0f;
};

}  // namespace qm_ai
