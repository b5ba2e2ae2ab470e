#pragma once

// Export loudness matching: the whole programme is measured (integrated, gated) before it is
// levelled, and the gain that brings the limited mix to the target is found by measuring again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/time.hpp"
#include "qm/engine/audio/master_limiter.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_engine::audio {

class AudioMixer;

// Integrated loudness (LUFS) of the project's mix over [start, end), through `limiter` when
// given (it is used up). None without a sound source or when nothing passes the gates.
std::optional<double> measure_mix_loudness(const qm_core::model::project::Project& project,
                                           std::int64_t start_us, std::int64_t end_us,
                                           std::optional<MasterLimiter> limiter = std::nullopt);

// The limiter whose output gain brings the mix to `target` LUFS under `ceiling_db`; none when
// the mix cannot be measured.
std::optional<MasterLimiter> export_loudness_limiter(
    const qm_core::model::project::Project& project, std::int64_t start_us, std::int64_t end_us,
    float target_lufs, float ceiling_db);

// An export's program sound levelled by the matched limiter. The limiter's look-ahead is read
// from the mix 5 ms ahead, so every call returns exactly the frames asked for, in step with the
// picture; a jump of the position starts the limiter afresh.
class LoudnessLeveller {
 public:
  static std::optional<LoudnessLeveller> make(const qm_core::model::project::Project& project,
                                              std::int64_t start_us, std::int64_t end_us,
                                              float target_lufs, float ceiling_db);

  std::vector<float> render(AudioMixer& mixer, qm_core::Time position, std::size_t frames);
  float gain() const noexcept { return limiter_.gain(); }
  float ceiling_db() const noexcept { return limiter_.ceiling_db(); }
  double measured_lufs() const noexcept { return measured_; }
  // What the levelled mix measures: the limiter takes loudness off the loudest moments, so the
  // gain that lands on the target is more than target − measured. None when the search ended on
  // a gain it had not measured yet.
  std::optional<double> levelled_lufs() const noexcept { return levelled_; }

 private:
  LoudnessLeveller(MasterLimiter limiter, double measured, std::optional<double> levelled)
      : limiter_(limiter), measured_(measured), levelled_(levelled) {}
  MasterLimiter limiter_;
  double measured_ = 0;
  std::optional<double> levelled_;
  bool primed_ = false;
  qm_core::Time next_position_{};
};

}  // namespace qm_engine::audio
