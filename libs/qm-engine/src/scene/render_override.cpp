/*
 * Keeps one on/off switch per thread; while it is on, that thread's readers get three fixed
 * floats, otherwise nullopt.
 */
#include "qm/engine/scene/render_override.hpp"

#include "scene/render_override.hpp"

namespace qm_engine::scene {
namespace {
thread_local bool override_on = false;
}

void set_render_override(bool on) { override_on = on; }

std::optional<std::array<float, 3>> render_override() {
  if (!override_on) return std::nullopt;
  return std::array<float, 3>{0.035f, 0.035f, 0.045f};
}

}  // namespace qm_engine::scene
