// The calling thread's followed focus points, as one shared map that a frame's scene puts in
// place for the time it is built and then hands back.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "qm/core/model/clip/clip_eval.hpp"

namespace qm_core::model::clip::held_eval {

using FollowTracks = std::map<ClipId, std::vector<FollowSample>>;

// Puts `tracks` (none: no tracks) in this thread's slot and gives back what it held.
std::shared_ptr<const FollowTracks> install_focus(std::shared_ptr<const FollowTracks> tracks);
// Puts back what `install_focus` gave.
void restore_focus(std::shared_ptr<const FollowTracks> previous);

}  // namespace qm_core::model::clip::held_eval
