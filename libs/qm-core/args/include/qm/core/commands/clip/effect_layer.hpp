// Arguments of the Effect layer commands.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/effect_layer.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::effect_layer {

struct EffectLayerAdd {
  EffectId effect{};
  std::optional<std::uint8_t> variant{};
  std::optional<ClipId> over{};
  std::optional<model::clip::EffectTarget> target{};  // none: `over`, else below
  std::optional<Time> at{};
  std::optional<Time> start{};
  std::optional<Time> duration{};
  std::optional<model::clip::EffectSubject> subject{};
  std::optional<std::vector<model::clip::ControlSetting>> controls{};
  bool operator==(const EffectLayerAdd&) const = default;
};

// A field that is none keeps what the layer has.
struct EffectLayerSet {
  ClipId clip_id{};
  std::optional<EffectId> effect{};
  std::optional<std::uint8_t> variant{};
  std::optional<model::clip::EffectTarget> target{};
  std::optional<model::clip::EffectSubject> subject{};
  std::optional<std::vector<model::clip::ControlSetting>> controls{};
  bool operator==(const EffectLayerSet&) const = default;
};

const rec::RecordDesc& describe(const EffectLayerAdd*);
const rec::RecordDesc& describe(const EffectLayerSet*);

// The body (commands/clip/effect_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const EffectLayerAdd& args);

// The body (commands/clip/effect_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const EffectLayerSet& args);

}  // namespace qm_core::commands::clip::effect_layer
