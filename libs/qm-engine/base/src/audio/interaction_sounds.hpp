#pragma once

// The clicks and key presses of screen recordings made audible: the presentation's click and
// typing sounds, synthesized once per mixer build, played at each click and key press that
// a recording's input log holds, where its interaction-sounds clip shows that moment.

#include <span>
#include <vector>

#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::audio {

struct InteractionSounds {
  DecodedAudio click;                // none: clicks are silent
  std::vector<DecodedAudio> typing;  // key sounds taken in turn; empty: keys are silent
};

// From the presentation's sounds settings: the click preset rendered with seed 1, the typing
// preset with seeds 7 to 10. A name that is no preset, or a sound switched off, gives none.
InteractionSounds click_and_typing_sounds(const qm_core::model::project::Project& project);

// One-shots for every click and key press of the audible interaction-sounds clips whose media
// has a readable input log, placed through each clip's time map, inside the clip only.
std::vector<OneShot> interaction_one_shots(
    std::span<const qm_core::model::clip::Clip* const> audible,
    const qm_core::model::project::Project& project, const InteractionSounds& sounds);

}  // namespace qm_engine::audio
