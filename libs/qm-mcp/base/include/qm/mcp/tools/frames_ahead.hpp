// A host whose renderer can read ahead the footage of frames it is about to draw: a check that
// knows every moment it will draw says so first, and the footage of them all is decoded at once,
// on as many processors as the process may use, instead of frame by frame as each is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "qm/core/time.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp {

struct FrameAhead {
  const qm_core::model::project::Project* project = nullptr;
  qm_core::Time at{};
  std::uint32_t width = 0;
};

class FramesAhead {
 public:
  // These frames are drawn next, each by render_project_rgba or render_project_frame; what they
  // show is the same whether or not this was called.
  virtual void read_frames_ahead(const std::vector<FrameAhead>& frames) = 0;

 protected:
  ~FramesAhead() = default;
};

}  // namespace qm_mcp
