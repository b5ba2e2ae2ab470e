// The sound panel's player: one sound file or built-in sound played once through a sound output
// of its own (its thread "sound-preview" takes play and stop orders). Playing the sound that is
// still playing stops it.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/app_error.hpp"
#include "commands/bodies.hpp"
#include "qm/engine/preview/audio_out.hpp"

namespace qm_desktop::commands {

class SoundPlayer {
 public:
  // Opens the device when the player is first used; none leaves the player without output for
  // good.
  using DeviceMaker = std::function<std::optional<qm_engine::preview::AudioDevice>()>;

  explicit SoundPlayer(DeviceMaker make_device);
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Seconds of sound started; 0 when `path` was still playing (it is stopped instead).
  // "sound.noOutput" without output, "sound.unplayable" when nothing could be decoded.
  std::expected<double, base::AppError> play(const std::string& path);
  // Stops what plays and forgets it; never starts the player.
  void stop();

 private:
  struct Last {
    std::string path;
    std::chrono::steady_clock::time_point ends;
  };

  bool start();

  DeviceMaker make_device_;
  std::once_flag started_once_;
  std::atomic<bool> started_ = false;
  std::optional<qm_engine::preview::AudioOut> out_;

  std::mutex last_lock_;
  std::optional<Last> last_;
};

// The program's one player, on the default audio device.
SoundPlayer& sound_player();

Result sound_play(Context& c);
Result sound_stop(Context& c);

}  // namespace qm_desktop::commands
