#include "qm/core/edit/follow_ups.hpp"

#include <algorithm>

#include "logic/group_layout.hpp"
#include "qm/core/edit/default_font.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::edit {

namespace {
// The innermost scope's font. A plain pointer: a thread-local with a destructor is registered
// with the C library on each thread's first use, under the dynamic loader's lock, so a call
// thread's first edit would wait for any library another thread is loading meanwhile (an
// export's GPU driver).
thread_local const std::optional<std::string>* font_slot = nullptr;
const std::optional<std::string> no_font;
}  // namespace

const std::optional<std::string>& current_default_font() {
  return font_slot ? *font_slot : no_font;
}

DefaultFontScope::DefaultFontScope(std::optional<std::string> font)
    : font_(std::move(font)), previous_(std::exchange(font_slot, &font_)) {}

DefaultFontScope::~DefaultFontScope() { font_slot = previous_; }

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
