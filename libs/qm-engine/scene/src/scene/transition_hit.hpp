#pragma once

// Which clip transition runs at a moment, and the lengthened copies of clips ("handles") that
// let both sides of a cut show through the whole overlap.

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/layers/frame_project.hpp"

namespace qm_core::model::transition_effect {
struct TransitionEffect;
}

namespace qm_engine::transitions {

using layers::FrameProject;
using qm_core::ClipId;
using qm_core::Time;

inline constexpr std::uint8_t kSideCut = 0;
inline constexpr std::uint8_t kSideOneSided = 1;
inline constexpr std::uint8_t kSideNone = 255;

struct TransitionHit {
  const qm_core::model::transition_effect::TransitionEffect* effect = nullptr;  // the project's
  std::int64_t half = 0;  // µs
  ClipId partner;         // outgoing clip of a cut; the clip itself when one-sided
  ClipId clip;            // the clip carrying the transition (incoming)
  float progress = 0;     // eased
  std::uint8_t variant = 0;
  std::uint8_t kind = 0;  // TransitionKind index
  std::uint8_t side = kSideNone;
  bool new_on_top = false;  // the incoming picture lies over the outgoing one

  bool running() const { return side != kSideNone; }
};

// Clips of later lanes in `stack` (bottom first) first, lanes outside it last; ties keep
// their order.
void sort_later_lanes_first(std::vector<const qm_core::model::clip::Clip*>& clips,
                            const std::vector<qm_core::model::timeline::LaneKey>& stack);

// The transition running at `time` on the screen and b-roll tracks: of lanes running one at
// once, the one that comes later in the lane stack wins.
TransitionHit transition_at(const FrameProject& project, Time time);
TransitionHit transition_at(const qm_core::model::project::Project& project, Time time);

// The clip lengthened by `before` at its start and `after` at its end (µs), its source and
// keyframes moved so the timeline picture stays put; the copy carries no transition or fades.
qm_core::model::clip::Clip extend_clip(const qm_core::model::clip::Clip& clip, std::int64_t before,
                                       std::int64_t after);

}  // namespace qm_engine::transitions
