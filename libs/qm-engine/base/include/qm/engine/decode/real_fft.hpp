// FFmpeg's transform of real samples of one size, for the sound passes that work on spectra.
// It holds its own buffers' layout only: the caller's arrays are read and written in place.
#pragma once

#include <cstddef>
#include <memory>

namespace qm_engine::decode {

// One bin of a spectrum, laid out as FFmpeg's complex float.
struct SpectrumBin {
  float re = 0;
  float im = 0;
};

class RealFft {
 public:
  // A forward transform scaled by 1 and an inverse one scaled by `inverse_scale`, of `size`
  // samples (size / 2 + 1 bins). `ready()` is false when FFmpeg could not make them.
  RealFft(std::size_t size, float inverse_scale);
  RealFft(RealFft&&) noexcept;
  RealFft& operator=(RealFft&&) noexcept;
  ~RealFft();

  bool ready() const;
  // `time` holds size samples (and room for two more), `spectrum` size / 2 + 1 bins.
  void forward(float* time, SpectrumBin* spectrum) const;
  void inverse(SpectrumBin* spectrum, float* time) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace qm_engine::decode
