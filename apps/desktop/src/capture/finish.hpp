// Finishing a recording's pieces into its project: a media item and a screen clip for each
// piece, end to end, with the piece's interaction sounds (when it has an input log) and its
// microphone beside it, linked so they move together, and the camera on its own track; all as
// "Recording" undo steps.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/app_error.hpp"
#include "qm/capture/recorder.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_desktop::capture {

// The camera's file and where on the timeline it began.
struct CameraPlacement {
  std::filesystem::path path;
  std::int64_t start_us = 0;
};

struct FinishInput {
  qm_core::model::project::Project project;
  std::vector<qm_capture::RecordedPiece> pieces;  // in recording order
  std::uint64_t started_ms = 0;
  std::optional<CameraPlacement> camera{};
};

struct Finished {
  qm_core::model::project::Project project;
  std::uint64_t duration_us = 0;
};

std::expected<Finished, app::AppError> finish_recording(FinishInput input);

}  // namespace qm_desktop::capture
