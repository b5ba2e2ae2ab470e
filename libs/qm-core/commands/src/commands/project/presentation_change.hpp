// The one change entry of a command that edits the project-wide settings.
#pragma once

#include "commands/body.hpp"
#include "qm/core/model/project/presentation.hpp"

namespace qm_core::commands::project {

// Nothing when the settings stay as they are, else the one presentation entry.
edit::ChangeList presentation_change(const Project& project,
                                     model::presentation::Presentation after);

}  // namespace qm_core::commands::project
