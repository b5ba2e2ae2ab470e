// The frames of sample times read ahead (several decoders, each from the key frame before its
// moments, frames nothing refers to left undecoded) are the bytes a plain decode gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "decode/codec_frame.hpp"
#include "decode/media_tools.hpp"
#include "qm/engine/decode/kept_frames.hpp"
#include "qm/engine/decode/pool.hpp"
#include "qm/engine/decode/video_decoder.hpp"

namespace frames_ahead_test {

namespace fs = std::filesystem;
namespace media = qm_test::media;
using namespace qm_engine::decode::pool;
using qm_engine::decode::DecodedFrame;
using qm_engine::decode::DecoderAccess;
using qm_engine::decode::VideoDecoder;

// 4 s at 25 frames a second, a key frame every second, three B-frames between the others (the
// outer two of each run referred to by no frame): 160 x 96 H.264 in MP4, made once per case.
fs::path clip_with_b_frames(const fs::path& dir, const std::string& name,
                            const std::string& source = "testsrc2") {
  const fs::path path = dir / (name + ".mp4");
  media::ffmpeg({"-f", "lavfi", "-i", source + "=s=160x96:r=25:d=4", "-c:v", "libx264", "-preset",
                 "veryfast", "-x264-params",
                 "keyint=25:min-keyint=25:scenecut=0:bframes=3:b-pyramid=normal", "-pix_fmt",
                 "yuv420p", path.string()});
  return path;
}

// Every frame of the file by decoding it from start to end.
std::vector<DecodedFrame> plain_decode(const fs::path& path) {
  std::vector<DecodedFrame> out;
  auto decoder = VideoDecoder::open(path.string(), false);
  EXPECT_TRUE(decoder) << decoder.error().text();
  if (!decoder) return out;
  for (;;) {
    auto f = decoder->next_frame();
    EXPECT_TRUE(f) << f.error().text();
    if (!f || !*f) break;
    out.push_back(std::move(**f));
  }
  return out;
}

// The frame showing at t: the last at or before t + 2 ms.
const DecodedFrame& showing(const std::vector<DecodedFrame>& frames, std::int64_t t) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i].time_us() <= t + 2000) k = i;
  return frames[k];
}

bool same_bytes(const DecodedFrame& a, const DecodedFrame& b) {
  return a.time_us() == b.time_us() && a.width() == b.width() && a.height() == b.height() &&
         std::ranges::equal(a.bytes(), b.bytes());
}

struct Sample {
  const char* name;
  std::int64_t t;
};
const std::vector<Sample> samples{
    {"the first frame", 0},
    {"just before a key frame", 960'000},
    {"a key frame", 1'000'000},
    {"within 2 ms before a key frame", 1'999'000},
    {"between two frames", 2'515'000},
    {"the next frame on", 2'540'000},
    {"the one after", 2'580'000},
    {"the last frame", 3'960'000},
    {"after the end", 9'000'000},
};

TEST(FramesShowingAt, AreTheBytesOfAPlainDecode) {
  const auto dir = media::work_dir();
  const fs::path path = clip_with_b_frames(dir, "clip");
  const auto frames = plain_decode(path);
  ASSERT_EQ(frames.size(), 100u);
  std::vector<std::int64_t> times;
  for (const Sample& s : samples) times.push_back(s.t);

  auto decoder = VideoDecoder::open(path.string(), false);
  ASSERT_TRUE(decoder) << decoder.error().text();
  const auto got = DecoderAccess::frames_showing_at(*decoder, times);
  ASSERT_TRUE(got) << got.error().text();
  ASSERT_EQ(got->size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    ASSERT_TRUE((*got)[i]);
    EXPECT_TRUE(same_bytes(*(*got)[i], showing(frames, samples[i].t)))
        << "got the frame at " << (*got)[i]->time_us();
  }
  // It went from key frame to key frame and skipped frames nothing refers to: of the 100 frames
  // up to the last, under half were decoded (some 70 without the skipping).
  EXPECT_LT(decoder->frames_decoded(), 60u);

  // Each time alone, as a decoder that has read nothing yet is asked it.
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    auto fresh = VideoDecoder::open(path.string(), false);
    ASSERT_TRUE(fresh);
    const std::vector<std::int64_t> one{s.t};
    const auto alone = DecoderAccess::frames_showing_at(*fresh, one);
    ASSERT_TRUE(alone && alone->size() == 1 && alone->front());
    EXPECT_TRUE(same_bytes(*alone->front(), showing(frames, s.t)));
  }
}

// Read ahead into a keeper, the moments give what a pool that never read a frame answers, and a
// pool given the keeper decodes none of them. When the file is then written again, what is read
// ahead is the new file's, and a pool that had a decoder open on the old file reads the new one.
TEST(KeepAhead, KeepsWhatAFreshPoolAnswersAndFollowsTheFile) {
  const auto dir = media::work_dir();
  const fs::path path = clip_with_b_frames(dir, "clip");
  const fs::path other = clip_with_b_frames(dir, "other", "testsrc");
  std::vector<FileMoment> moments;
  for (const Sample& s : samples) moments.push_back({path.string(), s.t});
  auto kept = std::make_shared<KeptFrames>(std::size_t{64} << 20);
  EXPECT_EQ(keep_ahead(kept, moments, 3, std::chrono::minutes(2)), samples.size());

  const auto answers_as_fresh = [&](const char* when) {
    SCOPED_TRACE(when);
    DecoderPool keeping;
    keeping.set_kept_frames(kept);
    for (const Sample& s : samples) {
      SCOPED_TRACE(s.name);
      DecoderPool fresh;
      keeping.sweep();
      const auto a = video_frame_at(keeping, path.string(), s.t, 0);
      const auto b = video_frame_at(fresh, path.string(), s.t, 0);
      ASSERT_TRUE(std::holds_alternative<DecodedFrame>(a) &&
                  std::holds_alternative<DecodedFrame>(b));
      EXPECT_TRUE(same_bytes(std::get<DecodedFrame>(a), std::get<DecodedFrame>(b)));
    }
    EXPECT_EQ(keeping.counters().kept_frames, samples.size());
    EXPECT_EQ(keeping.counters().opens, 0u);
  };
  answers_as_fresh("the file as made");

  // A pool reading a moment nobody read ahead has its own decoder on the file.
  DecoderPool reader;
  reader.set_kept_frames(kept);
  video_frame_at(reader, path.string(), 3'000'000, 0);
  ASSERT_EQ(reader.counters().opens, 1u);
  fs::copy_file(other, path, fs::copy_options::overwrite_existing);
  EXPECT_EQ(keep_ahead(kept, moments, 3, std::chrono::minutes(2)), samples.size());
  answers_as_fresh("the file written again");
  reader.sweep();
  const auto after = video_frame_at(reader, path.string(), 3'040'000, 0);
  ASSERT_TRUE(std::holds_alternative<DecodedFrame>(after));
  EXPECT_TRUE(same_bytes(std::get<DecodedFrame>(after), showing(plain_decode(path), 3'040'000)));

  // Moments already kept are not decoded again.
  EXPECT_EQ(keep_ahead(kept, moments, 3, std::chrono::minutes(2)), 0u);
}

}  // namespace frames_ahead_test
