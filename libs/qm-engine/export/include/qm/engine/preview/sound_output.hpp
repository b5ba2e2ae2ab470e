// The preview's sound: the project's mix played from a time through ALSA's default device, on a
// thread of its own, and the clock the picture follows. Without a device the clock runs from
// the monotonic clock (the log says so once) and the mix still runs for the level meter.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::preview {

inline constexpr std::uint32_t kSoundRate = 48000;
// A scrub's burst of sound: 80 ms.
inline constexpr std::size_t kScrubBurstFrames = 3840;

// Where the sound goes: interleaved stereo f32 at 48 kHz.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // Blocks while the device is full; false when the device failed for good.
  virtual bool write(std::span<const float> frames) = 0;
  // Frames written but not heard yet.
  virtual std::int64_t delay_frames() = 0;
  // Forgets what was queued (stop) and gets ready for more.
  virtual void drop() = 0;
};

// ALSA's "default" device; none, with the reason in `why`, when it can't be opened.
std::unique_ptr<SoundSink> open_default_device(std::string& why);

class SoundOutput {
 public:
  // `sink` none: opened on the first play from ALSA's default device.
  explicit SoundOutput(std::unique_ptr<SoundSink> sink = nullptr, bool open_default = true);
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  void play(std::shared_ptr<const qm_core::model::project::Project> project, std::int64_t from_us);
  // `frames` of the mix from `at_us`, faded in and out, played once (a scrub's sound); stops
  // what was playing and moves no clock.
  void burst(std::shared_ptr<const qm_core::model::project::Project> project, std::int64_t at_us,
             std::size_t frames);
  void stop();
  // Takes effect on the next play.
  void set_sound_copies(audio::Substitutes copies);
  // The project time heard now; none while stopped and until the first block went out.
  std::optional<std::int64_t> position_us() const;
  bool has_device() const;
  // Frames handed to the device since the last play.
  std::uint64_t frames_written() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Sound and stream threads alive in this process (for checks that nothing is left running).
int preview_threads_running();

}  // namespace qm_engine::preview
