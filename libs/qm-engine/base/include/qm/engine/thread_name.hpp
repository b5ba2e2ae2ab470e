#pragma once

#include <string_view>

namespace qm_engine {

// Names the calling thread as the system shows it (/proc/self/task/*/comm): the first 15 bytes
// of `name`, all a thread's name may hold.
void name_this_thread(std::string_view name) noexcept;

}  // namespace qm_engine
