// A sound-only file (AAC in MP4 or MOV) written in place in fragments of about one second, so a
// file cut off by a crash plays up to its last whole second. Recordings keep the microphone in
// one of these beside each screen piece.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>

#include "qm/engine/encode/error.hpp"

namespace qm_engine::encode {

class SoundFileWriter {
 public:
  static std::expected<SoundFileWriter, EncoderError> open(const std::string& path);

  SoundFileWriter(SoundFileWriter&&) noexcept;
  SoundFileWriter& operator=(SoundFileWriter&&) noexcept;
  // An unfinished file stays as far as it was written.
  ~SoundFileWriter();

  // Interleaved stereo float samples at 48 kHz, any length.
  std::expected<void, EncoderError> write(std::span<const float> samples);
  std::expected<void, EncoderError> finish() &&;

  struct State;

 private:
  explicit SoundFileWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm_engine::encode
