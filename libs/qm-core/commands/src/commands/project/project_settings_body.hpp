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

namespace qm_core::commands::project::project_set_background {
Result run(const Project& project, const ProjectSetBackground& args);
}

namespace qm_core::commands::project::project_set_backdrop {
Result run(const Project& project, const ProjectSetBackdrop& args);
}

namespace qm_core::commands::project::project_set_motion_blur {
Result run(const Project& project, const ProjectSetMotionBlur& args);
}

namespace qm_core::commands::project::project_set_brand {
Result run(const Project& project, const ProjectSetBrand& args);
Result run(const Project& project, const ProjectSetSafeZone& args);
Result run(const Project& project, const ProjectSetCover& args);
Result run(const Project& project, const ProjectSetWatermark& args);
}  // namespace qm_core::commands::project::project_set_brand

namespace qm_core::commands::project::project_notes {
Result run(const Project& project, const ProjectNoteAdd& args);
Result run(const Project& project, const ProjectNoteEdit& args);
Result run(const Project& project, const ProjectNoteRemove& args);
}  // namespace qm_core::commands::project::project_notes

namespace qm_core::commands::project::project_repair {
Result run(const Project& project, const ProjectRepair& args);
}
