// Command bodies of this module (see body.hpp): the canvas colour and backdrop, the project-wide
// settings kept in the presentation (motion blur, brand, safe zone, cover, watermark, notes) and
// the lane repair.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/project/project_notes.hpp"
#include "qm/core/commands/project/project_repair.hpp"
#include "qm/core/commands/project/project_set_backdrop.hpp"
#include "qm/core/commands/project/project_set_background.hpp"
#include "qm/core/commands/project/project_set_brand.hpp"
#include "qm/core/commands/project/project_set_motion_blur.hpp"
#include "qm/core/model/project/presentation.hpp"

namespace qm_core::commands::project {

// A note's text as stored: trimmed, not empty, at most 600 characters.
std::expected<std::string, edit::CoreError> note_text(std::string_view text);
// Nothing, or the presentation entry that gives the project this notes list.
edit::ChangeList notes_change(const Project& project,
                              std::vector<model::presentation::ProjectNote> notes);

// Fills what the presentation has not set itself from a kit's defaults; whether it changed.
bool apply_kit_defaults(const model::brand::KitDefaults& defaults,
                        model::presentation::Presentation& presentation);
// "#RRGGBB" in upper case from a colour with any number of leading "#".
std::expected<std::string, edit::CoreError> brand_colour(std::string_view text);

}  // namespace qm_core::commands::project

