// Animated pictures made by ffmpeg: their frame timing against ffprobe, which files count as
// changing over time, the shared cache of decoded frames (sharing, repeated frames, its bound, a
// replaced file), and the videos large animations are read through, against ffmpeg's decode.
#include "qm/engine/picture/animated.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "decode/media_tools.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/decode/video_decoder.hpp"

namespace {

namespace media = qm_test::media;
namespace animated = qm_engine::animated;
namespace cache = qm_engine::picture_cache;

// A testsrc animation of `frames` frames at 10 a second, 160 x 90, with extra output arguments.
std::filesystem::path make_gif(const std::filesystem::path& dir, const std::string& name,
                               int frames, const std::vector<std::string>& extra = {}) {
  const auto path = dir / name;
  std::vector<std::string> args{
      "-f", "lavfi", "-i", "testsrc=s=160x90:r=10", "-frames:v", std::to_string(frames)};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(path.string());
  EXPECT_TRUE(media::ffmpeg(args));
  return path;
}

TEST(AnimatedPictures, FrameTimesAreFfprobesAndTheLastFrameLastsItsDelay) {
  const auto dir = media::work_dir();
  // Frames 0-4 a tenth of a second apart, then a gap: frame 4 shows for 0.3 s.
  const auto uneven = make_gif(
      dir, "uneven.gif", 10, {"-vf", "setpts=(N+2*gte(N\\,5))*0.1/TB", "-fps_mode", "passthrough"});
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
    EXPECT_EQ(info->large, path == apng)
        << "a short small GIF is read as it is, an animated PNG through a video";
    EXPECT_EQ(info->duration, std::uint64_t(times.back() + 100000));
  }
  const auto info = animated::probe(uneven.string());
  ASSERT_TRUE(info);
  struct Row {
    std::int64_t t;
    std::size_t frame;
  };
  for (const Row& r : {Row{-5, 0}, Row{0, 0}, Row{99999, 0}, Row{100000, 1}, Row{450000, 4},
                       Row{699999, 4}, Row{700000, 5}, Row{5000000, 9}}) {
    SCOPED_TRACE(r.t);
    EXPECT_EQ(animated::frame_index_at(*info, r.t), r.frame);
  }
}

TEST(AnimatedPictures, AnimatedWebpFramesAreFfmpegsSourceFrames) {
  cache::clear();
  const auto dir = media::work_dir();
  const auto webp =
      make_gif(dir, "anim.webp", 10,
               {"-c:v", "libwebp_anim", "-lossless", "1", "-pix_fmt", "bgra", "-loop", "0"});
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
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x90:r=10", "-frames:v", "10",
                             "-pix_fmt", "rgba", "-f", "rawvideo", source.string()}));
  std::ifstream in(source, std::ios::binary);
  const std::vector<std::uint8_t> all{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
  const std::size_t n = 160u * 90 * 4;
  ASSERT_EQ(all.size(), 10 * n);
  for (std::size_t k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(std::equal(all.begin() + std::ptrdiff_t(k * n),
                           all.begin() + std::ptrdiff_t((k + 1) * n),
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

// A GIF of `frames` 1 x 1 frames on a `width` x `height` canvas, each shown for `delay`
// hundredths of a second: a few dozen bytes that can claim a huge canvas and hours of frames.
std::string tiny_gif(int width, int height, int frames, int delay) {
  const auto le16 = [](int v) { return std::string{char(v & 0xff), char((v >> 8) & 0xff)}; };
  std::string g = "GIF89a" + le16(width) + le16(height) + std::string("\x80\x00\x00", 3);
  g += std::string("\x00\x00\x00\xff\xff\xff", 6);  // two colours
  for (int i = 0; i < frames; ++i) {
    g += std::string("\x21\xf9\x04\x00", 4) + le16(delay) + std::string("\x00\x00", 2);
    g += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    g += std::string("\x02\x02\x44\x01\x00", 5);
  }
  return g + "\x3b";
}

TEST(AnimatedPictures, HugeOrEndlessAnimationsAreRefusedBeforeDecoding) {
  const auto dir = media::work_dir();
  const struct {
    const char* name;
    std::string bytes;
    std::string refusal;
  } rows[] = {
      {"canvas.gif", tiny_gif(8192, 8192, 2, 65535),
       "this animated picture's canvas (8192 x 8192) is larger than 2560 x 1440 pixels"},
      // Few pixels, but a side past the largest texture, as the media probe counts it.
      {"wide.gif", tiny_gif(10248, 8, 2, 10),
       "wide.gif is 10248 x 8 pixels, more than the 8192 pixels a side an animated picture may "
       "have"},
      {"tall.gif", tiny_gif(8, 8193, 2, 10),
       "tall.gif is 8 x 8193 pixels, more than the 8192 pixels a side an animated picture may "
       "have"},
      {"long.gif", tiny_gif(16, 16, 3, 65535), "this animated picture runs longer than 5 minutes"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto path = dir / r.name;
    std::ofstream(path, std::ios::binary) << r.bytes;
    EXPECT_EQ(animated::probe(path.string()), nullptr);
    EXPECT_EQ(animated::refusal(path.string()), r.refusal);
    const auto probed = qm_engine::probe::probe_media(path.string());
    ASSERT_FALSE(probed);
    EXPECT_EQ(probed.error().text(), "can't read this file: " + r.refusal);
    EXPECT_EQ(animated::decode_path(path.string()), path.string());
    EXPECT_FALSE(animated::video_path(path.string()));
  }
  // Within the limits the same few bytes are an ordinary animation.
  const auto fine = dir / "fine.gif";
  std::ofstream(fine, std::ios::binary) << tiny_gif(16, 16, 3, 10);
  const auto info = animated::probe(fine.string());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frame_count, 3u);
  EXPECT_EQ(animated::refusal(fine.string()), std::nullopt);
  // Another container under an animated picture's name is read as the video it is.
  const auto clip = make_gif(dir, "clip-named.gif", 4, {"-f", "matroska", "-c:v", "ffv1"});
  EXPECT_EQ(animated::probe(clip.string()), nullptr);
  EXPECT_EQ(animated::refusal(clip.string()), std::nullopt);
}

TEST(AnimatedPictures, DecodedFramesAreSharedAndRepeatsKeptOnce) {
  cache::clear();
  const auto dir = media::work_dir();
  // Five pictures, each shown for two frames (one palette, no dithering, so a repeat decodes
  // to the same bytes).
  const auto gif = dir / "pairs.gif";
  ASSERT_TRUE(media::ffmpeg(
      {"-f", "lavfi", "-i",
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
  std::filesystem::copy_file(make_gif(dir, "six.gif", 6), path,
                             std::filesystem::copy_options::overwrite_existing);
  const auto now = cache::frames(path.string(), 160);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->frames.size(), 6u);
  EXPECT_TRUE(qm_engine::picture_changes_over_time(path.string()));
}

// ffmpeg's own decode of every frame of a file into `out`, as RGBA pictures of `bytes` each;
// input options (a decoder) go before the input.
std::vector<std::vector<std::uint8_t>> ffmpeg_frames(
    const std::filesystem::path& path, const std::filesystem::path& out, std::size_t bytes,
    const std::vector<std::string>& input_opts = {}) {
  std::vector<std::string> args = input_opts;
  args.insert(args.end(), {"-i", path.string(), "-fps_mode", "passthrough", "-pix_fmt", "rgba",
                           "-f", "rawvideo", out.string()});
  EXPECT_TRUE(media::ffmpeg(args));
  std::ifstream in(out, std::ios::binary);
  const std::vector<std::uint8_t> all{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t at = 0; at + bytes <= all.size(); at += bytes)
    frames.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + bytes));
  return frames;
}

// Mean squared difference of one channel of two RGBA pictures as PSNR, or of the colour channels.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, bool alpha) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if ((i % 4 == 3) != alpha) continue;
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
    ++n;
  }
  if (n == 0 || a.size() != b.size()) return 0;
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

class AnimationVideos : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = media::work_dir();
    animated::set_video_folder(dir / "videos");
  }
  void TearDown() override { animated::set_video_folder({}); }
  std::vector<std::filesystem::path> videos() const {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::exists(dir / "videos"))
      for (const auto& e : std::filesystem::directory_iterator(dir / "videos"))
        out.push_back(e.path());
    return out;
  }
  std::filesystem::path dir;
};

TEST_F(AnimationVideos, AnAnimatedPngBecomesAVideoKeepingEveryFrameForItsOwnTime) {
  // Half-transparent frames of 40, 80, 40, 80, 40 and 40 ms: 25 video frames a second, the
  // 80 ms frames written twice. Smooth gradients, each frame's red 15 steps above the last, so
  // that the video's halved colour resolution loses little and neighbours tell apart.
  const auto apng = dir / "anim.png";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i",
                             "color=s=160x90:r=25,format=rgba,geq=r='X/2+N*15':g='Y*2':b=128:a=128",
                             "-frames:v", "6", "-vf", "select=not(eq(mod(n\\,3)\\,2))", "-fps_mode",
                             "passthrough", "-f", "apng", "-plays", "0", apng.string()}));
  const auto info = animated::probe(apng.string());
  ASSERT_TRUE(info);
  ASSERT_EQ(info->starts, (std::vector<std::int64_t>{0, 40000, 120000, 160000, 240000, 280000}));
  ASSERT_TRUE(info->large);
  const auto made = animated::video_path(apng.string());
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(std::filesystem::path(*made), *animated::video_target(apng.string()));
  EXPECT_EQ(std::filesystem::path(*made).parent_path(), dir / "videos");
  EXPECT_TRUE(std::filesystem::path(*made).filename().string().ends_with("-v1.webm"));
  EXPECT_EQ(animated::decode_path(apng.string()), *made);
  EXPECT_EQ(videos().size(), 1u) << "no unfinished file left beside it";

  const auto times = media::frame_times_us(*made);
  EXPECT_EQ(times,
            (std::vector<std::int64_t>{0, 40000, 80000, 120000, 160000, 200000, 240000, 280000}));
  const std::size_t n = 160u * 90 * 4;
  const auto source = ffmpeg_frames(apng, dir / "source.rgba", n);
  const auto video =
      ffmpeg_frames(*made, dir / "video.rgba", n, {"-c:v", "libvpx-vp9"});  // it reads alpha
  ASSERT_EQ(source.size(), 6u);
  ASSERT_EQ(video.size(), 8u);
  const std::size_t shows[] = {0, 1, 1, 2, 3, 3, 4, 5};
  for (std::size_t j = 0; j < 8; ++j) {
    SCOPED_TRACE(j);
    const double colour = psnr(video[j], source[shows[j]], false),
                 alpha = psnr(video[j], source[shows[j]], true);
    std::printf("[ video frame %zu ] against source frame %zu: colour %.1f dB, alpha %.1f dB\n", j,
                shows[j], colour, alpha);
    EXPECT_GE(colour, 38.0);
    EXPECT_GE(alpha, 40.0);
    const std::size_t other = shows[j] == 0 ? 1 : shows[j] - 1;
    EXPECT_LT(psnr(video[j], source[other], false), colour - 10)
        << "a neighbouring frame would not match as well";
  }

  // Asked again, the same file, not made again; a touched picture is a new version with a video
  // of its own, and the old one stays.
  const auto written = std::filesystem::last_write_time(*made);
  EXPECT_EQ(animated::video_path(apng.string()), made);
  EXPECT_EQ(std::filesystem::last_write_time(*made), written);
  std::filesystem::last_write_time(
      apng, std::filesystem::last_write_time(apng) + std::chrono::seconds(5));
  const auto again = animated::video_path(apng.string());
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *made);
  EXPECT_EQ(videos().size(), 2u);
}

TEST_F(AnimationVideos, WhichAnimationsAreReadThroughAVideo) {
  struct Row {
    const char* name;
    std::string source;
    int frames;
    bool large;
  };
  // A GIF is read as it is unless it has more than 600 frames or more than 1280 x 720 pixels.
  const Row rows[] = {
      {"600.gif", "testsrc=s=16x16:r=100", 600, false},
      {"601.gif", "testsrc=s=16x16:r=100", 601, true},
      {"hd.gif", "testsrc=s=1280x720:r=10", 2, false},
      {"wider.gif", "testsrc=s=1282x720:r=10", 2, true},
      {"small.webp", "testsrc=s=16x16:r=10", 2, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto path = dir / r.name;
    std::vector<std::string> args{"-f",     "lavfi",     "-i",
                                  r.source, "-frames:v", std::to_string(r.frames)};
    if (path.extension() == ".webp")
      args.insert(args.end(), {"-c:v", "libwebp_anim", "-loop", "0"});
    args.push_back(path.string());
    ASSERT_TRUE(media::ffmpeg(args));
    const auto info = animated::probe(path.string());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->frame_count, std::uint32_t(r.frames));
    EXPECT_EQ(info->large, r.large);
    if (!r.large) {
      EXPECT_EQ(animated::decode_path(path.string()), path.string());
    }
  }
  EXPECT_TRUE(videos().empty()) << "only asking for the decoder's path makes a video";

  // Files that aren't animations are decoded as they are, and make no video.
  const auto still = make_gif(dir, "still.png", 1);
  const auto clip = make_gif(dir, "clip.mp4", 4, {"-pix_fmt", "yuv420p"});
  for (const auto& p : {still, clip, dir / "missing.gif"}) {
    SCOPED_TRACE(p.filename().string());
    EXPECT_EQ(animated::decode_path(p.string()), p.string());
  }
  EXPECT_FALSE(animated::video_path(still.string()));
  const auto missing = animated::video_path((dir / "missing.gif").string());
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
  EXPECT_TRUE(videos().empty());
}

TEST_F(AnimationVideos, CallersAskingAtOnceShareOneConversion) {
  const auto webp = make_gif(dir, "anim.webp", 6, {"-c:v", "libwebp_anim", "-loop", "0"});
  auto a = std::async(std::launch::async, [&] { return animated::video_path(webp.string()); });
  auto b = std::async(std::launch::async, [&] { return animated::video_path(webp.string()); });
  const auto ra = a.get(), rb = b.get();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(*ra, *rb);
  EXPECT_EQ(videos(), std::vector<std::filesystem::path>{std::filesystem::path(*ra)});
}

TEST_F(AnimationVideos, TheVideoDecoderReadsAnAnimatedWebpThroughItsVideo) {
  // FFmpeg here reads only still WebP pictures; the decoder opens the video made of it.
  const auto webp =
      make_gif(dir, "anim.webp", 5, {"-c:v", "libwebp_anim", "-lossless", "1", "-loop", "0"});
  auto dec = qm_engine::decode::VideoDecoder::open(webp.string(), false);
  ASSERT_TRUE(dec) << "opened";
  std::vector<std::int64_t> times;
  while (true) {
    auto f = dec->next_frame();
    ASSERT_TRUE(f);
    if (!*f) break;
    EXPECT_EQ((*f)->width(), 160u);
    EXPECT_EQ((*f)->height(), 90u);
    times.push_back((*f)->time_us());
  }
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 100000, 200000, 300000, 400000}));
  EXPECT_EQ(videos().size(), 1u);
}

}  // namespace
