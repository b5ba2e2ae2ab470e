#pragma once

// While a frame is built, every clip transform it reads is a world one: the motions of the
// clip's groups and its parent chain are applied (the project's world transforms). An outer
// frame (a transition building its sides) keeps the placement it installed; a project without
// parents, pivots and group motions installs nothing.

#include <optional>

#include "qm/core/model/clip/world_placement.hpp"
#include "qm/core/model/project/world_transform.hpp"

namespace qm_engine::scene {

class FrameWorld {
 public:
  explicit FrameWorld(const qm_core::model::project::Project& project)
      : world_(qm_core::model::clip::world_placement()
                   ? std::nullopt
                   : qm_core::model::project::with_world_transforms(project)),
        scope_(world_ ? &*world_ : nullptr) {}
  FrameWorld(const FrameWorld&) = delete;
  FrameWorld& operator=(const FrameWorld&) = delete;

 private:
  std::optional<qm_core::model::project::WorldTransforms> world_;
  qm_core::model::clip::WorldPlacementScope scope_;
};

}  // namespace qm_engine::scene
