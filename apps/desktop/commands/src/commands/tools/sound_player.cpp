/*
 * Plays one sound at a time and treats a repeated request for a sound still playing as a stop. The
 * output is opened on first use; a path is then resolved to samples, either built in or decoded
 * from a file, and handed to it. What was started last and when it should end is remembered under
 * a lock, and that record decides between stopping and playing. The page's two commands share one
 * player.
 */
#include "commands/tools/sound_player.hpp"

#include <algorithm>
#include <utility>

#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/engine/audio/decoded_file.hpp"

namespace qm_desktop::commands {

namespace {

bool is_builtin_media_path(const std::string& path) { return path.starts_with("qm:"); }

// The sound list names its sounds by id: "qm:sfx/<id>" with no settings after it is that
// synthesized preset as the list made it (its own length and variation), or the catalogue's
// recorded sound of that id.
std::string listed_sound_path(const std::string& path) {
  // A path with settings after "?" passes through unchanged. The preset is tried first with the
  // same 0 the sound list passes, so what is heard matches the listed length; a recorded sound is
  // used when no preset has that id.
  constexpr std::string_view sfx = "qm:sfx/";
  if (!path.starts_with(sfx) || path.find('?') != std::string::npos) return path;
  const std::string id = path.substr(sfx.size());
  if (const auto request = qm_engine::builtin::sfx_request_from_name(id, 0))
    return qm_engine::builtin::sfx_sound_and_length(*request);
  if (const auto* row = qm_engine::assets::builtin_sound_by_name(id); row && row->kind == "sound")
    return qm_engine::assets::builtin_music_path(id);
  return path;
}

}  // namespace

SoundPlayer::SoundPlayer(DeviceMaker make_device) : make_device_(std::move(make_device)) {}

SoundPlayer::~SoundPlayer() {
  if (out_) {
    out_->quit();
    out_->join();
  }
}

// The attempt runs once: without a device the flag is still spent, and later calls return false
// without trying again.
bool SoundPlayer::start() {
  std::call_once(started_once_, [this] {
    auto device = make_device_ ? make_device_() : std::nullopt;
    if (!device) return;
    // The output thread takes the device that was opened here.
    auto held = std::make_shared<std::optional<qm_engine::preview::AudioDevice>>(std::move(device));
    // The exchange hands the device over a single time; a further call of this function would get
    // none.
    out_ = qm_engine::preview::AudioOut::start(
        [held] { return std::exchange(*held, std::nullopt); }, false);
    started_ = out_.has_value();
  });
  return started_;
}

std::expected<double, base::AppError> SoundPlayer::play(const std::string& path) {
  if (!start())
    return std::unexpected(base::app_error_coded(
        "sound.noOutput", {}, "This computer has no sound output to play it on."));
  {
    const std::scoped_lock hold(last_lock_);
    // Whatever was started before is stopped first, even when the new sound then turns out to be
    // unplayable. The same path counts as a stop only before its end time: a 2 second sound asked
    // for again after 1 second returns 0, after 3 seconds it plays anew.
    if (last_) {
      const Last was = std::move(*last_);
      last_.reset();
      out_->stop();
      if (was.path == path && std::chrono::steady_clock::now() < was.ends) return 0.0;
    }
  }
  std::shared_ptr<const std::vector<float>> samples;
  if (is_builtin_media_path(path)) {
    samples = qm_engine::builtin::builtin_audio_shared(listed_sound_path(path));
  } else if (auto decoded = qm_engine::audio::decode_audio_file(path)) {
    samples = std::make_shared<const std::vector<float>>(std::move(*decoded));
  }
  if (!samples || samples->empty())
    return std::unexpected(
        base::app_error_coded("sound.unplayable", {}, "This sound can't be played."));
  // Two channels are interleaved at 48000 a second, so 72000 values last 0.75 seconds. The end
  // time below is reckoned from this length and the steady clock, not reported by the output.
  const double seconds = static_cast<double>(samples->size()) * 0.5 / 48000.0;
  out_->play_samples(*samples);
  const std::scoped_lock hold(last_lock_);
  last_ = Last{path, std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(seconds))};
  return seconds;
}

void SoundPlayer::stop() {
  // Reading `started_` rather than calling `start` keeps a stop from opening the device, and
  // `out_` is touched only once it exists.
  if (started_) out_->stop();
  const std::scoped_lock hold(last_lock_);
  last_.reset();
}

SoundPlayer& sound_player() {
  static SoundPlayer player([] { return qm_engine::preview::AudioDevice::open(); });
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
