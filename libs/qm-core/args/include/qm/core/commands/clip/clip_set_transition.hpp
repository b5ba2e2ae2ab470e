// Arguments of `clip_set_transition`, with the sound a transition can be given.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/transition.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_set_transition {

// "default" (the look's own), {"builtin": id} or {"media": media_id}.
using SoundPickBase = std::variant<rec::Unit, model::clip::BuiltinSound, MediaId>;

struct SoundPick : SoundPickBase {
  using SoundPickBase::SoundPickBase;

  friend bool operator==(const SoundPick& a, const SoundPick& b) {
    return static_cast<const SoundPickBase&>(a) == static_cast<const SoundPickBase&>(b);
  }
};

// Left-out fields keep their value on a transition that is there.
struct ClipSetTransition {
  ClipId clip_id{};
  std::optional<model::clip::TransitionKind> kind{};
  std::optional<Time> duration{};
  std::optional<std::uint8_t> variant{};
  std::optional<model::clip::TransitionEasing> easing{};
  std::optional<bool> sound{};
  std::optional<EffectId> effect{};
  std::optional<float> peak{};
  std::optional<SoundPick> sound_with{};
  std::optional<float> sound_volume{};
  std::optional<Time> sound_offset{};
  bool operator==(const ClipSetTransition&) const = default;
};

const rec::VariantDesc& describe(const SoundPick*);
const rec::RecordDesc& describe(const ClipSetTransition*);

// The body (commands/clip/transition_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetTransition& args);

}  // namespace qm_core::commands::clip::clip_set_transition
