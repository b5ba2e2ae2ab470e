// Arguments of `lane_set_mix`: a lane's strip in the mixer. Values not given stay as they are.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/clip/kinds.hpp"
#include "qm/core/model/clip/sound.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::lane::lane_set_mix {

struct LaneSetMix {
  model::clip::TrackKind track = model::clip::TrackKind::Screen;
  std::uint16_t lane_index = 0;
  std::optional<float> volume{};
  std::optional<float> balance{};
  std::optional<model::sound::VoiceFx> voice{};
  bool clear_voice = false;  // wins over `voice`
  std::optional<bool> room_tone{};
  bool operator==(const LaneSetMix&) const = default;
};

const rec::RecordDesc& describe(const LaneSetMix*);

// The body (commands/lane/lane_settings.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const LaneSetMix& args);

}  // namespace qm_core::commands::lane::lane_set_mix
