/*
 * Copies pointer, click and key data from a recording's cached input log into the scene's own
 * types. Without a log the two pointer functions return an empty list, the same as for a log with
 * no moves, while recorded_input returns nullopt.
 */
#include "qm/engine/scene/recorded_input.hpp"

#include <algorithm>
#include <cmath>

#include "input_log/input_log.hpp"

namespace qm_engine::scene {

std::vector<RecordedPointer> recorded_pointer(const std::string& path) {
  std::vector<RecordedPointer> out;
  if (const auto log = input_log::input_log_cached(path))
    for (const input_log::PointerMove& m : log->moves) out.push_back({m.t, m.x, m.y});
  return out;
}

std::vector<RecordedPointer> pointer_track(const std::string& path, std::int64_t length) {
  std::vector<RecordedPointer> out;
  const auto log = input_log::input_log_cached(path);
  if (!log) return out;
  // Seconds become whole microseconds, rounded: 0.2 gives 200000.
  for (const input_log::ResampledPointer& p :
       input_log::pointer_track_resample(log->moves, 5, length))
    out.push_back({std::llround(p.seconds * 1e6), p.x, p.y});
  return out;
}

std::optional<RecordedInput> recorded_input(const std::string& path) {
  const auto log = input_log::input_log_cached(path);
  if (!log) return std::nullopt;
  RecordedInput out;
  for (const input_log::Click& c : log->clicks) {
    RecordedPress p{c.press, c.release, c.x, c.y, std::nullopt};
    // Stays empty when no pointer position is found for the release time.
    if (const auto at = input_log::pointer_position_at(log->moves, c.release))
      p.at_release = std::array{at->x, at->y};
    out.presses.push_back(p);
  }
  // Modifier bit 2 alone does not set the flag: 2 & 13 is 0, but 6 & 13 is 4.
  for (const input_log::KeyPress& k : log->keys)
    out.keys.push_back({k.t, (k.mods & (1u | 4u | 8u)) != 0, k.label});
  return out;
}

}  // namespace qm_engine::scene
