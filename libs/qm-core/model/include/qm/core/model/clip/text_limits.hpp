// How much text one layer holds: edits refuse more, and drawing lays out no more than this of a
// text an older project already holds, so one huge text can't stall a frame.
#pragma once

#include <cstddef>

namespace qm_core::model::clip {

// In characters (Unicode scalar values), a text's spans counted together.
inline constexpr std::size_t kLongestText = 20000;

}  // namespace qm_core::model::clip
