#pragma once

// A media file's sound as engine sound (48 kHz interleaved stereo f32), decoded on the caller's
// thread. FFmpeg stays inside the implementation.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/time.hpp"

namespace qm_engine::audio {

struct AudioFeed;

using qm_core::Time;

inline constexpr int kEngineRate = 48000;

class AudioReader {
 public:
  // None when the file cannot be opened, has no audio stream or no decoder for it. A positive
  // `start` seeks 100 ms early and discards up to `start`, so the first frame read is `start`.
  static std::optional<AudioReader> open(const std::filesystem::path& path, Time start);

  // A reader of what a feed thread decodes into `feed` (the feed's thread is stopped when the
  // reader is dropped). Its first read waits up to 300 ms for sound, later ones 40 ms; what
  // did not come in time is silence, and the feed skips as much to stay in step.
  static AudioReader shared(std::shared_ptr<AudioFeed> feed);

  AudioReader(AudioReader&&) noexcept;
  AudioReader& operator=(AudioReader&&) noexcept;
  ~AudioReader();

  // One packet's worth (or the flush at the end of the input): (timed, first time in seconds,
  // measured from the stream's start).
  std::pair<bool, double> decode_step();

  // Exactly 2 × frames samples; zeros stand in for what the file no longer has.
  std::vector<float> read(std::size_t frames);
  // As `read`, but the frames put back with `put_back` come first; through the denoiser once
  // one is attached.
  std::vector<float> read_with_carry(std::size_t frames);
  // From the next read on, what comes from the file is denoised at this amount (0..1).
  void attach_denoiser(float amount);
  // Every decoded sample not yet read (after the pending skip), as whole frames.
  std::vector<float> take_buffered();
  // Puts whole frames back in front of what the next `read_with_carry` returns.
  void put_back(std::span<const float> samples);

  std::optional<Time> duration() const noexcept;
  // Decoded samples not read yet.
  std::size_t buffered() const noexcept;
  // Frames a shared feed did not deliver in time, read as silence.
  std::uint64_t lost_frames() const noexcept;
  std::uint64_t pending_skip() const noexcept;
  bool ended() const noexcept;
  bool failed() const noexcept;
  // How often the resampler was rebuilt for a change of rate, layout or sample format.
  int resampler_rebuilds() const noexcept;

 private:
  struct Impl;
  explicit AudioReader(std::unique_ptr<Impl> impl) noexcept;
  std::unique_ptr<Impl> impl_;
};

// Reads a source for the mix render: plain reads with the put-back frames first.
std::vector<float> denoised_frames(AudioReader& reader, std::size_t count);

}  // namespace qm_engine::audio
