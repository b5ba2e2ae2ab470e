#include "decode/read_ahead.hpp"

#include <gtest/gtest.h>

#include "decode/media_tools.hpp"

namespace {

namespace media = qm_test::media;
using qm_engine::decode::ReadAhead;
using qm_engine::decode::VideoDecoder;

TEST(ReadAhead, ReadsAtMostThreeAheadAndGivesTheDecoderBack) {
  auto dir = media::work_dir();
  auto path = media::luma_coded(dir, "clip", "30", 1.0, "mkv");
  std::optional<VideoDecoder> dec;
  {
    auto opened = VideoDecoder::open(path.string(), false);
    ASSERT_TRUE(opened);
    dec = std::move(*opened);
  }
  auto ra = ReadAhead::start(dec);
  ASSERT_TRUE(ra);
  EXPECT_FALSE(dec.has_value()) << "the thread owns the decoder while it runs";
  for (int k = 0; k < 5; ++k) {
    auto item = ra->receive();
    ASSERT_TRUE(item && *item);
    EXPECT_EQ((**item).luma()[0], k);
  }
  auto back = ra->stop();
  ASSERT_TRUE(back.has_value());
  // Five taken; at most three queued and one more decoded while the queue was full.
  EXPECT_GE(back->frames_decoded(), 5u);
  EXPECT_LE(back->frames_decoded(), 9u);
  // The returned decoder goes on where the thread stopped.
  auto next = back->next_frame();
  ASSERT_TRUE(next && *next);
  EXPECT_EQ((**next).luma()[0], static_cast<int>(back->frames_decoded()) - 1);
}

TEST(ReadAhead, EndOfStreamThenClosedChannel) {
  auto dir = media::work_dir();
  auto path = media::luma_coded(dir, "clip", "10", 0.5, "mkv");
  auto opened = VideoDecoder::open(path.string(), false);
  ASSERT_TRUE(opened);
  std::optional<VideoDecoder> dec = std::move(*opened);
  auto ra = ReadAhead::start(dec);
  ASSERT_TRUE(ra);
  int frames = 0;
  for (;;) {
    auto item = ra->receive();
    ASSERT_TRUE(item.has_value());
    if (!*item) break;
    ++frames;
  }
  EXPECT_EQ(frames, 5);
  auto again = ra->receive();
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->has_value()) << "a finished thread reads as the end";
  EXPECT_TRUE(ra->stop().has_value());
}

}  // namespace
