// The sound panel's player: one sound file or built-in sound played once through the audio
// output, on a thread of its own ("sound-preview") that takes play and stop orders. Playing the
// sound that is still playing stops it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_error.hpp"
#include "commands/bodies.hpp"
#include "qm/engine/preview/sound_output.hpp"

namespace qm_desktop::commands {

class SoundPlayer {
 public:
  // Opens the output when the player is first used; none (the reason in `why`) leaves the player
  // without output for good.
  using SinkMaker = std::function<std::unique_ptr<qm_engine::preview::SoundSink>(std::string& why)>;

  explicit SoundPlayer(SinkMaker make_sink);
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Seconds of sound started; 0 when `path` was still playing (it is stopped instead).
  // "sound.noOutput" without output, "sound.unplayable" when nothing could be decoded.
  std::expected<double, app::AppError> play(const std::string& path);
  // Stops what plays and forgets it; never starts the player.
  void stop();

 private:
  using Samples = std::shared_ptr<const std::vector<float>>;
  struct Order {
    Samples play;  // null: stop
  };
  struct Last {
    std::string path;
    std::chrono::steady_clock::time_point ends;
  };

  bool start();
  void send(Order order);
  void loop(std::stop_token stop);

  SinkMaker make_sink_;
  std::once_flag started_once_;
  std::atomic<bool> started_ = false;
  std::unique_ptr<qm_engine::preview::SoundSink> sink_;

  std::mutex orders_lock_;
  std::condition_variable_any orders_changed_;
  std::deque<Order> orders_;

  std::mutex last_lock_;
  std::optional<Last> last_;

  std::jthread thread_;
};

// The program's one player, on the default audio device.
SoundPlayer& sound_player();

Result sound_play(Context& c);
Result sound_stop(Context& c);

}  // namespace qm_desktop::commands
