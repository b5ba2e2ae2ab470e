#include "qm/core/edit/follow_ups.hpp"

#include <algorithm>

#include "logic/group_layout.hpp"
#include "qm/core/edit/default_font.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::edit {

namespace {
thread_local std::optional<std::string> font_slot;
}  // namespace

const std::optional<std::string>& current_default_font() { return font_slot; }

DefaultFontScope::DefaultFontScope(std::optional<std::string> font)
    : previous_(std::exchange(font_slot, std::move(font))) {}

DefaultFontScope::~DefaultFontScope() { font_slot = std::move(previous_); }

namespace follow_ups {

std::optional<ChangeList> group_follow_up(const Project& project, const ChangeList& written,
                                          FollowUpState& state) {
  return logic::layout_follow_ups(project, written, state.layout);
}

std::optional<ChangeList> group_finish(const Project& project, FollowUpState& state) {
  return logic::auto_layout_groups(project, state.layout);
}

std::optional<std::map<std::string, rec::JsonValue>> preset_values_from_group(const Project&,
                                                                              GroupId) {
  return std::nullopt;
}

}  // namespace follow_ups

}  // namespace qm_core::edit
