#pragma once

// Setting this thread's render override: the backdrop becomes the frame's first sprite and
// the background takes `color` (or a near-black when the project has none).

#include <array>
#include <optional>

namespace qm_engine::scene {

void set_render_override(bool on);

}  // namespace qm_engine::scene
