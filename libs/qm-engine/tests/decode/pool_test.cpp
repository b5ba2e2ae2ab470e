#include "qm/engine/decode/pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decode/media_tools.hpp"
#include "qm/engine/decode/kept_frames.hpp"

namespace pool_test {

namespace media = qm_test::media;
using namespace qm_engine::decode::pool;
using qm_engine::decode::DecodedFrame;

int luma_index(const DecodedFrame& f) { return f.luma()[f.luma().size() / 2 + f.width() / 2]; }

// -1 for Unchanged, -2 for Missing, else the answered frame's luma index.
int answer_index(const FrameAnswer& a) {
  if (auto* f = std::get_if<DecodedFrame>(&a)) return luma_index(*f);
  return std::holds_alternative<Unchanged>(a) ? -1 : -2;
}

// A clock the test moves by hand.
struct FakeClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>();
  Clock clock() const {
    return [n = now] { return *n; };
  }
  void advance(std::chrono::microseconds d) const { *now += d; }
};

class PoolPlayback : public ::testing::TestWithParam<bool> {};

TEST_P(PoolPlayback, ThirtyFpsAtSixtyDecodesEachFrameOnce) {
  auto dir = media::work_dir();
  auto path = media::luma_coded(dir, "clip", "30", 2.0, "mkv").string();
  const auto times = media::frame_times_us(path);
  ASSERT_EQ(times.size(), 60u);
  DecoderPool pool;
  pool.set_read_ahead(GetParam());
  std::vector<int> answers;
  for (int i = 0; i < 120; ++i) {
    pool.sweep();
    answers.push_back(answer_index(video_frame_at(pool, path, i * 1'000'000LL / 60, 0)));
  }
  for (int i = 0; i < 120; ++i) {
    if (i % 2 == 0) {
      EXPECT_EQ(answers[i], i / 2) << "output frame " << i;
    } else {
      EXPECT_EQ(answers[i], -1) << "output frame " << i << " is Unchanged";
    }
  }
  const auto& c = pool.counters();
  EXPECT_EQ(c.opens, 1u);
  EXPECT_EQ(c.seeks, 1u);
  // The seek decoded frames 0 and 1; every later frame is decoded forward exactly once.
  EXPECT_EQ(c.forward_frames, times.size() - 2);
  EXPECT_EQ(c.read_aheads, GetParam() ? 1u : 0u);
  EXPECT_EQ(pool.frame_interval(path, 0), 33333);
  EXPECT_EQ(pool.frame_interval(path, 1), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, PoolPlayback, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "on" : "off"; });

// An export's pool, ample and lean, with a second reader that comes in for ten passes, sits
// out twenty and comes back: the lean pool closes that reader's decoder once it has sat out two
// passes and opens it again when it returns; the ample one keeps it. Both answer every request
// with the same frame.
TEST(PoolLean, ClosesADecoderItsReaderLeftAndAnswersTheSameFrames) {
  auto dir = media::work_dir();
  auto path = media::luma_coded(dir, "clip", "25", 3.0, "mkv").string();
  const auto second_reads = [](int pass) { return (pass >= 10 && pass < 20) || pass >= 40; };
  struct Run {
    bool lean;
    std::vector<int> answers{};
    std::vector<bool> second_held{};
  };
  std::vector<Run> runs{{false}, {true}};
  for (Run& run : runs) {
    DecoderPool pool;
    pool.set_read_ahead(true);
    pool.set_for_export(true);
    pool.set_lean(run.lean);
    for (int pass = 0; pass < 50; ++pass) {
      pool.sweep();
      run.answers.push_back(answer_index(video_frame_at(pool, path, pass * 40'000LL, 1)));
      if (second_reads(pass))
        run.answers.push_back(answer_index(video_frame_at(pool, path, (pass - 10) * 40'000LL, 2)));
      run.second_held.push_back(pool.has_decoder(path, 2));
    }
    EXPECT_EQ(pool.counters().opens, run.lean ? 3u : 2u) << "lean " << run.lean;
    EXPECT_EQ(pool.counters().evictions, run.lean ? 1u : 0u) << "lean " << run.lean;
  }
  EXPECT_EQ(runs[0].answers, runs[1].answers);
  std::vector<int> expected;
  for (int pass = 0; pass < 50; ++pass) {
    expected.push_back(pass);
    if (second_reads(pass)) expected.push_back(pass - 10);
  }
  EXPECT_EQ(runs[1].answers, expected);
  for (int pass = 0; pass < 50; ++pass) {
    // Last read in pass 19, it sits out passes 20 and 21 and is closed as pass 22 begins.
    const bool lean_held = (pass >= 10 && pass < 22) || pass >= 40;
    EXPECT_EQ(runs[0].second_held[pass], pass >= 10) << "ample, pass " << pass;
    EXPECT_EQ(runs[1].second_held[pass], lean_held) << "lean, pass " << pass;
  }
}

struct SeekCase {
  std::string name;
  std::int64_t offset_us;  // from the position reached at 1 s
  int stale_passes;        // sweeps between the two requests
  bool seeks;
  int frame;  // expected answer (-1 Unchanged)
};

class PoolSeekRule : public ::testing::TestWithParam<SeekCase> {};

TEST_P(PoolSeekRule, SeeksOnlyWhereTheRuleSays) {
  const SeekCase& c = GetParam();
  auto dir = media::work_dir();
  auto path = media::luma_coded(dir, "clip", "25", 5.0, "mkv").string();
  DecoderPool pool;
  pool.sweep();
  ASSERT_EQ(answer_index(video_frame_at(pool, path, 1'000'000, 0)), 25);
  ASSERT_EQ(pool.counters().seeks, 1u);
  for (int i = 0; i < c.stale_passes; ++i) pool.sweep();
  const auto answer = video_frame_at(pool, path, 1'000'000 + c.offset_us, 0);
  EXPECT_EQ(pool.counters().seeks, c.seeks ? 2u : 1u);
  EXPECT_EQ(answer_index(answer), c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, PoolSeekRule,
    ::testing::Values(SeekCase{"behind_2001us", -2001, 0, true, 24},
                      SeekCase{"behind_2000us", -2000, 0, false, -1},
                      SeekCase{"next_frame_minus_2ms", 40'000 - 2000, 0, false, 26},
                      SeekCase{"ahead_2s_within_lookahead", 2'000'000, 0, false, 75},
                      SeekCase{"ahead_past_lookahead", 2'100'000, 0, true, 77},
                      SeekCase{"stale_entry", 40'000, 2, true, 26},
                      SeekCase{"previous_pass", 40'000, 1, false, 26}),
    [](const auto& info) { return info.param.name; });

TEST(Pool, SweepClosesIdleAndTheOldestOfTooMany) {
  auto dir = media::work_dir();
  auto path = media::luma_coded(dir, "clip", "10", 1.0, "mkv").string();
  auto other = media::luma_coded(dir, "other", "10", 1.0, "mkv").string();
  FakeClock clock;
  DecoderPool pool(clock.clock());
  pool.sweep();  // pass 1
  std::optional<DecodedFrame> first;
  for (std::uint64_t slot = 0; slot < 13; ++slot) {
    clock.advance(std::chrono::milliseconds(1));
    auto a = video_frame_at(pool, path, 0, slot);
    ASSERT_EQ(answer_index(a), 0);
    if (!first) first = std::get<DecodedFrame>(a);
  }
  pool.hold_frame(other, 0, *first);
  EXPECT_EQ(pool.decoder_count(), 13u);
  for (int i = 2; i < 32; ++i) pool.sweep();
  EXPECT_EQ(pool.decoder_count(), 13u) << "only every 32nd pass sweeps";
  EXPECT_TRUE(pool.held_frame(other, 0));
  pool.sweep();  // pass 32
  EXPECT_EQ(pool.decoder_count(), 12u);
  EXPECT_FALSE(pool.has_decoder(path, 0)) << "the one used longest ago";
  EXPECT_TRUE(pool.has_decoder(path, 1));
  EXPECT_FALSE(pool.held_frame(other, 0)) << "held frames of media without decoders go";
  EXPECT_EQ(pool.counters().evictions, 1u);

  // Idle: slot s was last used at s + 1 ms. At 30.012 s slot 11 is exactly 30 s idle and
  // stays; slot 10, 30.001 s idle, goes.
  pool.hold_frame(path, 3, *first);
  clock.advance(std::chrono::seconds(30) - std::chrono::milliseconds(1));
  for (int i = 0; i < 32; ++i) pool.sweep();
  EXPECT_TRUE(pool.has_decoder(path, 12));
  EXPECT_TRUE(pool.has_decoder(path, 11));
  EXPECT_FALSE(pool.has_decoder(path, 10));
  EXPECT_EQ(pool.decoder_count(), 2u);
  EXPECT_TRUE(pool.held_frame(path, 3));
  clock.advance(std::chrono::milliseconds(2));
  for (int i = 0; i < 32; ++i) pool.sweep();
  EXPECT_EQ(pool.decoder_count(), 0u);
  EXPECT_FALSE(pool.held_frame(path, 3));
}

// A held frame shares the decoded planes, and keeps its bytes while the decoder goes on
// decoding into the frames let go of (with read-ahead and without).
TEST(Pool, AHeldFrameSharesItsPlanesAndKeepsThemAsDecodingGoesOn) {
  auto dir = media::work_dir();
  auto path = media::luma_coded(dir, "clip", "30", 1.0, "mkv").string();
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "in place");
    DecoderPool pool;
    pool.set_read_ahead(ahead);
    auto answer = video_frame_at(pool, path, 0, 0);
    ASSERT_EQ(answer_index(answer), 0);
    const DecodedFrame& shown = std::get<DecodedFrame>(answer);
    pool.hold_frame(path, 0, shown);
    const std::vector<std::uint8_t> bytes(shown.bytes().begin(), shown.bytes().end());
    ASSERT_TRUE(pool.held_frame(path, 0));
    EXPECT_EQ(pool.held_frame(path, 0)->bytes().data(), shown.bytes().data());
    answer = {};  // only the pool holds it now
    for (int i = 1; i < 30; ++i) {
      pool.sweep();
      ASSERT_EQ(answer_index(video_frame_at(pool, path, i * 1'000'000LL / 30, 0)), i);
    }
    const auto held = pool.held_frame(path, 0);
    ASSERT_TRUE(held);
    EXPECT_EQ(luma_index(*held), 0);
    EXPECT_TRUE(std::ranges::equal(held->bytes(), bytes));
  }
}

TEST(Pool, TruncatedFileFailsOnTheThirdErrorInARow) {
  auto dir = media::work_dir();
  auto full = dir / "full.mp4";
  ASSERT_TRUE(
      media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=2", "-c:v", "libx264",
                     "-pix_fmt", "yuv420p", "-g", "15", "-movflags", "+faststart", full.string()}));
  auto cut = (dir / "cut.mp4").string();
  {
    std::ifstream in(full, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  DecoderPool pool;
  const std::int64_t late = 1'900'000;
  // Two errors, a good answer (the count starts again), then three errors in a row.
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, cut, late, 0)));
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, cut, late, 0)));
  EXPECT_FALSE(pool.failure(cut));
  EXPECT_TRUE(std::holds_alternative<DecodedFrame>(video_frame_at(pool, cut, 0, 0)));
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, cut, late, 0)));
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, cut, late, 0)));
  EXPECT_FALSE(pool.failure(cut));
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, cut, late, 0)));
  ASSERT_TRUE(pool.failure(cut));
  EXPECT_TRUE(pool.failure(cut)->starts_with("ffmpeg: ")) << *pool.failure(cut);
  const auto opens = pool.counters().opens;
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, cut, 0, 0)));
  EXPECT_EQ(pool.counters().opens, opens) << "failed media is never opened again";
}

TEST(Pool, MediaThatDoesNotOpenFailsAtOnce) {
  auto dir = media::work_dir();
  auto empty = (dir / "empty.mp4").string();
  std::ofstream(empty).close();
  DecoderPool pool;
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, empty, 0, 0)));
  ASSERT_TRUE(pool.failure(empty));
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, empty, 0, 0)));
  EXPECT_EQ(pool.counters().opens, 1u);
  EXPECT_TRUE(std::holds_alternative<Missing>(pool.still_frame(empty, 0, 0, 0)));
}

// A decoder that stops answering fails its media once the deadline passes, for the rendering
// thread and the read-ahead thread alike; the pool goes on serving other files.
class PoolDeadline : public ::testing::TestWithParam<bool> {};

TEST_P(PoolDeadline, AStalledFileFailsItsMediaAndThePoolGoesOn) {
  auto dir = media::work_dir();
  const auto ts = media::luma_coded(dir, "whole", "25", 16.0, "ts");
  std::ifstream in(ts, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 4000u);
  const auto good = media::luma_coded(dir, "good", "25", 1.0, "mkv");

  struct Case {
    const char* name;
    std::size_t sent;  // bytes the writer sends before going quiet
  };
  // Nothing at all (the open waits), the same under a picture's name (which is looked at for
  // animation first), and half of the file (the open reads its start; positioning in a stream
  // that can't seek reads on, to where the bytes stop).
  for (const Case c :
       {Case{"silent.ts", 0}, Case{"silent.gif", 0}, Case{"half.ts", bytes.size() / 2}}) {
    SCOPED_TRACE(c.name);
    media::StalledFile file(dir / c.name, bytes, c.sent);
    DecoderPool pool;
    pool.set_read_ahead(GetParam());
    pool.set_decode_deadline(std::chrono::milliseconds(400));
    // Frame by frame to the end of the clip: somewhere the bytes stop.
    FrameAnswer last = Missing{};
    for (std::int64_t t = 0; t < 16'000'000; t += 40'000) {
      last = video_frame_at(pool, file.path(), t, 0);
      if (pool.failure(file.path())) break;
    }
    EXPECT_TRUE(std::holds_alternative<Missing>(last));
    ASSERT_TRUE(pool.failure(file.path()));
    EXPECT_EQ(*pool.failure(file.path()), "video decoder: no answer within 0.4 s");
    const auto opens = pool.counters().opens;
    EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, file.path(), 0, 0)));
    EXPECT_EQ(pool.counters().opens, opens) << "a stalled file is not opened again";

    pool.set_decode_deadline(default_decode_deadline);
    const FrameAnswer other = video_frame_at(pool, good.string(), 0, 0);
    ASSERT_TRUE(std::holds_alternative<DecodedFrame>(other));
    EXPECT_EQ(luma_index(std::get<DecodedFrame>(other)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, PoolDeadline, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ReadAhead" : "InPlace"; });

// Pools given one keeper of frames, as the tool server's renderers are, across a table of edits
// between two runs over the same moments (the design review run again): each answer is the one a
// pool without kept frames gives at that point; the moments asked before are not decoded again
// while the file is unchanged, and everything else is.
TEST(PoolKeptFrames, AnswerAsAFreshPoolAndDecodeOnlyWhatChanged) {
  namespace fs = std::filesystem;
  const auto dir = media::work_dir();
  const fs::path file = dir / "footage.mkv";
  fs::copy_file(media::luma_coded(dir, "at25", "25", 2.0, "mkv"), file);
  const fs::path at30 = media::luma_coded(dir, "at30", "30", 2.0, "mkv");
  const fs::path at50 = media::luma_coded(dir, "at50", "50", 2.0, "mkv");
  const fs::path other = media::luma_coded(dir, "other", "10", 2.0, "mkv");
  const std::vector<std::int64_t> moments{200'000, 1'000'000, 600'000};

  struct Edit {
    std::string name;
    std::function<void()> change;  // to the files
    std::string path;
    std::vector<std::int64_t> times;
    std::uint64_t kept;  // answers from the kept frames
  };
  const auto shifted = [&](std::int64_t by) {
    std::vector<std::int64_t> out;
    for (const std::int64_t t : moments) out.push_back(t + by);
    return out;
  };
  const std::vector<Edit> edits{
      {"nothing changed: the same moments", [] {}, file.string(), moments, 3},
      {"a clip moved: other moments of the file", [] {}, file.string(), shifted(120'000), 0},
      {"the moments of before again", [] {}, file.string(), moments, 3},
      {"the file written again in place",
       [&] { fs::copy_file(at30, file, fs::copy_options::overwrite_existing); }, file.string(),
       moments, 0},
      {"the same moments of the new file", [] {}, file.string(), moments, 3},
      {"the file replaced by another (renamed over it)",
       [&] {
         fs::copy_file(at50, dir / "next.mkv");
         fs::rename(dir / "next.mkv", file);
       },
       file.string(), moments, 0},
      {"the media swapped for another file", [] {}, other.string(), moments, 0},
  };

  auto kept = std::make_shared<KeptFrames>(std::size_t{64} << 20);
  {
    DecoderPool first;
    first.set_kept_frames(kept);
    for (const std::int64_t t : moments) video_frame_at(first, file.string(), t, 0);
    EXPECT_EQ(kept->frames(), moments.size());
  }
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.change();
    DecoderPool fresh, keeping;
    keeping.set_kept_frames(kept);
    for (const std::int64_t t : edit.times) {
      fresh.sweep();
      keeping.sweep();
      EXPECT_EQ(answer_index(video_frame_at(keeping, edit.path, t, 0)),
                answer_index(video_frame_at(fresh, edit.path, t, 0)))
          << "at " << t;
    }
    EXPECT_EQ(keeping.counters().kept_frames, edit.kept);
    EXPECT_EQ(keeping.counters().opens, edit.kept == edit.times.size() ? 0u : 1u);
  }
}

// A reader answered from the kept frames has moved on from the frame its decoder gave it last:
// asked next for a time its decoder already stands at, it is given that frame again, not told
// it has it.
TEST(PoolKeptFrames, AReaderAnsweredFromThemIsNeverToldItHasTheFrame) {
  const auto dir = media::work_dir();
  const std::string path = media::luma_coded(dir, "clip", "25", 2.0, "mkv").string();
  auto kept = std::make_shared<KeptFrames>(std::size_t{64} << 20);
  {
    DecoderPool earlier;
    earlier.set_kept_frames(kept);
    video_frame_at(earlier, path, 200'000, 0);
  }
  DecoderPool pool;
  pool.set_kept_frames(kept);
  EXPECT_EQ(answer_index(video_frame_at(pool, path, 1'000'000, 0)), 25);
  EXPECT_EQ(answer_index(video_frame_at(pool, path, 200'000, 0)), 5);
  EXPECT_EQ(pool.counters().kept_frames, 1u);
  // The decoder stands at frame 25, which the reader no longer shows.
  EXPECT_EQ(answer_index(video_frame_at(pool, path, 1'010'000, 0)), 25);
}

// The frames kept stay within the budget, the least recently used going first.
TEST(PoolKeptFrames, KeepWithinTheBudgetDroppingTheLeastRecentlyUsed) {
  const auto dir = media::work_dir();
  const std::string path = media::luma_coded(dir, "clip", "25", 2.0, "mkv").string();
  const std::size_t frame_bytes = 64 * 64 * 3 / 2;
  auto kept = std::make_shared<KeptFrames>(3 * frame_bytes);
  DecoderPool pool;
  pool.set_kept_frames(kept);
  for (const std::int64_t t : {0, 40'000, 80'000}) video_frame_at(pool, path, t, 0);
  video_frame_at(pool, path, 0, 1);  // frame 0 used again: 40 ms is now the oldest
  video_frame_at(pool, path, 120'000, 0);
  EXPECT_EQ(kept->frames(), 3u);
  EXPECT_EQ(kept->bytes(), 3 * frame_bytes);
  const auto stamp = file_stamp(path);
  ASSERT_TRUE(stamp);
  EXPECT_TRUE(kept->find(path, *stamp, 0));
  EXPECT_FALSE(kept->find(path, *stamp, 40'000));
  EXPECT_TRUE(kept->find(path, *stamp, 80'000));
  EXPECT_TRUE(kept->find(path, *stamp, 120'000));
}

}  // namespace pool_test
