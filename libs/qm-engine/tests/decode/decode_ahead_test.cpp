// The decode-ahead worker against files made by ffmpeg (frame k has luma k): the frames it
// prepares, superseded requests, forgetting, reuse and eviction of idle decoders, the busy
// record, and the thread ending when the pool lets go of it.
#include "decode/decode_ahead.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "decode/media_tools.hpp"
#include "preview/preview_test_support.hpp"

namespace {

namespace media = qm_test::media;
using namespace qm_engine::decode::ahead;
using qm_engine::decode::VideoDecoder;
using namespace std::chrono_literals;

// Waits at most 10 s, so a lost reply fails the test instead of hanging it. The failure isn't
// fatal: the caller gets a default-constructed reply and goes on to its own checks.
AheadReply next_reply(AheadHandle& h) {
  auto r = h.reply_until(std::chrono::steady_clock::now() + 10s);
  if (!r) ADD_FAILURE() << "no reply in 10 s";
  return r ? std::move(*r) : AheadReply{};
}

// The first luma byte, which in these clips is the frame number. A missing frame gives -1, which
// no byte can equal, so a table can expect "no frame" as a number.
int luma(const std::optional<qm_engine::decode::DecodedFrame>& f) { return f ? f->luma()[0] : -1; }

// A software decoder at the start of the file, to be handed to the worker as if a reader had
// finished with it.
VideoDecoder opened(const std::string& path) {
  auto d = VideoDecoder::open(path, false);
  EXPECT_TRUE(d);
  return std::move(*d);
}

// Holds the worker before the next job it prepares, until released.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool closed = true;
  int waiting = 0;
  // Runs on the worker's thread. It counts itself before it waits, so wait_held sees it whichever
  // of the two comes first. Nothing closes the gate again, so jobs that come after open() pass
  // straight through.
  void hold(const AheadRequest&) {
    std::unique_lock lock(m);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [&] { return !closed; });
    --waiting;
  }
  // On return the worker has taken a job off the queue and is stuck in it, so requests made from
  // here on stay queued until open().
  void wait_held() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return waiting > 0; });
  }
  void open() {
    std::lock_guard lock(m);
    closed = false;
    cv.notify_all();
  }
};

TEST(DecodeAhead, PreparesTheFrameOfATimeAndTheOneAfterIt) {
  const auto path = media::luma_coded(media::work_dir(), "clip", "25", 2.0, "mkv").string();
  const auto times = media::frame_times_us(path);
  ASSERT_EQ(times.size(), 50u);
  auto h = AheadHandle::start({});
  ASSERT_TRUE(h);
  struct Row {
    std::int64_t time;
    int frame, next;
  };
  // At 25 frames a second frames are 40 ms apart, so frame 10 starts at 400 000 µs: 401 000 still
  // shows frame 10, while 397 000 is early enough to show frame 9. Frame 49 is the last and has
  // none after it, hence -1.
  for (const Row row : {Row{0, 0, 1}, Row{times[10] + 1000, 10, 11}, Row{times[10] - 3000, 9, 10},
                        Row{times[49], 49, -1}}) {
    ASSERT_TRUE(h->request({"a", path, row.time, false, false}));
    auto r = next_reply(*h);
    EXPECT_EQ(r.key, "a");
    EXPECT_EQ(r.time, row.time);
    ASSERT_TRUE(r.prepared) << row.time;
    EXPECT_EQ(luma(r.prepared->frame), row.frame) << row.time;
    EXPECT_EQ(luma(r.prepared->next), row.next) << row.time;
    // The decoder goes on after the two frames.
    if (row.next >= 0) {
      auto more = r.prepared->decoder.next_frame();
      // The outer test is for a decode error, the inner one for the end of the file. After frames
      // 10 and 11, for instance, the decoder must give 12.
      ASSERT_TRUE(more && *more);
      EXPECT_EQ((**more).luma()[0], row.next + 1);
    }
  }
  // A file that does not open is answered with nothing, after a second attempt.
  const auto before = h->opened();
  ASSERT_TRUE(h->request({"b", path + ".missing", 0, false, false}));
  auto r = next_reply(*h);
  EXPECT_EQ(r.key, "b");
  EXPECT_FALSE(r.prepared);
  // The counter includes attempts that fail, which is how the second attempt shows.
  EXPECT_EQ(h->opened() - before, 2u);
  ASSERT_TRUE(h->request({"b", path + ".missing", 0, true, false}));
  EXPECT_FALSE(next_reply(*h).prepared);
  // Counted from the same start as above: 2 software attempts for the first request and 3 for this
  // one make 5.
  EXPECT_EQ(h->opened() - before, 5u) << "a hardware request tries a third time in software";
}

TEST(DecodeAhead, ANewerRequestForAKeySupersedesOneNotStarted) {
  const auto path = media::luma_coded(media::work_dir(), "clip", "25", 2.0, "mkv").string();
  const auto times = media::frame_times_us(path);
  Gate gate;
  AheadOptions o;
  // The hook holds every job until the gate opens, but only "first" gets as far as waiting there.
  o.before_prepare = [&](const AheadRequest& r) { gate.hold(r); };
  auto h = AheadHandle::start(o);
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->request({"first", path, 0, false, false}));
  // Without this wait the worker might not have started "first" yet, or might take a later request
  // before the others were queued, and the order below would depend on timing.
  gate.wait_held();
  // While the worker holds "first", three requests queue: two for "scrub", one for "other".
  h->request({"scrub", path, times[5], false, false});
  h->request({"other", path, times[7], false, false});
  // Takes the place of the queued request for frame 5 but not its turn: "other" is answered before
  // it.
  h->request({"scrub", path, times[20], false, false});
  gate.open();
  std::vector<std::pair<std::string, int>> got;
  // Four requests were made, but one was superseded, so three replies are due.
  for (int i = 0; i < 3; ++i) {
    auto r = next_reply(*h);
    got.emplace_back(r.key, r.prepared ? luma(r.prepared->frame) : -1);
  }
  EXPECT_EQ(got,
            (std::vector<std::pair<std::string, int>>{{"first", 0}, {"other", 7}, {"scrub", 20}}));
  EXPECT_FALSE(h->try_reply()) << "the superseded request is never answered";
  EXPECT_FALSE(h->busy());
}

TEST(DecodeAhead, KeepsReturnedDecodersWithinItsLimits) {
  const auto dir = media::work_dir();
  std::vector<std::string> paths;
  for (const char* name : {"p0", "p1", "p2"})
    paths.push_back(media::luma_coded(dir, name, "25", 1.0, "mkv").string());
  AheadOptions o;
  o.path_limit = 2;
  o.per_path_limit = 1;
  auto h = AheadHandle::start(o);
  ASSERT_TRUE(h);
  // How many decoders the worker opens to answer one request. The counter is read again only after
  // the reply, when the opening is done. The reply's decoder is dropped here and not given back,
  // so each step must list the decoders it returns.
  const auto opens_for = [&](const std::string& path, bool hardware = false) {
    const auto before = h->opened();
    h->request({path, path, 0, hardware, false});
    auto r = next_reply(*h);
    EXPECT_TRUE(r.prepared);
    return h->opened() - before;
  };
  struct Step {
    const char* what;
    std::vector<int> returned;  // paths whose decoders are given back first
    int asked;
    bool hardware;
    std::uint64_t opens;
  };
  // The steps run in order on one handle, each starting from the idle decoders the last one left.
  // With room for two paths, returning 0, 1 and 2 pushes out 0, so asking for 0 opens one and
  // asking for 2 then opens none.
  const Step steps[] = {
      {"nothing idle", {}, 0, false, 1},
      {"a returned decoder is reused", {0}, 0, false, 0},
      {"one per path: the second of two returned is closed", {1, 1}, 1, false, 0},
      {"...so the next request opens", {}, 1, false, 1},
      {"a hardware request leaves the software decoder idle", {1}, 1, true, 1},
      {"...for the next software request", {}, 1, false, 0},
      {"a third path evicts the least recently returned", {0, 1, 2}, 0, false, 1},
      {"the other two stay", {}, 2, false, 0},
  };
  for (const auto& step : steps) {
    // These are opened by the test before opens_for takes its first reading, so they never show in
    // the difference.
    for (int p : step.returned) h->give_back(paths[p], opened(paths[p]));
    EXPECT_EQ(opens_for(paths[step.asked], step.hardware), step.opens) << step.what;
  }
  // A forget request closes the path's idle decoders before the decode request behind it.
  h->give_back(paths[1], opened(paths[1]));
  // The last field makes this a forget request. Its key differs from that of the request behind
  // it, which therefore doesn't supersede it.
  h->request({"f", paths[1], 0, false, true});
  EXPECT_EQ(opens_for(paths[1]), 1u) << "forgotten";
}

TEST(DecodeAhead, TheThreadEndsWithItsHandle) {
  using qm_engine::preview::testing::threads_named;
  const auto path = media::luma_coded(media::work_dir(), "clip", "25", 1.0, "mkv").string();
  // Threads are counted by name across the process, so the checks compare with this count and not
  // with zero.
  const int before = threads_named("qm-decode-ahead");
  {
    auto h = AheadHandle::start({});
    ASSERT_TRUE(h);
    // Gives the worker an idle decoder to hold, so the thread has to end with more than an empty
    // queue behind it.
    h->give_back(path, opened(path));
    h->request({"a", path, 0, false, false});
    EXPECT_TRUE(next_reply(*h).prepared);
    EXPECT_EQ(threads_named("qm-decode-ahead"), before + 1);
  }
  // The thread may still be finishing when the handle is gone, so the count is polled for up to
  // 200 × 10 ms = 2 s.
  for (int i = 0; i < 200 && threads_named("qm-decode-ahead") > before; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(threads_named("qm-decode-ahead"), before);
}

}  // namespace
