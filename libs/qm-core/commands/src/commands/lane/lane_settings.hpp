// Bodies of the commands that change one lane's settings: its mix, its lock, its flags and its
// name. None looks at the lane's lock or at its clips; a lane without settings gets them.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/lane/lane_set_flags.hpp"
#include "qm/core/commands/lane/lane_set_locked.hpp"
#include "qm/core/commands/lane/lane_set_mix.hpp"

namespace qm_core::commands::lane::lane_set_mix {
Result run(const Project& project, const LaneSetMix& args);
}

namespace qm_core::commands::lane::lane_set_locked {
Result run(const Project& project, const LaneSetLocked& args);
}

namespace qm_core::commands::lane::lane_set_flags {
Result run(const Project& project, const LaneSetMuted& args);
Result run(const Project& project, const LaneSetSolo& args);
Result run(const Project& project, const LaneSetHidden& args);
Result run(const Project& project, const LaneRename& args);
Result run(const Project& project, const LaneSetEffectsOff& args);
Result run(const Project& project, const LaneSetCollapsed& args);
}  // namespace qm_core::commands::lane::lane_set_flags
