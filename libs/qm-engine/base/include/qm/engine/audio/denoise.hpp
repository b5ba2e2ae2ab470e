#pragma once

// Steady background noise taken out of speech while a source is read. The suppressor works on
// 10 ms frames (480 samples at 48 kHz, 16-bit range) and answers each frame one frame late;
// its noise floor is the lowest level each band has had lately, taken across neighbouring
// bands too, so a held tone or vowel is not mistaken for noise.

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace qm_engine::audio {

class AudioReader;

class NoiseSuppressor {
 public:
  static constexpr std::size_t kFrame = 480;
  NoiseSuppressor();
  NoiseSuppressor(NoiseSuppressor&&) noexcept;
  NoiseSuppressor& operator=(NoiseSuppressor&&) noexcept;
  ~NoiseSuppressor();
  // One frame in, the frame before it out (cleaned).
  void process(std::span<const float, kFrame> in, std::span<float, kFrame> out) noexcept;
  // Takes on another suppressor's whole history, as though it had heard what that one heard.
  void copy_history_from(const NoiseSuppressor& other) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class Denoiser {
 public:
  // Amount 0 keeps the signal as read, 1 takes it fully suppressed.
  explicit Denoiser(float amount);
  // Exactly 2 × frames samples, read from `reader` (zeros past its end); sample n is still the
  // source's sample n, the suppressors' lag absorbed at the start.
  std::vector<float> read(AudioReader& reader, std::size_t frames);

 private:
  std::vector<float> previous_;
  std::vector<float> output_;  // blended samples not yet handed out, from `handed_` on
  std::size_t handed_ = 0;
  NoiseSuppressor left_, right_;
  // While both channels have been the same sound, only the left suppressor runs; the right
  // one takes its history the first time they differ.
  bool mirrored_ = true;
  float amount_;
  bool primed_ = false;
};

}  // namespace qm_engine::audio
