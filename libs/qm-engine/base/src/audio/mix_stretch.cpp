/*
 * Adds one clip's frames to a mix block through a time stretcher that is kept per clip id from one
 * block to the next. A call compares the source time it is asked for with the time at which the
 * last block ended, and either carries on with the stored state or builds a new reader and
 * stretcher. Frames then come from preloaded memory or from the streaming reader, and the end time
 * is stored for the next call. Blocks of a clip therefore have to be rendered in order to join
 * without a restart.
 */
#include "audio/mix_stretch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/frame_math.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/engine/audio/helpers.hpp"
#include "qm/engine/audio/source_reader.hpp"

namespace qm_engine::audio {

namespace timing = qm_core::model::timing;

namespace {

constexpr std::int64_t kReuseWithinUs = 25000;
constexpr std::uint64_t kRampChunk = 256;

}  // namespace

bool needs_stretch(const MixSource& s) {
  if (timing::varies(s.timing)) return s.keep_pitch || std::abs(s.pitch_ratio - 1.0) > 0.000001;
  // Without kept pitch or a pitch shift the rate equals the speed, say 1.5 and 1.5, so plain
  // resampling will do. Kept pitch at 1.5 gives rate 1.0, and the difference of 0.5 asks for the
  // stretcher.
  return std::abs(s.speed - s.rate) > 0.001;
}

bool stretch_source(const MixSource& s, Time position, std::uint64_t first, std::uint64_t last,
                    Time s_time, StretchMaps maps, std::span<float> block) {
  auto it = maps.stretchers.find(s.clip_id);
  // A stretcher whose streaming reader has gone cannot continue, so both are rebuilt together.
  const bool reader_lost = !s.preloaded && !maps.decoders.contains(s.clip_id);
  if (it == maps.stretchers.end() || reader_lost ||
      std::abs(it->second->expected_time.us - s_time.us) >= kReuseWithinUs) {
    if (!s.preloaded) {
      auto reader = open_source_reader(s, s_time, maps.background_feed);
      if (!reader) {
        // Erasing the old reader makes the next call see it as lost and try to open one again.
        maps.decoders.erase(s.clip_id);
        return false;
      }
      maps.decoders.insert_or_assign(s.clip_id, std::make_unique<SourceState>(SourceState{
                                                    std::move(*reader), s_time, s_time, 0, 0, 0}));
    }
    // The clamp comes before the unsigned cast, since a negative time would turn into a huge frame
    // number.
    const auto read_position =
        static_cast<std::uint64_t>(frames::truncated(std::max<std::int64_t>(s_time.us, 0)));
    it = maps.stretchers
             .insert_or_assign(s.clip_id,
                               std::make_unique<StretchState>(StretchState{
                                   stretch::Stretcher(s.speed, s.rate), s_time, read_position}))
             .first;
  }
  StretchState& st = *it->second;
  const std::uint64_t m = last - first;
  const Time t1{position.us + frames::time_of(static_cast<std::int64_t>(first))};
  const bool varying = timing::varies(s.timing);

  std::vector<float> produced;
  if (s.preloaded) {
    const auto& data = **s.preloaded;
    const stretch::SampleReader memory = [&](std::size_t count) {
      if (s.looped && s.turn.end != 0) return turning_frames(st.read_position, data, s.turn, count);
      return memory_frames(st.read_position, data, s.looped, count);
    };
    produced = st.stretcher.produce(m, memory);
  } else {
    auto dit = maps.decoders.find(s.clip_id);
    if (dit == maps.decoders.end()) return false;
    AudioReader& reader = dit->second->reader;
    // Past the file's end the reader answers with silence, which the clip's end cuts off.
    const stretch::SampleReader streaming = [&](std::size_t count) {
      return denoised_frames(reader, count);
    };
    if (varying) {
      produced.reserve(2 * m);
      for (std::uint64_t j = 0; j < m; j += kRampChunk) {
        const std::uint64_t c = std::min(kRampChunk, m - j);
        // The speed is held for up to 256 frames and sampled at their middle: the first full chunk
        // uses the speed 128 frames, about 2667 us, after `t1`.
        const double v = timing::speed_at(
            s.timing, static_cast<double>(t1.us - s.start.us) +
                          (static_cast<double>(j) + static_cast<double>(c) * 0.5) / 48000.0 * 1e6);
        st.stretcher.set_speed(std::max(v, 0.05));
        st.stretcher.set_rate((s.keep_pitch ? 1.0 : std::max(v, 0.01)) * s.pitch_ratio);
        const auto part = st.stretcher.produce(c, streaming);
        produced.insert(produced.end(), part.begin(), part.end());
      }
    } else {
      produced = st.stretcher.produce(m, streaming);
    }
  }
  // Samples are added, so other sources in the block survive; `block` must hold at least 2 * last
  // samples.
  for (std::uint64_t i = 0; i < 2 * m; ++i) block[2 * first + i] += produced[i];

  if (varying) {
    st.expected_time = Time{frames::trunc_i64(timing::source_time(
        s.timing, static_cast<double>(position.us) + static_cast<double>(last) / 48000.0 * 1e6))};
  } else {
    // At a fixed speed the source moves on by the frames times the speed: 480 frames at 1.5 are
    // 15000 us.
    st.expected_time = Time{frames::add_sat(
        s_time.us, frames::trunc_i64(static_cast<double>(m) * s.speed / 48000.0 * 1e6))};
  }
  if (auto dit = maps.decoders.find(s.clip_id); dit != maps.decoders.end())
    dit->second->expected_time = st.expected_time;
  return true;
}

}  // namespace qm_engine::audio
