// The limits a voice sound is held to before a clip or a lane takes it.
#pragma once

#include <expected>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/sound.hpp"

namespace qm_core::logic {

// Amounts and custom values clamped into their ranges; a custom preset without its values is
// refused. The switches, the preset and the character pass through.
std::expected<model::sound::VoiceFx, edit::CoreError> clamped_voice(model::sound::VoiceFx voice);

}  // namespace qm_core::logic
