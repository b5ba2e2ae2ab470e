// Bytes every decoded frame's buffer has past its last plane. FFmpeg's scaler, writing straight
// into a frame's planes, stores up to 12 bytes past the end of the last row of a narrow picture
// (widths under 8); the slack keeps those writes inside the buffer.
#pragma once

#include <cstddef>

namespace qm_engine::decode {

inline constexpr std::size_t kFrameTailSlack = 64;

}  // namespace qm_engine::decode
