/*
 * Finds a project's effect by a linear scan over its ids, limits how long a heavy effect may play,
 * and serves the built-in effects from one table made on first use. The lookup hands out a pointer
 * to the effect the project holds; the length check takes such an effect with the use made of it.
 * Refreshing goes the other way, from the table into the project, matching on effect id and not on
 * the table's short keys.
 */
#include "logic/effect_lookup.hpp"

#include "qm/core/catalog/effect_library.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::logic {

namespace {

using edit::CoreError;
using model::clip_effect::EffectKind;
using model::clip_effect::EffectSpan;

}  // namespace

std::expected<const model::project::ProjectEffect*, CoreError> lookup_clip_effect(
    std::span<const model::project::Shared<model::project::ProjectEffect>> effects,
    const EffectId& id, std::uint8_t version) {
  const auto found =
      std::find_if(effects.begin(), effects.end(), [&](const auto& e) { return e->id == id; });
  if (found == effects.end())
    return std::unexpected(CoreError::invalid("no effect " + id.to_string()));
  const model::project::ProjectEffect& effect = **found;
  if (effect.kind == EffectKind::transition)
    return std::unexpected(
        CoreError::invalid("that's a transition: put it on a cut with clip_set_transition"));
  // Version 0 passes for every effect. With two variants, 1 and 2 pass and 3 is refused.
  if (version > effect.variants.size())
    return std::unexpected(
        CoreError::invalid(effect.name + " has no version " + std::to_string(unsigned{version})));
  // Points at the effect the span's entry holds, so look it up again after anything that may
  // replace the entry, such as refresh.
  return &effect;
}

std::expected<void, CoreError> check_heavy_effect_length(
    const model::project::ProjectEffect& effect, const model::clip_effect::ClipEffect& use,
    Time clip_duration) {
  static const model::clip_effect::ClipEffectSettings defaults;
  const auto& settings = effect.clip ? *effect.clip : defaults;
  if (settings.cost_class != model::clip_effect::CostClass::heavy) return {};
  // A 10 s clip with a 4 s length plays 4 s and is refused, while a 2 s clip passes. With the
  // Whole span the length is ignored and the clip's 10 s count.
  const Time wanted = use.length.value_or(effect.duration);
  const Time piece{std::max<std::int64_t>(std::min(clip_duration, wanted).us, 1)};
  const Time played = use.span == EffectSpan::Whole ? clip_duration : piece;
  // Exactly HEAVY_MAX passes. The message spells out the limit itself, so change both together.
  if (played > model::clip_effect::HEAVY_MAX)
    return std::unexpected(
        CoreError::invalid(effect.name + " is a heavy effect: it runs at most 3 s"));
  return {};
}

}  // namespace qm_core::logic

namespace qm_core::logic::clip_effect {

const ProjectEffect* BuiltinEffects::find(std::string_view key) const {
  const auto found = table_.find(key);
  return found == table_.end() ? nullptr : &found->second;
}

std::vector<std::string> BuiltinEffects::keys() const {
  std::vector<std::string> out;
  out.reserve(table_.size());
  for (const auto& [key, effect] : table_) out.push_back(key);
  return out;
}

std::size_t BuiltinEffects::refresh(model::project::Project& project) const {
  std::size_t replaced = 0;
  for (auto& held : project.effects) {
    if (held->edited) continue;
    const auto same_id = std::find_if(table_.begin(), table_.end(), [&](const auto& entry) {
      return entry.second.id == held->id;
    });
    // Equal effects are skipped so that the count tells real changes.
    if (same_id == table_.end() || *held == same_id->second) continue;
    // Puts a new object in the entry instead of writing into the one it held.
    held = model::project::Shared<ProjectEffect>(same_id->second);
    ++replaced;
  }
  return replaced;
}

namespace {

// The program's own table: the effect library carried in the catalogue layer.
const BuiltinEffects& builtin_table() {
  // Lives until the program ends and never changes, so pointers from builtin() stay good.
  static const BuiltinEffects table(catalog::effect_library());
  return table;
}

}  // namespace

const ProjectEffect* builtin(std::string_view key) { return builtin_table().find(key); }

std::vector<std::string> builtin_keys() { return builtin_table().keys(); }

std::size_t refresh_builtins(model::project::Project& project) {
  return builtin_table().refresh(project);
}

}  // namespace qm_core::logic::clip_effect
