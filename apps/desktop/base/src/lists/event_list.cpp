#include "lists/event_list.hpp"

#include <algorithm>
#include <array>

namespace qm_desktop::lists {

namespace {

// Every name here has a listener in the page. The program sends a few more that no page
// listens for, and they are left out on purpose:
// - "export:progress", "export:done", "export:failed", "export:cancelled",
//   "export:fonts_missing", "export:queue" and "export:queue-end": "export:job" carries each
//   queued export's state, progress, file and refusal to the page, a batch as its one row.
// - "code:rendered" and "code:missing": the live preview draws a code layer's frames as they
//   come on its own; the page has nothing to redraw.
// - "capture:level" and "voiceover:level": the sound levels for a teleprompter and a voice-over
//   meter, which no page shows yet.
// - "capture:recovered": a recording recovered at start-up goes to the library with its clips;
//   no page announces it yet.
// - "kiv-pass:stage": the pass card's stage video, which no page asks for yet.
// - "projects:open-changed": no page lists the window's open projects yet.
constexpr std::array<std::string_view, 42> names = {
    "agent:activity",     "agent:folder-ask",
    "agent:folder-asked", "announcements:changed",
    "app:navigate",       "app:seek",
    "assistant:models",   "assistant:step",
    "brands:changed",     "camera:pause",
    "camera:record",      "camera:stop",
    "capture:agent",      "capture:script",
    "capture:shortcut",   "code:error",
    "countdown:key",      "export:job",
    "fontpacks:state",    "fonts:changed",
    "kiv-pass:video",     "language:progress",
    "library:covers",     "media:download",
    "media:import",       "media:proxy",
    "media:thumbnail",    "media:waveform",
    "preview:time",       "project:external",
    "review:changed",     "screenshot:changed",
    "screenshot:export",  "self-check:progress",
    "settings:changed",   "storage:cache-move",
    "task:progress",      "tray:action",
    "tray:open-project",  "update:status",
    "version:go-back",    "version:go-back-ask",
};

static_assert(std::ranges::is_sorted(names));

}  // namespace

std::span<const std::string_view> event_names() { return names; }

bool is_event_name(std::string_view name) { return std::ranges::binary_search(names, name); }

}  // namespace qm_desktop::lists
