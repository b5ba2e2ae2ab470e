// The source effects, each against the property it is for, read by outside-style measures:
// decay time by Schroeder integration, pitch by autocorrelation, levels by RMS, and the voice
// sounds' equaliser against ffmpeg's own filters of the same design.

#include <cstring>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "audio/audio_test_media.hpp"
#include "audio/sound_measures.hpp"
#include "qm/engine/audio/reverb.hpp"
#include "qm/engine/audio/voice_chain.hpp"
#include "qm/engine/audio/voice_character.hpp"
#include "qm/engine/audio/voice_repairs.hpp"

namespace qm_engine::audio {
namespace {
namespace m = measures;
using qm_core::model::sound::SpaceKind;
using qm_core::model::sound::VoiceCharacter;

// The wet tail of an impulse, dry part removed.
std::vector<float> impulse_tail(Reverb& reverb, std::size_t frames) {
  std::vector<float> s(2 * frames, 0.0f);
  s[0] = s[1] = 1.0f;
  reverb.process(s, 1.0f);
  s[0] -= 1.0f;
  s[1] -= 1.0f;
  return s;
}

// The damping shortens the highs by design; the tuning names the decay below it, so the tail
// is read through ffmpeg's low-pass at 300 Hz.
TEST(Reverb, DecayTimeOfEachRoomMatchesItsTuning) {
  const auto dir = test_media::fresh_work_dir();
  for (const SpaceKind kind : {SpaceKind::Room, SpaceKind::Plate, SpaceKind::Hall}) {
    Reverb reverb(kind);
    const auto tail = impulse_tail(reverb, 48000 * 8);
    ASSERT_TRUE(test_media::write_wav_f32(dir / "tail.wav", tail));
    std::string err;
    ASSERT_TRUE(
        test_media::ffmpeg({"-i", (dir / "tail.wav").string(), "-af", "lowpass=f=300,lowpass=f=300",
                            "-f", "f32le", (dir / "low.raw").string()},
                           &err))
        << err;
    const double rt = m::rt60(test_media::read_f32(dir / "low.raw"), 0);
    EXPECT_NEAR(rt, Reverb::decay_seconds(kind), 0.1 * Reverb::decay_seconds(kind)) << int(kind);
  }
}

TEST(VoiceCharacter, PitchCharactersShiftByTheirSemitones) {
  struct Case {
    VoiceCharacter character;
    float amount;
    double semitones;
  };
  for (const auto [character, amount, semitones] :
       {Case{VoiceCharacter::Deep, 1, -4}, Case{VoiceCharacter::High, 1, 4},
        Case{VoiceCharacter::Chipmunk, 1, 9}, Case{VoiceCharacter::Monster, 1, -8},
        Case{VoiceCharacter::Chipmunk, 0.5f, 4.5}}) {
    // At 250 Hz the two taps, 20 ms apart, meet in phase, so the shifter's ratio is read
    // exactly; elsewhere each crossfade drifts the phase a little, by about half a semitone at
    // most.
    for (const double hz : {250.0, 220.0}) {
      VoiceCharacterFx fx(character);
      auto s = m::sine(48000, hz, 0.5);
      fx.process(s, amount);
      const double shift = 12 * std::log2(m::pitch_hz(s, 9600, 48000) / hz);
      EXPECT_NEAR(shift, semitones, hz == 250.0 ? 0.1 : 0.6)
          << int(character) << " at " << amount << ", " << hz;
    }
  }
}

// The pitch shifter runs one line for a voice whose channels are the same; each channel comes
// out sample for sample as a shifter of its own gives it, before and after the channels part.
TEST(VoiceCharacter, SameChannelsShiftExactlyAsTwoLinesDo) {
  const std::size_t n = 48000;
  std::vector<float> a(n), b(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = 0.4f * float(std::sin(2 * M_PI * 180 * double(i) / 48000));
    b[i] = 0.3f * float(std::sin(2 * M_PI * 310 * double(i) / 48000));
  }
  std::vector<float> parts = a;
  std::copy(b.begin() + long(n / 2), b.end(), parts.begin() + long(n / 2));
  const auto shifted = [&](const std::vector<float>& l, const std::vector<float>& r) {
    std::vector<float> s(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      s[2 * i] = l[i];
      s[2 * i + 1] = r[i];
    }
    VoiceCharacterFx fx(VoiceCharacter::Deep);
    for (std::size_t at = 0; at < s.size(); at += 960)
      fx.process(std::span(s).subspan(at, std::min<std::size_t>(960, s.size() - at)), 0.7f);
    return s;
  };
  const auto joined = shifted(a, parts), apart = shifted(a, b), right = shifted(parts, b);
  std::size_t left_differ = 0, right_differ = 0;
  for (std::size_t f = 0; f < n; ++f) {
    left_differ += std::memcmp(&joined[2 * f], &apart[2 * f], sizeof(float)) != 0;
    right_differ += std::memcmp(&joined[2 * f + 1], &right[2 * f], sizeof(float)) != 0;
  }
  EXPECT_EQ(left_differ, 0u);
  EXPECT_EQ(right_differ, 0u);
}

TEST(VoiceCharacter, NothingChangesAtAmountZeroAndEchoRepeatsAfter300Ms) {
  for (int c = 0; c <= int(VoiceCharacter::Echo); ++c) {
    VoiceCharacterFx fx(static_cast<VoiceCharacter>(c));
    const auto dry = m::sine(4800, 440, 0.5);
    auto s = dry;
    fx.process(s, 0.0f);
    fx.process(s, -1.0f);
    EXPECT_EQ(s, dry) << c;
  }
  VoiceCharacterFx echo(VoiceCharacter::Echo);
  std::vector<float> s(2 * 48000, 0.0f);
  s[0] = 1.0f;
  echo.process(s, 1.0f);
  EXPECT_FLOAT_EQ(s[0], 1.0f);
  EXPECT_FLOAT_EQ(s[2 * 14400], 0.5f);
  EXPECT_FLOAT_EQ(s[2 * 28800], 0.5f * 0.45f);
}

// A room recording: noise that stops at 0.4 s and leaves a tail decaying over 0.8 s.
std::vector<float> room_recording(std::size_t* tail_from) {
  const std::size_t burst = 19200, frames = 48000 * 2;
  std::vector<float> s(2 * frames);
  std::uint32_t seed = 7;
  const auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24) - 0.5f;
  };
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = f < burst ? 0.0 : double(f - burst) / 48000.0;
    const float v = 0.4f * noise() * float(std::pow(10.0, -3.0 * t / 0.8));
    s[2 * f] = s[2 * f + 1] = v;
  }
  *tail_from = burst;
  return s;
}

TEST(VoiceRepairs, DereverbShortensTheRoomsDecay) {
  std::size_t from = 0;
  const auto wet = room_recording(&from);
  const double before = m::rt60(wet, from);
  ASSERT_NEAR(before, 0.8, 0.08);
  struct Case {
    float amount;
    double at_most;
  };
  double shorter = before;
  for (const auto [amount, at_most] : {Case{0.5f, 0.95}, Case{1.0f, 0.7}}) {
    Dereverber d(amount);
    auto s = wet;
    d.process(s);
    const double after = m::rt60(s, from);
    EXPECT_LT(after, before * at_most) << amount;
    EXPECT_LT(after, shorter) << "more dereverb, a shorter tail";
    shorter = after;
    // The sound itself is kept: the burst's level moves by less than 1.5 dB.
    EXPECT_NEAR(m::rms_db(s, 4800, from), m::rms_db(wet, 4800, from), 1.5) << amount;
  }
}

TEST(VoiceRepairs, EnhanceLevelsTowardMinus20Dbfs) {
  struct Case {
    float amount;
    double gain;
  };
  for (const auto [amount, gain] : {Case{1.0f, 2.0}, Case{0.5f, std::sqrt(2.0)}}) {
    Enhancer e;
    e.set_amount(amount);
    // A 1 kHz tone, where the sections' gains nearly cancel, at RMS 0.05.
    auto s = m::sine(48000 * 6, 1000, 0.05 * std::sqrt(2.0));
    e.process(s);
    EXPECT_NEAR(e.leveller_gain(), gain, 0.12 * gain) << amount;
  }
  Enhancer off;
  off.set_amount(std::numeric_limits<float>::quiet_NaN());
  const auto dry = m::sine(4800, 50, 0.5);
  auto s = dry;
  off.process(s);
  EXPECT_EQ(s, dry) << "amount 0 leaves even the rumble filter out";
}

// Half a second of the same voice on both channels, then another sound on the right.
std::vector<float> voice_that_parts(double a, double f, double b, double g, double c, double h) {
  const std::size_t n = 48000;
  std::vector<float> s(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / 48000;
    const float voice = float(a * std::sin(2 * M_PI * f * t) + b * std::sin(2 * M_PI * g * t));
    s[2 * i] = voice;
    s[2 * i + 1] = i < n / 2 ? voice : float(c * std::sin(2 * M_PI * h * t));
  }
  return s;
}

// A processor made by `make` runs equal channels once. The reference is the same sound with the
// right channel's first sample written -0.0: equal in value, so it sounds the same, but never
// the same bits, so both channels are worked from the start. Answers how many samples after
// the first frame differ in their bits, the sound run through in blocks of `block` samples.
template <class Make>
std::size_t mirrored_differences(std::vector<float> s, std::size_t block, Make make) {
  s[0] = s[1] = 0.0f;
  std::vector<float> reference = s;
  reference[1] = -0.0f;
  for (auto* samples : {&s, &reference}) {
    auto process = make();
    for (std::size_t at = 0; at < samples->size(); at += block)
      process(std::span(*samples).subspan(at, std::min<std::size_t>(block, samples->size() - at)));
  }
  std::size_t differ = 0;
  for (std::size_t i = 2; i < s.size(); ++i)
    differ += std::memcmp(&s[i], &reference[i], sizeof(float)) != 0;
  return differ;
}

// The voice sounds' equaliser, low and high cut and makeup, against ffmpeg's filters of the
// same designs, on tones quiet enough to leave the compressor and de-esser idle.
// The chain runs its filters once for a voice whose channels are the same.
TEST(VoiceChain, SameChannelsRunExactlyAsTwoDo) {
  qm_core::model::sound::VoiceFx fx;
  fx.preset = qm_core::model::sound::VoicePreset::Podcast;
  fx.amount = 1;
  const auto s = voice_that_parts(0.4, 160, 0.1, 6500, 0.3, 240);
  EXPECT_EQ(mirrored_differences(s, 960,
                                 [&] {
                                   return [chain = VoiceChain(sanitize(voice_values_of(fx)))](
                                              std::span<float> b) mutable { chain.process(b); };
                                 }),
            0u);
}

TEST(VoiceChain, PresetsShapeTheSpectrumAsTheirEqualiserSays) {
  using qm_core::model::sound::VoicePreset;
  const auto dir = test_media::fresh_work_dir();
  const std::vector<double> bands{100, 250, 700, 1800, 3000, 7500, 12000};
  const std::size_t step = 14400;
  std::vector<float> tones;
  for (double hz : bands) {
    const auto t = m::sine(step, hz, 0.001);
    tones.insert(tones.end(), t.begin(), t.end());
  }
  ASSERT_TRUE(test_media::write_wav_f32(dir / "tones.wav", tones));
  for (const VoicePreset preset :
       {VoicePreset::ClearVoice, VoicePreset::Podcast, VoicePreset::Warm, VoicePreset::Bright,
        VoicePreset::Radio, VoicePreset::Telephone}) {
    qm_core::model::sound::VoiceFx fx;
    fx.preset = preset;
    fx.amount = 1;
    const VoiceValues v = sanitize(voice_values_of(fx));
    ASSERT_FALSE(bypassed(v));
    VoiceChain chain(v);
    auto ours = tones;
    chain.process(ours);

    std::string filters = "anull";
    if (v.low_cut > 0) filters += fmt::format(",highpass=f={}:t=q:w=0.70710678", v.low_cut);
    if (v.low != 0) filters += fmt::format(",lowshelf=f=120:t=s:w=1:g={}", v.low);
    if (v.mid != 0) filters += fmt::format(",equalizer=f=1800:t=q:w=0.9:g={}", v.mid);
    if (v.high != 0) filters += fmt::format(",highshelf=f=7500:t=s:w=1:g={}", v.high);
    if (v.high_cut > 0) filters += fmt::format(",lowpass=f={}:t=q:w=0.70710678", v.high_cut);
    filters += fmt::format(",volume={}dB", v.makeup);
    std::string err;
    ASSERT_TRUE(test_media::ffmpeg({"-i", (dir / "tones.wav").string(), "-af", filters, "-f",
                                    "f32le", (dir / "theirs.raw").string()},
                                   &err))
        << err;
    const auto theirs = test_media::read_f32(dir / "theirs.raw");
    ASSERT_GE(theirs.size(), tones.size());
    for (std::size_t b = 0; b < bands.size(); ++b) {
      const std::size_t first = b * step + step / 2, last = (b + 1) * step;
      EXPECT_NEAR(m::rms_db(ours, first, last), m::rms_db(theirs, first, last), 1.0)
          << int(preset) << " at " << bands[b] << " Hz";
    }
  }
}

TEST(VoiceChain, CompressorKneeAndMakeup) {
  VoiceValues makeup_only;
  makeup_only.makeup = 6;
  VoiceChain gain(makeup_only);
  auto s = m::sine(4800, 440, 0.1);
  const auto dry = s;
  gain.process(s);
  EXPECT_NEAR(s[2 * 100 + 0] / dry[2 * 100], std::pow(10.0, 6.0 / 20), 1e-4);
  EXPECT_EQ(gain.reduction_db(), 0.0);

  struct Case {
    double above_threshold_db, reduction_db;
  };
  for (const auto [above, reduction] : {Case{3, 2.25}, Case{0, 0.5625}, Case{-3, 0}}) {
    VoiceValues v;
    v.threshold = -20;
    v.ratio = 4;
    VoiceChain chain(v);
    // A constant level holds the peak where it is asked.
    std::vector<float> level(2 * 48000, float(std::pow(10.0, (-20 + above) / 20)));
    chain.process(level);
    EXPECT_NEAR(chain.reduction_db(), reduction, 0.01) << above;
  }
  VoiceChain neutral(VoiceValues{});
  auto untouched = dry;
  neutral.process(untouched);
  EXPECT_EQ(untouched, dry);
}

// The gain the compressor applies is the reduction it reports, under its makeup: a steady
// level reads back, sample for sample, as makeup minus the reported reduction.
TEST(VoiceChain, TheCompressorAppliesTheReductionItReports) {
  for (const double above : {12.0, 6.0, 1.0, -3.0}) {
    VoiceValues v;
    v.threshold = -20;
    v.ratio = 4;
    v.makeup = 6;
    VoiceChain chain(v);
    const float level = float(std::pow(10.0, (-20 + above) / 20));
    std::vector<float> s(2 * 48000, level);
    chain.process(s);
    const double applied = 20 * std::log10(double(s.back()) / level);
    EXPECT_NEAR(applied, 6.0 - chain.reduction_db(), 1e-3) << above;
    if (above < 0) {
      EXPECT_EQ(chain.reduction_db(), 0.0);
    }
  }
}

// The enhancer runs its sections once for a voice whose channels are the same.
TEST(VoiceRepairs, EnhanceRunsSameChannelsExactlyAsTwo) {
  const auto s = voice_that_parts(0.2, 150, 0.05, 5200, 0.1, 330);
  EXPECT_EQ(mirrored_differences(s, 1000,
                                 [] {
                                   Enhancer e;
                                   e.set_amount(0.8f);
                                   return [e](std::span<float> b) mutable { e.process(b); };
                                 }),
            0u);
}

}  // namespace
}  // namespace qm_engine::audio
