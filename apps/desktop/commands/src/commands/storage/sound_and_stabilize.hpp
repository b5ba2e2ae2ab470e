// Small synchronous commands beside the storage ones: the source text of a sound to preview,
// and what the stabiliser has for a clip (its framing at a moment, how far its analysis got).
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::state {
class AppState;
}

namespace qm_desktop::commands {

// What the area's bodies reach: its services and the call.
struct SoundContext : CallArgs {
  state::AppState& state;
  static SoundContext from(Context& c);
};

// A built-in recorded sound by its catalogue id, else a built-in sound preset (its voice and
// pitch), else a synthesised voice at `pitch` (default 1): the source text that plays it, at the
// voice's own length and `seed` (default 0). "unknown sound" otherwise.
Result sound_preview(SoundContext& c);
// {"kept": [x, y, w, h], "at_us"}: the stabilised framing of the clip at `timeUs` (held to the
// clip's span) and the media's time shown then; null without the clip or its media.
Result stabilize_pick_frame(SoundContext& c);
// {"state", "progress"} of the analysis the clip's stabilisation uses, or the media's own (a
// first ask starts it); null when the media isn't in the project.
Result stabilize_status(SoundContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_SOUND_AND_STABILIZE_BODIES                                                     \
  {"sound_preview", &::qm_desktop::commands::in_context<&::qm_desktop::commands::sound_preview>}, \
      {"stabilize_pick_frame",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::stabilize_pick_frame>},       \
      {"stabilize_status",                                                                        \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::stabilize_status>},
