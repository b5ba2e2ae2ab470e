/*
 * Keeps a default font for the current thread, set and put back by DefaultFontScope, and refuses
 * project-wide changes that an edit's scope doesn't allow.
 */
#include "qm/core/edit/follow_ups.hpp"

#include <algorithm>

#include "qm/core/edit/default_font.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::edit {

namespace {
// One slot per thread, so a scope opened on one thread is not seen by work handed to another.
thread_local std::optional<std::string> font_slot;
}  // namespace

const std::optional<std::string>& current_default_font() { return font_slot; }

// The exchange stores the new font and keeps the old one, so scopes can nest.
DefaultFontScope::DefaultFontScope(std::optional<std::string> font)
    : previous_(std::exchange(font_slot, std::move(font))) {}

// Puts back what was there before, so nested scopes must end in reverse order, as local variables
// do.
DefaultFontScope::~DefaultFontScope() { font_slot = std::move(previous_); }

namespace follow_ups {

void keep_locked(ChangeList&) {}

std::vector<std::string> locked_paths(const Clip&, const Clip&) { return {}; }

std::optional<CoreError> check_clip_change(const Clip*, const Clip*,
                                           std::span<const model::presentation::Protection>,
                                           const EditScope*) {
  return std::nullopt;
}

std::vector<std::string> project_aspects(const ChangeList&) { return {}; }

// An edit without a scope is unrestricted, and so is one whose scope allows the project aspect.
// Otherwise the error names the refused change by label and lists what is allowed.
std::optional<CoreError> check_project_aspect(std::string_view label, const EditScope* scope) {
  using protect::EditAspect;
  if (!scope) return std::nullopt;
  std::vector<EditAspect> allowed = scope->allowed;
  if (std::find(allowed.begin(), allowed.end(), EditAspect::project) != allowed.end())
    return std::nullopt;
  // unique drops only neighbouring duplicates, so the list is sorted first. It works on a copy, as
  // the scope is read-only.
  std::sort(allowed.begin(), allowed.end());
  allowed.erase(std::unique(allowed.begin(), allowed.end()), allowed.end());
  // Indexed below by the enumerator's number, so the table for EditAspect must list its names in
  // enumerator order, without gaps.
  const auto& names = describe(static_cast<const EditAspect*>(nullptr)).values;
  std::string reason = "that would change the project's ";
  reason += label;
  reason += ", outside this edit's scope (allowed: ";
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    if (i) reason += ", ";
    reason += names[static_cast<std::size_t>(allowed[i])].name;
  }
  reason += "). Nothing was applied.";
  return CoreError::out_of_scope(std::move(reason));
}

std::optional<ChangeList> group_follow_up(const Project&, const ChangeList&, FollowUpState&) {
  return std::nullopt;
}

std::optional<ChangeList> group_finish(const Project&, FollowUpState&) { return std::nullopt; }

std::optional<std::map<std::string, rec::JsonValue>> preset_values_from_group(const Project&,
                                                                              GroupId) {
  return std::nullopt;
}

std::size_t pull_keyframes_into_clip(Clip&) { return 0; }

std::expected<void, CoreError> validate_project(const Project&) { return {}; }

}  // namespace follow_ups

}  // namespace qm_core::edit
