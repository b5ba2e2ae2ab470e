/*
 * Checks the engine's filters, level followers and true-peak interpolator in three ways: against
 * known constants, against ffmpeg on the same noise, and against a second set of the same objects
 * stepped one value at a time. The objects carry state from call to call, so the stepped
 * comparisons build both sets alike and feed them the same values in the same order. Those
 * comparisons ask for exact equality, since a block call has to be interchangeable with single
 * steps at any point of a stream. Random input comes from fixed seeds, so a failure repeats.
 */
#include "qm/engine/audio/dsp.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "audio/audio_test_media.hpp"

namespace qm_engine::dsp {
namespace {
namespace media = qm_engine::audio::test_media;

// At 48 kHz the smoothing constant is 1 − exp(−1 / (48000·t)): 1 ms gives 1 − exp(−1/48) = 0.0206.
// The low-pass one is 1 − exp(−2π·f / 48000), and the hold factor is exp(−1 / (48000·t)), which
// for 0.12 s is exp(−1/5760). Reduction is given as a positive number of decibels.
TEST(DspCoefficients, SmoothingAndHoldConstants) {
  EXPECT_NEAR(smoothing_coefficient(0.001), 0.02061781866875989, 1e-15);
  EXPECT_NEAR(smoothing_coefficient(0.3), 6.944203323477893e-05, 1e-18);
  EXPECT_NEAR(smoothing_coefficient(0.08), 0.0002603827611897813, 1e-18);
  EXPECT_NEAR(lowpass_coefficient(100.0), 0.013004668342324832, 1e-15);
  EXPECT_NEAR(hold_release_factor(0.12), 0.9998264039584257, 1e-15);
  EXPECT_NEAR(reduction_to_gain(6.0), db_to_gain(-6.0), 1e-12);
  EXPECT_NEAR(gain_to_db(db_to_gain(-3.5)), -3.5, 1e-12);
}

// Each design against ffmpeg's biquad filters, which follow the same cookbook formulas.
struct DesignCase {
  // Also names the output file, so it must be unique among the cases and fit for a file name.
  std::string name;
  BiquadCoefficients coefficients;
  // Must carry the same frequency, Q and gain as the coefficients beside it; t=q makes ffmpeg read
  // w as a Q.
  std::string ffmpeg_filter;
};

TEST(Biquad, DesignsMatchFfmpegFilters) {
  const std::vector<DesignCase> cases = {
      {"lowpass", design_lowpass(1000, kButterworthQ), "lowpass=f=1000:t=q:w=0.70710678118654752"},
      {"highpass", design_highpass(160, kButterworthQ), "highpass=f=160:t=q:w=0.70710678118654752"},
      {"bandpass", design_bandpass(6700, 1.7), "bandpass=f=6700:t=q:w=1.7"},
      {"notch", design_notch(60, 30), "bandreject=f=60:t=q:w=30"},
      {"peaking", design_peaking(1800, 0.9, 6), "equalizer=f=1800:t=q:w=0.9:g=6"},
  };
  const auto dir = media::fresh_work_dir();
  const auto noise = dir / "noise.f32";
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  std::vector<float> input(2 * 4800);
  for (auto& v : input) v = dist(rng);
  ASSERT_TRUE(media::write_wav_f32(dir / "noise.wav", input));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out_path = dir / (c.name + ".f32");
    ASSERT_TRUE(media::ffmpeg({"-i", (dir / "noise.wav").string(), "-af", c.ffmpeg_filter, "-f",
                               "f32le", out_path.string()}));
    const auto expected = media::read_f32(out_path);
    ASSERT_EQ(expected.size(), input.size());
    // A new section for each case starts from zero state, as the filter in a new ffmpeg run does.
    Biquad section(c.coefficients);
    // process works in place, so each case filters its own copy of the noise.
    auto ours = input;
    section.process(ours);
    EXPECT_LT(media::rms_difference(ours, expected, ours.size()), 1e-5);
  }
}

// Shelves: the full gain at one end of the band, none at the other.
TEST(Biquad, ShelvesReachTheirGainAtDcOrNyquist) {
  struct Case {
    BiquadCoefficients c;
    double dc_db, nyquist_db;
  };
  for (const auto& [c, dc_db, nyquist_db] :
       {Case{design_low_shelf(120, -9), -9, 0}, Case{design_high_shelf(7500, 4), 0, 4}}) {
    // Two sections, because both signals run on channel 0 and would otherwise mix in one state.
    Biquad dc(c), ny(c);
    double dc_out = 0, ny_out = 0;
    // A constant is DC, and a sign that flips on each sample is Nyquist, 24 kHz. Only the last of
    // the 96000 outputs is kept, two seconds in, when the transients have died away.
    for (int i = 0; i < 96000; ++i) {
      dc_out = dc.step(0.1, 0);
      ny_out = ny.step(i % 2 ? 0.1 : -0.1, 0);
    }
    EXPECT_NEAR(gain_to_db(std::abs(dc_out) / 0.1), dc_db, 1e-3);
    EXPECT_NEAR(gain_to_db(std::abs(ny_out) / 0.1), nyquist_db, 1e-3);
  }
}

TEST(Biquad, ZeroGainShelvesAndPeaksPassUnchanged) {
  for (const auto& c :
       {design_peaking(1800, 0.9, 0), design_low_shelf(120, 0), design_high_shelf(7500, 0)}) {
    Biquad section(c);
    for (int i = 0; i < 2000; ++i) {
      const double x = std::sin(i * 0.05) * 0.7;
      // i & 1 switches channels on each step, so both channel states are covered. The small
      // tolerance leaves room for rounding in the recursion.
      EXPECT_NEAR(section.step(x, i & 1), x, 1e-9);
    }
  }
}

TEST(Biquad, SilenceFlushesToZeroAndNonFiniteInputIsZero) {
  std::vector<Biquad> cascade;
  for (double f : filters::kHumNotchHz) cascade.emplace_back(design_notch(f, filters::kHumNotchQ));
  cascade.emplace_back(design_high_shelf(filters::kHighShelfHz, 6));
  std::vector<float> block(2 * 4096, 0.0f);
  // Samples 10 and 11 are the left and right of frame 5. All the rest is 0, so with these two
  // taken as 0 the cascade has nothing to ring with. In a recursive filter a NaN that reached the
  // state would stay in every later output.
  block[10] = std::numeric_limits<float>::quiet_NaN();
  block[11] = std::numeric_limits<float>::infinity();
  for (auto& s : cascade) s.process(block);
  for (float v : block) {
    ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(flush(v), 0.0);
  }
  // The states were not poisoned: a real signal still comes through.
  std::vector<float> tone(2 * 480, 0.5f);
  // The same sections as before, not new ones: only their kept state can show whether the bad
  // frame did lasting harm.
  for (auto& s : cascade) s.process(tone);
  EXPECT_TRUE(std::isfinite(tone.back()));
  EXPECT_GT(std::abs(tone.back()), 0.01f);
}

TEST(EnvelopeAndHold, FollowAttackReleaseAndFlush) {
  EnvelopeFollower env(0.001, 0.1);
  // The frame's level is its larger magnitude, here 1.0 from the left, so one attack step from 0
  // lands on the coefficient itself. Taking the right channel would give half of that.
  EXPECT_NEAR(env.step_frame(-1.0f, 0.5f), smoothing_coefficient(0.001), 1e-15);
  // Five seconds are 50 release times. Decay alone would leave about 0.02·e^−50, tiny but not 0,
  // so the exact comparison below needs small levels to be flushed.
  for (int i = 0; i < 48000 * 5; ++i) env.step(0.0);
  EXPECT_EQ(env.level(), 0.0);

  PeakHold hold(0.12);
  // A higher peak is taken at once, and a lower input lets the held value fall by one factor per
  // step.
  EXPECT_EQ(hold.step(0.8), 0.8);
  EXPECT_NEAR(hold.step(0.0), 0.8 * 0.9998264039584257, 1e-15);
  EXPECT_EQ(hold.step(0.9), 0.9);
}

TEST(TruePeakInterpolator, PhasesHaveUnityGainAndImpulseGivesLargestTap) {
  float largest_tap = 0.0f;
  for (const auto& phase : TruePeakInterpolator::taps()) {
    double sum = 0.0;
    for (float t : phase) {
      // Taps that sum to 1 let a constant signal through at its own level in each phase.
      sum += t;
      largest_tap = std::max(largest_tap, std::abs(t));
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
  }
  TruePeakInterpolator constant;
  float last = 0.0f;
  // 24 pushes fill the 12-frame history twice over, so the last answer no longer includes the
  // silence at the start.
  for (int i = 0; i < 24; ++i) last = constant.push(0.5f, -0.5f);
  EXPECT_NEAR(last, 0.5f, 1e-6f);

  TruePeakInterpolator impulse;
  float best = impulse.push(1.0f, 0.0f);
  // With the first push this makes 12, so the impulse meets each tap once, and the largest answer
  // is the largest tap magnitude.
  for (int i = 0; i < 11; ++i) best = std::max(best, impulse.push(0.0f, 0.0f));
  EXPECT_FLOAT_EQ(best, largest_tap);
  EXPECT_EQ(impulse.push(0.0f, 0.0f), 0.0f);  // the impulse has left the 12-frame history
}

TEST(TruePeakInterpolator, FindsThePeakBetweenSamples) {
  // A sine at a quarter of the rate, phase-shifted so every sample sits at ±0.707 of its peak.
  TruePeakInterpolator tp;
  float best = 0.0f;
  for (int i = 0; i < 200; ++i) {
    const float v = static_cast<float>(std::sin(M_PI / 2 * i + M_PI / 4));
    best = std::max(best, tp.push(v, v));
  }
  // Reading the samples alone would give 0.707, so passing the lower bound takes interpolation.
  EXPECT_GT(best, 0.95f);
  EXPECT_LT(best, 1.05f);
}

// A run of frames at once answers every frame's peak exactly as pushing them one by one does,
// whatever the run's length and however runs and single pushes follow one another.
TEST(TruePeakInterpolator, RunsAnswerWhatSinglePushesDo) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::vector<float> signal(2 * 2000);
  for (float& v : signal) v = sample(random);
  // Runs shorter than, equal to and longer than the sixteen frames taken together, and single
  // pushes between them (length 0 stands for one push).
  const std::vector<std::size_t> lengths{1, 15, 16, 17, 0, 31, 32, 100, 0, 0, 3, 240, 7, 1000};
  // Neither interpolator is reset between runs, so a history carried wrongly over a boundary shows
  // up in the next run's first frames.
  TruePeakInterpolator one_by_one, in_runs;
  std::size_t at = 0;
  for (const std::size_t length : lengths) {
    const std::size_t n = std::max<std::size_t>(length, 1);
    // The lengths add up to 1465 frames, counting each 0 as one, of the 2000 in the signal. This
    // guards the reads below when lengths are added.
    ASSERT_LE(2 * (at + n), signal.size());
    std::vector<float> peaks(n);
    if (length == 0) {
      peaks[0] = in_runs.push(signal[2 * at], signal[2 * at + 1]);
    } else {
      // The input is interleaved, two floats a frame, while peaks takes one value a frame.
      in_runs.push_block(std::span<const float>(signal).subspan(2 * at, 2 * n), peaks);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const float expected = one_by_one.push(signal[2 * (at + i)], signal[2 * (at + i) + 1]);
      ASSERT_EQ(peaks[i], expected) << "frame " << at + i << " of a run of " << length;
    }
    at += n;
  }
}

// Sections run one after another over a channel's values give what stepping each value through
// them does, for every count of sections (they go in runs of four), and leave the states where
// stepping leaves them: the next values carry on exactly.
TEST(Biquad, ACascadeOverRunsIsTheSectionsSteppedOneAfterAnother) {
  const std::vector<BiquadCoefficients> designs{
      design_highpass(70, kButterworthQ),  design_low_shelf(120, 2.5),
      design_peaking(1800, 0.9, 1),        design_high_shelf(7500, 1.5),
      design_lowpass(9000, kButterworthQ), design_notch(50, 30),
      design_bandpass(6700, 1.7)};
  std::mt19937 random(11);
  std::uniform_real_distribution<double> sample(-1.0, 1.0);
  // Counts 1 to 7 cover a remainder of one to three sections alone, a full four, and a four
  // followed by each remainder.
  for (std::size_t count = 1; count <= designs.size(); ++count) {
    std::vector<Biquad> stepped, run;
    for (std::size_t k = 0; k < count; ++k) {
      stepped.emplace_back(designs[k]);
      run.emplace_back(designs[k]);
    }
    std::vector<Biquad*> sections;
    // The pointers are taken once run is complete, since a growing vector would move its sections
    // and leave them dangling.
    for (auto& b : run) sections.push_back(&b);
    // Going back to channel 0 checks that its state carried on from the first pass and that
    // channel 1 did not disturb it.
    for (int channel : {0, 1, 0}) {
      std::vector<double> x(300);
      for (double& v : x) v = sample(random);
      std::vector<double> expected = x;
      // The reference takes each value through all the sections before the next value. Running
      // whole sections in turn must agree, as a section's output depends only on its own inputs so
      // far.
      for (double& v : expected)
        for (auto& b : stepped) v = b.step(v, channel);
      Biquad::cascade(sections, x.data(), x.size(), channel);
      for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(x[i], expected[i])
            << count << " sections, channel " << channel << ", value " << i;
    }
  }
}

// The signal between the first K sections and the rest, and the value after all of them, from
// one pass; states carry into the next pass exactly as stepping would leave them.
template <std::size_t N, std::size_t K>
void expect_tapped_cascade_steps_its_sections(std::mt19937& random) {
  const std::array<BiquadCoefficients, 5> designs{
      design_low_shelf(120, 2), design_peaking(1800, 0.9, 0.8), design_high_shelf(7500, 1.2),
      design_lowpass(9000, kButterworthQ), design_bandpass(6700, 1.7)};
  std::uniform_real_distribution<double> sample(-1.0, 1.0);
  std::array<Biquad, N> stepped, run;
  std::array<Biquad*, N> sections;
  for (std::size_t k = 0; k < N; ++k) {
    // Takes the last N designs, so the band-pass is always the final section: N = 2 gives the
    // low-pass and the band-pass.
    stepped[k] = run[k] = Biquad(designs[5 - N + k]);
    sections[k] = &run[k];
  }
  for (int channel : {0, 1, 0}) {
    std::vector<double> x(300), tail(300);
    for (double& v : x) v = sample(random);
    // between starts as the input, which is the right answer for K = 0, where the tap comes before
    // any section.
    std::vector<double> between = x, after = x;
    for (std::size_t i = 0; i < x.size(); ++i) {
      for (std::size_t k = 0; k < N; ++k) {
        after[i] = stepped[k].step(after[i], channel);
        // K counts sections and k is an index, so K = 2 keeps the value after sections 0 and 1.
        if (k + 1 == K) between[i] = after[i];
      }
    }
    // x is overwritten with the signal at the tap, and tail receives the signal after all N
    // sections.
    Biquad::cascade_tapped<N, K>(sections, x.data(), tail.data(), x.size(), channel);
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(x[i], between[i]) << N << " sections tapped after " << K << ", channel " << channel
                                  << ", value " << i;
      ASSERT_EQ(tail[i], after[i])
          << N << " sections tapped after " << K << ", channel " << channel << ", value " << i;
    }
  }
}

TEST(Biquad, ATappedCascadeGivesTheSignalBetweenAndAfterItsSections) {
  std::mt19937 random(12);
  expect_tapped_cascade_steps_its_sections<1, 0>(random);
  expect_tapped_cascade_steps_its_sections<2, 1>(random);
  expect_tapped_cascade_steps_its_sections<4, 3>(random);
  expect_tapped_cascade_steps_its_sections<5, 4>(random);
  // The one case with more than one section after the tap: two before it, three behind.
  expect_tapped_cascade_steps_its_sections<5, 2>(random);
  // Any number of sections before the tapped one: seven notches, a band-pass last.
  std::uniform_real_distribution<double> sample(-1.0, 1.0);
  for (std::size_t count = 0; count <= 7; ++count) {
    std::vector<Biquad> stepped, run;
    // Builds count + 1 sections: the notches at 50, 90, up to 290 Hz, then the band-pass at index
    // count. With count 0 there is only the band-pass, and x must come back unchanged.
    for (std::size_t k = 0; k <= count; ++k) {
      const auto c =
          k == count ? design_bandpass(6700, 1.7) : design_notch(50.0 + 40.0 * double(k), 30);
      stepped.emplace_back(c);
      run.emplace_back(c);
    }
    std::vector<Biquad*> front;
    for (std::size_t k = 0; k < count; ++k) front.push_back(&run[k]);
    for (int channel : {0, 1, 0}) {
      std::vector<double> x(300), tail(300);
      for (double& v : x) v = sample(random);
      std::vector<double> between = x, after(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) {
        for (std::size_t k = 0; k < count; ++k) between[i] = stepped[k].step(between[i], channel);
        after[i] = stepped[count].step(between[i], channel);
      }
      // This form takes the number of front sections at run time and the section after the tap as
      // its own pointer.
      Biquad::cascade_tapped(front, &run[count], x.data(), tail.data(), x.size(), channel);
      for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(x[i], between[i]) << count << " sections, channel " << channel << ", value " << i;
        ASSERT_EQ(tail[i], after[i])
            << count << " sections, channel " << channel << ", value " << i;
      }
    }
  }
}

}  // namespace
}  // namespace qm_engine::dsp
