/*
 * Works out the playback position from an anchor, a position paired with an instant, plus the time
 * passed since. After play has started the sound, position stands still until the audio output
 * reports its own clock, which then becomes the anchor.
 */
#include "qm/engine/preview/preview_clock.hpp"

#include <algorithm>

namespace qm_engine::preview {

namespace {

// How long position waits for the audio clock before it asks query_clock to give up.
constexpr auto kGiveUp = std::chrono::milliseconds(500);

}  // namespace

PreviewClock::PreviewClock(std::int64_t position, std::shared_ptr<DeviceTime> time)
    : time_(std::move(time)), anchor_{time_->now(), position} {}

void PreviewClock::seek(std::int64_t position) { anchor_ = {time_->now(), position}; }

void PreviewClock::send_play(AudioOut& out,
                             std::shared_ptr<const qm_core::model::project::Project> project,
                             std::optional<ClockPoint> hint) {
  const std::int64_t p = std::max<std::int64_t>(anchor_.position, 0);
  const std::uint64_t g = out.begin_command(p, hint);
  out.send(PlayCommand{hint, std::move(project), out.substitutes(), g, p});
}

void PreviewClock::play(AudioOut* out,
                        std::shared_ptr<const qm_core::model::project::Project> project,
                        std::int64_t position) {
  playing_ = true;
  anchor_ = {time_->now(), position};
  audio_started_.reset();
  if (out && project) {
    send_play(*out, std::move(project), std::nullopt);
    audio_started_ = time_->now();
  }
}

void PreviewClock::pause(AudioOut* out) {
  // Has to come before playing_ is cleared, or position would return the old anchor.
  const std::int64_t at = position(out);
  anchor_ = {time_->now(), at};
  playing_ = false;
  audio_started_.reset();
  if (out) out->stop();
}

void PreviewClock::resync(AudioOut* out,
                          std::shared_ptr<const qm_core::model::project::Project> project) {
  if (!playing_ || !out || !project) return;
  // While the start of the sound is still pending, the anchor isn't confirmed by the audio clock,
  // so no hint is sent.
  send_play(*out, std::move(project),
            audio_started_ ? std::nullopt : std::optional<ClockPoint>(anchor_));
}

std::int64_t PreviewClock::position(AudioOut* out) {
  if (!playing_) return anchor_.position;
  const auto now = time_->now();
  if (audio_started_) {
    const bool give_up = now - *audio_started_ >= kGiveUp;
    if (out) {
      const auto c = out->query_clock(give_up);
      if (!c) return anchor_.position;
      anchor_ = *c;
    } else {
      // Without an output, time starts to count from now, so the wait doesn't show as a jump.
      anchor_ = {now, anchor_.position};
    }
    audio_started_.reset();
  }
  // The anchor may lie ahead of now; holding its position keeps the result from running backwards.
  if (now < anchor_.instant) return anchor_.position;
  return anchor_.position +
         std::chrono::duration_cast<std::chrono::microseconds>(now - anchor_.instant).count();
}

}  // namespace qm_engine::preview
