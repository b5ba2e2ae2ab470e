// Where a clip's transition plays: the cuts between clips of one lane, the length a new
// transition of each look gets, and the places the render scene and the audio mix put it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/transition.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// Clips of one lane meet at a cut when the first ends within this much of the second's start.
inline constexpr std::int64_t cut_tolerance_us = 40000;

// The length a new transition of the look starts with.
Time default_transition_length(model::clip::TransitionKind kind);

// Of the other clips on the clip's lane, the first in list order that ends at its start (within
// the tolerance); null when none does.
const model::clip::Clip* clip_ending_at_start(std::span<const model::clip::Clip> clips,
                                              const model::clip::Clip& clip);
// The same for a clip starting at its end.
const model::clip::Clip* clip_starting_at_end(std::span<const model::clip::Clip> clips,
                                              const model::clip::Clip& clip);

// The clip that ends where the clip with this id starts; null also when no clip has the id.
const model::clip::Clip* clip_before_cut(const model::timeline::Timeline& timeline,
                                         const ClipId& id);
// The clip that starts where the clip with this id ends; null also when no clip has the id.
const model::clip::Clip* clip_after_cut(const model::timeline::Timeline& timeline,
                                        const ClipId& id);

struct TransitionPlace {
  enum class Kind : std::uint8_t {
    Cut,        // across the cut from the clip before
    FromBelow,  // a B-roll clip coming in over the picture underneath
  };
  Kind kind = Kind::Cut;
  Time at{};
  bool operator==(const TransitionPlace&) const = default;
};

// At most one place: none without a transition, a cut at the clip's start when a clip ends
// there, else from below for a B-roll clip.
std::vector<TransitionPlace> transition_places(const model::timeline::Timeline& timeline,
                                               const model::clip::Clip& clip);

}  // namespace qm_core::logic
