/*
 * Plays interleaved stereo floats on the default ALSA device. open_default_device opens and sets
 * up the handle, then gives it to an AlsaSink, which closes it when destroyed.
 */
#include "qm/engine/preview/sound_output.hpp"

#include <algorithm>

#include <alsa/asoundlib.h>


namespace qm_engine::preview {

namespace {

constexpr unsigned kLatencyUs = 100000;

class AlsaSink final : public SoundSink {
 public:
  explicit AlsaSink(snd_pcm_t* pcm) : pcm_(pcm) {}
  ~AlsaSink() override { snd_pcm_close(pcm_); }

  bool write(std::span<const float> frames) override {
    const float* at = frames.data();
    snd_pcm_uframes_t left = frames.size() / 2;
    while (left > 0) {
      const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, at, left);
      if (n < 0) {
        // Recovers from an underrun or a suspend, then tries the same frames again; other errors
        // end the write.
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      // A write may take only some of the frames, and each frame is two floats.
      at += n * 2;
      left -= static_cast<snd_pcm_uframes_t>(n);
    }
    return true;
  }
  std::int64_t delay_frames() override {
    snd_pcm_sframes_t d = 0;
    if (snd_pcm_delay(pcm_, &d) < 0) return 0;
    return std::max<snd_pcm_sframes_t>(d, 0);
  }
  void drop() override {
    snd_pcm_drop(pcm_);
    // Dropping stops the device and discards what is queued; it must be prepared before it accepts
    // sound again.
    snd_pcm_prepare(pcm_);
  }

 private:
  snd_pcm_t* pcm_;
};

}  // namespace

std::unique_ptr<SoundSink> open_default_device(std::string& why) {
  snd_pcm_t* pcm = nullptr;
  if (const int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0); rc < 0) {
    why = snd_strerror(rc);
    return nullptr;
  }
  if (const int rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                        2, kSoundRate, 1, kLatencyUs);
      rc < 0) {
    why = snd_strerror(rc);
    // No AlsaSink owns the handle yet, so it is closed here.
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaSink>(pcm);
}

}  // namespace qm_engine::preview
