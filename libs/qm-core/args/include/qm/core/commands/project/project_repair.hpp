// Arguments of `project_repair`.
#pragma once

#include "qm/core/commands/result.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_repair {

struct ProjectRepair {
  bool allow_footage = false;  // consent to repairs that may change the footage's stacking
  bool operator==(const ProjectRepair&) const = default;
};

const rec::RecordDesc& describe(const ProjectRepair*);

// The body (commands/project/project_repair_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectRepair& args);

}  // namespace qm_core::commands::project::project_repair
