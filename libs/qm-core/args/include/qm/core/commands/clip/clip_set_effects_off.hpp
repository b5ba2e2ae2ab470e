// Arguments of clip_set_effects_off: clips' effects switched off or back on.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_effects_off {

// A place among a clip's effects, 0 first: an unsigned count of machine size.
struct EffectIndex {
  std::uint64_t value = 0;
  bool operator==(const EffectIndex&) const = default;
};

struct ClipSetEffectsOff {
  std::vector<ClipId> clip_ids;
  bool off = false;
  std::optional<EffectIndex> effect;  // none: all of them
  bool operator==(const ClipSetEffectsOff&) const = default;
};

const rec::RecordDesc& describe(const ClipSetEffectsOff*);

// The body (commands/clip/clip_set_effects_off_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetEffectsOff& args);

}  // namespace qm_core::commands::clip::clip_set_effects_off

namespace qm_core::rec {
template <>
struct Form<qm_core::commands::clip::clip_set_effects_off::EffectIndex> {
  using I = qm_core::commands::clip::clip_set_effects_off::EffectIndex;
  static_assert(std::is_standard_layout_v<I> && sizeof(I) == sizeof(std::uint64_t));
  static constexpr TypeOps make() { return detail::scalar<I>(Kind::Usize); }
};
}  // namespace qm_core::rec
