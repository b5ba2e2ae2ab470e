// The notes list of the project's presentation: the note text rule and the change it makes.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/project/project_notes.hpp"
#include "qm/core/model/project/presentation.hpp"

namespace qm_core::commands::project {

// A note's text as stored: trimmed, not empty, at most 600 characters.
std::expected<std::string, edit::CoreError> note_text(std::string_view text);
// Nothing, or the presentation entry that gives the project this notes list.
edit::ChangeList notes_change(const Project& project,
                              std::vector<model::presentation::ProjectNote> notes);

}  // namespace qm_core::commands::project
