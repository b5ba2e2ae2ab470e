// Arguments of `project_repair`.
#pragma once

#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_repair {

struct ProjectRepair {
  bool allow_footage = false;  // consent to repairs that may change the footage's stacking
  bool operator==(const ProjectRepair&) const = default;
};

const rec::RecordDesc& describe(const ProjectRepair*);

}  // namespace qm_core::commands::project::project_repair
