// Finding a clip effect for use on a clip and the run limit of heavy effects; the built-in effects
// table, with the lookups that commands, tools and the desktop make into it. (The built-in preset
// catalogue is the catalogue layer's: qm/core/catalog/preset_entry.hpp.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/logic/builtin_effects.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip_effect/clip_effect.hpp"
#include "qm/core/model/project/effects.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// The project's clip effect with this id, for version `version` (0 the effect itself, k its
// k-th variant): Invalid "no effect <id>" when none has the id, the transition sentence for a
// transition, "<name> has no version <k>" past its variants.
std::expected<const model::project::ProjectEffect*, edit::CoreError> lookup_clip_effect(
    std::span<const model::project::Shared<model::project::ProjectEffect>> effects,
    const EffectId& id, std::uint8_t version);

// A heavy effect (an effect without settings of its own counts as heavy) may play at most 3 s of
// a clip lasting `clip_duration`, by the span and length of `use`; light effects pass.
std::expected<void, edit::CoreError> check_heavy_effect_length(
    const model::project::ProjectEffect& effect, const model::clip_effect::ClipEffect& use,
    Time clip_duration);

}  // namespace qm_core::logic

namespace qm_core::logic::clip_effect {

using model::project::ProjectEffect;

// Effect definitions under short keys ("retouch").
class BuiltinEffects {
 public:
  using Table = std::map<std::string, ProjectEffect, std::less<>>;

  BuiltinEffects() = default;
  explicit BuiltinEffects(Table table) : table_(std::move(table)) {}

  const ProjectEffect* find(std::string_view key) const;
  // Ascending byte order.
  std::vector<std::string> keys() const;
  // Replaces each unedited project effect that differs from the built-in of the same effect id
  // with a copy of the built-in; the count of replaced effects.
  std::size_t refresh(model::project::Project& project) const;

 private:
  Table table_;
};

// The same over the program's own table: `builtin`, `builtin_keys` and `refresh_builtins`
// (qm/core/logic/builtin_effects.hpp).

}  // namespace qm_core::logic::clip_effect
