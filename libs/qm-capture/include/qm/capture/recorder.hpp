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
#include <string_view>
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
  // A press of `button` at (x, y); its release comes with `released`. A button still down when
  // the piece ends is logged as let go at the piece's end.
  void clicked(double x, double y, Button button);
  void released(Button button);
  // Only chips are logged (see input_log.hpp): typed text never is.
  void key_pressed(std::uint16_t code, Held held);

  struct State;

 private:
  friend class CameraRecorder;
  static std::expected<std::unique_ptr<Recorder>, CaptureError> start_into(
      const RecordOptions& options, const std::filesystem::path& folder, const std::string& stem,
      LevelSink mic_level, std::optional<std::filesystem::path> single_file);
  explicit Recorder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

struct CameraTake {
  std::filesystem::path path;
  std::uint64_t started_ms = 0;  // its first picture, milliseconds since the Unix epoch
  bool operator==(const CameraTake&) const = default;
};

// The camera recorded straight from the sound and video server's camera node into one file.
// A pause holds the file and the resume goes on in it, so it holds every stretch one after
// another with the pauses left out, as the screen's pieces lie end to end. While recording the
// file is written as its take (`camera_take_path`) in fragments of one second and gets its own
// name at the stop; after a crash `finalise_interrupted_media` gives the take that name.
class CameraRecorder {
 public:
  // `device` is a camera's id from `cameras()`; empty or "default" takes the first camera.
  // Errors are texts: "no camera is connected" when there is none (or not that one).
  static std::expected<std::unique_ptr<CameraRecorder>, std::string> start(
      std::string_view device, const std::filesystem::path& file);
  ~CameraRecorder();
  CameraRecorder(const CameraRecorder&) = delete;
  CameraRecorder& operator=(const CameraRecorder&) = delete;

  std::expected<void, std::string> pause(bool paused);
  std::uint64_t recorded_us() const;
  // The file and when its first picture came; "the camera sent no picture" when none did.
  std::expected<CameraTake, std::string> stop();

 private:
  CameraRecorder(std::unique_ptr<Recorder> recorder, std::filesystem::path file);
  std::unique_ptr<Recorder> recorder_;
  std::filesystem::path file_;
};

// The file a camera recording into `camera_file` writes while it runs: "camera.mov" ->
// "camera.take.mp4" (the extension replaced by "take.mp4").
std::filesystem::path camera_take_path(const std::filesystem::path& camera_file);

}  // namespace qm_capture
