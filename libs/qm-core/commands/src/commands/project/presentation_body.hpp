// Command bodies of this module (see body.hpp): how recorded input shows (cursor, key chips,
// sounds, master mix) and which project template built the project.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "commands/body.hpp"
#include "qm/core/commands/project/project_set_presentation.hpp"
#include "qm/core/commands/project/project_set_template_use.hpp"

namespace qm_core::commands::project::project_set_presentation {

// "#RRGGBB" in upper case from six hex digits with any leading "#" and spaces around them.
std::expected<std::string, edit::CoreError> normalize_hex_colour(std::string_view text);

}  // namespace qm_core::commands::project::project_set_presentation
