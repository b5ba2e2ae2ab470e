/*
 * Mixes the timeline's sound for one block. Each source that overlaps the block gets a buffer of
 * its own, filled by the stretcher, from preloaded samples or from a reader kept open between
 * calls. Effects then run on those buffers, levels are applied while they are summed, and room
 * tone and one-shots are added on top. Readers are held per clip id with the position they have
 * reached, so playing on in order avoids reopening them.
 */
#include <algorithm>
#include <cmath>

#include "audio/frame_math.hpp"
#include "audio/mix_stretch.hpp"
#include "audio/source_effects.hpp"
#include "audio/source_levels.hpp"
#include "audio/source_state.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/audio/source_reader.hpp"

namespace qm_engine::audio {

namespace {

// Reopening a reader costs a seek; within this distance the running one continues.
constexpr std::int64_t kReuseWithinUs = 25000;
// 192 frames are 4 ms at 48 kHz.
constexpr float kEdgeRampFrames = 192.0f;

// 4 ms fade at every source's two ends, so a cut never clicks.
float edge_ramp(const MixSource& s, Time position, std::uint64_t k) {
  // `a` counts the frames since the source's start and `b` those left to its end; the nearer end
  // sets the gain. 96 frames from an end gives 0.5.
  const std::int64_t tau = frames::time_of(static_cast<std::int64_t>(k));
  const std::int64_t a =
      std::max<std::int64_t>(0, frames::truncated(tau + position.us - s.start.us));
  const std::int64_t b = std::max<std::int64_t>(0, frames::truncated(s.end.us - tau - position.us));
  return std::min(static_cast<float>(std::min(a, b)) / kEdgeRampFrames, 1.0f);
}

// Whether every frame of [first, last) is at least a ramp away from both ends: a grows and b
// shrinks with k, so the two outer frames decide.
bool ramp_free(const MixSource& s, Time position, std::uint64_t first, std::uint64_t last) {
  // Needs a range that is not empty, since it looks at `last - 1`; mix() skips sources whose range
  // is empty.
  return edge_ramp(s, position, first) >= 1.0f && edge_ramp(s, position, last - 1) >= 1.0f;
}

// Clip-local frame (frames since the source's start) of block frame `first`.
std::int64_t clip_frame_of_first(const MixSource& s, Time position, std::uint64_t first) {
  // In this case `first` is 0, as the source began at or before the block. Otherwise the result
  // comes out as 0 for the source's first frame.
  if (position >= s.start)
    return static_cast<std::int64_t>(frames::rounded(position.us - s.start.us));
  return static_cast<std::int64_t>(first) -
         static_cast<std::int64_t>(frames::rounded(s.start.us - position.us));
}

void mix_preloaded(const MixSource& s, Time position, std::uint64_t first, std::uint64_t last,
                   std::span<float> samples) {
  const auto& data = **s.preloaded;
  if (data.size() < 2) return;
  const std::int64_t total = static_cast<std::int64_t>(data.size() / 2);
  const double frames_total = static_cast<double>(total);
  // The source's in point in frames, fractions included: 500000 us is 24000.
  const double base = static_cast<double>(s.source_in.us) / 1e6 * 48000.0;
  const std::int64_t f0 = clip_frame_of_first(s, position, first);
  const bool flat = ramp_free(s, position, first, last);
  const auto frame = [&](std::int64_t j, int ch) -> float {
    if (s.looped) {
      j %= total;
      // The remainder of a negative index is negative in C++, so it is moved back into the loop.
      if (j < 0) j += total;
    } else if (j < 0 || j >= total) {
      return 0.0f;
    }
    return data[static_cast<std::size_t>(2 * j + ch)];
  };
  if (s.looped && s.turn.end != 0) {
    // A loop that turns round inside its samples: the source frame counts passes on, unwrapped.
    for (std::uint64_t k = first; k < last; ++k) {
      double x = base + source_frame_at(s, f0 + static_cast<std::int64_t>(k - first));
      // A position that is NaN or before the samples plays from their beginning.
      x = std::isnan(x) ? 0.0 : std::max(x, 0.0);
      const double jf = std::floor(x);
      const auto j = static_cast<std::uint64_t>(jf);
      const float u = static_cast<float>(x - jf);
      const float e = flat ? 1.0f : edge_ramp(s, position, k);
      for (int ch = 0; ch < 2; ++ch) {
        const float a = looped_sample(data, s.turn, j, ch);
        const float b = looped_sample(data, s.turn, j + 1, ch);
        samples[2 * k + static_cast<std::size_t>(ch)] += (a + (b - a) * u) * e;
      }
    }
    return;
  }
  for (std::uint64_t k = first; k < last; ++k) {
    double x = base + source_frame_at(s, f0 + static_cast<std::int64_t>(k - first));
    if (s.looped) {
      // Wrapping the position before splitting it keeps the fraction exact, and `frame` wraps the
      // neighbour, so the last loop frame blends into the first.
      x = std::fmod(x, frames_total);
      if (x < 0) x += frames_total;
    } else {
      x = std::isnan(x) ? 0.0 : std::max(x, 0.0);
    }
    const double jf = std::floor(x);
    const auto j = static_cast<std::int64_t>(jf);
    const double u = x - jf;
    const float e = flat ? 1.0f : edge_ramp(s, position, k);
    for (int ch = 0; ch < 2; ++ch) {
      const float a = frame(j, ch);
      const float b = frame(j + 1, ch);
      // Linear interpolation: position 10.25 gives three quarters of frame 10 and one quarter of
      // frame 11.
      samples[2 * k + static_cast<std::size_t>(ch)] += static_cast<float>(a + (b - a) * u) * e;
    }
  }
}

}  // namespace

std::vector<float> AudioMixer::mix(Time position, std::uint64_t n) {
  std::vector<float> out(2 * n, 0.0f);
  // Cleared on every mix, so when render() mixes a pre-roll first, those peaks do not reach the
  // snapshots.
  lane_peaks.clear();
  const Time block_end{frames::add_sat(position.us, frames::time_of(static_cast<std::int64_t>(n)))};

  using Block = MixSegment;
  std::vector<Block> blocks;

  for (const MixSource& s : sources) {
    if (s.end <= position) {
      // A source that has ended gives up its reader; jumping back to it opens a new one.
      decoders_.erase(s.clip_id);
      continue;
    }
    if (s.start >= block_end) continue;
    const std::uint64_t first =
        frames::rounded(std::max<std::int64_t>(s.start.us - position.us, 0));
    // Rounding times to frames could pass the end of the buffer, hence the cap at `n`.
    const std::uint64_t last =
        std::min<std::uint64_t>(frames::rounded(std::min(s.end, block_end).us - position.us), n);
    if (first >= last) continue;
    const std::uint64_t m = last - first;
    // The timeline moment of the source's first frame here; `s_time` below is the matching moment
    // within the source, which decides whether the open reader is close enough.
    const Time t1{position.us + frames::time_of(static_cast<std::int64_t>(first))};
    const Time s_time{s.source_in.us + frames::trunc_i64(qm_core::model::timing::source_offset(
                                           s.timing, static_cast<double>(t1.us - s.start.us)))};

    // The buffer spans the whole block, with silence outside [first, last), so the source's frames
    // sit at their final index.
    Block block{std::vector<float>(2 * n, 0.0f), &s, first, last};
    if (needs_stretch(s)) {
      if (stretch_source(s, position, first, last, s_time,
                         {decoders_, stretchers_, background_feed}, block.samples))
        blocks.push_back(std::move(block));
      continue;
    }
    if (s.preloaded) {
      mix_preloaded(s, position, first, last, block.samples);
      blocks.push_back(std::move(block));
      continue;
    }

    auto it = decoders_.find(s.clip_id);
    const std::int64_t f0 = clip_frame_of_first(s, position, first);
    // No reader yet, or one standing 25 ms or more from the wanted moment, means opening at
    // `s_time`.
    if (it == decoders_.end() ||
        std::abs(it->second->expected_time.us - s_time.us) >= kReuseWithinUs) {
      auto reader = open_source_reader(s, s_time, background_feed);
      if (!reader) {
        // A source that cannot be opened stays silent in this block, and the next block tries
        // again.
        decoders_.erase(s.clip_id);
        continue;
      }
      auto state =
          std::make_unique<SourceState>(SourceState{std::move(*reader), s_time, s_time, f0, f0, 0});
      it = decoders_.insert_or_assign(s.clip_id, std::move(state)).first;
    }
    SourceState& st = *it->second;
    // A small jump keeps the reader: the sound goes on from where it stands, and the drift
    // counts towards the next reopening.
    if (f0 != st.next_frame) {
      // Moving the anchor by the same amount cancels the jump: from frame 4800 to 4900 the anchor
      // gains 100.
      st.anchor += f0 - st.next_frame;
      st.next_frame = f0;
    }

    // Positions are measured from where the reader opened, so a frame plays the same source
    // position however the timeline is cut into blocks.
    const double anchor = source_frame_at(s, st.anchor);
    // How far block frame `i` lies, in source frames, beyond the reader's present position. It
    // uses `st.consumed`, which must therefore stay unchanged until the frames have been written.
    const auto position_of = [&](std::uint64_t i) {
      return (source_frame_at(s, f0 + static_cast<std::int64_t>(i)) - anchor) -
             static_cast<double>(st.consumed);
    };
    const double total = position_of(m);
    // One frame more than the rounded-up span gives interpolation its right-hand neighbour. A
    // total of 1536.4 asks for 1538 frames, consumes 1536 and puts 2 back, and the next block
    // starts at 0.4.
    const double need = std::ceil(total) + 1.0;
    // At least one frame is read, and the bound keeps the conversion to an integer in range.
    const std::size_t want = need < 1.0 ? 1 : static_cast<std::size_t>(std::min(need, 1e9));
    const std::vector<float> d = denoised_frames(st.reader, want);
    const std::size_t have = d.size() / 2;
    const double consumed_f = std::max(0.0, std::floor(total));
    const std::size_t consumed =
        std::min(have, static_cast<std::size_t>(std::min(consumed_f, 1e9)));
    if (consumed < have) st.reader.put_back(std::span<const float>(d).subspan(2 * consumed));
    // 125/6 us is one frame at 48 kHz, so 48000 frames make 1000000 us. `st.consumed` does not yet
    // include this block, whose share is in `total`.
    st.expected_time = Time{frames::add_sat(
        st.opened_at.us,
        frames::trunc_i64((total + static_cast<double>(st.consumed)) * 125.0 / 6.0))};
    st.next_frame = f0 + static_cast<std::int64_t>(m);
    const auto sample = [&](std::int64_t j, int ch) -> float {
      // Frames beyond what the reader delivered are silence, so a source that runs out early does
      // not read past the buffer.
      if (j < 0 || static_cast<std::size_t>(j) >= have) return 0.0f;
      return d[static_cast<std::size_t>(2 * j + ch)];
    };
    const bool flat = ramp_free(s, position, first, last);
    if (s.speed == 1.0 && !qm_core::model::timing::varies(s.timing)) {
      // At the source's own pace every frame lands on a read frame: a plain copy.
      const std::int64_t j0 = f0 - st.anchor - static_cast<std::int64_t>(st.consumed);
      float* to = block.samples.data() + 2 * first;
      for (std::uint64_t i = 0; i < m; ++i) {
        const std::int64_t j = j0 + static_cast<std::int64_t>(i);
        const float e = flat ? 1.0f : edge_ramp(s, position, first + i);
        to[2 * i] = sample(j, 0) * e;
        to[2 * i + 1] = sample(j, 1) * e;
      }
      // Added after the copy, because `j0` counts from the old value.
      st.consumed += consumed;
      blocks.push_back(std::move(block));
      continue;
    }
    for (std::uint64_t i = 0; i < m; ++i) {
      // The fractional position blends two read frames, and both channels share it and the edge
      // gain.
      const double x = position_of(i);
      const double jf = std::floor(x);
      const auto j = static_cast<std::int64_t>(jf);
      const double u = x - jf;
      const float e = flat ? 1.0f : edge_ramp(s, position, first + i);
      for (int ch = 0; ch < 2; ++ch) {
        const float a = sample(j, ch);
        const float b = sample(j + 1, ch);
        block.samples[2 * (first + i) + static_cast<std::size_t>(ch)] +=
            static_cast<float>(a + (b - a) * u) * e;
      }
    }
    st.consumed += consumed;
    blocks.push_back(std::move(block));
  }

  // The jobs are built once `blocks` is complete, and the levels below are applied to the samples
  // after the effects.
  std::vector<SourceJob> jobs = mix_jobs(blocks, effects_);
  run_source_jobs(jobs);

  // Lane peaks are gathered only when a level queue will receive them.
  const LevelContext context{voice_spans, effect_spans, position,
                             level_queue ? &lane_peaks : nullptr};
  for (const auto& b : blocks)
    add_source_levels(*b.source, b.samples, b.first, b.last, context, out);

  for (const auto& bed : room_tone_beds) {
    if (!(bed.start < block_end && bed.end > position) || !bed.samples || bed.samples->size() < 2)
      continue;
    const auto& loop = *bed.samples;
    const std::int64_t total = static_cast<std::int64_t>(loop.size() / 2);
    const std::uint64_t first =
        frames::rounded(std::max<std::int64_t>(bed.start.us - position.us, 0));
    const std::uint64_t last =
        std::min<std::uint64_t>(frames::rounded(std::min(bed.end, block_end).us - position.us), n);
    for (std::uint64_t k = first; k < last; ++k) {
      const std::int64_t tau = frames::time_of(static_cast<std::int64_t>(k));
      const std::int64_t a = frames::truncated(tau + position.us - bed.start.us);
      const std::int64_t b = frames::truncated(bed.end.us - tau - position.us);
      // The loop starts with the bed and wraps by whole frames, so its phase does not depend on
      // how the timeline is cut into blocks.
      const std::size_t j = static_cast<std::size_t>(std::max<std::int64_t>(a, 0) % total);
      // Fades over 1440 frames, 30 ms, at both ends of the bed: 720 frames in gives 0.5.
      const float w = std::clamp(static_cast<float>(std::min(a, b)) / 1440.0f, 0.0f, 1.0f);
      out[2 * k] += loop[2 * j] * bed.gain * w;
      out[2 * k + 1] += loop[2 * j + 1] * bed.gain * w;
    }
  }

  for (const auto& shot : one_shots) {
    if (!shot.samples) continue;
    const auto& data = *shot.samples;
    const std::int64_t frames_total = static_cast<std::int64_t>(data.size() / 2);
    const std::int64_t delta = shot.start.us - position.us;
    // The shot's first frame relative to the block, negative when it began earlier. A start 10000
    // us before the block gives -480, so the block opens with sample frame 480. Rounding the
    // distance and then negating it treats both directions alike.
    const std::int64_t o = delta >= 0 ? static_cast<std::int64_t>(frames::rounded(delta))
                                      : -static_cast<std::int64_t>(frames::rounded(-delta));
    const auto nn = static_cast<std::int64_t>(n);
    if (!(o < nn && o + frames_total > 0)) continue;
    // Covers just the overlap of shot and block, which keeps `k - o` inside the samples and `k`
    // inside the output.
    for (std::int64_t k = std::max<std::int64_t>(o, 0); k < std::min(o + frames_total, nn); ++k) {
      out[static_cast<std::size_t>(2 * k)] +=
          data[static_cast<std::size_t>(2 * (k - o))] * shot.gain;
      out[static_cast<std::size_t>(2 * k + 1)] +=
          data[static_cast<std::size_t>(2 * (k - o) + 1)] * shot.gain;
    }
  }
  return out;
}

std::size_t AudioMixer::open_readers() const noexcept { return decoders_.size(); }

// Lists clips whose voice chain takes off more than 0.05 dB, so tiny reductions are not reported;
// render() copies the list into its snapshots.
std::vector<std::pair<ClipId, float>> AudioMixer::voice_reductions() const {
  std::vector<std::pair<ClipId, float>> out;
  for (const auto& [id, effects] : effects_)
    if (effects->voice_chain) {
      const double r = std::max(0.0, effects->voice_chain->reduction_db());
      if (r > 0.05) out.emplace_back(id, static_cast<float>(r));
    }
  return out;
}

}  // namespace qm_engine::audio
