/*
 * Helpers for interleaved stereo samples held in memory, plus peak measuring and a byte-string
 * split. The copying functions advance a frame cursor owned by the caller, so successive calls
 * continue where the last one stopped. A LoopTurn has to go through held_turn, with the buffer's
 * own frame count, before looped_sample or turning_frames gets it, because those index the samples
 * without bounds checks.
 */
#include "qm/engine/audio/helpers.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm_engine::audio {

// Returns the frames written. A looped cursor keeps growing and only the index wraps: with 100
// frames, cursor 250 and room for 80, it copies frames 50 to 99, then 0 to 29, and leaves the
// cursor at 330. Unlooped, it stops short at the end. An empty source returns before the modulo
// could divide by zero.
std::size_t memory_frames_into(std::uint64_t& cursor, std::span<const float> samples, bool looped,
                               std::span<float> out) {
  const std::uint64_t total = samples.size() / 2;
  const std::size_t want = out.size() / 2;
  if (total == 0) return 0;
  std::size_t done = 0;
  while (done < want) {
    std::uint64_t index = cursor;
    if (looped) {
      index %= total;
    } else if (index >= total) {
      break;
    }
    // Copy the longest run that needs no wrap in one go.
    const std::size_t run =
        static_cast<std::size_t>(std::min<std::uint64_t>(want - done, total - index));
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(2 * index), 2 * run,
                out.begin() + static_cast<std::ptrdiff_t>(2 * done));
    done += run;
    cursor += run;
  }
  return done;
}

std::vector<float> memory_frames(std::uint64_t& cursor, std::span<const float> samples, bool looped,
                                 std::size_t count) {
  std::vector<float> out(2 * count);
  out.resize(2 * memory_frames_into(cursor, samples, looped, out));
  return out;
}

// An impossible turn becomes all zeros, which looped_sample takes as looping the whole buffer. The
// seam may not outlast the loop or the frames after its end, since the fade reads those: 1000
// frames with start 200, end 900 and seam 300 keep a seam of 100.
LoopTurn held_turn(LoopTurn turn, std::uint64_t frames) {
  if (turn.end == 0 || turn.end > frames || turn.start >= turn.end) return LoopTurn{0, 0, 0};
  turn.seam = std::min({turn.seam, turn.end - turn.start, frames - turn.end});
  return turn;
}

// j counts frames played, not a place in the buffer. With start 200, end 900 and seam 100, j = 950
// gives u = 50: frame 250 at weight 0.505 mixed with frame 950 at 0.495.
float looped_sample(std::span<const float> samples, const LoopTurn& turn, std::uint64_t j, int ch) {
  const std::uint64_t total = samples.size() / 2;
  if (total == 0) return 0.0f;
  const auto at = [&](std::uint64_t k) { return samples[2 * k + static_cast<std::size_t>(ch)]; };
  if (turn.end == 0) return at(j % total);
  if (j < turn.end) return at(j);
  const std::uint64_t u = (j - turn.end) % (turn.end - turn.start);
  const float here = at(turn.start + u);
  // Also keeps a seam of zero away from the division below.
  if (u >= turn.seam) return here;
  // The pass before rings on past its end, fading under this one's start.
  const float w = (static_cast<float>(u) + 0.5f) / static_cast<float>(turn.seam);
  return here * w + at(turn.end + u) * (1.0f - w);
}

// Unlike memory_frames this never runs short: it gives count frames, or none, with the cursor
// unmoved, when the source lacks a whole frame.
std::vector<float> turning_frames(std::uint64_t& cursor, std::span<const float> samples,
                                  const LoopTurn& turn, std::size_t count) {
  if (samples.size() < 2) return {};
  std::vector<float> out(2 * count);
  for (std::size_t i = 0; i < count; ++i, ++cursor) {
    out[2 * i] = looped_sample(samples, turn, cursor, 0);
    out[2 * i + 1] = looped_sample(samples, turn, cursor, 1);
  }
  return out;
}

void keep_peak(float& peak, float x) noexcept {
  if (!std::isnan(x)) peak = std::max(peak, x);
}

float abs_peak(std::span<const float> samples) noexcept {
  float peak = 0.0f;
  std::size_t i = 0;
#if defined(__SSE2__)
  // max(|x|, peak) four at a time keeps the peak where x is NaN, as keep_peak does, and the
  // lanes' largest is the same in whatever order they are taken.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 lanes = _mm_setzero_ps();
  for (; i + 4 <= samples.size(); i += 4)
    lanes = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples.data() + i), magnitude), lanes);
  alignas(16) float kept[4];
  _mm_store_ps(kept, lanes);
  for (const float x : kept) keep_peak(peak, x);
#endif
  // Takes the up to three samples left over, or the whole span without SSE2.
  for (; i < samples.size(); ++i) keep_peak(peak, std::fabs(samples[i]));
  return peak;
}

// Lowers the gain of the block holding index just enough to bring x to the ceiling: 1.8 against
// 0.9 gives 0.5. Gains never rise here. x is expected as a magnitude, since a negative value
// wouldn't exceed a positive ceiling. decoded_end advances even when the block lies past gains.
void note_peak_gain(float ceiling, std::span<float> gains, std::size_t block_frames,
                    std::uint64_t& decoded_end, std::uint64_t index, float x) noexcept {
  const std::uint64_t block = index / std::max<std::size_t>(block_frames, 1);
  if (x > ceiling && block < gains.size()) {
    const float limit = ceiling / x;
    if (!std::isnan(limit)) gains[block] = std::min(gains[block], limit);
  }
  decoded_end = std::max(decoded_end, index + 1);
}

// Without a NUL, find gives npos and the min turns it into the full size, so a second value equal
// to bytes.size() means none was found.
std::pair<std::string, std::size_t> bytes_until_nul(std::string_view bytes) {
  const std::size_t at = std::min(bytes.find('\0'), bytes.size());
  return {std::string(bytes.substr(0, at)), at};
}

}  // namespace qm_engine::audio
