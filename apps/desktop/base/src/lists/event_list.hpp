// The events the program sends to the page, by name; the build writes events.ts from it.
#pragma once

#include <span>
#include <string_view>

namespace qm_desktop::lists {

// Sorted by name.
std::span<const std::string_view> event_names();

bool is_event_name(std::string_view name);

}  // namespace qm_desktop::lists
