#include "decode/read_ahead.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <vector>

#include "decode/media_tools.hpp"

namespace {

namespace media = qm_test::media;
using qm_engine::decode::ReadAhead;
using qm_engine::decode::VideoDecoder;

// A decoder over a made-once clip whose frame k is all luma k; none when it doesn't open.
std::optional<VideoDecoder> luma_clip(const char* rate, double seconds) {
  const auto path = media::luma_coded(media::work_dir(), "clip", rate, seconds, "mkv");
  auto opened = VideoDecoder::open(path.string(), false);
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

TEST(ReadAhead, ReadsAtMostThreeAheadAndGivesTheDecoderBack) {
  std::optional<VideoDecoder> dec = luma_clip("30", 1.0);
  ASSERT_TRUE(dec);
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

// The thread decodes into the frames it handed out once they are let go: the ones a reader
// still holds keep their pictures however many frames come after them.
TEST(ReadAhead, FramesStillHeldKeepTheirPictures) {
  std::optional<VideoDecoder> dec = luma_clip("30", 1.0);
  ASSERT_TRUE(dec);
  auto ra = ReadAhead::start(dec);
  ASSERT_TRUE(ra);
  std::vector<qm_engine::decode::DecodedFrame> held;
  for (int k = 0; k < 30; ++k) {
    auto item = ra->receive();
    ASSERT_TRUE(item && *item) << k;
    const auto luma = (**item).luma();
    ASSERT_TRUE(std::ranges::all_of(luma, [&](std::uint8_t v) { return v == k; })) << k;
    if (k == 0 || k == 3 || k == 4 || k == 11) held.push_back(**item);
  }
  ASSERT_EQ(held.size(), 4u);
  for (const auto& f : held) {
    const std::uint8_t first = f.luma()[0];
    EXPECT_TRUE(std::ranges::all_of(f.luma(), [&](std::uint8_t v) { return v == first; }));
    EXPECT_TRUE(first == 0 || first == 3 || first == 4 || first == 11) << int(first);
  }
  EXPECT_EQ(held[0].luma()[0], 0);
  EXPECT_EQ(held[3].luma()[0], 11);
  EXPECT_TRUE(ra->stop().has_value());
}

// Started to keep the frames an export lends on to its encoder, the thread decodes into every one
// of a run of frames held past the reader's few once they are let go, and each later frame shows
// its own picture.
TEST(ReadAhead, FramesLentOnComeBackToBeDecodedInto) {
  std::optional<VideoDecoder> dec = luma_clip("30", 1.0);
  ASSERT_TRUE(dec);
  auto ra = ReadAhead::start(dec, ReadAhead::capacity,
                             ReadAhead::held_by_reader + ReadAhead::lent_to_encoder);
  ASSERT_TRUE(ra);
  constexpr int kLent = 10;
  static_assert(kLent > ReadAhead::capacity + ReadAhead::held_by_reader);
  std::vector<qm_engine::decode::DecodedFrame> lent;
  for (int k = 0; k < kLent; ++k) {
    auto item = ra->receive();
    ASSERT_TRUE(item && *item) << k;
    lent.push_back(**item);
  }
  std::vector<std::weak_ptr<const void>> buffers;
  for (const auto& f : lent) buffers.push_back(f.keeper());
  lent.clear();
  std::vector<bool> back(kLent, false);
  for (int k = kLent; k < 30; ++k) {
    auto item = ra->receive();
    ASSERT_TRUE(item && *item) << k;
    const auto luma = (**item).luma();
    ASSERT_TRUE(std::ranges::all_of(luma, [&](std::uint8_t v) { return v == k; })) << k;
    const auto keeper = (**item).keeper();
    for (int i = 0; i < kLent; ++i)
      if (!buffers[i].owner_before(keeper) && !keeper.owner_before(buffers[i])) back[i] = true;
  }
  EXPECT_EQ(std::ranges::count(back, true), kLent);
  EXPECT_TRUE(ra->stop().has_value());
}

// Frames that stand for the decoder's own pictures are not kept to be decoded into again: once
// the reader lets one go, nothing holds it, and the decoder's buffer goes back to the decoder.
// Each frame still reads its own picture.
TEST(ReadAhead, FramesLeftAsDecodedAreNotKept) {
  const auto path = media::luma_coded(media::work_dir(), "clip-709", "30", 1.0, "mkv",
                                      {"-colorspace", "bt709", "-color_range", "tv"});
  qm_engine::decode::ReadOptions options;
  options.planar_kept_while = std::make_shared<std::atomic<bool>>(true);
  auto opened = VideoDecoder::open(path.string(), false, options);
  ASSERT_TRUE(opened);
  std::optional<VideoDecoder> dec = std::move(*opened);
  auto ra = ReadAhead::start(dec, ReadAhead::capacity,
                             ReadAhead::held_by_reader + ReadAhead::lent_to_encoder);
  ASSERT_TRUE(ra);
  std::vector<std::weak_ptr<const void>> let_go;
  for (int k = 0; k < 30; ++k) {
    auto item = ra->receive();
    ASSERT_TRUE(item && *item) << k;
    const qm_engine::decode::DecodedFrame& f = **item;
    EXPECT_TRUE(f.planar_rows()) << k;
    ASSERT_TRUE(std::ranges::all_of(f.luma(), [&](std::uint8_t v) { return v == k; })) << k;
    let_go.push_back(f.keeper());
  }
  // While the thread still runs: it holds only the frames queued after these.
  EXPECT_TRUE(std::ranges::all_of(let_go, [](const auto& w) { return w.expired(); }));
  EXPECT_TRUE(ra->stop().has_value());
}

TEST(ReadAhead, EndOfStreamThenClosedChannel) {
  std::optional<VideoDecoder> dec = luma_clip("10", 0.5);
  ASSERT_TRUE(dec);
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

// A decoder that stops answering midway: the reader waits no longer than it says and goes on
// without the decoder, which stays with the thread that was let go.
TEST(ReadAhead, AReceiveWithinALimitGivesUpOnAStalledDecoder) {
  auto dir = media::work_dir();
  const auto ts = media::luma_coded(dir, "whole", "25", 16.0, "ts");
  std::ifstream in(ts, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  media::StalledFile file(dir / "half.ts", bytes, bytes.size() / 2);
  auto opened = VideoDecoder::open(file.path(), false);
  ASSERT_TRUE(opened) << opened.error().text();
  std::optional<VideoDecoder> dec = std::move(*opened);
  auto ra = ReadAhead::start(dec);
  ASSERT_TRUE(ra);
  int frames = 0;
  for (;;) {
    auto item = ra->receive_within(std::chrono::milliseconds(500));
    if (!item) break;  // the bytes stopped
    ASSERT_TRUE(item->has_value()) << item->error().text();
    ASSERT_TRUE(item->value()) << "the stream can't end: its writer is still there";
    EXPECT_EQ(item->value()->luma()[0], std::min(frames, 255));
    ++frames;
  }
  // Frames came until about the half of the 400 in the file, then nothing.
  EXPECT_GT(frames, 100);
  EXPECT_LT(frames, 300);
  EXPECT_FALSE(ra->stop()) << "a stalled decoder is not handed back";
}

}  // namespace
