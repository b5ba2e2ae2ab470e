// A blocking sound sink over ALSA's default device, for sounds played once (the sound player's
// auditions). The preview's own playback goes through `AudioOut`.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>


namespace qm_engine::preview {

inline constexpr std::uint32_t kSoundRate = 48000;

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

}  // namespace qm_engine::preview
