#include "qm/engine/scene/recorded_input.hpp"

#include <algorithm>
#include <cmath>

#include "scene/input_log.hpp"

namespace qm_engine::scene {

std::vector<RecordedPointer> recorded_pointer(const std::string& path) {
  std::vector<RecordedPointer> out;
  if (const auto log = input_log_cached(path))
    for (const PointerMove& m : log->moves) out.push_back({m.t, m.x, m.y});
  return out;
}

std::vector<RecordedPointer> pointer_track(const std::string& path) {
  constexpr std::int64_t kStep = 200000;  // five a second
  std::vector<RecordedPointer> out;
  const auto log = input_log_cached(path);
  if (!log || log->moves.empty()) return out;
  const std::int64_t first = log->moves.front().t, last = log->moves.back().t;
  for (std::int64_t k = 0;; ++k) {
    const std::int64_t t = first + k * kStep;
    if (t > last || t < first) break;
    const auto at = pointer_position_at(log->moves, t);
    if (!at) continue;
    const auto share = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    out.push_back({t, share(at->x), share(at->y)});
  }
  return out;
}

std::optional<RecordedInput> recorded_input(const std::string& path) {
  const auto log = input_log_cached(path);
  if (!log) return std::nullopt;
  RecordedInput out;
  for (const Click& c : log->clicks) {
    RecordedPress p{c.press, c.release, c.x, c.y, std::nullopt};
    if (const auto at = pointer_position_at(log->moves, c.release)) p.at_release = std::array{at->x, at->y};
    out.presses.push_back(p);
  }
  for (const KeyPress& k : log->keys) out.keys.push_back({k.t, (k.mods & (1u | 4u | 8u)) != 0, k.label});
  return out;
}

}  // namespace qm_engine::scene
