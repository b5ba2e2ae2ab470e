// Arguments of the commands that put clip effects on clips, change or take them off, and of
// retouch (the built-in Retouch clip effect).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/effect_layer.hpp"
#include "qm/core/model/clip_effect/clip_effect.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_effects {

struct ClipEffectApply {
  std::vector<ClipId> clip_ids;
  EffectId effect{};
  std::optional<std::uint8_t> variant;  // 0 the effect as it is, 1 and up its variants
  std::optional<model::clip_effect::EffectSpan> span;
  std::optional<Time> length;
  std::optional<Time> at;
  std::optional<float> amount;
  std::optional<std::vector<model::clip::ControlSetting>> controls;
  bool operator==(const ClipEffectApply&) const = default;
};

// Each setting left out keeps the effect's own on the clip.
struct ClipEffectUpdate {
  ClipId clip_id{};
  EffectId effect{};
  std::optional<std::uint8_t> variant;
  std::optional<model::clip_effect::EffectSpan> span;
  std::optional<Time> length;
  std::optional<Time> at;
  std::optional<float> amount;
  std::optional<std::vector<model::clip::ControlSetting>> controls;  // the whole list
  bool operator==(const ClipEffectUpdate&) const = default;
};

struct ClipEffectClear {
  ClipId clip_id{};
  std::optional<EffectId> effect;  // none: all of them
  bool operator==(const ClipEffectClear&) const = default;
};

struct ClipSetRetouch {
  std::vector<ClipId> clip_ids;
  float strength = 0;  // 0 takes retouch off
  std::optional<float> tone;
  std::optional<float> eyes;
  bool operator==(const ClipSetRetouch&) const = default;
};

const rec::RecordDesc& describe(const ClipEffectApply*);
const rec::RecordDesc& describe(const ClipEffectUpdate*);
const rec::RecordDesc& describe(const ClipEffectClear*);
const rec::RecordDesc& describe(const ClipSetRetouch*);

// The body (commands/clip/clip_effects_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipEffectApply& args);

// The body (commands/clip/clip_effects_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipEffectUpdate& args);

// The body (commands/clip/clip_effects_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipEffectClear& args);

// The body (commands/clip/retouch_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetRetouch& args);

}  // namespace qm_core::commands::clip::clip_effects
