// The camera beside a screen recording. With the "camera-bubble" window open, its page shows
// and records the camera: the program tells it when to start, pause and stop, takes its
// recording in base64 pieces written to disk, and waits for it to report the finished file
// (keeping the page's safety copy when the file never comes). Without that window the capture
// library records the camera straight from the sound and video server's camera node.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/app_error.hpp"
#include "qm/capture/recorder.hpp"

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::capture {

struct BubbleRecording {
  app::App* app = nullptr;
  std::filesystem::path camera_path;
};

struct DirectRecording {
  std::shared_ptr<qm_capture::CameraRecorder> recorder;
  std::filesystem::path camera_path;
};

using CameraRecording = std::variant<BubbleRecording, DirectRecording>;

struct CameraTake {
  std::filesystem::path path;
  std::uint64_t started_ms = 0;
  bool operator==(const CameraTake&) const = default;
};

struct CameraDevice {
  std::string id;    // "/dev/videoN"
  std::string name;  // the device's own name
  bool operator==(const CameraDevice&) const = default;
};

// The video capture devices under /dev (video4linux), by number.
std::vector<CameraDevice> camera_devices();

// "camera.mp4" -> "camera.safety.mp4"; a name without an extension gets ".safety.mp4".
std::filesystem::path safety_copy_path(const std::filesystem::path& camera_path);

// After a crash: the bubble's safety copy in the media folder becomes "camera.mp4" when that
// file is missing and the copy isn't empty.
void restore_camera_file(const std::filesystem::path& media);

std::expected<CameraRecording, std::string> camera_start(app::App& app, std::string_view device,
                                                         const std::filesystem::path& camera_path);
// The bubble's page is told; a direct recording holds its file and goes on in it at the resume,
// so the file holds every stretch one after another, as the screen's pieces lie.
void camera_pause(const CameraRecording& recording, bool paused);
// Waits up to `wait` for the page's report (60 s in the program).
std::expected<CameraTake, std::string> camera_stop(
    const CameraRecording& recording, std::chrono::milliseconds wait = std::chrono::seconds(60));

// The page's reports.
void camera_bubble_started(std::uint64_t ms);
std::expected<void, base::AppError> camera_bubble_chunk(const std::string& path,
                                                        std::uint64_t offset,
                                                        std::string_view base64);
std::expected<void, base::AppError> camera_bubble_done(const std::string& path);
void camera_bubble_failed(std::string error);

}  // namespace qm_desktop::capture
