// Animated pictures made by ffmpeg: their frame timing against ffprobe, which files count as
// changing over time, and the shared cache of decoded frames (sharing, repeated frames, its
// bound, a replaced file).
#include "qm/engine/picture/animated.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "decode/media_tools.hpp"

namespace {

namespace media = qm_test::media;
namespace animated = qm_engine::animated;
namespace cache = qm_engine::picture_cache;

// A testsrc animation of `frames` frames at 10 a second, 160 x 90, with extra output arguments.
std::filesystem::path make_gif(const std::filesystem::path& dir, const std::string& name, int frames,
                               const std::vector<std::string>& extra = {}) {
  const auto path = dir / name;
  std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=s=160x90:r=10", "-frames:v", std::to_string(frames)};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(path.string());
  EXPECT_TRUE(media::ffmpeg(args));
  return path;
}

TEST(AnimatedPictures, FrameTimesAreFfprobesAndTheLastFrameLastsItsDelay) {
  const auto dir = media::work_dir();
  // Frames 0-4 a tenth of a second apart, then a gap: frame 4 shows for 0.3 s.
  const auto uneven = make_gif(dir, "uneven.gif", 10, {"-vf", "setpts=(N+2*gte(N\\,5))*0.1/TB", "-fps_mode", "passthrough"});
  const auto apng = make_gif(dir, "anim.png", 6, {"-f", "apng", "-plays", "0"});
  for (const auto& path : {uneven, apng}) {
    SCOPED_TRACE(path.filename().string());
    const auto info = animated::probe(path.string());
    ASSERT_TRUE(info);
    const auto times = media::frame_times_us(path);
    EXPECT_EQ(info->starts, times);
    EXPECT_EQ(info->frame_count, times.size());
    EXPECT_EQ(info->width, 160u);
    EXPECT_EQ(info->height, 90u);
    EXPECT_FALSE(info->large);
    EXPECT_EQ(info->duration, std::uint64_t(times.back() + 100000));
  }
  const auto info = animated::probe(uneven.string());
  ASSERT_TRUE(info);
  struct Row {
    std::int64_t t;
    std::size_t frame;
  };
  for (const Row& r : {Row{-5, 0}, Row{0, 0}, Row{99999, 0}, Row{100000, 1}, Row{450000, 4}, Row{699999, 4},
                       Row{700000, 5}, Row{5000000, 9}}) {
    SCOPED_TRACE(r.t);
    EXPECT_EQ(animated::frame_index_at(*info, r.t), r.frame);
  }
}

TEST(AnimatedPictures, AnimatedWebpFramesAreFfmpegsSourceFrames) {
  cache::clear();
  const auto dir = media::work_dir();
  const auto webp = make_gif(dir, "anim.webp", 10, {"-c:v", "libwebp_anim", "-lossless", "1", "-pix_fmt", "bgra", "-loop", "0"});
  const auto info = animated::probe(webp.string());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frame_count, 10u);
  EXPECT_EQ(info->width, 160u);
  EXPECT_EQ(info->height, 90u);
  EXPECT_EQ(info->duration, 1000000u);
  EXPECT_EQ(info->starts[3], 300000);
  EXPECT_TRUE(qm_engine::picture_changes_over_time(webp.string()));
  const auto frames = cache::frames(webp.string(), 160);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->frames.size(), 10u);
  // Lossless: each frame is the source's own frame at its time.
  const auto source = dir / "source.rgba";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x90:r=10", "-frames:v", "10", "-pix_fmt", "rgba",
                             "-f", "rawvideo", source.string()}));
  std::ifstream in(source, std::ios::binary);
  const std::vector<std::uint8_t> all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t n = 160u * 90 * 4;
  ASSERT_EQ(all.size(), 10 * n);
  for (std::size_t k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(std::equal(all.begin() + std::ptrdiff_t(k * n), all.begin() + std::ptrdiff_t((k + 1) * n),
                           frames->frames[k]->pixels.begin()));
  }
}

TEST(AnimatedPictures, OnlyAnimationsAndVideosChangeOverTime) {
  const auto dir = media::work_dir();
  const auto gif = make_gif(dir, "anim.gif", 4);
  const auto one = make_gif(dir, "one.gif", 1);
  const auto png = make_gif(dir, "still.png", 1);
  const auto video = make_gif(dir, "clip.mp4", 4, {"-pix_fmt", "yuv420p"});
  struct Row {
    std::filesystem::path path;
    bool animation, changes;
  };
  for (const Row& r : {Row{gif, true, true}, Row{one, false, false}, Row{png, false, false},
                       Row{video, false, true}, Row{dir / "missing.gif", false, false}}) {
    SCOPED_TRACE(r.path.filename().string());
    EXPECT_EQ(animated::probe(r.path.string()) != nullptr, r.animation);
    EXPECT_EQ(qm_engine::picture_changes_over_time(r.path.string()), r.changes);
  }
  EXPECT_FALSE(qm_engine::picture_changes_over_time("qm:cursor/arrow"));
  EXPECT_FALSE(qm_engine::picture_changes_over_time(""));
}

TEST(AnimatedPictures, DecodedFramesAreSharedAndRepeatsKeptOnce) {
  cache::clear();
  const auto dir = media::work_dir();
  // Five pictures, each shown for two frames (one palette, no dithering, so a repeat decodes
  // to the same bytes).
  const auto gif = dir / "pairs.gif";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i",
                             "testsrc=s=160x90:r=5:d=1,fps=10,split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none",
                             gif.string()}));
  const auto a = cache::frames(gif.string(), 160);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->frames.size(), 10u);
  EXPECT_EQ(a->width, 160u);
  EXPECT_EQ(a->height, 90u);
  for (std::size_t i = 0; i < 10; i += 2) {
    EXPECT_EQ(a->frames[i], a->frames[i + 1]);
    if (i + 2 < 10) {
      EXPECT_NE(*a->frames[i], *a->frames[i + 2]);
    }
  }
  EXPECT_EQ(a->bytes, 5u * 160 * 90 * 4);
  // Asked again, or at any size at least its own, the same decoded frames; smaller is its own.
  EXPECT_EQ(cache::frames(gif.string(), 160), a);
  EXPECT_EQ(cache::frames(gif.string(), 4000), a);
  EXPECT_EQ(cache::frame(gif.string(), 160, 3), a->frames[3]);
  EXPECT_EQ(cache::frame(gif.string(), 160, 99), a->frames[9]);
  const auto small = cache::frames(gif.string(), 80);
  ASSERT_TRUE(small);
  EXPECT_NE(small, a);
  EXPECT_EQ(small->width, 80u);
  EXPECT_EQ(small->height, 45u);
  EXPECT_EQ(cache::held_entries(), 2u);
  EXPECT_EQ(cache::held_bytes(), a->bytes + small->bytes);
}

TEST(AnimatedPictures, TheCacheStaysWithinItsBudget) {
  cache::clear();
  const auto dir = media::work_dir();
  const auto gif = make_gif(dir, "anim.gif", 4);
  const std::size_t full = 4u * 160 * 90 * 4;
  cache::set_budget(full + full / 2);
  const auto big = cache::frames(gif.string(), 160);
  const auto half = cache::frames(gif.string(), 80);  // a quarter of the bytes: both fit
  ASSERT_TRUE(big && half);
  EXPECT_EQ(cache::held_entries(), 2u);
  // A second full-size one pushes out the least recently used (the first), which its holder
  // keeps using.
  const auto other = make_gif(dir, "other.gif", 4);
  const auto next = cache::frames(other.string(), 160);
  ASSERT_TRUE(next);
  EXPECT_LE(cache::held_bytes(), full + full / 2);
  EXPECT_EQ(cache::held_entries(), 2u);
  EXPECT_EQ(big->frames.size(), 4u);
  EXPECT_NE(cache::frames(gif.string(), 160), big) << "decoded again once evicted";
  cache::set_budget(cache::kDefaultBudget);
  cache::clear();
}

TEST(AnimatedPictures, AReplacedFileIsReadAgain) {
  cache::clear();
  const auto dir = media::work_dir();
  const auto path = dir / "late.gif";
  std::filesystem::copy_file(make_gif(dir, "one.gif", 1), path);
  EXPECT_FALSE(cache::frames(path.string(), 160));
  EXPECT_FALSE(qm_engine::picture_changes_over_time(path.string()));
  std::filesystem::copy_file(make_gif(dir, "six.gif", 6), path, std::filesystem::copy_options::overwrite_existing);
  const auto now = cache::frames(path.string(), 160);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->frames.size(), 6u);
  EXPECT_TRUE(qm_engine::picture_changes_over_time(path.string()));
}

}  // namespace
