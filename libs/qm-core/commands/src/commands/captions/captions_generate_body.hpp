// Command bodies of this module (see body.hpp).
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/captions/captions_generate.hpp"

namespace qm_core::commands::captions::captions_generate {
Result run(const Project& project, const CaptionsGenerate& args);
}
