// Finishing a recording's pieces into its project: a media item and a screen clip for each
// piece, end to end, with the piece's interaction sounds (when it has an input log) and its
// microphone beside it, linked so they move together; a second source's pieces beside their
// screen partners on a lane of their own, the two side by side (or stacked in a tall project);
// the device frame of a phone's recording; and the camera on its own track in the look the
// person chose. All as "Recording" undo steps.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.hpp"
#include "qm/capture/recorder.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/model/clip/frame.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_desktop::capture {

// The camera's file and where on the timeline it began.
struct CameraPlacement {
  std::filesystem::path path;
  std::int64_t start_us = 0;
};

// The second source's pieces, each beside the screen piece of the same position.
struct BrollPieces {
  std::vector<qm_capture::RecordedPiece> pieces;
  std::string name;  // the source's title
};

// How the camera shows: "landscape" and "rounded" place it in the lower right corner; any
// other shape keeps the clip's own placement.
struct CameraLook {
  std::string shape;
  bool mirror = false;
};

struct FinishInput {
  qm_core::model::project::Project project;
  std::vector<qm_capture::RecordedPiece> pieces;  // in recording order
  std::uint64_t started_ms = 0;
  std::optional<CameraPlacement> camera{};
  std::optional<BrollPieces> broll{};
  CameraLook look{};
  std::optional<qm_core::model::clip::DeviceKind> device{};
};

struct Finished {
  qm_core::model::project::Project project;
  std::uint64_t duration_us = 0;
};

std::expected<Finished, base::AppError> finish_recording(FinishInput input);

// Where the screen and the second source sit side by side (stacked in a project taller than
// wide): `project_aspect` and each clip's own aspect are width over height.
struct BrollLayout {
  qm_core::commands::clip::clip_add_content::CanvasRect screen, broll;
};
BrollLayout broll_layout(double project_aspect, double screen_aspect, double broll_aspect);

// The camera's rectangle and corner radius (px at 1080p) for a look that places it; none for a
// shape that keeps the clip's own placement.
struct CameraBox {
  qm_core::commands::clip::clip_add_content::CanvasRect rect;
  float corner_radius = 0;
};
std::optional<CameraBox> camera_box(const std::string& shape, double project_aspect);

// "Second screen · {name}"
std::string broll_label(const std::string& name);

}  // namespace qm_desktop::capture
