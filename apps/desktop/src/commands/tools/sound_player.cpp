/*
 * Plays one sound at a time by passing orders from the callers to a single thread that writes to
 * the audio output. play() and stop() queue orders under one lock, and what was last started is
 * remembered under another, so that a second play of the same path can act as a stop. The output
 * and the thread are made together on the first play. The thread alone holds the playing position,
 * and an order without samples silences it.
 */
#include "commands/tools/sound_player.hpp"

#include <pthread.h>

#include <algorithm>

#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/engine/audio/decoded_file.hpp"

namespace qm_desktop::commands {

namespace {

// About 21 ms a write, so a new order is taken up quickly.
constexpr std::size_t kChunkFloats = 2048;

bool is_builtin_media_path(const std::string& path) { return path.starts_with("qm:"); }

// The sound list names its sounds by id: "qm:sfx/<id>" with no settings after it is that
// synthesized preset as the list made it (its own length and variation), or the catalogue's
// recorded sound of that id.
std::string listed_sound_path(const std::string& path) {
  constexpr std::string_view sfx = "qm:sfx/";
  if (!path.starts_with(sfx) || path.find('?') != std::string::npos) return path;
  const std::string id = path.substr(sfx.size());
  // Synthesized presets are tried before the catalogue, so a preset wins when both know the id. An
  // id that neither knows leaves the path unchanged.
  if (const auto request = qm_engine::builtin::sfx_request_from_name(id, 0))
    return qm_engine::builtin::sfx_sound_and_length(*request);
  if (const auto* row = qm_engine::assets::builtin_sound_by_name(id); row && row->kind == "sound")
    return qm_engine::assets::builtin_music_path(id);
  return path;
}

}  // namespace

SoundPlayer::SoundPlayer(SinkMaker make_sink) : make_sink_(std::move(make_sink)) {}

SoundPlayer::~SoundPlayer() {
  if (thread_.joinable()) {
    thread_.request_stop();
    orders_changed_.notify_all();
    // Joined here because the loop uses sink_, the order queue and its lock, which must outlive
    // the thread.
    thread_.join();
  }
}

bool SoundPlayer::start() {
  // Runs once even when the output can't be opened; started_ then stays false and later calls fail
  // without another try.
  std::call_once(started_once_, [this] {
    std::string why;
    sink_ = make_sink_ ? make_sink_(why) : nullptr;
    if (!sink_) return;
    thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
    pthread_setname_np(thread_.native_handle(), "sound-preview");
    started_ = true;
  });
  return started_;
}

void SoundPlayer::send(Order order) {
  {
    const std::scoped_lock hold(orders_lock_);
    orders_.push_back(std::move(order));
  }
  orders_changed_.notify_one();
}

void SoundPlayer::loop(std::stop_token stop) {
  Samples playing;
  std::size_t at = 0;
  while (!stop.stop_requested()) {
    std::optional<Order> order;
    {
      std::unique_lock hold(orders_lock_);
      // Sleeps only when nothing plays. During a sound the queue is just looked at between two
      // writes. A stop request also ends the wait.
      if (!playing) orders_changed_.wait(hold, stop, [&] { return !orders_.empty(); });
      if (stop.stop_requested()) return;
      if (!orders_.empty()) {
        order = std::move(orders_.front());
        orders_.pop_front();
      }
    }
    if (order) {
      sink_->drop();
      playing = std::move(order->play);
      at = 0;
      continue;  // take every waiting order before writing
    }
    if (!playing) continue;
    // The last write takes what is left: 5000 floats go out as 2048, 2048 and 904.
    const std::size_t n = std::min(kChunkFloats, playing->size() - at);
    const bool written = sink_->write(std::span<const float>(playing->data() + at, n));
    at += n;
    // A failed write ends the sound just as reaching its end does, and the thread goes back to
    // waiting.
    if (!written || at >= playing->size()) playing.reset();
  }
}

std::expected<double, app::AppError> SoundPlayer::play(const std::string& path) {
  if (!start()) return std::unexpected(app::app_error_coded("sound.noOutput", {}, "no audio output"));
  {
    const std::scoped_lock hold(last_lock_);
    if (last_) {
      const Last was = std::move(*last_);
      last_.reset();
      // Sent before the new sound is decoded, so the old one falls silent at once, even if the new
      // one turns out to be unplayable.
      send(Order{});
      if (was.path == path && std::chrono::steady_clock::now() < was.ends) return 0.0;
    }
  }
  Samples samples;
  if (is_builtin_media_path(path)) {
    samples = qm_engine::builtin::builtin_audio_shared(listed_sound_path(path));
  } else if (auto decoded = qm_engine::audio::decode_audio_file(path)) {
    samples = std::make_shared<const std::vector<float>>(std::move(*decoded));
  }
  if (!samples || samples->empty())
    return std::unexpected(app::app_error_coded("sound.unplayable", {}, "can't play this sound"));
  // Samples are two interleaved channels at 48000 a second: 96000 floats * 0.5 / 48000 is 1
  // second.
  const double seconds = static_cast<double>(samples->size()) * 0.5 / 48000.0;
  send(Order{samples});
  const std::scoped_lock hold(last_lock_);
  // The end is reckoned from the clock, with no word from the thread; past it, the same path plays
  // again instead of stopping.
  last_ = Last{path, std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(seconds))};
  return seconds;
}

void SoundPlayer::stop() {
  if (started_) send(Order{});
  const std::scoped_lock hold(last_lock_);
  last_.reset();
}

SoundPlayer& sound_player() {
  static SoundPlayer player([](std::string& why) { return qm_engine::preview::open_default_device(why); });
  return player;
}

Result sound_play(Context& c) {
  auto seconds = sound_player().play(c.args.at<std::string>("path"));
  if (!seconds) return reject(seconds.error());
  return nlohmann::json(*seconds);
}

Result sound_stop(Context&) {
  sound_player().stop();
  return nlohmann::json(nullptr);
}

}  // namespace qm_desktop::commands
