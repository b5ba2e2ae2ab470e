// A running screen recording: pictures from the chosen source and, when asked, the microphone,
// written as numbered pieces ("screen-1.mp4", "screen-2.mp4"... one per stretch between pauses)
// in one folder. Each piece is written in fragments of one second, so a recording cut off by a
// crash keeps every second written before it. Beside each piece: its input sidecar
// ("screen-1.input.json") and its microphone file ("mic-1.mp4").
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm/capture/error.hpp"
#include "qm/capture/input_log.hpp"
#include "qm/capture/record_options.hpp"

namespace qm_capture {

struct RecordedPiece {
  std::filesystem::path path;
  std::optional<std::filesystem::path> input;
  std::optional<std::filesystem::path> microphone;
  std::uint64_t duration_us = 0;
  std::optional<std::filesystem::path> system_sound{};  // "system-N.mp4", when anything played
  bool operator==(const RecordedPiece&) const = default;
};

// Takes the microphone's level (peak of each block, 0 to 1) on the sound thread.
using LevelSink = std::function<void(float)>;

class Recorder {
 public:
  static std::expected<std::unique_ptr<Recorder>, CaptureError> start(
      const RecordOptions& options, const std::filesystem::path& folder, const std::string& stem,
      LevelSink mic_level = {});
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Pausing ends the running piece; resuming begins the next one.
  std::expected<void, CaptureError> pause();
  std::expected<void, CaptureError> resume();
  // Finished pieces' durations plus the running piece's, pauses left out.
  std::uint64_t recorded_us() const;
  std::expected<std::vector<RecordedPiece>, CaptureError> stop();

  // Input seen while recording, logged into the running piece's sidecar with the time on that
  // piece's clock (the clock of its pictures). Nothing is logged while paused. Positions are
  // given in the source's pixels and logged as shares of the recorded part.
  void pointer_moved(double x, double y);
  void clicked(double x, double y, Button button);
  // Only chips are logged (see input_log.hpp): typed text never is.
  void key_pressed(std::uint16_t code, Held held);

  struct State;

 private:
  explicit Recorder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm_capture
