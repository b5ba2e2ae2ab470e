// A microphone recording on its own, for a voice-over: 16-bit stereo WAV at 48 kHz written as
// the sound arrives, its header completed when it finishes.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "qm/capture/error.hpp"
#include "qm/capture/recorder.hpp"

namespace qm_capture {

class VoiceRecorder {
 public:
  // `device`: the sound server's node name of the microphone; none: its default. `level` takes
  // each block's peak (0 to 1) on the sound thread.
  static std::expected<std::unique_ptr<VoiceRecorder>, CaptureError> start(
      const std::filesystem::path& wav, const std::optional<std::string>& device,
      LevelSink level = {});
  ~VoiceRecorder();
  VoiceRecorder(const VoiceRecorder&) = delete;
  VoiceRecorder& operator=(const VoiceRecorder&) = delete;

  // Stops taking sound and completes the file; answers the microseconds recorded.
  std::expected<std::uint64_t, CaptureError> finish();

  struct State;

 private:
  explicit VoiceRecorder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm_capture
