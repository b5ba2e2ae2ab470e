// Finishing a recording that a crash cut off, at the next start: the marker names its package,
// the media folder's numbered pieces are put in order and finished into its project.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/capture/recorder.hpp"

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::capture {

struct RecoveredRecording {
  std::string title;
  std::string path;
  std::uint64_t duration_us = 0;
  bool operator==(const RecoveredRecording&) const = default;
};

nlohmann::json to_json(const RecoveredRecording& r);

// The screen pieces of a media folder in number order, each with its input sidecar when there
// is one and the microphone file of the same position.
std::vector<qm_capture::RecordedPiece> pieces_in(const std::filesystem::path& media);
// The second source's pieces ("broll-N"), each paired with the screen piece of its number
// while every earlier screen piece had a partner.
std::vector<qm_capture::RecordedPiece> broll_pieces_in(const std::filesystem::path& media);

// Called once at start-up; emits "capture:recovered" when it found a recording.
void recover_recording(app::App& app);
// Hands the recovered recording out once.
std::optional<RecoveredRecording> take_recovered_recording();

}  // namespace qm_desktop::capture
