// Arguments of `project_set_aspect`.
#pragma once

#include "qm/core/commands/result.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_set_aspect {

struct ProjectSetAspect {
  model::project::Aspect aspect{};
  bool operator==(const ProjectSetAspect&) const = default;
};

const rec::RecordDesc& describe(const ProjectSetAspect*);

// The body (commands/project/reformat_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectSetAspect& args);

}  // namespace qm_core::commands::project::project_set_aspect
