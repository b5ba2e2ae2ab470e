#pragma once

// Small functions the mix render, the AAC stages and the decoder pool hand to generic code.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm_engine::audio {

// Up to `count` stereo frames of interleaved `samples` from frame `cursor`, advancing the cursor by
// one per frame returned. Looped: the index wraps modulo the frame count. Not looped: stops after
// the last frame, so a short answer means the end. Empty samples give nothing.
std::vector<float> memory_frames(std::uint64_t& cursor, std::span<const float> samples, bool looped,
                                 std::size_t count);
// The same into `out` (whole frames); returns the frames written.
std::size_t memory_frames_into(std::uint64_t& cursor, std::span<const float> samples, bool looped,
                               std::span<float> out);

// Where a loop turns round inside its samples: it plays [0, end) once, then [start, end) over
// and over. Each turn crosses over `seam` frames from what rings on past `end` into `start`, so
// the tail of one pass fades under the next one's beginning. `end` 0: the whole, no seam.
struct LoopTurn {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t seam = 0;
  bool operator==(const LoopTurn&) const = default;
};
// The turn held inside `frames` frames: start before end, the seam within both the repeated part
// and what follows `end`.
LoopTurn held_turn(LoopTurn turn, std::uint64_t frames);
// Channel `ch` of loop frame `j` (from the loop's first frame, 0 and up) through `turn`.
float looped_sample(std::span<const float> samples, const LoopTurn& turn, std::uint64_t j, int ch);
// memory_frames of a looped source that turns round as `turn` says.
std::vector<float> turning_frames(std::uint64_t& cursor, std::span<const float> samples,
                                  const LoopTurn& turn, std::size_t count);

// peak = max(peak, x); a NaN x leaves it.
void keep_peak(float& peak, float x) noexcept;
// The largest |x| of `samples` (0 when empty), NaNs left out: keep_peak over each |x| in turn.
float abs_peak(std::span<const float> samples) noexcept;

// Peak guard sink: a decoded sample x at frame `index` above `ceiling` limits the gain of block
// index / block_frames to ceiling / x (an index past the list is ignored, a NaN quotient leaves the
// gain); `decoded_end` becomes max(decoded_end, index + 1) in every case.
void note_peak_gain(float ceiling, std::span<float> gains, std::size_t block_frames,
                    std::uint64_t& decoded_end, std::uint64_t index, float x) noexcept;

// The bytes before the first zero byte (all of them when none) and that position.
std::pair<std::string, std::size_t> bytes_until_nul(std::string_view bytes);

}  // namespace qm_engine::audio
