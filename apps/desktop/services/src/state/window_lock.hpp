// The name the person's window writes into the package locks of the projects it has open.
#pragma once

#include <string_view>

namespace qm_desktop::state {

inline constexpr std::string_view window_lock_holder = "Quillmont (the window)";

}  // namespace qm_desktop::state
