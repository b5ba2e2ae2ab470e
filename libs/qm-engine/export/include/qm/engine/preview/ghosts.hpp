// Ghosts: still, faded copies of an animated clip as it looks at other moments of its
// animation, added to the preview's own copy of the project (never to the document).
#pragma once

#include <cstdint>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_engine::preview {

struct GhostKey {
  std::int64_t time_us = 0;  // from the clip's start
  float weight = 0;          // 0 invisible .. 1 as opaque as the clip
};

struct GhostSet {
  qm_core::ClipId clip{};
  std::vector<GhostKey> keys;
};

// The most ghosts one clip gets; keys past it are ignored.
inline constexpr std::size_t max_ghosts = 10;

// The clip frozen at the key's moment: one keyframe per animated property holding its value
// there, faded by the weight, silent and loose (no group, link, transition or label).
qm_core::model::clip::Clip ghost_clip(const qm_core::model::clip::Clip& clip, const GhostKey& key);

// Inserts the ghosts of an animated, non-mask clip as one run: after it on the screen track,
// before it on the others. Nothing changes for a clip that is missing, a mask or not animated.
void add_ghost_clips(qm_core::model::project::Project& project, const GhostSet& ghosts);

}  // namespace qm_engine::preview
