// Command bodies of this module (see body.hpp).
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/project/project_reformat.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"

namespace qm_core::commands::project::project_reformat {
// The fit in `args` is passed on together with the new aspect.
Result run(const Project& project, const ProjectReformat& args);
}

namespace qm_core::commands::project::project_set_aspect {
// An aspect equal to the project's gives an empty list, not an error.
Result run(const Project& project, const ProjectSetAspect& args);
}
