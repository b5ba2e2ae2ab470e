// The desktop's recording session: one at a time, from start (which makes the project package
// the recording becomes) through pause and resume to stop (which finishes the pieces into that
// project and opens it), with a status snapshot that never waits for a start or stop.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/app_error.hpp"
#include "capture/recording_status.hpp"
#include "qm/capture/input_log.hpp"
#include "qm/capture/record_options.hpp"

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::capture {

struct RecordingResult {
  std::string title;
  std::uint64_t duration_us = 0;
  std::string path;
  std::optional<std::string> warning;
};

nlohmann::json to_json(const RecordingStatus& status);
nlohmann::json to_json(const RecordingResult& result);

// `camera`: the camera to record beside the screen (empty or "default": the first); none: no
// camera. A camera that can't start is noted and the recording goes on without it, and the
// result's warning says so. `broll`: a second source recorded beside the first (in `broll_area`
// of it), none or the same source: no second source.
struct SecondSource {
  std::string source;
  std::optional<qm_capture::Area> area;
};
std::expected<void, base::AppError> start_recording(
    app::App& app, qm_capture::RecordOptions options,
    const std::optional<qm_capture::RecordingDefaults>& defaults,
    const std::optional<std::string>& camera = std::nullopt,
    const std::optional<SecondSource>& broll = std::nullopt);
std::expected<void, base::AppError> set_recording_paused(app::App& app, bool paused);
std::expected<RecordingResult, base::AppError> stop_recording(app::App& app);
// Stops the running recording without finishing it; answers the package it leaves (none
// without a recording).
std::optional<std::string> discard_recording(app::App& app);

// Keeps the program's own windows out of a recording of the whole display: `hide` takes the
// main window and the recorder off the screen and closes the camera bubble; otherwise the two
// come back. On the window thread, after what was asked before; missing windows are skipped.
void arrange_recorder_windows(app::App& app, bool hide);

// The process-wide count of running screen recordings and voice-overs.
std::uint32_t running_captures();
// A voice-over's hold on that count: +1 as it starts, -1 as it ends.
void add_running_capture(int delta);

// The session's recorder, for input seen while recording (none while idle).
// A press of `button`; `log_release` lets it go.
void log_click(double x, double y, qm_capture::Button button);
void log_release(qm_capture::Button button);
void log_key(std::uint16_t code, qm_capture::Held held);

// The error's text as people read it.
std::string error_message(const base::AppError& error);

// "Recording 2026-12-30 at 09.05.07" for that local time.
std::string recording_name(std::int64_t unix_seconds);

}  // namespace qm_desktop::capture
