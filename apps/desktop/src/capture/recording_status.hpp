// The recording session's state as others see it, and who is told when it changes.
#pragma once

#include <cstdint>
#include <functional>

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

}  // namespace qm_desktop::capture
