// The recording session's state as others see it, and who is told when it changes.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::capture {

struct RecordingStatus {
  bool recording = false;
  bool paused = false;
  std::uint64_t elapsed_us = 0;
  bool operator==(const RecordingStatus&) const = default;
};

// A snapshot that never waits for a start or stop.
RecordingStatus recording_status();
// Told the session's state after each start, pause, resume, stop and discard (the tray follows
// it); set once at start-up, called outside the session's lock.
void on_recording_changed(std::function<void(const RecordingStatus&)> observer);

// After a recording opens, the automatic zooms are made on the window's project by this (set at
// start-up; none: no automatic zooms); it answers the failure's text.
using AutoZoomRun = std::function<std::expected<void, std::string>(app::App&)>;
void on_auto_zoom(AutoZoomRun run);

}  // namespace qm_desktop::capture
