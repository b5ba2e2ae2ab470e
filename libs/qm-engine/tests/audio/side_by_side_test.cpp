// Chains run side by side in vector lanes give, lane by lane, the very bits each chain gives
// run alone: the filter sections, the voice chain, the mixer's effect step and the whole mix,
// over random settings and signals.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "audio/audio_test_media.hpp"
#include "audio/source_effects.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/dsp_lanes.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/audio/voice_chain.hpp"
#include "qm/engine/audio/voice_repairs.hpp"

namespace qm_engine::audio {
namespace {
namespace fs = std::filesystem;
namespace snd = qm_core::model::sound;
using dsp::Biquad;
using dsp::Lanes2;

double uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// A stable section of a random design.
Biquad random_section(std::mt19937_64& rng) {
  const double f = std::exp(uniform(rng, std::log(30.0), std::log(16000.0)));
  const double q = uniform(rng, 0.4, 8), g = uniform(rng, -12, 12);
  switch (std::uniform_int_distribution<int>(0, 6)(rng)) {
    case 0:
      return Biquad(dsp::design_lowpass(f, q));
    case 1:
      return Biquad(dsp::design_highpass(f, q));
    case 2:
      return Biquad(dsp::design_bandpass(f, q));
    case 3:
      return Biquad(dsp::design_notch(f, q));
    case 4:
      return Biquad(dsp::design_low_shelf(f, g));
    case 5:
      return Biquad(dsp::design_high_shelf(f, g));
    default:
      return Biquad(dsp::design_peaking(f, q, g));
  }
}

std::vector<double> noise(std::mt19937_64& rng, std::size_t n, double level) {
  std::vector<double> x(n);
  for (double& v : x) v = uniform(rng, -level, level);
  return x;
}

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Each lane has its own sections (other designs, other states) and its own signal; the lanes'
// results and the states they leave equal each lane's sections stepped one value at a time.
// Both channels' states, and runs one after another, so a state carried wrongly shows.
TEST(BiquadLanes, EachLaneIsItsOwnSectionsSteppedOneByOne) {
  std::mt19937_64 rng(56);
  for (std::size_t count = 0; count <= 7; ++count) {
    for (const bool tapped : {false, true}) {
      if (!tapped && count == 0) continue;
      // lanes[k] run side by side, alone[k] are their copies stepped one value at a time.
      std::array<std::vector<Biquad>, 2> lanes, alone;
      for (std::size_t k = 0; k < 2; ++k) {
        for (std::size_t s = 0; s < count + 1; ++s) lanes[k].push_back(random_section(rng));
        // Warm states on both channels, different in each.
        for (int ch = 0; ch < 2; ++ch)
          for (double v : noise(rng, 64, 0.5))
            for (auto& s : lanes[k]) v = s.step(v, ch);
        alone[k] = lanes[k];
      }
      for (const auto& [n, channel] :
           {std::pair{std::size_t{1}, 0}, {37, 1}, {256, 0}, {5, 1}, {300, 0}}) {
        std::array<std::vector<double>, 2> x{noise(rng, n, 1), noise(rng, n, 1)};
        std::vector<Lanes2> v(n), tail(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = Lanes2{x[0][i], x[1][i]};
        std::array<std::array<Biquad*, 8>, 2> pointers;
        for (std::size_t k = 0; k < 2; ++k)
          for (std::size_t s = 0; s <= count; ++s) pointers[k][s] = &lanes[k][s];
        const std::array<std::span<Biquad* const>, 2> front{
            std::span<Biquad* const>(pointers[0].data(), count),
            std::span<Biquad* const>(pointers[1].data(), count)};
        if (tapped) {
          dsp::BiquadLanes::cascade_tapped(front, {pointers[0][count], pointers[1][count]},
                                           v.data(), tail.data(), n, channel);
        } else {
          dsp::BiquadLanes::cascade(front, v.data(), n, channel);
        }
        for (std::size_t k = 0; k < 2; ++k) {
          for (std::size_t i = 0; i < n; ++i) {
            double y = x[k][i];
            for (std::size_t s = 0; s < count; ++s) y = alone[k][s].step(y, channel);
            ASSERT_TRUE(same_bits(v[i][k], y))
                << count << " sections, lane " << k << ", value " << i;
            if (tapped) {
              const double t = alone[k][count].step(y, channel);
              ASSERT_TRUE(same_bits(tail[i][k], t))
                  << count << " sections, tail of lane " << k << ", value " << i;
            }
          }
        }
      }
      // The states left behind: one more value through every section of every lane, both channels.
      for (std::size_t k = 0; k < 2; ++k)
        for (int ch = 0; ch < 2; ++ch)
          for (std::size_t s = 0; s <= count; ++s)
            ASSERT_TRUE(same_bits(lanes[k][s].step(0.25, ch), alone[k][s].step(0.25, ch)))
                << count << " sections, lane " << k << ", section " << s << ", channel " << ch;
    }
  }
}

snd::VoiceValues random_values(std::mt19937_64& rng) {
  std::bernoulli_distribution coin;
  snd::VoiceValues v;
  v.low_cut = coin(rng) ? float(uniform(rng, 20, 400)) : 0;
  v.low = coin(rng) ? float(uniform(rng, -12, 12)) : 0;
  v.mid = coin(rng) ? float(uniform(rng, -12, 12)) : 0;
  v.high = float(uniform(rng, -12, 12));
  v.high_cut = coin(rng) ? float(uniform(rng, 1000, 20000)) : 0;
  v.threshold = float(uniform(rng, -60, 0));
  v.ratio = coin(rng) ? float(uniform(rng, 1, 20)) : 1;
  v.makeup = float(uniform(rng, 0, 24));
  v.deess = coin(rng) ? float(uniform(rng, 0, 1)) : 0;
  v.hum = coin(rng);
  v.clicks = coin(rng);
  v.pops = coin(rng);
  return sanitize(v);
}

// A stereo voice-like sound: tones with bursts (plosive-like lows, sibilant highs), clicks,
// quiet stretches; `parts` is the frame from which the right channel is another sound (the
// channels are the same before it).
std::vector<float> voice_sound(std::mt19937_64& rng, std::size_t frames, std::size_t parts,
                               double level) {
  const double f0 = uniform(rng, 90, 300), f1 = uniform(rng, 3000, 9000),
               f2 = uniform(rng, 100, 800);
  std::vector<float> s(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = double(i) / 48000;
    const double bursts = (i / 2400) % 3 == 0 ? 1.0 : 0.05;
    double x = level * bursts * (std::sin(2 * M_PI * f0 * t) + 0.5 * std::sin(2 * M_PI * f1 * t));
    if (i % 9001 == 4000) x += 0.8;  // a click
    if ((i / 4800) % 5 == 2)
      x += level * 3 * std::sin(2 * M_PI * 60 * t) * std::exp(-double(i % 4800) / 400);
    s[2 * i] = float(x);
    s[2 * i + 1] = i < parts
                       ? float(x)
                       : float(level * std::sin(2 * M_PI * f2 * t) + uniform(rng, -0.01, 0.01));
  }
  return s;
}

// Hard signals the chains must take as well: silence, a full-scale square, DC and an impulse.
std::vector<float> hard_sound(int kind, std::size_t frames) {
  std::vector<float> s(2 * frames, 0.0f);
  for (std::size_t i = 0; i < frames; ++i) {
    const float x = kind == 0   ? 0.0f
                    : kind == 1 ? ((i / 240) % 2 ? -1.0f : 1.0f)
                    : kind == 2 ? 1.0f
                                : (i == 100 ? 1.0f : 0.0f);
    s[2 * i] = s[2 * i + 1] = x;
  }
  return s;
}

// Two processors together and copies of them alone, block by block, with `change` applied to
// all four after the third block; the together pair must give the alone pair's bits. With
// `shorter`, the second one's blocks are a frame shorter than the first's.
template <class P, class Change>
void expect_together_as_alone(P ta, P tb, const std::vector<float>& a, const std::vector<float>& b,
                              std::mt19937_64& rng, const std::string& what, Change change,
                              bool shorter = false) {
  P aa = ta, ab = tb;
  std::vector<float> xa = a, xb = b, ya = a, yb = b;
  std::size_t at = 0, bt = 0, blocks = 0;
  while (at < a.size() / 2 || bt < b.size() / 2) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(2, 1700)(rng);
    const std::size_t na = std::min(n, a.size() / 2 - at),
                      nb = std::min(n - (shorter ? 1 : 0), b.size() / 2 - bt);
    if (++blocks == 4) {
      for (P* p : {&ta, &tb, &aa, &ab}) change(*p);
    }
    P::process_together(ta, std::span(xa).subspan(2 * at, 2 * na), tb,
                        std::span(xb).subspan(2 * bt, 2 * nb));
    aa.process(std::span(ya).subspan(2 * at, 2 * na));
    ab.process(std::span(yb).subspan(2 * bt, 2 * nb));
    at += na;
    bt += nb;
  }
  ASSERT_EQ(std::memcmp(xa.data(), ya.data(), xa.size() * sizeof(float)), 0) << what << ": first";
  ASSERT_EQ(std::memcmp(xb.data(), yb.data(), xb.size() * sizeof(float)), 0) << what << ": second";
}

void expect_chains_together_as_alone(snd::VoiceValues va, snd::VoiceValues vb,
                                     const std::vector<float>& a, const std::vector<float>& b,
                                     std::mt19937_64& rng, const std::string& what,
                                     std::optional<snd::VoiceValues> later = std::nullopt,
                                     bool shorter = false) {
  expect_together_as_alone(
      VoiceChain(va), VoiceChain(vb), a, b, rng, what,
      [&](VoiceChain& c) {
        if (later) c.update(*later);
      },
      shorter);
}

TEST(VoiceChain, TwoTogetherGiveTheBitsOfEachAlone) {
  std::mt19937_64 rng(5656);
  constexpr std::size_t kLength = 24000;
  for (int round = 0; round < 24; ++round) {
    const snd::VoiceValues v = random_values(rng);
    const double la = uniform(rng, 0.01, 0.5), lb = uniform(rng, 0.01, 0.5);
    // The channels part at the same frame in both (the lanes part together), at different
    // frames (each lane part of a run alone), never, or from the start.
    const std::size_t parts[][2] = {
        {kLength, kLength}, {9000, 9000}, {300, 15000}, {0, 0}, {0, kLength}};
    for (const auto& [pa, pb] : parts) {
      const auto a = voice_sound(rng, kLength, pa, la), b = voice_sound(rng, kLength, pb, lb);
      expect_chains_together_as_alone(v, v, a, b, rng,
                                      "round " + std::to_string(round) + ", parting " +
                                          std::to_string(pa) + "/" + std::to_string(pb));
    }
    // New values for both part way through.
    expect_chains_together_as_alone(
        v, v, voice_sound(rng, kLength, kLength, la), voice_sound(rng, kLength, 6000, lb), rng,
        "round " + std::to_string(round) + ", new values", random_values(rng));
  }
  // Hard signals side by side with a voice.
  for (int kind = 0; kind < 4; ++kind) {
    const snd::VoiceValues v = random_values(rng);
    expect_chains_together_as_alone(v, v, hard_sound(kind, 12000),
                                    voice_sound(rng, 12000, 12000, 0.3), rng,
                                    "hard signal " + std::to_string(kind));
  }
  // Chains with other values, or blocks of other lengths, run one after the other.
  const snd::VoiceValues v = random_values(rng), w = random_values(rng);
  expect_chains_together_as_alone(v, w, voice_sound(rng, 9000, 9000, 0.2),
                                  voice_sound(rng, 9000, 9000, 0.2), rng, "other values");
  expect_chains_together_as_alone(v, v, voice_sound(rng, 9000, 9000, 0.2),
                                  voice_sound(rng, 9000, 9000, 0.2), rng, "other lengths",
                                  std::nullopt, true);
}

// The enhancer's sections side by side, each lane with its own amount (so its own designs),
// the amounts changed part way, channels parting at the same frame or at different ones.
TEST(Enhancer, TwoTogetherGiveTheBitsOfEachAlone) {
  std::mt19937_64 rng(5600);
  constexpr std::size_t kLength = 20000;
  for (int round = 0; round < 8; ++round) {
    Enhancer ea, eb;
    ea.set_amount(float(uniform(rng, 0.05, 1)));
    eb.set_amount(round % 2 ? float(ea.amount()) : float(uniform(rng, 0.05, 1)));
    const float later = float(uniform(rng, 0, 1));
    const std::size_t parts[][2] = {{kLength, kLength}, {5000, 5000}, {200, 12000}, {0, 0}};
    for (const auto& [pa, pb] : parts) {
      expect_together_as_alone(
          ea, eb, voice_sound(rng, kLength, pa, uniform(rng, 0.01, 0.5)),
          voice_sound(rng, kLength, pb, uniform(rng, 0.01, 0.5)), rng,
          "round " + std::to_string(round) + ", parting " + std::to_string(pa) + "/" +
              std::to_string(pb),
          [&](Enhancer& e) { e.set_amount(later); }, round == 7);
    }
  }
}

// The mixer's effect step: sources whose voice chains are alike go through it two at a time,
// the rest alone. Every source comes out as it does run through the step on its own, block
// after block, with the whole chain (enhance, voice sound, character, room) on each.
TEST(SourceChain, AlikeChainsTogetherGiveTheBitsOfEachAlone) {
  std::mt19937_64 rng(560);
  snd::VoiceFx fx;
  fx.preset = snd::VoicePreset::Podcast;
  fx.amount = 0.8f;
  const snd::VoiceValues podcast = sanitize(voice_values_of(fx));
  const snd::VoiceValues other = random_values(rng);
  struct Setting {
    snd::VoiceValues values;
    float enhance;
    std::optional<snd::SpaceKind> room;
    std::size_t parts;  // the frame the channels part at
    std::size_t shorter;  // frames fewer in each block
  };
  const std::vector<Setting> settings{
      {podcast, 0.6f, {}, 1u << 30, 0},
      {podcast, 0.6f, {}, 1u << 30, 0},
      {podcast, 0.6f, {}, 7000, 0},
      {other, 0.6f, {}, 1u << 30, 0},
      {podcast, 0.6f, snd::SpaceKind::Room, 1u << 30, 0},
      {podcast, 0.6f, {}, 1u << 30, 3},
      {podcast, 0.0f, {}, 1u << 30, 0},
  };
  constexpr std::size_t kBlock = 1600, kBlocks = 12;
  std::vector<MixSource> sources(settings.size());
  std::vector<std::vector<float>> sounds;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    MixSource& s = sources[i];
    s.clip_id = qm_core::ClipId::random();
    s.voice_values = settings[i].values;
    s.enhance = settings[i].enhance;
    s.character = snd::VoiceCharacter::Deep;
    s.character_amount = 0.5f;
    s.space_kind = settings[i].room;
    s.space_mix = 0.3f;
    sounds.push_back(
        voice_sound(rng, kBlock * kBlocks, settings[i].parts, uniform(rng, 0.05, 0.4)));
  }
  std::vector<SourceEffects> together(sources.size()), alone(sources.size());
  std::vector<std::vector<float>> heard_together = sounds, heard_alone = sounds;
  for (std::size_t block = 0; block < kBlocks; ++block) {
    std::vector<SourceJob> jobs;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const std::size_t frames = kBlock - settings[i].shorter;
      const auto part = [&](std::vector<float>& s) {
        return std::span(s).subspan(2 * block * kBlock, 2 * frames);
      };
      jobs.push_back({part(heard_together[i]), &sources[i], &together[i]});
      SourceJob one{part(heard_alone[i]), &sources[i], &alone[i]};
      run_source_jobs(std::span(&one, 1));
    }
    run_source_jobs(jobs);
  }
  for (std::size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(std::memcmp(heard_together[i].data(), heard_alone[i].data(),
                          sounds[i].size() * sizeof(float)),
              0)
        << "source " << i;
}

}  // namespace
}  // namespace qm_engine::audio
