// What can be recorded here and with which devices, and the tidying of a recording that was cut
// off.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm/capture/error.hpp"

namespace qm_capture {

struct CaptureSource {
  std::string id;
  std::string kind;  // "display" or "window"
  std::string name;
  std::optional<std::string> app;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 1;
  bool operator==(const CaptureSource&) const = default;
};

// On this desktop the portal's own choosers stand for every screen and window: "display:portal"
// and "window:portal". `include_self` does not change them.
std::expected<std::vector<CaptureSource>, CaptureError> sources(bool include_self);

struct AudioInput {
  std::string id;    // the sound server's node name
  std::string name;  // its description, nick or node name
  bool operator==(const AudioInput&) const = default;
};

// The sound server's audio inputs in its order; empty when it can't be reached.
std::vector<AudioInput> microphones();

// The sound and video server's cameras in its order, each as a source a recorder takes
// ("camera:<node name>") and its description; empty when the server can't be reached.
std::vector<AudioInput> cameras();

// A screenshot through the desktop portal (the person chooses a window or area when
// `interactive`): the picture file the portal wrote, or none when the person cancelled.
std::expected<std::optional<std::filesystem::path>, CaptureError> take_screenshot(bool interactive);

// A colour the person picks from any point of the screen through the desktop portal: red,
// green and blue from 0 to 1, or none when the person cancelled.
std::expected<std::optional<std::array<double, 3>>, CaptureError> pick_color();

// After a crash: every numbered piece of `media_folder` (screen, broll, mic, system) that can't be
// opened (cut off before its first whole second) is moved aside as "<name>.cut-off.mp4", so what
// remains opens; the camera's take ("camera.take.mp4", see CameraRecorder) becomes the camera file
// "camera.mov" when it opens and no camera file is there, and is moved aside as
// "camera.take.cut-off.mp4" when it doesn't open. Answers the names moved aside.
std::vector<std::string> finalise_interrupted_media(const std::filesystem::path& media_folder);

}  // namespace qm_capture
