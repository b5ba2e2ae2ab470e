// The pool's preview side: proxied media decodes its proxy file; once the paused preview has
// settled, the original is positioned by a background worker while the proxy's frame is shown,
// and the positioned decoder is taken into use at that time. Files come from ffmpeg with frame
// k at luma k, the original at 25 fps and its proxy at 10 fps, so each frame tells its source.
#include <gtest/gtest.h>

#include <thread>

#include "decode/media_tools.hpp"
#include "qm/engine/decode/pool.hpp"

namespace {

namespace media = qm_test::media;
using namespace qm_engine::decode::pool;
using qm_engine::decode::DecodedFrame;
using namespace std::chrono_literals;

// The answer's luma, -1 Unchanged, -2 Missing.
int shown(const FrameAnswer& a) {
  if (auto* f = std::get_if<DecodedFrame>(&a)) return f->luma()[0];
  return std::holds_alternative<Unchanged>(a) ? -1 : -2;
}

struct Files {
  std::string original, proxy, other_proxy;
  Files() {
    const auto dir = media::work_dir();
    original = media::luma_coded(dir, "original", "25", 2.0, "mkv").string();
    proxy = media::luma_coded(dir, "proxy", "10", 2.0, "mkv").string();
    other_proxy = media::luma_coded(dir, "other", "5", 2.0, "mkv").string();
  }
};

TEST(PoolBackground, AProxiedPathDecodesItsProxyUntilSettled) {
  const Files f;
  DecoderPool pool;
  pool.set_proxies({{f.original, f.proxy}});
  pool.sweep();
  EXPECT_EQ(shown(video_frame_at(pool, f.original, 1'000'000, 0)), 10);
  EXPECT_TRUE(pool.has_decoder(f.proxy, 0));
  EXPECT_FALSE(pool.has_decoder(f.original, 0));
  EXPECT_EQ(pool.counters().proxy_frames, 1u);
  EXPECT_EQ(pool.counters().ahead_requests, 0u) << "nothing in the background while not settled";
  EXPECT_FALSE(pool.has_pending());

  // The same map again changes nothing; a new proxy file drops the old one's decoders.
  pool.set_proxies({{f.original, f.proxy}});
  EXPECT_TRUE(pool.has_decoder(f.proxy, 0));
  pool.set_proxies({{f.original, f.other_proxy}});
  EXPECT_FALSE(pool.has_decoder(f.proxy, 0));
  pool.sweep();
  EXPECT_EQ(shown(video_frame_at(pool, f.original, 1'000'000, 0)), 5);
  // No proxies: the original itself.
  pool.set_proxies({});
  pool.sweep();
  EXPECT_EQ(shown(video_frame_at(pool, f.original, 1'000'000, 0)), 25);
  EXPECT_EQ(pool.counters().ahead_requests, 0u);
}

TEST(PoolBackground, SettledShowsTheProxyWhileTheOriginalIsPositionedThenTheOriginal) {
  const Files f;
  DecoderPool pool;
  pool.set_proxies({{f.original, f.proxy}});
  pool.set_settled(true);
  pool.sweep();
  EXPECT_EQ(shown(video_frame_at(pool, f.original, 1'000'000, 0)), 10) << "the proxy meanwhile";
  EXPECT_EQ(pool.counters().ahead_requests, 1u);
  EXPECT_TRUE(pool.has_pending());

  ASSERT_TRUE(pool.poll(10s)) << "the worker answers";
  EXPECT_FALSE(pool.has_pending());
  pool.sweep();
  EXPECT_EQ(shown(video_frame_at(pool, f.original, 1'000'000, 0)), 25)
      << "the original, positioned";
  EXPECT_EQ(pool.counters().adopted, 1u);
  EXPECT_EQ(pool.counters().opens, 1u) << "only the proxy was opened on this thread";
  // Warm now: the next frames decode forward on the original without the worker.
  for (int k = 26; k < 30; ++k) {
    pool.sweep();
    EXPECT_EQ(shown(video_frame_at(pool, f.original, k * 40'000, 0)), k);
  }
  EXPECT_EQ(pool.counters().ahead_requests, 1u);
}

TEST(PoolBackground, AnAnswerNobodyWaitsForIsNotUsed) {
  const Files f;
  struct Row {
    const char* what;
    bool unsettle;  // the preview starts moving before the answer is used
    bool new_proxies;
  };
  for (const Row row :
       {Row{"settled turned off", true, false}, Row{"proxies changed", false, true}}) {
    DecoderPool pool;
    pool.set_proxies({{f.original, f.proxy}});
    pool.set_settled(true);
    pool.sweep();
    video_frame_at(pool, f.original, 1'000'000, 0);
    ASSERT_TRUE(pool.poll(10s)) << row.what;
    if (row.unsettle) pool.set_settled(false);
    if (row.new_proxies) pool.set_proxies({{f.original, f.other_proxy}});
    EXPECT_FALSE(pool.has_pending()) << row.what;
    pool.sweep();
    const int got = shown(video_frame_at(pool, f.original, 1'000'000, 0));
    EXPECT_EQ(pool.counters().adopted, 0u) << row.what;
    // Unsettled, the proxy's frame stands; settled with new proxies, the original is asked for
    // again and the new proxy's frame shown.
    EXPECT_EQ(got, row.unsettle ? -1 : 5) << row.what;
    EXPECT_EQ(pool.counters().ahead_requests, row.unsettle ? 1u : 2u) << row.what;
  }
}

TEST(PoolBackground, ALaterTimeForAKeyReplacesTheEarlierRequest) {
  const Files f;
  DecoderPool pool;
  pool.set_proxies({{f.original, f.proxy}});
  pool.set_settled(true);
  pool.sweep();
  video_frame_at(pool, f.original, 400'000, 0);
  pool.sweep();
  video_frame_at(pool, f.original, 1'200'000, 0);
  EXPECT_EQ(pool.counters().ahead_requests, 2u);
  // Answers come for both; only the later one is kept for use.
  for (int i = 0; i < 500 && pool.has_pending(); ++i) {
    pool.poll(100ms);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(pool.has_pending());
  pool.sweep();
  EXPECT_EQ(shown(video_frame_at(pool, f.original, 1'200'000, 0)), 30);
  EXPECT_EQ(pool.counters().adopted, 1u);
}

TEST(PoolBackground, ExportsNeverStartAWorker) {
  const Files f;
  DecoderPool pool;
  pool.set_read_ahead(true);
  for (int k = 0; k < 10; ++k) {
    pool.sweep();
    EXPECT_EQ(shown(video_frame_at(pool, f.original, k * 40'000, 0)), k);
  }
  EXPECT_FALSE(pool.poll(0ms));
  EXPECT_EQ(pool.counters().ahead_requests, 0u);
  EXPECT_EQ(pool.counters().proxy_frames, 0u);
}

}  // namespace
