/*
 * Holds the fixed table of event names and answers whether a name is in it by binary search, which
 * is why the table has to stay sorted.
 */
#include "lists/event_list.hpp"

#include <algorithm>
#include <array>

namespace qm_desktop::lists {

namespace {

// The size is written out: a 56th name fails to compile until it is raised, and a size left too
// large adds empty names at the end, which fail the sort check below.
constexpr std::array<std::string_view, 55> names = {
    "agent:activity",      "agent:folder-ask",     "agent:folder-asked",
    "announcements:changed", "app:navigate",       "assistant:models",
    "assistant:step",      "brands:changed",       "camera:pause",
    "camera:record",       "camera:stop",          "capture:agent",
    "capture:level",       "capture:recovered",    "capture:script",
    "capture:shortcut",    "code:error",           "code:missing",
    "code:rendered",       "countdown:key",        "export:cancelled",
    "export:done",         "export:failed",        "export:fonts_missing",
    "export:job",          "export:progress",     "export:queue",         "export:queue-end",
    "fontpacks:state",     "fonts:changed",        "kiv-pass:stage",
    "kiv-pass:video",      "language:progress",    "library:covers",
    "media:download",      "media:import",         "media:proxy",
    "media:thumbnail",     "media:waveform",       "preview:time",
    "project:external",    "projects:open-changed", "review:changed",
    "screenshot:changed",  "screenshot:export",   "self-check:progress",  "settings:changed",
    "storage:cache-move",  "task:progress",        "tray:action",
    "tray:open-project",   "update:status",        "version:go-back",
    "version:go-back-ask", "voiceover:level",
};

// The order is by character code: "project:external" precedes "projects:open-changed" because ':'
// is lower than 's'. A name put in the wrong place stops the build.
static_assert(std::ranges::is_sorted(names));

}  // namespace

std::span<const std::string_view> event_names() { return names; }

bool is_event_name(std::string_view name) { return std::ranges::binary_search(names, name); }

}  // namespace qm_desktop::lists
