// Body of prop_lock: locked values on the clips themselves, locked aspects in the project's
// protections. Enforcing them is the document's.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/prop_lock.hpp"

namespace qm_core::commands::clip::prop_lock {
Result run(const Project& project, const PropLock& args);
}
