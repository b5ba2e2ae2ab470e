/*
 * Copies press time and place of each click from the cached input log; nullopt means no log, an
 * empty list no clicks.
 */
#include "qm/engine/scene/recorded_clicks.hpp"

#include "input_log/input_log.hpp"

namespace qm_engine::scene {

std::optional<std::vector<RecordedClick>> recorded_clicks(const std::string& path) {
  const auto log = input_log::input_log_cached(path);
  if (!log) return std::nullopt;
  std::vector<RecordedClick> out;
  out.reserve(log->clicks.size());
  for (const input_log::Click& c : log->clicks) out.push_back({c.press, c.x, c.y});
  return out;
}

}  // namespace qm_engine::scene
