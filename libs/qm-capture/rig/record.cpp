// Records the portal's screen (and the microphone node given) into a folder until it is
// killed: the capture tests kill it to see what an interrupted recording leaves.
//
//   qm_capture_rig_record <folder> <microphone node> [camera]
//
// With "camera" the first camera is recorded too, into "camera.mov" of the folder. Prints
// "recording <seen> <asked>" once the first picture is written (the camera's too): the
// CLOCK_MONOTONIC nanoseconds at which that was seen and at which the recording was asked for,
// so nothing recorded can be longer than the time since <asked>. Then "recorded <screen>
// <camera>" about ten times a second: the microseconds each has recorded, by its own count. A
// click is logged before the first of those.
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
  const auto asked = std::chrono::steady_clock::now().time_since_epoch();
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
  const auto ns = [](auto t) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count());
  };
  std::printf("recording %lld %lld\n", ns(now), ns(asked));
  std::fflush(stdout);
  // One click, logged before the first "recorded" line.
  (*recorder)->clicked(10, 10, qm_capture::Button::left);
  for (;;) {
    std::printf("recorded %llu %llu\n", static_cast<unsigned long long>((*recorder)->recorded_us()),
                static_cast<unsigned long long>(camera ? camera->recorded_us() : 0));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
