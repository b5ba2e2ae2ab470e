// Command bodies of this module (see body.hpp): the beat and the play area, zoom steps and
// deletes, moving layers by a share of the canvas, new markers, and the clip settings that
// change every listed clip the same way.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/clips_nudge.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/marker/marker_add.hpp"
#include "qm/core/commands/timeline/beat.hpp"
#include "qm/core/commands/timeline/play_area.hpp"
#include "qm/core/commands/zoom/zoom_delete.hpp"
#include "qm/core/commands/zoom/zoom_split.hpp"

namespace qm_core::commands::timeline::beat {
Result run(const Project& project, const TimelineSetBeat& args);
}
namespace qm_core::commands::timeline::play_area {
Result run(const Project& project, const PlayAreaSet& args);
Result run(const Project& project, const PlayAreaClear& args);
}  // namespace qm_core::commands::timeline::play_area
namespace qm_core::commands::zoom::zoom_split {
Result run(const Project& project, const ZoomSplit& args);
}
namespace qm_core::commands::zoom::zoom_delete {
Result run(const Project& project, const ZoomDelete& args);
}
namespace qm_core::commands::clip::clips_nudge {
Result run(const Project& project, const ClipsNudge& args);
}
namespace qm_core::commands::marker::marker_add {
Result run(const Project& project, const MarkerAdd& args);
}
namespace qm_core::commands::clip::clip_set_audio {
Result run(const Project& project, const ClipSetLoop& args);
Result run(const Project& project, const ClipSetFades& args);
}  // namespace qm_core::commands::clip::clip_set_audio
namespace qm_core::commands::clip::clip_sound {
Result run(const Project& project, const ClipSetSpace& args);
Result run(const Project& project, const ClipSetCrossfade& args);
}  // namespace qm_core::commands::clip::clip_sound
namespace qm_core::commands::clip::group_layout {
Result run(const Project& project, const ClipSetSizing& args);
}
