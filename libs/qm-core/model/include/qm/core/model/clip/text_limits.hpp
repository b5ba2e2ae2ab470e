// How much text one layer holds: edits refuse more, and drawing lays out no more than this of a
// text an older project already holds, so one huge text can't stall a frame. At the default
// size and box this much still fits the largest text picture a frame draws.
#pragma once

#include <cstddef>

namespace qm_core::model::clip {

// In characters (Unicode scalar values), a text's spans counted together.
inline constexpr std::size_t kLongestText = 2000;

}  // namespace qm_core::model::clip
