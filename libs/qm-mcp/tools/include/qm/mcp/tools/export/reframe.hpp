// A copy of a project laid out for another aspect, as exports and frames in another shape take
// it. Following the cursor fills the shape and pans the footage after the recording's pointer.
#pragma once

#include <expected>
#include <string>

#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/export_request.hpp"

namespace qm_mcp {

// The copy's title names the shape ("Demo 9x16"); the edit's sentence when it can't be made.
std::expected<qm_core::model::project::Project, std::string> reframed_copy(
    const qm_core::model::project::Project& project, const qm_core::model::project::Aspect& aspect,
    ReframeMode mode);

}  // namespace qm_mcp
