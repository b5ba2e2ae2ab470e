#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "encode/aac.hpp"
#include "encode/audio_track.hpp"
#include "encode/block_cutter.hpp"
#include "encode/media_tools.hpp"
#include "encode/peak_guard.hpp"

namespace qm_engine::encode {
namespace {

using namespace qm_engine::encode::testing;

// Frame i of a ramp carries (i, -i), so a block's content shows where it came from.
std::vector<float> ramp(std::size_t first, std::size_t frames) {
  std::vector<float> s(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<float>(first + i);
    s[2 * i + 1] = -static_cast<float>(first + i);
  }
  return s;
}

TEST(BlockCutter, CutsWholeBlocksAndPadsTheRest) {
  struct Step {
    std::size_t push_frames;  // 0 with flush = true: flush instead
    bool flush;
    std::size_t blocks_out;
    std::size_t pending_frames;
  };
  const Step steps[] = {
      {1500, false, 1, 476}, {600, false, 1, 52}, {0, false, 0, 52},  // empty push: no change
      {0, true, 1, 0},       {0, true, 0, 0},                          // second flush: none
      {2048, false, 2, 0},   {0, true, 0, 0},  // whole blocks end without a padded one
  };
  BlockCutter cutter(1024);
  std::size_t fed = 0, emitted = 0;
  for (const Step& s : steps) {
    std::vector<std::vector<float>> blocks;
    if (s.flush) {
      if (auto b = cutter.flush()) blocks.push_back(std::move(*b));
    } else {
      blocks = cutter.push(ramp(fed, s.push_frames));
      fed += s.push_frames;
    }
    ASSERT_EQ(blocks.size(), s.blocks_out) << "after " << fed << " frames";
    EXPECT_EQ(cutter.pending_samples(), 2 * s.pending_frames);
    for (const auto& b : blocks) {
      ASSERT_EQ(b.size(), 2048u);
      for (std::size_t i = 0; i < 1024; ++i) {
        const bool real = emitted + i < fed;
        EXPECT_EQ(b[2 * i], real ? float(emitted + i) : 0.0f) << "frame " << emitted + i;
        EXPECT_EQ(b[2 * i + 1], real ? -float(emitted + i) : 0.0f);
      }
      // The padded block of 52 frames is followed by 972 silent ones; later input starts after
      // the padding.
      emitted += 1024;
    }
    if (s.flush && !blocks.empty()) fed = emitted;
  }
}

TEST(AacEncoder, FixedSettingsAndFramePositions) {
  auto enc = aac::AacEncoder::open(true, SoundCodec::Aac);
  ASSERT_TRUE(enc) << to_text(enc.error());
  const AVCodecContext* c = enc->context();
  EXPECT_EQ(c->sample_rate, 48000);
  EXPECT_EQ(c->ch_layout.nb_channels, 2);
  EXPECT_EQ(c->bit_rate, 192000);
  EXPECT_EQ(c->sample_fmt, AV_SAMPLE_FMT_FLTP);
  EXPECT_NE(c->extradata_size, 0);  // global header asked for
  EXPECT_EQ(enc->block_frames(), 1024u);

  // Full, short and empty blocks each advance the position by one whole block.
  const std::vector<float> full = stereo_sine(1024, 440, 0.5f);
  const std::vector<float> longer = stereo_sine(1500, 440, 0.5f);
  const std::vector<float> sizes[] = {
      full, std::vector<float>(full.begin(), full.begin() + 300), {}, longer};
  std::vector<PacketPtr> packets;
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(enc->next_pts(), k * 1024);
    ASSERT_TRUE(enc->send_block(sizes[k], 1024));
    enc->drain_packets(packets);
  }
  ASSERT_TRUE(enc->send_end());
  enc->drain_packets(packets);
  ASSERT_FALSE(packets.empty());
  for (std::size_t i = 0; i < packets.size(); ++i)
    EXPECT_EQ(packets[i]->pts, static_cast<std::int64_t>(i) * 1024 - 1024);  // priming first

  auto opus = aac::AacEncoder::open(true, SoundCodec::Opus);
  ASSERT_TRUE(opus) << to_text(opus.error());
  EXPECT_EQ(opus->context()->codec_id, AV_CODEC_ID_OPUS);
  EXPECT_EQ(opus->block_frames(), 960u);  // Opus takes frames of exactly its own size
}

using Reports = std::vector<std::pair<std::uint64_t, float>>;

// `sound` encoded whole blocks at a time, its packets fed to `check`: every report, in order.
Reports encode_and_check(aac::AacEncoder& enc, aac::AacDecodeCheck& check,
                         std::span<const float> sound, std::vector<PacketPtr>& packets) {
  const std::uint64_t n = enc.block_frames();
  for (std::size_t at = 0; at + 2 * n <= sound.size(); at += 2 * n) {
    EXPECT_TRUE(enc.send_block(sound.subspan(at, 2 * n), n));
    enc.drain_packets(packets);
  }
  EXPECT_TRUE(enc.send_end());
  enc.drain_packets(packets);
  Reports reports;
  const aac::PeakSink sink = [&](std::uint64_t k, float v) { reports.emplace_back(k, v); };
  for (const auto& p : packets) EXPECT_TRUE(check.feed(p.get(), sink));
  EXPECT_TRUE(check.feed(nullptr, sink));
  return reports;
}

TEST(AacDecodeCheck, ReportsEverySamplePeakAndLaggingTruePeaks) {
  for (const SoundCodec codec : {SoundCodec::Aac, SoundCodec::Opus}) {
    auto enc = aac::AacEncoder::open(true, codec);
    ASSERT_TRUE(enc);
    auto check = aac::AacDecodeCheck::create(*enc);
    ASSERT_TRUE(check) << to_text(check.error());
    const std::uint64_t n = enc->block_frames();
    std::vector<PacketPtr> packets;
    // Silence, then a tone from frame 3n on.
    std::vector<float> sine = stereo_sine(6 * n, 1000, 0.5f);
    std::fill(sine.begin(), sine.begin() + 6 * n, 0.0f);
    const Reports reports = encode_and_check(*enc, *check, sine, packets);
    // The encoder's priming is left out: index k is input frame k.
    const std::uint64_t f = check->decoded_frames();
    ASSERT_EQ(f, 6 * n);
    ASSERT_EQ(reports.size(), 2 * f - 6);
    // In order: sample peak k, then (from k = 6) the true peak of k - 6.
    std::size_t at = 0;
    float loudest = 0;
    std::uint64_t onset = f;
    for (std::uint64_t k = 0; k < f; ++k) {
      if (onset == f && reports[at].second > 0.25f) onset = k;
      EXPECT_EQ(reports[at++].first, k);
      if (k > 5) {
        EXPECT_EQ(reports[at++].first, k - 6);
      }
      loudest = std::max(loudest, reports[at - 1].second);
    }
    EXPECT_NEAR(aac::level_db(loudest), -6.02, 0.5);
    EXPECT_GE(onset, 3 * n) << int(codec);
    EXPECT_LE(onset, 3 * n + 16) << int(codec);
  }
}

// The decoded samples of `packets` from an encoder's own parameters, interleaved stereo, with
// the priming frames before time 0 left out.
std::vector<float> decoded_stereo(const aac::AacEncoder& enc,
                                  const std::vector<PacketPtr>& packets) {
  AVCodecParameters* par = avcodec_parameters_alloc();
  avcodec_parameters_from_context(par, enc.context());
  const AVCodec* dec = avcodec_find_decoder(par->codec_id);
  CodecContextPtr ctx(avcodec_alloc_context3(dec));
  avcodec_parameters_to_context(ctx.get(), par);
  avcodec_parameters_free(&par);
  ctx->pkt_timebase = AVRational{1, aac::kSampleRate};
  std::vector<float> out;
  if (avcodec_open2(ctx.get(), dec, nullptr) < 0) return out;
  FramePtr f(av_frame_alloc());
  std::int64_t position = 0;
  const auto drain = [&] {
    while (avcodec_receive_frame(ctx.get(), f.get()) >= 0) {
      if (f->format != AV_SAMPLE_FMT_FLTP) return;
      const auto* l = reinterpret_cast<const float*>(f->data[0]);
      const auto* r = f->ch_layout.nb_channels > 1 ? reinterpret_cast<const float*>(f->data[1]) : l;
      if (f->pts != AV_NOPTS_VALUE) position = f->pts;
      for (int i = 0; i < f->nb_samples; ++i, ++position)
        if (position >= 0) out.insert(out.end(), {l[i], r[i]});
      av_frame_unref(f.get());
    }
  };
  for (const PacketPtr& p : packets) {
    avcodec_send_packet(ctx.get(), p.get());
    drain();
  }
  avcodec_send_packet(ctx.get(), nullptr);
  drain();
  return out;
}

// Each report is what the sample-at-a-time true-peak interpolator makes of the decoded samples,
// for sounds whose channels differ, match, start abruptly near full scale or go silent.
TEST(AacDecodeCheck, ReportsThePeaksOfTheDecodedSamplesOneByOne) {
  struct Case {
    const char* name;
    std::vector<float> (*make)(std::size_t frames);
  };
  const Case cases[] = {
      {"two tones",
       [](std::size_t n) {
         std::vector<float> s = stereo_sine(n, 1000, 0.5f);
         const std::vector<float> other = stereo_sine(n, 3100, 0.4f);
         for (std::size_t i = 0; i < n; ++i) s[2 * i + 1] = other[2 * i];
         return s;
       }},
      {"the same in both channels", [](std::size_t n) { return stereo_sine(n, 440, 0.7f); }},
      {"an abrupt loud start after silence",
       [](std::size_t n) {
         std::vector<float> s = stereo_sine(n, 5000, 0.98f);
         std::fill(s.begin(), s.begin() + std::ptrdiff_t(n), 0.0f);
         return s;
       }},
      {"silence", [](std::size_t n) { return std::vector<float>(2 * n, 0.0f); }},
  };
  for (const SoundCodec codec : {SoundCodec::Aac, SoundCodec::Opus})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      auto enc = aac::AacEncoder::open(true, codec);
      ASSERT_TRUE(enc);
      auto check = aac::AacDecodeCheck::create(*enc);
      ASSERT_TRUE(check);
      const std::uint64_t n = enc->block_frames();
      const std::vector<float> sound = c.make(7 * n);
      std::vector<PacketPtr> packets;
      const Reports reports = encode_and_check(*enc, *check, sound, packets);

      const std::vector<float> decoded = decoded_stereo(*enc, packets);
      ASSERT_EQ(decoded.size() / 2, check->decoded_frames());
      Reports expected;
      dsp::TruePeakInterpolator one_by_one;
      for (std::uint64_t k = 0; k < decoded.size() / 2; ++k) {
        const float l = decoded[2 * k], r = decoded[2 * k + 1];
        expected.emplace_back(k, std::max(std::fabs(l), std::fabs(r)));
        const float t = one_by_one.push(l, r);
        if (k > 5) expected.emplace_back(k - 6, t);
      }
      ASSERT_EQ(reports.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(reports[i].first, expected[i].first) << "report " << i;
        ASSERT_EQ(reports[i].second, expected[i].second) << "report " << i;
      }
    }
}

TEST(FinalAacStage, MeasuresOnlyWhenAsked) {
  for (const bool measure : {false, true}) {
    auto enc = aac::AacEncoder::open(true, SoundCodec::Aac);
    ASSERT_TRUE(enc);
    auto stage = aac::FinalAacStage::create(std::move(*enc), measure);
    ASSERT_TRUE(stage);
    std::size_t packets = 0;
    const std::vector<float> sine = stereo_sine(10 * 1024, 1000, 0.5f);
    for (std::size_t k = 0; k < 10; ++k) {
      auto p = stage->encode(std::span(sine).subspan(2048 * k, 2048));
      ASSERT_TRUE(p);
      packets += p->size();
    }
    auto last = stage->encode(std::nullopt);
    ASSERT_TRUE(last);
    packets += last->size();
    EXPECT_EQ(packets, 11u);  // ten blocks and the priming frame
    const auto [measured, db] = stage->output_peak_db();
    EXPECT_EQ(measured, measure);
    if (measure) {
      EXPECT_NEAR(db, -6.02, 0.5);
    }
  }
  EXPECT_EQ(aac::level_db(0.000001f), -120.0f);
  EXPECT_EQ(aac::level_db(0.0f), -120.0f);
  EXPECT_EQ(aac::level_db(1.0f), 0.0f);
  EXPECT_NEAR(aac::level_db(0.5f), -6.0206f, 1e-4);
}

TEST(PeakGuard, CeilingIsClampedWithMargin) {
  struct Row {
    float requested, linear;
  };
  const Row rows[] = {
      {-1.0f, 0.8318f}, {3.0f, 0.9333f}, {0.0f, 0.9333f}, {-80.0f, 0.000933f}, {-60.0f, 0.000933f}};
  for (const Row& r : rows)
    EXPECT_NEAR(aac::guard_ceiling(r.requested), r.linear, r.linear * 1e-3) << r.requested;
}

// With the trial over every block, a block leaves only once the decoded trial output covers the
// two blocks after it. Waiting for a loud block, the trial never starts on quiet sound and each
// block leaves six blocks late. Either way quiet sound comes out unchanged.
TEST(PeakGuard, ReleasesLateAndLeavesQuietSoundAlone) {
  using Trial = aac::PeakGuardStage::Trial;
  for (const Trial trial : {Trial::always, Trial::when_needed}) {
    SCOPED_TRACE(trial == Trial::always ? "always" : "when needed");
    auto stage = aac::PeakGuardStage::create(1024, -1.0f, SoundCodec::Aac, trial);
    ASSERT_TRUE(stage) << to_text(stage.error());
    std::vector<std::vector<float>> in, out;
    for (int b = 0; b < 20; ++b) {
      in.push_back(stereo_sine(1024, 300 + 10 * b, 0.3f));  // under half the ceiling
      auto done = stage->process(in.back());
      ASSERT_TRUE(done);
      for (auto& o : *done) out.push_back(std::move(o));
      if (trial == Trial::always) {
        EXPECT_EQ(stage->encoded(), in.size() >= 2 ? in.size() - 2 : 0);
        if (stage->released() > 0) {
          EXPECT_GE(stage->decoded_end(), (stage->released() + 2) * 1024 + 7);
        }
      } else {
        EXPECT_EQ(stage->encoded(), 0u);
        EXPECT_EQ(stage->released(), in.size() > 6 ? in.size() - 6 : 0);
      }
    }
    auto rest = stage->process(std::nullopt);
    ASSERT_TRUE(rest);
    for (auto& o : *rest) out.push_back(std::move(o));
    EXPECT_EQ(out, in);
    EXPECT_EQ(stage->stats(), aac::PeakGuardStats{});
    EXPECT_EQ(stage->trial_running(), trial == Trial::always);
    EXPECT_EQ(stage->clean_until(), UINT64_MAX);
  }
}

// Two guard stages in series, as an export runs them, the second told which blocks came clean.
struct GuardRun {
  std::vector<std::vector<float>> out;
  aac::PeakGuardStats first, second;
  bool first_ran = false, second_ran = false;
};

GuardRun guard_in_series(const std::vector<std::vector<float>>& in,
                         aac::PeakGuardStage::Trial trial, std::uint64_t history_blocks) {
  auto a = aac::PeakGuardStage::create(1024, -1.0f, SoundCodec::Aac, trial, history_blocks);
  auto b = aac::PeakGuardStage::create(1024, -1.0f, SoundCodec::Aac, trial, history_blocks);
  EXPECT_TRUE(a && b);
  GuardRun run;
  const auto through = [&](std::optional<std::vector<float>> block) {
    const std::uint64_t first = a->released();
    auto middle = a->process(std::move(block));
    ASSERT_TRUE(middle);
    for (std::size_t i = 0; i < middle->size(); ++i) {
      auto done = b->process(std::move((*middle)[i]), first + i < a->clean_until());
      ASSERT_TRUE(done);
      for (auto& o : *done) run.out.push_back(std::move(o));
    }
  };
  for (const auto& block : in) through(block);
  through(std::nullopt);
  auto rest = b->process(std::nullopt);
  EXPECT_TRUE(rest);
  for (auto& o : *rest) run.out.push_back(std::move(o));
  run.first = a->stats();
  run.second = b->stats();
  run.first_ran = a->trial_running();
  run.second_ran = b->trial_running();
  return run;
}

// Blocks of N = 1024 stereo frames: seeded noise at a level, a full-scale square burst (whose
// decoded overshoot passes any ceiling below 0 dB) from one block for two, or a steady sine.
std::vector<std::vector<float>> guard_signal(std::size_t blocks, float level, std::uint32_t seed,
                                             std::optional<std::size_t> burst, float sine) {
  std::vector<std::vector<float>> out(blocks, std::vector<float>(2048));
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t b = 0; b < blocks; ++b)
    for (std::size_t i = 0; i < 1024; ++i) {
      x = x * 1664525u + 1013904223u;
      const float noise = level * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
      const double t = static_cast<double>(b * 1024 + i) / 48000.0;
      float v = noise + sine * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * t));
      if (burst && b >= *burst && b < *burst + 2) v = (i / 24) % 2 ? 1.0f : -1.0f;
      out[b][2 * i] = v;
      out[b][2 * i + 1] = -v;
    }
  return out;
}

// Waiting for the trial until it can change something gives exactly the blocks of a trial over
// every block from the first, through both stages; the trials that run are the ones needed.
TEST(PeakGuard, WaitingForTheTrialChangesNoBlock) {
  using Trial = aac::PeakGuardStage::Trial;
  struct Row {
    const char* what;
    std::size_t blocks;
    float level;
    std::uint32_t seed;
    std::optional<std::size_t> burst;
    float sine;
    std::uint64_t history_blocks;
    bool first_runs, second_runs, lowered;
  };
  const std::uint64_t kAll = aac::PeakGuardStage::kHistoryBlocks;
  const Row rows[] = {
      {"quiet noise", 40, 0.2f, 1, std::nullopt, 0.0f, kAll, false, false, false},
      {"quiet noise, short", 5, 0.3f, 2, std::nullopt, 0.0f, kAll, false, false, false},
      {"quiet, a burst at block 0", 12, 0.1f, 3, 0, 0.0f, kAll, true, true, true},
      {"quiet, a burst at block 3", 12, 0.1f, 4, 3, 0.0f, kAll, true, true, true},
      {"quiet, a burst at block 9", 20, 0.2f, 5, 9, 0.0f, kAll, true, true, true},
      {"quiet, a burst at block 31", 40, 0.2f, 6, 31, 0.0f, kAll, true, true, true},
      {"quiet, a burst at the end", 14, 0.2f, 7, 12, 0.0f, kAll, true, true, true},
      {"a loud sine under the ceiling", 30, 0.0f, 8, std::nullopt, 0.6f, kAll, true, false, false},
      {"a loud sine, then a burst", 40, 0.01f, 9, 25, 0.6f, kAll, true, true, true},
      {"loud noise, seed 10", 30, 0.8f, 10, std::nullopt, 0.0f, kAll, true, true, true},
      {"loud noise, seed 11", 30, 0.8f, 11, std::nullopt, 0.0f, kAll, true, true, true},
      {"quiet past the held blocks, a burst", 40, 0.2f, 12, 30, 0.0f, 8, true, true, true},
      {"quiet past the held blocks", 30, 0.2f, 13, std::nullopt, 0.0f, 8, true, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const auto in = guard_signal(r.blocks, r.level, r.seed, r.burst, r.sine);
    const GuardRun always = guard_in_series(in, Trial::always, r.history_blocks);
    const GuardRun needed = guard_in_series(in, Trial::when_needed, r.history_blocks);
    ASSERT_EQ(needed.out.size(), in.size());
    ASSERT_EQ(always.out.size(), in.size());
    for (std::size_t b = 0; b < in.size(); ++b) ASSERT_EQ(needed.out[b], always.out[b]) << b;
    EXPECT_EQ(needed.first.reduced_blocks, always.first.reduced_blocks);
    EXPECT_EQ(needed.first.deepest_reduction_db, always.first.deepest_reduction_db);
    EXPECT_EQ(needed.second.reduced_blocks, always.second.reduced_blocks);
    EXPECT_EQ(needed.second.deepest_reduction_db, always.second.deepest_reduction_db);
    EXPECT_EQ(needed.first_ran, r.first_runs);
    EXPECT_EQ(needed.second_ran, r.second_runs);
    EXPECT_EQ(always.first.reduced_blocks > 0, r.lowered);
    if (!r.lowered) {
      for (std::size_t b = 0; b < in.size(); ++b) EXPECT_EQ(needed.out[b], in[b]) << b;
    }
  }
}

// A loud block lowers its gain over the whole block: the ramp runs from the middle of the
// block two before to the middle of the block before, and back out as its mirror image. Quiet
// sound under everything shows the gain each sample got.
TEST(PeakGuard, LowersLoudBlocksAlongRamps) {
  auto stage = aac::PeakGuardStage::create(1024, -1.0f, SoundCodec::Aac);
  ASSERT_TRUE(stage);
  std::vector<std::vector<float>> in, out;
  const int loud = 10;
  const std::vector<float> quiet = stereo_sine(20 * 1024, 700, 0.01f);
  for (int b = 0; b < 20; ++b) {
    std::vector<float> block(quiet.begin() + 2048 * b, quiet.begin() + 2048 * (b + 1));
    // Block 10 is a full-scale square wave: its decoded overshoot passes any ceiling below 0 dB.
    if (b == loud)
      for (std::size_t i = 0; i < 1024; ++i)
        block[2 * i] = block[2 * i + 1] = (i / 24) % 2 ? 1.f : -1.f;
    in.push_back(block);
    auto done = stage->process(std::move(block));
    ASSERT_TRUE(done);
    for (auto& o : *done) out.push_back(std::move(o));
  }
  auto rest = stage->process(std::nullopt);
  ASSERT_TRUE(rest);
  for (auto& o : *rest) out.push_back(std::move(o));
  ASSERT_EQ(out.size(), 20u);
  const aac::PeakGuardStats s = stage->stats();
  EXPECT_GE(s.probed_blocks, 1u);
  EXPECT_LE(s.probed_blocks, 5u);  // only blocks within two of the loud one
  EXPECT_GE(s.reduced_blocks, 1u);
  EXPECT_LT(s.deepest_reduction_db, -1.6f);

  // The gain of frame i of block b, read off the left channel where the input is not tiny.
  const auto gain = [&](int b, std::size_t i) {
    while (std::fabs(in[b][2 * i]) < 1e-3f) ++i;
    return out[b][2 * i] / in[b][2 * i];
  };
  const float g = gain(loud, 0);
  EXPECT_LT(g, 0.8318f);
  for (std::size_t i = 0; i < 1024; ++i)
    ASSERT_NEAR(out[loud][2 * i] / in[loud][2 * i], g, 1e-5f)
        << "frame " << i << " of the loud block";
  EXPECT_NEAR(gain(loud - 2, 0), 1.0f, 1e-5f);
  EXPECT_NEAR(gain(loud - 1, 600), g, 1e-3f);
  EXPECT_LT(gain(loud - 1, 0), 1.0f);
  EXPECT_NEAR(gain(loud + 1, 400), g, 1e-3f);
  EXPECT_NEAR(gain(loud + 2, 1000), 1.0f, 1e-5f);
  for (std::size_t i : {0u, 200u, 500u, 900u})
    EXPECT_NEAR(gain(loud - 1, i), gain(loud + 1, 1023 - i), 0.02f) << "mirror at " << i;
  for (int b : {0, 5, 15, 19}) EXPECT_EQ(out[b], in[b]) << "block " << b;
}

}  // namespace
}  // namespace qm_engine::encode
