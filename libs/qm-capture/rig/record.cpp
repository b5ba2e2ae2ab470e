// Records the portal's screen (and the microphone node given) into a folder until it is
// killed: the capture tests kill it to see what an interrupted recording leaves.
//
//   qm_capture_rig_record <folder> <microphone node> [camera]
//
// With "camera" the first camera is recorded too, into "camera.mov" of the folder. Prints
// "recording <CLOCK_MONOTONIC nanoseconds>" once the first picture is written (the camera's too).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

#include "qm/capture/error.hpp"
#include "qm/capture/recorder.hpp"

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string_view(argv[3]) == "camera")) {
    std::fprintf(stderr, "usage: %s folder microphone [camera]\n", argv[0]);
    return 2;
  }
  qm_capture::RecordOptions options;
  options.source = "display:portal";
  options.system_audio = false;
  options.microphone = true;
  options.microphone_device = argv[2];
  auto recorder = qm_capture::Recorder::start(options, argv[1], "screen");
  if (!recorder) {
    std::fprintf(stderr, "record: %s\n", qm_capture::to_text(recorder.error()).c_str());
    return 1;
  }
  std::unique_ptr<qm_capture::CameraRecorder> camera;
  if (argc == 4) {
    auto started =
        qm_capture::CameraRecorder::start("default", std::filesystem::path(argv[1]) / "camera.mov");
    if (!started) {
      std::fprintf(stderr, "record: %s\n", started.error().c_str());
      return 1;
    }
    camera = std::move(*started);
  }
  while ((*recorder)->recorded_us() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The time (CLOCK_MONOTONIC) at which the first picture had been written, within a few ms.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  while (camera && camera->recorded_us() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::printf(
      "recording %lld\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  std::fflush(stdout);
  for (int i = 0;; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (i == 5) (*recorder)->clicked(10, 10, qm_capture::Button::left);
  }
}
