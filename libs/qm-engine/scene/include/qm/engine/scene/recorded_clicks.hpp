#pragma once

// The clicks a screen recording's input log holds, for tools outside the engine.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm_engine::scene {

struct RecordedClick {
  std::int64_t t = 0;  // press, µs of the recording
  float x = 0, y = 0;  // shares of the recorded area
  bool operator==(const RecordedClick&) const = default;
};

// The clicks in the log's order, from the log cache of the engine's caches in force; none when
// the log at the path doesn't read.
std::optional<std::vector<RecordedClick>> recorded_clicks(const std::string& path);

}  // namespace qm_engine::scene
