#pragma once

// The presses and key strokes a screen recording's input log holds, for tools outside the
// engine that describe what happens in a recording.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm_engine::scene {

struct RecordedPress {
  std::int64_t press = 0;    // µs of the recording
  std::int64_t release = 0;
  float x = 0, y = 0;        // the press point, as the pointer's moves give positions
  // Where the pointer's moves put it at the release; none when the log has no move by then.
  std::optional<std::array<float, 2>> at_release;
  bool operator==(const RecordedPress&) const = default;
};

struct RecordedKey {
  std::int64_t t = 0;
  bool shortcut = false;  // held with Ctrl, Alt or Super
  std::string label;      // the key as the log names it ("Enter", "Ctrl+S")
  bool operator==(const RecordedKey&) const = default;
};

struct RecordedInput {
  std::vector<RecordedPress> presses;  // in the log's order
  std::vector<RecordedKey> keys;
  bool operator==(const RecordedInput&) const = default;
};

// Where the pointer was, as shares of the recorded area, at one moment of the recording.
struct RecordedPointer {
  std::int64_t t = 0;  // µs of the recording
  float x = 0, y = 0;
  bool operator==(const RecordedPointer&) const = default;
};

// The pointer's moves in the log, in time order; empty when the log doesn't read.
std::vector<RecordedPointer> recorded_pointer(const std::string& path);

// The pointer of the log at the path five times a second, from its first sample to its last,
// both held within the recording's `length` µs: positions between samples as the pointer moved,
// each share clamped to 0..1 (what a copy reframed to follow the pointer pans after). Empty when
// the log doesn't read or has no moves.
std::vector<RecordedPointer> pointer_track(const std::string& path, std::int64_t length);

// From the log cache of the engine's caches in force (caches/caches.hpp); none when the log at the
// path doesn't read.
std::optional<RecordedInput> recorded_input(const std::string& path);

}  // namespace qm_engine::scene
