/*
 * Keeps one current effect context per thread and looks control values up in it. Installing a
 * context returns the one before, which the scope puts back when it ends, so scopes nest and must
 * end in reverse order.
 */
#include "qm/core/model/clip_effect/effect_context.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace qm_core::model::clip_effect {

namespace {

thread_local const EffectContext* installed = nullptr;

}  // namespace

const EffectContext* install_effect_parameters(const EffectContext* context) {
  return std::exchange(installed, context);
}

void restore_effect_parameters(const EffectContext* previous) { installed = previous; }

// The installed pointer refers to the scope's own member, so `context_` must be initialised before
// `previous_`.
EffectContextScope::EffectContextScope(EffectContext context)
    : context_(std::move(context)), previous_(install_effect_parameters(&context_)) {}

EffectContextScope::~EffectContextScope() { restore_effect_parameters(previous_); }

const EffectContext* current_effect_context() { return installed; }

std::optional<float> control_value(std::string_view id) {
  if (!installed) return std::nullopt;
  const auto& ids = installed->control_ids;
  const auto found = std::find(ids.begin(), ids.end(), id);
  const auto pos = static_cast<std::size_t>(found - ids.begin());
  // Ids and values are matched by position, so an id without a value at its place gives none.
  if (found == ids.end() || pos >= MAX_CONTROLS || pos >= installed->control_values.size())
    return std::nullopt;
  return installed->control_values[pos];
}

}  // namespace qm_core::model::clip_effect
