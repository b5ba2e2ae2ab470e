// The preview's sound output: a handle whose copies send commands to one output thread
// ("qm-preview-audio"). The thread owns the sound device and, while a play runs, a mixer of the
// project; it renders 100 ms blocks, keeps about half a second in the device and keeps what is
// heard on a shared clock point, which the preview's picture clock reads too.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <variant>
#include <vector>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/preview/audio_device.hpp"

namespace qm_engine::preview {

// At `instant` the listener hears project position `position` (µs).
struct ClockPoint {
  DeviceClock::time_point instant{};
  std::int64_t position = 0;
  bool operator==(const ClockPoint&) const = default;
};

// Shared by every copy of a handle and by the output thread; all but `counter` under `lock`.
struct AudioClock {
  std::mutex lock;
  std::optional<ClockPoint> clock;
  std::uint64_t generation = 0;
  std::int64_t requested_position = 0;
  bool failed = false;
  // Commands the output thread has finished taking up, so a caller can tell one was.
  std::uint64_t handled = 0;
  std::atomic<std::uint64_t> counter{0};
};

using SharedSubstitutes = std::shared_ptr<const audio::Substitutes>;

struct PlayCommand {
  std::optional<ClockPoint> clock_hint;
  std::shared_ptr<const qm_core::model::project::Project> project;
  SharedSubstitutes substitutes;
  std::uint64_t generation = 0;
  std::int64_t position = 0;
};
struct PlaySamplesCommand {
  std::vector<float> samples;
  std::uint64_t generation = 0;
};
struct StopCommand {};
struct QuitCommand {};
using AudioCommand = std::variant<PlayCommand, PlaySamplesCommand, StopCommand, QuitCommand>;

// Timing of the output thread.
struct AudioOutTiming {
  static constexpr std::size_t kBlockFrames = 4800;           // 100 ms
  static constexpr std::size_t kPrebufferFrames = 9600;       // 200 ms before the clock is fixed
  static constexpr std::chrono::microseconds kAhead{500000};  // kept in the device
  static constexpr std::chrono::microseconds kWait{20000};    // between passes while playing
  static constexpr std::chrono::microseconds kUnderrun{2000};
  static constexpr std::int64_t kLateInStep = 25000, kLateOutOfStep = 2000;
  static constexpr std::int64_t kEarlyInStep = 20000, kEarlyOutOfStep = 2000;
  static constexpr std::int64_t kLongestSilence = 2000000;
  static constexpr std::size_t kFadeFrames = 240;
  static constexpr std::size_t kPieceSamples = 9600;
};

using DeviceOpener = std::function<std::optional<AudioDevice>()>;

class AudioOut {
 public:
  // Starts the output thread; none when it can't start. `open_device` defaults to ALSA's
  // default device. The live preview's output is counted among the preview's threads; the
  // sound player's ("sound-preview") is not. The thread reads and waits on `time` (the
  // monotonic clock when none), the clock the device reports its instants on.
  static std::optional<AudioOut> start(DeviceOpener open_device = {}, bool preview = true,
                                       std::shared_ptr<DeviceTime> time = {});

  // Opens a command generation; every sender of Play, PlaySamples and Stop calls it first.
  std::uint64_t begin_command(std::int64_t requested_position,
                              std::optional<ClockPoint> clock_hint);
  void send(AudioCommand command);
  void play_samples(std::span<const float> samples);
  void stop();
  // Raises the counter and sends Quit; `join` then waits for the thread.
  void quit();
  void join();
  // The clock as the preview reads it; with `give_up` (or after a failed command) an absent
  // clock is fixed at (now, the requested position).
  std::optional<ClockPoint> query_clock(bool give_up);

  // The media path -> file-read-in-its-place map carried by every Play.
  SharedSubstitutes substitutes() const;
  void set_substitutes(audio::Substitutes map);
  const std::shared_ptr<AudioClock>& clock() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// The output thread's feeding pass, exposed for its tests: how a block lines up with the clock.
// `late_us` is how late the block would be heard; the frames to cut from its front (then faded
// in) or the silence to put before it.
struct BlockFit {
  bool drop = false;
  std::size_t trim_frames = 0;
  std::size_t silence_frames = 0;
};
BlockFit fit_block(std::int64_t late_us, bool in_step, std::size_t block_frames);

}  // namespace qm_engine::preview
