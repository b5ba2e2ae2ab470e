// The picture caches behind the sprite pass: still pictures kept once per file version, and
// frames of a video file at a time, against ffmpeg's own decode of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "decode/media_tools.hpp"
#include "qm/engine/picture/animated.hpp"

namespace {

namespace media = qm_test::media;
namespace cache = qm_engine::picture_cache;

std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

TEST(StillPictures, AStillIsReadOnceAndLetGoWhenTheFileChanges) {
  cache::clear();
  const auto dir = media::work_dir();
  const auto png = dir / "still.png";
  ASSERT_TRUE(
      media::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x180", "-frames:v", "1", png.string()}));
  const auto a = cache::still(png.string());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width, 320u);
  EXPECT_EQ(a->height, 180u);
  EXPECT_EQ(*a, *qm_engine::sprite::load_png_file(png.string())) << "at its own size";
  EXPECT_EQ(cache::still(png.string()), a) << "the same decoded copy";
  EXPECT_EQ(cache::held_bytes(), a->pixels.size());

  // Replaced by another picture: the old copy is let go before the file is looked up again.
  ASSERT_TRUE(
      media::ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x32", "-frames:v", "1", png.string()}));
  std::filesystem::last_write_time(png,
                                   std::filesystem::last_write_time(png) + std::chrono::seconds(5));
  cache::prepare(png.string());
  EXPECT_EQ(cache::held_bytes(), 0u);
  const auto b = cache::still(png.string());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 64u);
  EXPECT_GT(b->pixels[0], 240);
  EXPECT_LT(b->pixels[1], 16);

  // Not stills: animations, videos, built-in pictures, missing files.
  const auto gif = dir / "anim.gif";
  const auto mp4 = dir / "clip.mp4";
  ASSERT_TRUE(
      media::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=10", "-frames:v", "3", gif.string()}));
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=10", "-frames:v", "3",
                             "-pix_fmt", "yuv420p", mp4.string()}));
  for (const std::string& p :
       {gif.string(), mp4.string(), std::string("qm:cursor/arrow"), (dir / "none.png").string()}) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(cache::still(p));
  }
  cache::clear();
}

class VideoFrames : public ::testing::Test {
 protected:
  // Two seconds of testsrc at 10 frames a second, a key frame every 5 frames, 160 x 90.
  void SetUp() override {
    dir = media::work_dir();
    video = dir / "clip.mp4";
    ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x90:r=10:d=2", "-c:v", "libx264",
                               "-g", "5", "-pix_fmt", "yuv420p", video.string()}));
    const auto raw = dir / "frames.rgba";
    ASSERT_TRUE(
        media::ffmpeg({"-i", video.string(), "-pix_fmt", "rgba", "-f", "rawvideo", raw.string()}));
    const auto all = read_all(raw);
    for (std::size_t at = 0; at + kBytes <= all.size(); at += kBytes)
      frames.emplace_back(all.begin() + std::ptrdiff_t(at),
                          all.begin() + std::ptrdiff_t(at + kBytes));
    ASSERT_EQ(frames.size(), 20u);
  }
  static constexpr std::size_t kBytes = 160u * 90 * 4;
  std::filesystem::path dir, video;
  std::vector<std::vector<std::uint8_t>> frames;  // ffmpeg's decode, one per frame
};

TEST_F(VideoFrames, TheFrameOfEachTimeIsFfmpegs) {
  struct Row {
    std::int64_t t;
    std::size_t frame;
  };
  // Forward, backward across key frames, far ahead, before the start and past the end.
  const Row rows[] = {{0, 0},        {350000, 3}, {399999, 3},   {400000, 4},
                      {1250000, 12}, {150000, 1}, {1950000, 19}, {5000000, 19},
                      {-200000, 0},  {720000, 7}, {1800000, 18}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    const auto pic = cache::video_frame(video.string(), 160, r.t);
    ASSERT_TRUE(pic);
    ASSERT_EQ(pic->width, 160u);
    ASSERT_EQ(pic->height, 90u);
    const double match = psnr(pic->pixels, frames[r.frame]);
    const double other = psnr(pic->pixels, frames[r.frame == 0 ? 1 : r.frame - 1]);
    std::printf("[ %lld us ] against ffmpeg's frame %zu: %.1f dB, its neighbour %.1f dB\n",
                static_cast<long long>(r.t), r.frame, match, other);
    EXPECT_GE(match, 45.0);
    EXPECT_LT(other, match - 10);
  }
  // Reduced to the size asked for.
  const auto small = cache::video_frame(video.string(), 80, 1250000);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 80u);
  EXPECT_EQ(small->height, 45u);
  EXPECT_FALSE(cache::video_frame((dir / "missing.mp4").string(), 160, 0));
  EXPECT_FALSE(cache::video_frame("", 160, 0));
}

TEST_F(VideoFrames, PlayingInOrderDecodesEachFrameOnce) {
  // Output frames at 30 a second over the whole video: each of its 20 frames decoded once, and a
  // frame asked for twice is the same picture.
  const auto before = cache::video_frames_decoded();
  std::shared_ptr<const qm_engine::sprite::Picture> last;
  std::size_t repeats = 0;
  for (int f = 0; f < 60; ++f) {
    const auto pic = cache::video_frame(video.string(), 160, std::int64_t(f) * 1000000 / 30);
    ASSERT_TRUE(pic);
    repeats += pic == last;
    last = pic;
  }
  EXPECT_EQ(cache::video_frames_decoded() - before, 20u);
  EXPECT_EQ(repeats, 40u);
}

}  // namespace
