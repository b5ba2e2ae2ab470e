// The answer of every edit of the open project: what the step touched, the new state of
// everything it touched (a ProjectDelta the page patches its copy with), and the labels undo
// and redo would now take. Written straight as JSON text in the records' declared order.
#pragma once

#include <string>

#include "qm/core/edit/document.hpp"

namespace qm_desktop::commands {

std::string touched_text(const qm_core::edit::Touched& touched);
std::string project_delta_text(const qm_core::edit::Touched& touched,
                               const qm_core::model::project::Project& project);
// {"change", "delta", "undo_label", "redo_label"}
std::string edit_reply_text(const qm_core::edit::Touched& touched,
                            const qm_core::edit::Document& document);

}  // namespace qm_desktop::commands
