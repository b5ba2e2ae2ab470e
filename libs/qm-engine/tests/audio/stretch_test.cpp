/*
 * Checks time stretching on its own and through the mixer, using tones and constant signals whose
 * correct output is known in advance. Input comes from ffmpeg or from plain vectors, and a reader
 * callback hands it to the stretcher during each produce call. Pitch is then measured with
 * dominant_hz and length with heard_frames, while constant signals show fades, gaps and restarts
 * directly in the sample values. Audio is interleaved stereo at 48 kHz, so frame i sits at indices
 * 2i and 2i + 1.
 */
#include "qm/engine/audio/stretch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

extern "C" {
#include <libavutil/tx.h>
}

#include "audio/audio_test_media.hpp"
#include "audio/stereo_window.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/helpers.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::stretch {
namespace {
namespace media = qm_engine::audio::test_media;

// The strongest frequency of the left channel over `n` frames from `from` (n a power of two):
// Hann window, FFmpeg's real FFT, and a parabola through the peak bin and its neighbours.
double dominant_hz(const std::vector<float>& stereo, std::size_t from, int n) {
  AVTXContext* tx = nullptr;
  av_tx_fn fn = nullptr;
  const float scale = 1.0f;
  // A failed set-up gives -1, which none of the expected frequencies can match.
  if (av_tx_init(&tx, &fn, AV_TX_FLOAT_RDFT, 0, n, &scale, AV_TX_UNALIGNED) < 0) return -1;
  std::vector<float> in(static_cast<std::size_t>(n) + 2);
  // The caller must supply at least from + n frames, as the index is not checked here. The window
  // tapers both ends so that a tone cut mid-cycle leaks less into other bins.
  for (int i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
    in[static_cast<std::size_t>(i)] =
        static_cast<float>(stereo[2 * (from + static_cast<std::size_t>(i))] * w);
  }
  // A real transform of n samples yields n / 2 + 1 complex bins, from 0 Hz to half the sample
  // rate.
  std::vector<AVComplexFloat> out(static_cast<std::size_t>(n) / 2 + 1);
  fn(tx, out.data(), in.data(), sizeof(float));
  av_tx_uninit(&tx);
  std::vector<double> mag(out.size());
  for (std::size_t k = 0; k < out.size(); ++k) mag[k] = std::hypot(out[k].re, out[k].im);
  // Bin 0 is left out so that a constant offset can't win, and the loop stops before the last bin
  // so that the peak has a neighbour on both sides.
  std::size_t peak = 1;
  for (std::size_t k = 1; k + 1 < mag.size(); ++k)
    if (mag[k] > mag[peak]) peak = k;
  // The tiny addend keeps the logarithm finite for a bin of exactly zero.
  const double a = std::log(mag[peak - 1] + 1e-12), b = std::log(mag[peak] + 1e-12),
               c = std::log(mag[peak + 1] + 1e-12);
  // This is the vertex of the parabola, in bins from the peak. With n = 16384 the bins are about
  // 2.93 Hz apart and 440 Hz falls at bin 150.19, between two of them.
  const double shift = 0.5 * (a - c) / (a - 2 * b + c);
  return (static_cast<double>(peak) + shift) * 48000.0 / n;
}

// Frames up to and including the last one louder than −80 dB.
std::size_t heard_frames(const std::vector<float>& stereo) {
  // Here i is one past a sample's index, so (i + 1) / 2 rounds up to whole frames: a last loud
  // sample at index 6 or 7 gives 4 frames either way.
  for (std::size_t i = stereo.size(); i > 0; --i)
    if (std::abs(stereo[i - 1]) > 1e-4f) return (i + 1) / 2;
  return 0;
}

std::vector<float> tone(const std::string& name, int seconds) {
  const auto path = media::fresh_work_dir() / name;
  std::string err;
  // A fatal ASSERT can't be used in a function that returns a value, so callers must check the
  // size of what they get.
  EXPECT_TRUE(
      media::ffmpeg({"-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                     "-ac", "2", "-f", "f32le", path.string()},
                    &err))
      << err;
  return media::read_f32(path);
}

// The reader holds references to both arguments, so the samples and the cursor must outlive it.
SampleReader memory(const std::vector<float>& samples, std::uint64_t& cursor) {
  return [&samples, &cursor](std::size_t count) {
    return audio::memory_frames(cursor, samples, false, count);
  };
}

// A 440 Hz tone keeps its pitch at any speed while its length scales by 1 / speed; the rate
// alone moves the pitch.
TEST(Stretcher, StereoWindowsReadFramesFromAStartWithZerosPastTheEnd) {
  const std::vector<float> buffer{1, -1, 2, -2, 3, -3};  // three frames
  const std::vector<float> before{9}, after{7, 8};
  struct Case {
    const char* what;
    // The range first to last is half-open and counted from start: start 1 with 1 to 4 asks for
    // frames 2, 3 and 4, of which only frame 2 exists.
    std::size_t start, first, last;
    bool edges;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"the whole buffer", 0, 0, 3, false, {1, -1, 2, -2, 3, -3}},
      {"from a start frame", 1, 0, 2, false, {2, -2, 3, -3}},
      {"a range past the end", 1, 1, 4, false, {3, -3, 0, 0, 0, 0}},
      {"wholly past the end", 5, 0, 2, false, {0, 0, 0, 0}},
      {"between samples before and after", 0, 2, 3, true, {9, 3, -3, 7, 8}},
      {"an empty range", 0, 2, 2, true, {9, 7, 8}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.edges ? stereo_window(buffer, c.start, c.first, c.last, before, after)
                      : stereo_window(buffer, c.start, c.first, c.last),
              c.expected)
        << c.what;
}

TEST(Stretcher, KeepsPitchAndScalesLength) {
  const auto input = tone("tone.f32", 2);
  ASSERT_EQ(input.size(), 2u * 96000);
  struct Case {
    double speed, rate, hz;
  };
  // Speed and rate are independent: rate 2 at speed 1 still lasts 96000 frames but sounds at 880
  // Hz.
  for (const auto [speed, rate, hz] :
       {Case{0.5, 1, 440}, Case{2.0, 1, 440}, Case{1.0, 2, 880}, Case{1.5, 1, 440}}) {
    std::uint64_t cursor = 0;
    const auto reader = memory(input, cursor);
    Stretcher s(speed, rate);
    std::vector<float> out;
    // The 60 blocks add up to 234030 frames, more than the 192000 expected at speed 0.5, so the
    // end of the sound is inside the output in each case.
    for (int block = 0; block < 60; ++block) {  // uneven blocks: calls must join seamlessly
      const auto part = s.produce(block % 2 ? 4800 : 3001, reader);
      ASSERT_EQ(part.size(), 2u * (block % 2 ? 4800 : 3001));
      out.insert(out.end(), part.begin(), part.end());
    }
    const double expected_frames = 96000.0 / speed;
    const auto heard = static_cast<double>(heard_frames(out));
    EXPECT_NEAR(heard, expected_frames, expected_frames * 0.02) << speed;
    // Centres the 16384-frame window on the middle of the sound, clear of the fade-in and the end.
    // At speed 2 it covers frames 15808 to 32191 of about 48000.
    const std::size_t mid = static_cast<std::size_t>(expected_frames / 2) - 8192;
    const double measured = dominant_hz(out, mid, 16384);
    EXPECT_NEAR(measured, hz, hz * 0.01) << speed << " " << rate;
    std::printf("speed %.2f rate %.2f: %.2f Hz, %.0f of %.0f frames\n", speed, rate, measured,
                heard, expected_frames);
  }
}

TEST(Stretcher, ClampsSpeedAndRate) {
  struct Case {
    double speed, rate, want_speed, want_rate;
  };
  // NaN must be replaced, since it would pass through plain comparisons: speed falls to its lower
  // limit and rate to 1. The last case lies within the limits and stays as it is.
  for (const auto c : {Case{0, 10, 0.05, 4}, Case{1, 0.1, 1, 0.25}, Case{NAN, NAN, 0.05, 1},
                       Case{3, 1.5, 3, 1.5}}) {
    const Stretcher s(c.speed, c.rate);
    EXPECT_DOUBLE_EQ(s.speed(), c.want_speed);
    EXPECT_DOUBLE_EQ(s.rate(), c.want_rate);
  }
}

// A constant input fades in along sin² over the first 512 frames, then passes at unit gain.
TEST(Stretcher, FadesInThenPassesAtUnitGain) {
  const std::vector<float> ones(2 * 20000, 1.0f);
  std::uint64_t cursor = 0;
  Stretcher s(1, 1);
  const auto out = s.produce(8000, memory(ones, cursor));
  for (std::size_t i = 0; i < 512; i += 37) {
    // The angle reaches π / 2 at frame 512, where sin² is 1 and the ramp meets the steady part
    // without a step.
    const float x = std::sin(static_cast<float>(i) * 3.1415927f / 1024.0f);
    ASSERT_NEAR(out[2 * i], x * x, 1e-6f) << i;
  }
  // With a constant input, any ripple here would mean that the overlapping pieces don't add up to
  // one.
  for (std::size_t i = 512; i < 8000; ++i) {
    ASSERT_NEAR(out[2 * i], 1.0f, 1e-5f) << i;
    ASSERT_NEAR(out[2 * i + 1], 1.0f, 1e-5f) << i;
  }
}

TEST(Stretcher, EndOfInputAndEmptyRequests) {
  const std::vector<float> ones(2 * 1000, 0.5f);
  std::uint64_t cursor = 0;
  int reads = 0;
  const SampleReader reader = [&](std::size_t count) {
    ++reads;
    return audio::memory_frames(cursor, ones, false, count);
  };
  Stretcher s(1, 1);
  // A request for nothing must not call the reader, or input would be consumed without being
  // heard.
  EXPECT_TRUE(s.produce(0, reader).empty());
  EXPECT_EQ(reads, 0);
  // The input has only 1000 frames, yet the full 4800 come back, the rest filled with silence.
  const auto first = s.produce(4800, reader);
  ASSERT_EQ(first.size(), 2u * 4800);
  // Frame 600 lies after the 512-frame fade-in and before the input ends.
  EXPECT_GT(first[2 * 600], 0.4f);
  const std::size_t heard = heard_frames(first);
  EXPECT_GT(heard, 900u);
  EXPECT_LT(heard, 2100u);
  for (const float v : s.produce(4800, reader)) ASSERT_EQ(v, 0.0f);
}

// Through the mixer: a streamed clip at double speed with its pitch kept still sounds at 440 Hz;
// without kept pitch it is resampled an octave up.
TEST(Stretcher, MixerKeepsPitchOfSpedUpClip) {
  const auto dir = media::fresh_work_dir();
  const auto wav = dir / "tone.wav";
  std::string err;
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=6",
                             "-ac", "2", "-c:a", "pcm_f32le", wav.string()},
                            &err))
      << err;
  for (const bool keep : {true, false}) {
    auto project = qm_core::model::project::new_project("stretch");
    project.presentation.mix.limit = false;
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = wav.string();
    m.kind = qm_core::model::media::MediaKind::audio;
    m.duration = qm_core::Time{6000000};
    m.has_audio = true;
    project.media.push_back(m);
    auto c = qm_core::model::clip::Clip::make(qm_core::model::clip::ClipKind::Music,
                                              qm_core::model::clip::TrackKind::Music,
                                              qm_core::Time{0}, qm_core::Time{2000000});
    c.media_id = m.id;
    c.speed = 2;
    c.keep_pitch = keep;
    project.timeline.clips.push_back(c);
    auto mixer = audio::AudioMixer::make(project);
    std::vector<float> out;
    // Each block of 2400 frames lasts exactly 50 ms, so the calls follow on without a jump and
    // give one second of sound.
    for (std::int64_t k = 0; k < 20; ++k) {
      const auto part = mixer.mix(qm_core::Time{k * 50000}, 2400);
      out.insert(out.end(), part.begin(), part.end());
    }
    const double measured = dominant_hz(out, 24000, 16384);
    EXPECT_NEAR(measured, keep ? 440.0 : 880.0, 4.4) << keep;
    std::printf("mixer, speed 2, keep_pitch %d: %.2f Hz\n", keep, measured);
  }
}

// A stretcher goes on across a jump under 25 ms; a larger jump starts a new one, which fades in
// from silence.
TEST(Stretcher, MixerKeepsItsStretcherAcrossSmallJumps) {
  const auto wav = media::fresh_work_dir() / "dc.wav";
  std::string err;
  ASSERT_TRUE(media::ffmpeg(
      {"-f", "lavfi", "-i", "aevalsrc=0.5|0.5:s=48000:d=8", "-c:a", "pcm_f32le", wav.string()},
      &err))
      << err;
  auto project = qm_core::model::project::new_project("jumps");
  project.presentation.mix.limit = false;
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = wav.string();
  m.kind = qm_core::model::media::MediaKind::audio;
  m.duration = qm_core::Time{8000000};
  m.has_audio = true;
  project.media.push_back(m);
  auto c = qm_core::model::clip::Clip::make(qm_core::model::clip::ClipKind::Music,
                                            qm_core::model::clip::TrackKind::Music,
                                            qm_core::Time{0}, qm_core::Time{3000000});
  c.media_id = m.id;
  c.speed = 1.2f;  // the 25 ms is measured in source time: 20 ms of timeline is 24 ms of source
  c.keep_pitch = true;
  project.timeline.clips.push_back(c);
  for (const auto& [jump_us, fresh] : {std::pair{20000, false}, std::pair{30000, true}}) {
    auto mixer = audio::AudioMixer::make(project);
    // Leaves the stretcher well past its fade-in, with 1.1 s as the next time it would reach.
    mixer.mix(qm_core::Time{1000000}, 4800);  // 1.0 to 1.1 s
    const auto next = mixer.mix(qm_core::Time{1100000 + jump_us}, 480);
    // The first sample tells the two apart: a new stretcher starts its fade at 0, while a
    // continuing one is still at 0.5. A 30 ms jump is 36 ms of source, over the limit.
    if (fresh)
      EXPECT_LT(std::abs(next[0]), 0.01f) << jump_us;
    else
      EXPECT_NEAR(next[0], 0.5f, 0.01f) << jump_us;
  }
}

}  // namespace
}  // namespace qm_engine::stretch
