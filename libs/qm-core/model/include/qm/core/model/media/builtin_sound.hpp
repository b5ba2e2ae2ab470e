// Whether a reference names one of the program's own sounds rather than a file of the person's
// (favourites lists leave these out).
#pragma once

#include <string_view>

namespace qm_core::model::media {

// True for "music:…" and "sfx:…" references (the prefixes exactly, case and all).
bool is_builtin_sound(std::string_view reference);

}  // namespace qm_core::model::media
