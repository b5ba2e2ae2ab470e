// The beat grid of synthesised click tracks, found at import by the media probe.

#include "qm/engine/audio/beats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "audio/audio_test_media.hpp"
#include "audio/beat_steps.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_engine::beats {
namespace {
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;

// Index j averages the half-open window [j − radius, j + radius), cut to the envelope, and divides
// by the values left in it: index 5 at radius 2 gives (8 + 10 + 12) / 3 = 10, not 30 / 4.
TEST(BeatSteps, MovingMeansCoverTheRadiusBehindAndBeforeTheRadiusAhead) {
  const std::vector<float> envelope{2, 4, 6, 8, 10, 12};
  struct Case {
    std::size_t radius, first, last;
    std::vector<float> means;
  };
  const Case cases[] = {
      {2, 0, 1, {3}},                      // indices 0 and 1
      {2, 2, 4, {5, 7}},                   // 0..3, then 1..4
      {2, 5, 6, {10}},                     // 3..5: the end is cut
      {10, 0, 6, {7, 7, 7, 7, 7, 7}},      // every window is the whole envelope
      {1, 0, 6, {2, 3, 5, 7, 9, 11}},      // j − 1 and j
      {2, 3, 3, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(moving_mean(envelope, c.radius, c.first, c.last), c.means)
        << c.radius << " " << c.first;
  // A window holding nothing: radius 0, or an index past the end.
  EXPECT_TRUE(std::isnan(moving_mean(envelope, 0, 2, 3).at(0)));
  EXPECT_TRUE(std::isnan(moving_mean(envelope, 1, 8, 9).at(0)));
}

// Short 1 kHz clicks `bpm` times a minute from `first_s` on.
fs::path click_track(const fs::path& dir, const std::string& name, double bpm, double first_s,
                     double seconds) {
  const fs::path file = dir / name;
  const double period = 60.0 / bpm;
  // Seconds since the latest click. Adding 20 periods keeps the argument of mod positive before
  // the first click: at 120 BPM with first_s 0.25, t = 0 gives 9.75 mod 0.5 = 0.25. A negative
  // remainder would make the decay below grow instead. The commas are escaped so that the filter
  // parser keeps them in the expression.
  const std::string since = fmt::format("mod(t-{}+{}\\,{})", first_s, 20 * period, period);
  // By the cut at 50 ms the decay is down to exp(−7.5), about 0.0006, so the cut makes no click of
  // its own.
  const std::string expr =
      fmt::format("0.6*sin(2*PI*1000*t)*exp(-150*{})*lt({}\\,0.05)", since, since);
  std::string err;
  // ASSERT needs a void function, so a failed run is recorded here and the path is returned all
  // the same.
  EXPECT_TRUE(media::ffmpeg(
      {"-f", "lavfi", "-i", "aevalsrc=exprs=" + expr + ":s=48000:d=" + std::to_string(seconds),
       "-ac", "2", "-c:a", "pcm_s16le", file.string()},
      &err))
      << err;
  return file;
}

TEST(BeatGrid, ClickTracksAreFoundAtImport) {
  const fs::path dir = media::fresh_work_dir();
  struct Case {
    double bpm, first_s;
  };
  // Each first click lies within the first beat period (0.2 of 0.667 s, 0.25 of 0.5 s, 0.1 of
  // 0.469 s), so it can be compared without wrapping.
  for (const auto [bpm, first_s] : {Case{90, 0.2}, Case{120, 0.25}, Case{128, 0.1}}) {
    const fs::path file = click_track(dir, fmt::format("clicks{}.wav", int(bpm)), bpm, first_s, 12);
    const auto probed = probe::probe_media(file.string());
    ASSERT_TRUE(probed.has_value());
    ASSERT_TRUE(probed->beats.has_value()) << bpm;
    EXPECT_NEAR(probed->beats->bpm, bpm, 0.5);
    EXPECT_NEAR(double(probed->beats->first.us) / 1e6, first_s, 0.010) << bpm;
  }
}

TEST(BeatGrid, NoGridFromSilenceTooLittleSoundOrTooShortAFile) {
  EXPECT_FALSE(detect(std::vector<float>(48000 * 5, 0.0f), 48000, false).has_value());
  EXPECT_FALSE(detect(std::vector<float>(16383, 0.5f), 48000, false).has_value());
  // Six seconds, longer than the silence above, so length is not what rules the tone out.
  std::vector<float> tone(48000 * 6);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / 48000));
  EXPECT_FALSE(detect(tone, 48000, false).has_value()) << "a steady tone has no beat";
  const fs::path dir = media::fresh_work_dir();
  // The clicks themselves are as clear as in the import test.
  const auto probed = probe::probe_media(click_track(dir, "short.wav", 120, 0, 3.9).string());
  ASSERT_TRUE(probed.has_value());
  EXPECT_FALSE(probed->beats.has_value()) << "3.9 s is too short to be given a grid";
}

TEST(BeatGrid, ALoopsBeatsDivideItsLength) {
  const fs::path dir = media::fresh_work_dir();
  // 8 bars of 4 at 120 BPM, but the file is a little long for it: the loop fit rules.
  const fs::path file = click_track(dir, "Drum_LOOP_01.wav", 120, 0, 16.2);
  const auto probed = probe::probe_media(file.string());
  ASSERT_TRUE(probed.has_value() && probed->beats.has_value());
  EXPECT_EQ(probed->beats->first.us, 0);
  EXPECT_EQ(probed->beats->bar_offset, 0);
  // At 120 BPM the file would hold 32.4 beats; 32 whole beats need about 118.5 BPM.
  const double beats = 16.2 / (60.0 / probed->beats->bpm);
  // The tolerance grows with the beat count: 0.06 of a beat at 32, which 32.4 beats would miss.
  EXPECT_NEAR(beats, std::round(beats), 0.05 * std::round(beats) / 32 + 0.01);
}

}  // namespace
}  // namespace qm_engine::beats
