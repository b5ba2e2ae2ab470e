// The decoder pool and animations read through the video made of them: the making runs on a
// thread of the pool's own, with progress, a cancel and no deadline; a waiting pool's frame is
// the made video's own frame, a live pool answers Missing until the video arrives.
#include "qm/engine/decode/pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "decode/media_tools.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/picture/animated.hpp"

namespace {

namespace fs = std::filesystem;
namespace media = qm_test::media;
namespace animated = qm_engine::animated;
using namespace qm_engine::decode::pool;
using qm_engine::decode::DecodedFrame;
using qm_engine::decode::ReadOptions;
using qm_engine::decode::VideoDecoder;

class PoolConversions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = media::work_dir();
    animated::set_video_folder(dir / "videos");
    // Every animated PNG is read through its video; 24 frames of 96 x 64.
    EXPECT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=96x64:r=12,format=rgba", "-frames:v",
                               "24", "-f", "apng", "-plays", "0", (dir / "moving.png").string()}));
    path = (dir / "moving.png").string();
    const auto info = animated::probe(path);
    ASSERT_TRUE(info && info->large);
    target = *animated::video_target(path);
  }
  void TearDown() override { animated::set_video_folder({}); }

  // The frame at t of the made video, decoded by itself.
  DecodedFrame video_frame(std::int64_t t) const {
    ReadOptions options;
    options.converted_animation = false;
    auto d = VideoDecoder::open(target.string(), false, options);
    EXPECT_TRUE(d);
    auto f = d->seek_frame(t);
    EXPECT_TRUE(f && *f);
    return std::move(**f);
  }

  // Polls a live pool until a conversion has ended (the ctest limit catches one that never
  // does).
  static void wait_for_arrival(DecoderPool& pool) {
    while (!pool.poll(std::chrono::milliseconds(200))) ASSERT_TRUE(pool.has_pending());
  }

  // Holds a pool's conversion after its first frame until released (by then a cancel is in).
  struct Hold {
    std::mutex m;
    std::condition_variable cv;
    bool reached = false, released = false;
    void install(DecoderPool& pool) {
      pool.set_conversion_progress([this](const std::string&, std::uint32_t done, std::uint32_t) {
        if (done != 1) return;
        std::unique_lock lock(m);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
      });
    }
    void wait_reached() {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return reached; });
    }
    void release() {
      {
        const std::scoped_lock lock(m);
        released = true;
      }
      cv.notify_all();
    }
  };

  fs::path dir, target;
  std::string path;
};

TEST_F(PoolConversions, AWaitingPoolShowsTheMadeVideoWithProgressFromAThreadOfItsOwn) {
  DecoderPool pool;
  std::mutex m;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> told;
  std::vector<std::thread::id> threads;
  pool.set_conversion_progress([&](const std::string& p, std::uint32_t done, std::uint32_t total) {
    const std::scoped_lock lock(m);
    EXPECT_EQ(p, path);
    told.emplace_back(done, total);
    threads.push_back(std::this_thread::get_id());
  });
  // One decoding step may take 2 s at most: the making of the video is no step of the pool's.
  pool.set_decode_deadline(std::chrono::milliseconds(2000));
  const auto answer = video_frame_at(pool, path, 1'000'000, 0);
  ASSERT_TRUE(std::holds_alternative<DecodedFrame>(answer));
  EXPECT_EQ(std::get<DecodedFrame>(answer), video_frame(1'000'000));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(pool.counters().conversions, 1u);
  EXPECT_TRUE(pool.conversions().empty());
  EXPECT_FALSE(pool.has_pending());
  EXPECT_FALSE(pool.failure(path));

  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(told.front(), std::pair(0u, 24u));
  EXPECT_EQ(told.back(), std::pair(24u, 24u));
  for (std::size_t i = 1; i < told.size(); ++i) EXPECT_GE(told[i].first, told[i - 1].first);
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());

  // Made once: another pool opens the video straight away.
  DecoderPool again;
  EXPECT_TRUE(std::holds_alternative<DecodedFrame>(video_frame_at(again, path, 0, 0)));
  EXPECT_EQ(again.counters().conversions, 0u);
}

TEST_F(PoolConversions, ALivePoolAnswersMissingUntilTheVideoArrivesThenShowsIt) {
  DecoderPool pool;
  pool.set_waits_for_conversions(false);
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, path, 500'000, 0)));
  EXPECT_TRUE(pool.has_pending());
  EXPECT_FALSE(pool.failure(path)) << "a video being made fails nothing";
  // Asked again meanwhile, the one conversion goes on.
  (void)video_frame_at(pool, path, 500'000, 0);
  wait_for_arrival(pool);
  EXPECT_EQ(pool.counters().conversions, 1u);
  EXPECT_FALSE(pool.has_pending());
  const auto answer = video_frame_at(pool, path, 500'000, 0);
  ASSERT_TRUE(std::holds_alternative<DecodedFrame>(answer));
  EXPECT_EQ(std::get<DecodedFrame>(answer), video_frame(500'000));
}

TEST_F(PoolConversions, ACancelLeavesNoVideoAndTheNextUseMakesItAgain) {
  DecoderPool pool;
  pool.set_waits_for_conversions(false);
  Hold hold;
  hold.install(pool);
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, path, 0, 0)));
  hold.wait_reached();
  const auto running = pool.conversions();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0], (DecoderPool::Conversion{path, 1, 24}));
  pool.cancel_conversions();
  hold.release();
  wait_for_arrival(pool);
  EXPECT_FALSE(pool.has_pending());
  EXPECT_FALSE(fs::exists(target)) << "nothing of a stopped video is left";
  EXPECT_FALSE(pool.failure(path));

  // The next use starts it again and, left alone, it is made.
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, path, 0, 0)));
  EXPECT_EQ(pool.counters().conversions, 2u);
  wait_for_arrival(pool);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(std::holds_alternative<DecodedFrame>(video_frame_at(pool, path, 0, 0)));
}

TEST_F(PoolConversions, AWaitingCallerIsCancelledFromAnotherThread) {
  DecoderPool pool;
  Hold hold;
  hold.install(pool);
  std::jthread canceller([&] {
    hold.wait_reached();
    pool.cancel_conversions();
    hold.release();
  });
  // The caller waits for the video; cancelled, its frame goes without the picture.
  EXPECT_TRUE(std::holds_alternative<Missing>(video_frame_at(pool, path, 0, 0)));
  canceller.join();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(pool.failure(path));
  EXPECT_TRUE(pool.conversions().empty());
}

}  // namespace
