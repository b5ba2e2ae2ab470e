// Where a clip's groups and its parent put it, as the renderer sees it. A clip's own
// evaluation (`own_transform_at`) places it as if it stood alone; while a world placement is
// installed on this thread, `transform_at` hands that result through it, so every reader of a
// clip's transform during a frame sees the clip where its groups' motions and its parent chain
// put it, at whatever time it asks (motion blur and echoes ask around the frame's time).
#pragma once

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

class WorldPlacement {
 public:
  // Turns `own` (the clip's own evaluated transform at timeline time `at`) into its world
  // transform in place.
  virtual void place(const Clip& clip, Time at, AnimatedTransform& own) const = 0;

 protected:
  WorldPlacement() = default;
  WorldPlacement(const WorldPlacement&) = default;
  WorldPlacement& operator=(const WorldPlacement&) = default;
  ~WorldPlacement() = default;
};

// The clip's transform at `at` without any world placement.
AnimatedTransform own_transform_at(const Clip& clip, Time at);

// This thread's world placement, or null. The caller keeps it alive while it is installed.
const WorldPlacement* world_placement();
void set_world_placement(const WorldPlacement* placement);

// Installs a world placement for a scope when the thread has none yet (an outer scope keeps
// its own), and takes it off again at the end of the scope it installed it in.
class WorldPlacementScope {
 public:
  explicit WorldPlacementScope(const WorldPlacement* placement);
  ~WorldPlacementScope();
  WorldPlacementScope(const WorldPlacementScope&) = delete;
  WorldPlacementScope& operator=(const WorldPlacementScope&) = delete;

 private:
  bool installed_ = false;
};

}  // namespace qm_core::model::clip
