// Built-in sounds: made once per path and shared, and the mix's low- and high-pass filters
// against ffmpeg's own `lowpass` and `highpass` on the same input.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_test_media.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"

namespace builtin_cache_test {

namespace media = qm_engine::audio::test_media;
namespace builtin = qm_engine::builtin;
namespace fs = std::filesystem;

TEST(BuiltinAudio, MadeOncePerPathAndShared) {
  const auto request = builtin::sfx_request_from_name("click", 1);
  ASSERT_TRUE(request);
  const std::string path = builtin::sfx_sound_and_length(*request);
  const auto first = builtin::builtin_audio_shared(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(builtin::builtin_audio_shared(path), first);  // the same samples, not made again
  EXPECT_EQ(*builtin::builtin_audio(path), *first);
  // Nothing is kept for a path that makes nothing.
  EXPECT_FALSE(builtin::builtin_audio_shared("qm:sfx/not-a-voice"));
  EXPECT_FALSE(builtin::builtin_audio_shared("qm:music/none"));
}

// A look over sounds (the sound list's) gives the cached samples where they are made already and
// stores none it makes.
TEST(BuiltinAudio, APassingLookGivesTheSameSamplesAndStoresNone) {
  for (const char* voice : {"whoosh", "pop", "ding"}) {
    const auto request = builtin::sfx_request_from_name(voice, 2);
    ASSERT_TRUE(request) << voice;
    const std::string path = builtin::sfx_sound_and_length(*request);
    const std::size_t held = builtin::builtin_cache_held();
    const auto passing = builtin::builtin_audio_passing(path);
    ASSERT_TRUE(passing) << voice;
    EXPECT_EQ(builtin::builtin_cache_held(), held) << voice;
    const auto stored = builtin::builtin_audio_shared(path);
    ASSERT_TRUE(stored) << voice;
    EXPECT_EQ(*passing, *stored) << voice;
    EXPECT_EQ(builtin::builtin_cache_held(), held + stored->size()) << voice;
    EXPECT_EQ(builtin::builtin_audio_passing(path), *stored) << voice;  // from the cache now
  }
  EXPECT_FALSE(builtin::builtin_audio_passing("qm:sfx/not-a-voice"));
}

// Three tones a channel (200 Hz, 1 kHz and 5 kHz, the right channel a little louder), one second.
std::vector<float> tones() {
  std::vector<float> out;
  for (int i = 0; i < 48000; ++i) {
    const double t = i / 48000.0;
    const double v = 0.2 * std::sin(2 * std::numbers::pi * 200 * t) +
                     0.2 * std::sin(2 * std::numbers::pi * 1000 * t) +
                     0.2 * std::sin(2 * std::numbers::pi * 5000 * t);
    out.push_back(float(v));
    out.push_back(float(1.2 * v));
  }
  return out;
}

double rms_db(const std::vector<float>& s, std::size_t from) {
  double sum = 0;
  for (std::size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
  return 10 * std::log10(sum / double(s.size() - from));
}

TEST(BuiltinAudio, FiltersMatchFfmpegLowpassAndHighpass) {
  const fs::path dir = media::fresh_work_dir();
  const std::vector<float> input = tones();
  ASSERT_TRUE(media::write_wav_f32(dir / "in.wav", input));
  for (const bool low : {true, false}) {
    for (const float cutoff : {300.0f, 1000.0f, 4000.0f}) {
      SCOPED_TRACE(std::string(low ? "lowpass " : "highpass ") + std::to_string(cutoff));
      std::vector<float> ours = input;
      builtin::biquad_filter(ours, low, cutoff);
      // ffmpeg's two-pole filter with its default Q of 0.707: the Butterworth response.
      const fs::path out = dir / "out.raw";
      std::string err;
      ASSERT_TRUE(media::ffmpeg(
          {"-i", (dir / "in.wav").string(), "-af",
           std::string(low ? "lowpass" : "highpass") + "=f=" + std::to_string(int(cutoff)) + ":p=2",
           "-f", "f32le", "-acodec", "pcm_f32le", out.string()},
          &err))
          << err;
      const std::vector<float> theirs = media::read_f32(out);
      ASSERT_EQ(theirs.size(), ours.size());
      // Level after the first 50 ms within 0.01 dB, and the samples themselves within -80 dB
      // of the input's level.
      const double level_gap = rms_db(ours, 4800) - rms_db(theirs, 4800);
      const double sample_gap = media::rms_difference(ours, theirs, ours.size());
      std::printf("[filters] %s %.0f Hz: level %.2f dB, ffmpeg's %+.5f dB; rms sample gap %.2e\n",
                  low ? "lowpass" : "highpass", double(cutoff), rms_db(ours, 4800), -level_gap,
                  sample_gap);
      EXPECT_NEAR(level_gap, 0.0, 0.01);
      EXPECT_LT(sample_gap, 1e-4);
    }
  }
}

}  // namespace builtin_cache_test
