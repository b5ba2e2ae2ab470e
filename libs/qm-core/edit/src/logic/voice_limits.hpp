// The limits a voice sound is held to before a clip or a lane takes it.
#pragma once

#include <expected>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/sound.hpp"

namespace qm_core::logic {

// The voice sound when its amounts and custom values lie in their ranges (a high cut of 0 or
// below is off); a value outside its range, or a custom preset without its values, is refused
// with the field and its range. The switches, the preset and the character pass through.
std::expected<model::sound::VoiceFx, edit::CoreError> checked_voice(model::sound::VoiceFx voice);

}  // namespace qm_core::logic
