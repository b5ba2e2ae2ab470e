/*
 * Feeds 440 Hz tones through MasterLimiter and checks how many frames come out and how loud they
 * are. process_block resizes the caller's block: the first 240 frames stay inside as look-ahead
 * until flush hands them over, after which a new run starts from nothing.
 */
#include "qm/engine/audio/master_limiter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qm_engine::audio {
namespace {

std::vector<float> tone(std::size_t frames, float amplitude) {
  std::vector<float> s(2 * frames);
  for (std::size_t f = 0; f < frames; ++f)
    s[2 * f] = s[2 * f + 1] =
        amplitude * static_cast<float>(std::sin(2 * M_PI * 440.0 * f / 48000.0));
  return s;
}

TEST(MasterLimiter, LookaheadIsPaidOnceAndFlushGivesItBack) {
  MasterLimiter limiter(-1.0f);
  EXPECT_TRUE(limiter.flush().empty()) << "nothing processed, nothing held";
  struct Step {
    std::size_t in, out;
  };
  std::size_t total_in = 0, total_out = 0;
  // The first 100 frames are swallowed whole. After 1,100 in, all but 240 are out, hence 860; from
  // then on output matches input.
  for (const auto [in, out] : {Step{100, 0}, Step{1000, 860}, Step{500, 500}}) {
    auto block = tone(in, 0.3f);
    limiter.process_block(block);
    EXPECT_EQ(block.size(), 2 * out) << in;
    total_in += in;
    total_out += block.size() / 2;
  }
  total_out += limiter.flush().size() / 2;
  EXPECT_EQ(total_out, total_in);
  // After a flush the next run pays the look-ahead again.
  auto again = tone(1000, 0.3f);
  limiter.process_block(again);
  EXPECT_EQ(again.size(), 2 * 760u);
}

TEST(MasterLimiter, GainIsAppliedAndPeaksStayUnderTheCeiling) {
  struct Case {
    float ceiling_db, gain, amplitude;
  };
  // 0.2 × 2 = 0.4 fits under the -1 dB ceiling of 0.89, whereas 0.5 × 8 = 4 has to be held down to
  // 0.71.
  for (const auto [ceiling_db, gain, amplitude] :
       {Case{-1.0f, 2.0f, 0.2f}, Case{-3.0f, 8.0f, 0.5f}, Case{4.0f, 1.0f, 0.9f}}) {
    MasterLimiter limiter(ceiling_db, gain);
    EXPECT_LE(limiter.ceiling_db(), 0.0f);
    auto block = tone(48000, amplitude);
    limiter.process_block(block);
    const float ceiling = std::pow(10.0f, limiter.ceiling_db() / 20.0f);
    float peak = 0;
    for (float v : block) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, ceiling + 1e-6f) << ceiling_db;
    // Quiet enough for the ceiling: the gain shows in full (the 440 Hz tone passes the 16 kHz
    // low-pass at unity).
    if (gain * amplitude < ceiling * 0.9f) {
      EXPECT_NEAR(peak, gain * amplitude, 0.01f) << ceiling_db;
    }
  }
}

}  // namespace
}  // namespace qm_engine::audio
