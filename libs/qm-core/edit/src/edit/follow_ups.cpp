#include "qm/core/edit/follow_ups.hpp"

#include <algorithm>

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

std::optional<ChangeList> group_follow_up(const Project&, const ChangeList&, FollowUpState&) {
  return std::nullopt;
}

std::optional<ChangeList> group_finish(const Project&, FollowUpState&) { return std::nullopt; }

std::optional<std::map<std::string, rec::JsonValue>> preset_values_from_group(const Project&,
                                                                              GroupId) {
  return std::nullopt;
}

}  // namespace follow_ups

}  // namespace qm_core::edit
