// Small animated pictures are decoded once, on a named thread of their own, into frames that
// every decoder pool of the process answers from; what doesn't fit the cache is never taken.
#include "decode/loop_frames.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decode/media_tools.hpp"
#include "encode/thread_names.hpp"
#include "qm/engine/decode/pool.hpp"

namespace {

namespace fs = std::filesystem;
namespace media = qm_test::media;
using namespace qm_engine::decode;
using namespace qm_engine::decode::pool;
using qm_engine::testing::thread_names;
using qm_engine::testing::until_named;

// A GIF of a lavfi source, 96 x 64 (every frame of testsrc2 differs from the last).
std::string gif(const fs::path& dir, const std::string& name, const std::string& source) {
  const fs::path path = dir / (name + ".gif");
  EXPECT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", source, "-loop", "0", path.string()}));
  return path.string();
}

// ffmpeg's own decode of the file: the start time (µs) of each run of equal pictures.
std::vector<std::int64_t> distinct_frame_starts(const std::string& path) {
  std::string out;
  EXPECT_TRUE(media::run({"ffmpeg", "-v", "error", "-i", path, "-f", "framemd5", "-"}, &out));
  std::vector<std::int64_t> starts;
  std::string last_hash, line;
  std::int64_t num = 1, den = 1;
  std::istringstream lines(out);
  while (std::getline(lines, line)) {
    if (line.starts_with("#tb 0: ")) {
      const auto slash = line.find('/');
      num = std::stoll(line.substr(7, slash - 7));
      den = std::stoll(line.substr(slash + 1));
    }
    if (line.empty() || line[0] == '#') continue;
    // stream, dts, pts, duration, size, hash
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');)
      cells.push_back(cell.substr(cell.find_first_not_of(' ')));
    if (cells.size() < 6 || cells[5] == last_hash) continue;
    last_hash = cells[5];
    starts.push_back(std::stoll(cells[2]) * num * 1'000'000 / den);
  }
  return starts;
}

std::shared_ptr<const LoopFrames> until_ready(const std::string& path) {
  while (loop_frames_state(path) == LoopFramesState::loading) std::this_thread::yield();
  return loop_frames_cached(path);
}

// Every loop-frames job waits at its start until released.
class JobHold {
 public:
  JobHold() {
    loop_frames::set_job_start([this](const std::string& path) {
      std::unique_lock lock(m_);
      reached_.insert(path);
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
    });
  }
  // Released first: a job still inside the hold must not outlive it.
  ~JobHold() { release(); }
  void wait_reached(const std::string& path) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return reached_.contains(path); });
  }
  // Jobs of this test's files only: another test's job may still be on its way.
  std::size_t reached_under(const fs::path& dir) {
    std::lock_guard lock(m_);
    return std::ranges::count_if(reached_,
                                 [&](const std::string& p) { return p.starts_with(dir.string()); });
  }
  void release() {
    loop_frames::set_job_start({});
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::set<std::string> reached_;
  bool released_ = false;
};

bool same_picture(const DecodedFrame& a, const DecodedFrame& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::ranges::equal(a.bytes(), b.bytes());
}

TEST(LoopFrames, TheDistinctFramesOfAGifAsFfmpegDecodesThem) {
  const auto dir = media::work_dir();
  // Every frame new; every other frame a repeat of the one before it.
  const struct {
    const char* source;
    std::size_t distinct;
  } cases[] = {{"testsrc2=s=96x64:r=10:d=1", 10}, {"testsrc2=s=96x64:r=5:d=1,fps=10", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string path = gif(dir, std::to_string(c.distinct), c.source);
    const auto want = distinct_frame_starts(path);
    ASSERT_EQ(want.size(), c.distinct);
    EXPECT_FALSE(loop_frames_cached(path));  // the first request starts the decode
    const auto frames = until_ready(path);
    ASSERT_TRUE(frames);
    std::vector<std::int64_t> got;
    for (const auto& f : *frames) got.push_back(f.time_us());
    EXPECT_EQ(got, want);
    EXPECT_EQ(frames->front().width(), 96u);
    EXPECT_EQ(loop_frames_cached(path), frames) << "shared, not decoded again";
  }
}

TEST(LoopFrames, APoolAnswersFromTheListWithoutDecodingAgain) {
  const auto dir = media::work_dir();
  const std::string path = gif(dir, "spin", "testsrc2=s=96x64:r=10:d=1");
  DecoderPool pool;
  pool.sweep();
  // Not in yet: this first frame is decoded by the pool itself.
  EXPECT_TRUE(std::holds_alternative<DecodedFrame>(video_frame_at(pool, path, 0, 0)));
  const auto frames = until_ready(path);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 10u);
  const std::uint64_t opens = pool.counters().opens;
  const auto frame_of = [&](const FrameAnswer& a) -> const DecodedFrame* {
    return std::get_if<DecodedFrame>(&a);
  };
  struct Ask {
    std::int64_t t;
    std::uint64_t slot;
    int frame;  // -1: Unchanged
    bool new_pass;
  };
  const Ask asks[] = {
      {-5000, 0, 0, true},     // before the first frame: the first
      {98'000, 0, 1, false},   // 2 ms before frame 1 is frame 1
      {150'000, 0, -1, false}, // the same frame in the same pass
      {150'000, 0, -1, true},  // and in the next
      {150'000, 1, 1, false},  // another reader gets its own copy
      {950'000, 0, 9, true},   {5'000'000, 0, -1, true},  // past the end: the last frame, unchanged
  };
  for (const Ask& a : asks) {
    SCOPED_TRACE(a.t);
    if (a.new_pass) pool.sweep();
    const FrameAnswer answer = video_frame_at(pool, path, a.t, a.slot);
    if (a.frame < 0) {
      EXPECT_TRUE(std::holds_alternative<Unchanged>(answer));
      continue;
    }
    const DecodedFrame* f = frame_of(answer);
    ASSERT_TRUE(f);
    EXPECT_TRUE(same_picture(*f, (*frames)[a.frame]));
    EXPECT_EQ(f->time_us(), (*frames)[a.frame].time_us());
  }
  // A pass left out: the reader is given its frame again.
  pool.sweep();
  pool.sweep();
  EXPECT_TRUE(frame_of(video_frame_at(pool, path, 950'000, 0)));
  EXPECT_EQ(pool.counters().opens, opens);
  EXPECT_EQ(pool.counters().forward_frames + pool.counters().seeks, 1u) << "only the first frame";

  // A proxied path is read from its proxy, not the list.
  const std::string proxy = (dir / "proxy.mkv").string();
  ASSERT_TRUE(media::ffmpeg({"-i", path, "-c:v", "ffv1", proxy}));
  pool.set_proxies({{path, proxy}});
  pool.sweep();
  EXPECT_TRUE(frame_of(video_frame_at(pool, path, 300'000, 0)));
  EXPECT_EQ(pool.counters().proxy_frames, 1u);
}

TEST(LoopFrames, TheDecodeRunsOnANamedThreadAndAFailureFreesItsBytes) {
  const auto dir = media::work_dir();
  const std::string kept = gif(dir, "kept", "testsrc2=s=96x64:r=10:d=1");
  const std::string broken = gif(dir, "broken", "testsrc2=s=96x64:r=10:d=2");
  JobHold hold;
  const std::uint64_t before = loop_frames_reserved_bytes();
  const std::size_t named = thread_names().count("qm-loop-frames");

  EXPECT_FALSE(loop_frames_cached(kept));
  hold.wait_reached(kept);
  until_named("qm-loop-frames", named + 1);
  EXPECT_EQ(loop_frames_state(kept), LoopFramesState::loading);
  EXPECT_FALSE(loop_frames_cached(kept)) << "no answer while it loads";
  EXPECT_EQ(hold.reached_under(dir), 1u) << "and no second decode";
  // Half of 96 × 64 × 10 frames × 5 bytes.
  EXPECT_EQ(loop_frames_reserved_bytes(), before + 153'600);

  // Held in its job, the second file is spoilt before it is decoded.
  EXPECT_FALSE(loop_frames_cached(broken));
  hold.wait_reached(broken);
  EXPECT_EQ(loop_frames_reserved_bytes(), before + 153'600 + 307'200);
  std::ofstream(broken, std::ios::trunc) << "not a picture any more";

  hold.release();
  EXPECT_TRUE(until_ready(kept));
  EXPECT_FALSE(until_ready(broken));
  EXPECT_EQ(loop_frames_state(broken), LoopFramesState::unavailable);
  EXPECT_EQ(loop_frames_reserved_bytes(), before + 153'600) << "the failed one's bytes are free";
}

TEST(LoopFrames, WhatDoesNotFitIsNeverTaken) {
  const auto dir = media::work_dir();
  JobHold hold;
  // 1280 × 720 × 60 frames × 5 bytes = 276 480 000, past the limit of 268 435 457.
  const std::string big = gif(dir, "big", "color=c=blue:s=1280x720:r=30:d=2");
  const fs::path text = dir / "notes.txt";
  std::ofstream(text) << "GIF89a";
  const fs::path still = dir / "still.gif";
  ASSERT_TRUE(media::ffmpeg(
      {"-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", still.string()}));
  const std::uint64_t before = loop_frames_reserved_bytes();
  for (const std::string& path :
       {big, text.string(), still.string(), (dir / "gone.gif").string()}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(loop_frames_cached(path));
    EXPECT_EQ(loop_frames_state(path), LoopFramesState::unavailable);
    EXPECT_FALSE(loop_frames_cached(path));
  }
  EXPECT_EQ(loop_frames_reserved_bytes(), before);
  EXPECT_EQ(hold.reached_under(dir), 0u);
  // A pool decodes such a file as it decodes any other.
  DecoderPool pool;
  pool.sweep();
  EXPECT_TRUE(std::holds_alternative<DecodedFrame>(video_frame_at(pool, big, 0, 0)));
  EXPECT_EQ(pool.counters().opens, 1u);
}

}  // namespace
