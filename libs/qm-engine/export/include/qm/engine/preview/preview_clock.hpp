// The live preview's play clock: which project position the picture shows now. After a play
// starts it holds the start position until the sound output has fixed the shared clock point
// (or half a second passed, or the output said it can't play), then runs from that point, so
// picture and sound follow one clock. Without an output it runs on its own time alone: the
// monotonic clock unless it is given another, which must be the one its outputs run on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "qm/engine/preview/audio_out.hpp"

namespace qm_engine::preview {

class PreviewClock {
 public:
  explicit PreviewClock(std::int64_t position, std::shared_ptr<DeviceTime> time = monotonic_time());

  void seek(std::int64_t position);
  void play(AudioOut* out, std::shared_ptr<const qm_core::model::project::Project> project,
            std::int64_t position);
  void pause(AudioOut* out);
  std::int64_t position(AudioOut* out);
  // The project's sound changed while playing: the output goes on from the same clock point
  // with the new project, keeping the old sound until the new one is ready.
  void resync(AudioOut* out, std::shared_ptr<const qm_core::model::project::Project> project);

  bool playing() const { return playing_; }
  // Playing and still waiting for the sound to fix the clock.
  bool waiting() const { return playing_ && audio_started_.has_value(); }
  const ClockPoint& anchor() const { return anchor_; }

 private:
  void send_play(AudioOut& out, std::shared_ptr<const qm_core::model::project::Project> project,
                 std::optional<ClockPoint> hint);

  std::shared_ptr<DeviceTime> time_;
  ClockPoint anchor_;
  std::optional<DeviceClock::time_point> audio_started_;
  bool playing_ = false;
};

}  // namespace qm_engine::preview
