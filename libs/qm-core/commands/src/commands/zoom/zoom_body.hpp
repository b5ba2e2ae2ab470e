// Command bodies of this module (see body.hpp): adding a zoom, in steps when it has them, and
// changing one block.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/commands/zoom/zoom_modify.hpp"

namespace qm_core::commands::zoom::zoom_add {
Result run(const Project& project, const ZoomAdd& args);
}

namespace qm_core::commands::zoom::zoom_modify {
Result run(const Project& project, const ZoomModify& args);
}
