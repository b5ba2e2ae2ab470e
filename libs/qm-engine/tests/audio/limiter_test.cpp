#include "qm/engine/audio/limiter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio/audio_test_media.hpp"

namespace qm_engine::dsp {
namespace {
namespace media = qm_engine::audio::test_media;

TEST(Limiter, CeilingIsClampedAndNonFiniteMeansMinusOneDb) {
  struct Case {
    float db;
    float linear;
  };
  for (const auto [db, linear] :
       {Case{-1.0f, 0.8912509f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.8912509f},
        Case{3.0f, 1.0f}, Case{-80.0f, 0.001f},
        Case{std::numeric_limits<float>::infinity(), 0.8912509f}}) {
    EXPECT_NEAR(Limiter(db).ceiling(), linear, 1e-6f) << db;
  }
}

TEST(Limiter, DelaysByFiveMillisecondsAndPassesQuietSignal) {
  Limiter limiter(0.0f);
  std::vector<float> block(2 * 2000, 0.5f);
  limiter.process(block);
  for (std::size_t f = 0; f < 2000; ++f) {
    const float expected = f < Limiter::kDelay ? 0.0f : 0.5f;
    ASSERT_EQ(block[2 * f], expected) << f;
    ASSERT_EQ(block[2 * f + 1], expected) << f;
  }
  EXPECT_EQ(limiter.gain(), 1.0);
  limiter.reset();
  std::vector<float> again(2 * 10, 0.5f);
  limiter.process(again);
  EXPECT_EQ(again[0], 0.0f);
}

TEST(Limiter, ImpulseIsHeardAtItsFrameAfterTheDelayAndHeldUnderTheCeiling) {
  Limiter limiter(-6.0206f);  // about 0.5
  const std::size_t at = 1000;
  std::vector<float> block(2 * 48000, 0.0f);
  block[2 * at] = 1.0f;
  block[2 * at + 1] = -1.0f;
  std::vector<double> gains;
  std::vector<float> out = block;
  for (std::size_t f = 0; f < 48000; ++f) {
    limiter.process(std::span<float>(out).subspan(2 * f, 2));
    gains.push_back(limiter.gain());
  }
  std::size_t loudest = 0;
  for (std::size_t f = 0; f < 48000; ++f) {
    ASSERT_LE(std::abs(out[2 * f]), limiter.ceiling());
    if (std::abs(out[2 * f]) > std::abs(out[2 * loudest])) loudest = f;
  }
  EXPECT_NEAR(static_cast<double>(loudest), static_cast<double>(at + Limiter::kDelay), 1.0);
  EXPECT_GT(std::abs(out[2 * loudest]), 0.45f);
  // The gain starts falling as the peak enters (240 frames before it is heard), holds, recovers.
  EXPECT_EQ(gains[at - 7], 1.0);  // the interpolator sees the impulse up to 6 frames early
  EXPECT_LT(gains[at + 240], 0.51);
  EXPECT_LT(gains[at + 241 + 100], 0.6);
  EXPECT_GT(gains[47999], 0.99);
}

// Overdriven sine, limited, written to WAV and measured by ffmpeg's own true-peak meter.
// Signals whose peaks fall between samples, as ffmpeg's true-peak meter reconstructs them: a
// steady tone rising from 3 to 12 dB over full scale, sines that start at once (bursts of a few
// milliseconds, where the reconstruction overshoots), high notes near the top of the band, and
// a square wave whose harmonics reach it. None leaves the limiter over its ceiling.
TEST(Limiter, TruePeakStaysUnderTheCeilingByAnOutsideMeter) {
  const auto dir = media::fresh_work_dir();
  struct Case {
    const char* name;
    double hz, amplitude, burst_s;  // burst_s 0: steady
    bool rising, square;
  };
  const Case cases[] = {
      {"rising", 11025.5, 1.4, 0, true, false},
      {"burst 6k", 6000, 1.4, 0.003, false, false},
      {"burst 12k", 12000, 1.4, 0.003, false, false},
      {"burst 18k", 18000, 1.4, 0.003, false, false},
      {"burst 20k", 20000, 1.4, 0.003, false, false},
      {"steady 20k", 20000, 0.9, 0, false, false},
      {"square 7k", 7000, 1.0, 0, false, true},
  };
  for (const float ceiling_db : {-1.0f, -1.5f}) {
    for (const Case& c : cases) {
      Limiter limiter(ceiling_db);
      const std::size_t frames = 48000 * 2;
      std::vector<float> samples(2 * frames);
      for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / 48000.0;
        const double amp = c.rising ? c.amplitude + 2.6 * t / 2.0 : c.amplitude;
        double v = amp * std::sin(2 * M_PI * c.hz * t + M_PI / 4);
        if (c.square) v = v >= 0 ? c.amplitude : -c.amplitude;
        if (c.burst_s > 0 && std::fmod(t, 0.5) >= c.burst_s) v = 0;
        samples[2 * f] = static_cast<float>(v);
        samples[2 * f + 1] =
            static_cast<float>(c.rising ? amp * std::sin(2 * M_PI * 997.0 * t) : v);
      }
      // In blocks, as the mixer calls it.
      for (std::size_t f = 0; f < frames; f += 1200)
        limiter.process(std::span<float>(samples).subspan(2 * f, 2 * 1200));
      const auto wav = dir / fmt::format("limited {} {}.wav", c.name, ceiling_db);
      ASSERT_TRUE(media::write_wav_f32(wav, samples));
      std::string log;
      ASSERT_EQ(media::run_program({"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i",
                                    wav.string(), "-af", "ebur128=peak=true", "-f", "null", "-"},
                                   {}, &log),
                0);
      std::smatch m;
      ASSERT_TRUE(
          std::regex_search(log, m, std::regex(R"(True peak:\s*\n\s*Peak:\s*(-?[0-9.]+) dBFS)")))
          << log;
      const double true_peak_db = std::stod(m[1]);
      EXPECT_LE(true_peak_db, ceiling_db) << c.name;
      EXPECT_GT(true_peak_db, ceiling_db - 3.0) << c.name;  // limited, not silenced
    }
  }
}

TEST(Limiter, NonFiniteInputIsSilence) {
  Limiter limiter(-1.0f);
  std::vector<float> block(2 * 600, std::numeric_limits<float>::quiet_NaN());
  block[2 * 10] = std::numeric_limits<float>::infinity();
  limiter.process(block);
  for (float v : block) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(limiter.gain(), 1.0);
}

}  // namespace
}  // namespace qm_engine::dsp
