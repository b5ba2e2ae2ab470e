/*
 * Generates small clips with ffmpeg, decodes them in software and compares frame times, picture
 * content, colours and error handling with values worked out separately. Many clips carry the
 * frame index as luma, so a wrong frame shows up as a wrong number, and expected_index restates
 * the lookup rule so that frames_at, seek_frame and the decoder pool are checked against the same
 * answer. The other tests compare with colour equations, ffmpeg's own output or known dimensions.
 * Decoders keep their position between calls, so several tests depend on the order of their reads
 * and seeks.
 */
#include "qm/engine/decode/video_decoder.hpp"

#include "qm/engine/decode/pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

#include "decode/media_tools.hpp"

namespace video_decoder_test {

namespace media = qm_test::media;
using qm_engine::decode::DecodedFrame;
using qm_engine::decode::VideoDecoder;

// Half the plane plus half a row lands on the centre sample when the height is even and rows are
// packed: at 64x48, 1536 + 32 = 1568, which is row 24, column 32.
int luma_index(const DecodedFrame& f) { return f.luma()[f.luma().size() / 2 + f.width() / 2]; }

// The frame the lookup rule names for t: the last frame at or before t + 2 ms, else the first.
std::size_t expected_index(const std::vector<std::int64_t>& times, std::int64_t t) {
  // Starting at 0 covers times before the first frame. The list must not be empty, since callers
  // index it with the result.
  std::size_t k = 0;
  // With ascending times the last match wins. For frames at 0 and 33333, t = 31333 names frame 1
  // because 33333 <= 33333, while t = 31332 still names frame 0.
  for (std::size_t i = 0; i < times.size(); ++i)
    if (times[i] <= t + 2000) k = i;
  return k;
}

// One encoding to run the timing test on. The name becomes the test's suffix, so it must be unique
// and hold only letters, digits and underscores.
struct RateCase {
  std::string name;
  std::string rate;
  std::string container;
  std::vector<std::string> extra;
};

class FrameForTime : public ::testing::TestWithParam<RateCase> {};

// The same decoder serves the sequential read, the random lookups and the reads past the end, so
// each phase starts where the one before left it. The pool opens its own decoders on the same
// clip.
TEST_P(FrameForTime, AnswersTheFrameShowingAtEachTime) {
  const RateCase& c = GetParam();
  auto dir = media::work_dir();
  auto path = media::luma_coded(dir, "clip", c.rate, 2.0, c.container, c.extra);
  const auto times = media::frame_times_us(path);
  // Two seconds at 24 fps make 48 frames. The floor of 40 keeps the frames picked below (1, a
  // third, half, the last two) apart and in range.
  ASSERT_GE(times.size(), 40u);
  EXPECT_EQ(times.front(), 0) << "ffprobe measures from the stream's start too";

  // Sequential reading gives every frame once, at ffprobe's times, luma = index.
  auto dec = VideoDecoder::open(path.string(), false);
  ASSERT_TRUE(dec.has_value()) << dec.error().text();
  EXPECT_FALSE(dec->hardware());
  std::size_t n = 0;
  for (;;) {
    auto f = dec->next_frame();
    ASSERT_TRUE(f.has_value()) << f.error().text();
    if (!*f) break;
    // Stops before times[n] is read out of range if the decoder gives more frames than ffprobe
    // listed; the count after the loop catches too few.
    ASSERT_LT(n, times.size());
    EXPECT_EQ((*f)->time_us(), times[n]) << "frame " << n;
    EXPECT_EQ(luma_index(**f), static_cast<int>(n));
    ++n;
  }
  EXPECT_EQ(n, times.size());

  // Random access over a table of times around chosen frames, in an order that seeks backwards.
  std::vector<std::int64_t> targets{-5000, 0};
  for (std::size_t k :
       {std::size_t{1}, times.size() / 3, times.size() / 2, times.size() - 2, times.size() - 1}) {
    const std::int64_t start = times[k];
    // The last frame has no successor, so a made-up gap of 20 ms puts its midpoint time 10 ms
    // after its start.
    const std::int64_t next = k + 1 < times.size() ? times[k + 1] : start + 20000;
    // These times sit on both sides of the 2 ms tolerance: start - 2000 is the earliest that names
    // frame k, and start - 2001 still names k - 1. Even at 60 fps, start + 2000 stays with k, as
    // frames are about 16667 us apart.
    for (std::int64_t t :
         {start, start - 1, start + 2000, start + (next - start) / 2, start - 2001, start - 2000})
      targets.push_back(t);
  }
  std::mt19937 rng(3);
  // The first two targets stay in front, so the first lookup has to go back from the end of the
  // stream to before its start. The fixed seed keeps the order repeatable.
  std::shuffle(targets.begin() + 2, targets.end(), rng);
  for (std::int64_t t : targets) {
    auto pair = dec->frames_at(t);
    ASSERT_TRUE(pair.has_value()) << pair.error().text();
    const std::size_t k = expected_index(times, t);
    ASSERT_TRUE(pair->first.has_value()) << "t = " << t;
    EXPECT_EQ(luma_index(*pair->first), static_cast<int>(k)) << "t = " << t;
    EXPECT_EQ(pair->first->time_us(), times[k]) << "t = " << t;
    // The second of the pair is the frame after the one shown, and it is empty exactly when the
    // last frame is showing.
    if (k + 1 < times.size()) {
      ASSERT_TRUE(pair->second.has_value()) << "t = " << t;
      EXPECT_EQ(luma_index(*pair->second), static_cast<int>(k + 1)) << "t = " << t;
    } else {
      EXPECT_FALSE(pair->second.has_value()) << "t = " << t;
    }
    // Asked straight after frames_at for the same time, when the decoder has already read beyond
    // that frame, so the answer must not depend on where it stands.
    auto shown = dec->seek_frame(t);
    ASSERT_TRUE(shown.has_value() && shown->has_value());
    EXPECT_EQ(luma_index(**shown), static_cast<int>(k)) << "t = " << t;
  }
  // The pool names the same frames, decoding forward through sorted times (Unchanged only when
  // the named frame is the one already given) and seeking through shuffled ones.
  namespace pool = qm_engine::decode::pool;
  pool::DecoderPool p;
  auto sorted = targets;
  std::sort(sorted.begin(), sorted.end());
  // Slot 0 walks the sorted times and slot 1 the shuffled ones, through the same pool and the same
  // path.
  for (std::uint64_t slot : {0u, 1u}) {
    // No frame has index -1, so an Unchanged answer before any frame was given fails the
    // comparison.
    int last = -1;
    for (std::int64_t t : slot == 0 ? sorted : targets) {
      p.sweep();
      const int k = static_cast<int>(expected_index(times, t));
      auto a = pool::video_frame_at(p, path.string(), t, slot);
      // Unchanged carries no picture, so the frame given last must be the one expected now; last
      // then already equals k and needs no update.
      if (std::holds_alternative<pool::Unchanged>(a)) {
        EXPECT_EQ(k, last) << "slot " << slot << " t = " << t;
        continue;
      }
      ASSERT_TRUE(std::holds_alternative<DecodedFrame>(a)) << "slot " << slot << " t = " << t;
      EXPECT_EQ(luma_index(std::get<DecodedFrame>(a)), k) << "slot " << slot << " t = " << t;
      last = k;
    }
  }
  // One open per slot: neither the backward jumps in slot 1 nor the sweep before each lookup may
  // cost a reopened file.
  EXPECT_EQ(p.counters().opens, 2u);

  // Past the end: the last frame still shows (nothing follows it); reading on ends cleanly.
  auto past = dec->frames_at(times.back() + 10'000'000);
  ASSERT_TRUE(past.has_value());
  ASSERT_TRUE(past->first.has_value());
  EXPECT_EQ(luma_index(*past->first), static_cast<int>(times.size() - 1));
  EXPECT_FALSE(past->second.has_value());
  // Reading on after the last frame gives a value holding no frame, which is how the end differs
  // from an error.
  auto after = dec->next_frame();
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
  // A seek after the end delivers frames again.
  auto again = dec->seek_frame(0);
  ASSERT_TRUE(again.has_value() && again->has_value());
  EXPECT_EQ(luma_index(**again), 0);
}

// The MPEG-TS and shifted MP4 cases have streams that don't begin at zero, yet must pass the same
// check that the first frame is at 0.
INSTANTIATE_TEST_SUITE_P(
    Rates, FrameForTime,
    ::testing::Values(RateCase{"fps24", "24", "mkv", {}}, RateCase{"fps30", "30", "mkv", {}},
                      RateCase{"fps60", "60", "mkv", {}}, RateCase{"ntsc", "30000/1001", "mkv", {}},
                      RateCase{"mpegts", "30", "ts", {}},
                      RateCase{"offset_mp4", "24", "mp4", {"-output_ts_offset", "2"}}),
    [](const auto& info) { return info.param.name; });

TEST(VideoDecoder, StartOffsetsAreMeasuredFromTheStreamStart) {
  auto dir = media::work_dir();
  auto ts = media::luma_coded(dir, "clip", "30", 1.0, "ts");
  auto j = media::ffprobe(ts, {"-show_streams"});
  // Guards the premise: if the stream began at zero, the checks below would pass without any
  // offset being subtracted.
  ASSERT_GT(std::stod(j["streams"][0]["start_time"].get<std::string>()), 1.0)
      << "MPEG-TS footage starts late";
  auto dec = VideoDecoder::open(ts.string(), false);
  ASSERT_TRUE(dec);
  auto f = dec->seek_frame(0);
  ASSERT_TRUE(f && *f);
  EXPECT_EQ((*f)->time_us(), 0);
  EXPECT_EQ(luma_index(**f), 0);
}

TEST(VideoDecoder, FramesWithoutTimestampsFollowTheirPredecessor) {
  auto dir = media::work_dir();
  // A raw H.264 stream carries no timestamps at all (ffprobe shows N/A for every frame).
  auto path = media::luma_coded(dir, "raw", "24", 2.0, "h264", {"-bf", "0"});
  auto dec = VideoDecoder::open(path.string(), false);
  ASSERT_TRUE(dec) << dec.error().text();
  std::vector<std::int64_t> times;
  for (;;) {
    auto f = dec->next_frame();
    ASSERT_TRUE(f.has_value());
    if (!*f) break;
    EXPECT_EQ(luma_index(**f), static_cast<int>(times.size()));
    times.push_back((*f)->time_us());
  }
  ASSERT_EQ(times.size(), 48u);
  // The allowance grows by 2 us per frame, because a time built from its predecessor can gather
  // rounding: frame 47 may be off by 95 us from 1958333.
  for (std::size_t k = 0; k < times.size(); ++k)
    EXPECT_NEAR(times[k], static_cast<double>(k) * 1e6 / 24, 2.0 * static_cast<double>(k) + 1) << k;
  // Jumps back, forward and back to the first frame, each time 1 ms into a frame that lasts about
  // 41.7 ms.
  for (std::size_t k : {30u, 5u, 47u, 0u}) {
    auto f = dec->seek_frame(times[k] + 1000);
    ASSERT_TRUE(f && *f);
    EXPECT_EQ(luma_index(**f), static_cast<int>(k));
  }
}

// Decodes the NV12 sample at (x, y) with BT.709 limited-range equations.
std::array<double, 3> bt709_rgb(const DecodedFrame& f, std::uint32_t x, std::uint32_t y) {
  // Limited range puts black at 16 and white at 235, so the result runs from 0 to 1 between them.
  const double Y = (f.luma()[y * f.width() + x] - 16) / 219.0;
  // Chroma has half the resolution both ways, with Cb and Cr interleaved, so a chroma row is as
  // many bytes as a luma row. (x / 2) * 2 lands on the Cb of the pair: at (640, 360) and width
  // 1280 the offset is 180 * 1280 + 640 = 231040.
  const auto* c = f.chroma().data() + (y / 2) * f.width() + (x / 2) * 2;
  const double cb = (c[0] - 128) / 224.0, cr = (c[1] - 128) / 224.0;
  // Results may fall slightly outside 0 to 255, so callers clamp. Red stored as Y 63, Cb 102, Cr
  // 240 gives a red of 255 * (0.2146 + 0.7874), about 255.5.
  return {255 * (Y + 1.5748 * cr), 255 * (Y - 0.1873 * cb - 0.4681 * cr), 255 * (Y + 1.8556 * cb)};
}

struct ColourCase {
  std::string name;
  // Holds the extension only; the colour is put in front of it, and ffmpeg picks the container
  // from the result.
  std::string file;
  std::vector<std::string> args;  // after the lavfi colour input
};

class ColourConversion : public ::testing::TestWithParam<ColourCase> {};

// Whatever matrix, range or pixel format the source has, the decoder must deliver BT.709 limited
// NV12, so one set of equations judges all the cases.
TEST_P(ColourConversion, PrimariesDecodeAsBt709Limited) {
  const ColourCase& c = GetParam();
  auto dir = media::work_dir();
  for (const auto& [colour, want] : {std::pair{"red", std::array<double, 3>{255, 0, 0}},
                                     {"lime", {0, 255, 0}},
                                     {"black", {0, 0, 0}}}) {
    auto path = dir / (std::string(colour) + "." + c.file);
    std::vector<std::string> args{"-f", "lavfi", "-i",
                                  std::string("color=") + colour + ":s=1280x720:d=0.1"};
    // ffmpeg applies options to the next file named, so the case's encoder options have to come
    // after the input and before the output path.
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-frames:v", "1", path.string()});
    ASSERT_TRUE(media::ffmpeg(args));
    auto dec = VideoDecoder::open(path.string(), false);
    ASSERT_TRUE(dec) << dec.error().text();
    auto f = dec->next_frame();
    ASSERT_TRUE(f && *f) << colour;
    const auto rgb = bt709_rgb(**f, 640, 360);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(std::clamp(rgb[i], 0.0, 255.0), want[i], 3.0) << colour << " channel " << i;
    // Needed besides the RGB check: a full-range black of 0 would compute to about -19, be clamped
    // to 0 and pass there.
    if (std::string(colour) == "black") {
      EXPECT_NEAR((*f)->luma()[0], 16, 1) << "limited range";
    }
  }
}

// FFV1 is lossless, so in the Matroska cases the tolerance of 3 covers conversion and rounding,
// not compression. The GIF and PNG cases start from RGB and need no extra options.
INSTANTIATE_TEST_SUITE_P(
    Sources, ColourConversion,
    ::testing::Values(ColourCase{"bt601_tagged",
                                 "mkv",
                                 {"-vf", "scale=out_color_matrix=bt601,format=yuv420p",
                                  "-colorspace", "smpte170m", "-c:v", "ffv1"}},
                      ColourCase{"bt709_tagged",
                                 "mkv",
                                 {"-vf", "scale=out_color_matrix=bt709,format=yuv420p",
                                  "-colorspace", "bt709", "-c:v", "ffv1"}},
                      ColourCase{
                          "full_range",
                          "mkv",
                          {"-vf", "scale=out_color_matrix=bt709:out_range=full,format=yuv420p",
                           "-colorspace", "bt709", "-color_range", "pc", "-c:v", "ffv1"}},
                      ColourCase{"palette_gif", "gif", {}}, ColourCase{"rgb_png", "png", {}}),
    [](const auto& info) { return info.param.name; });

// Returns decibels, higher being closer: if every byte is off by 2, the mean square is 4 and the
// result about 42.1. Mismatched or empty input gives 0, which fails any minimum used here, and
// identical input gives 99 in place of a division by zero.
double psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double se = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (se / a.size()));
}

TEST(VideoDecoder, FootageMatchesFfmpegsOwnConversion) {
  auto dir = media::work_dir();
  struct Case {
    std::string name;
    std::vector<std::string> encode;  // after the testsrc2 input
    std::vector<std::string> input_opts;
    std::vector<std::string> reference;  // ffmpeg's filters for the same picture
    double min_psnr;
  };
  // The first case needs no conversion, and its minimum of 99 leaves room for at most seven luma
  // samples off by one in 1280x720. The other two need a matrix change or a reduction from
  // ProRes's 10-bit 4:2:2, where rounding may differ from ffmpeg's.
  const std::vector<Case> cases{
      {"hd709.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-colorspace", "bt709"}, {}, {}, 99},
      {"sd601.mkv",
       {"-vf", "scale=640:480", "-c:v", "ffv1", "-pix_fmt", "yuv420p", "-colorspace", "bt470bg"},
       {},
       {"-vf",
        "colorspace=ispace=bt470bg:iprimaries=bt709:itrc=bt709:irange=tv:space=bt709:"
        "primaries=bt709:trc=bt709:range=tv:format=yuv420p"},
       38},
      {"prores.mov", {"-c:v", "prores_ks", "-profile:v", "2"}, {}, {}, 40},
  };
  for (const auto& c : cases) {
    auto path = dir / c.name;
    std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=s=1280x720:d=0.2"};
    args.insert(args.end(), c.encode.begin(), c.encode.end());
    args.push_back(path.string());
    ASSERT_TRUE(media::ffmpeg(args));
    auto dec = VideoDecoder::open(path.string(), false);
    ASSERT_TRUE(dec) << c.name << ": " << dec.error().text();
    auto f = dec->next_frame();
    ASSERT_TRUE(f && *f) << c.name;
    auto ref = media::ffmpeg_raw(path, "nv12", c.input_opts, c.reference);
    const auto ours = (*f)->bytes();
    // Equal sizes come first, because both buffers are split at the same luma length below.
    ASSERT_EQ(ours.size(), ref.size()) << c.name;
    const std::size_t luma = (*f)->luma().size();
    EXPECT_GE(psnr(ours.subspan(0, luma), std::span(ref).subspan(0, luma)), c.min_psnr) << c.name;
    // Chroma follows luma in the buffer and is allowed 3 dB less.
    EXPECT_GE(psnr(ours.subspan(luma), std::span(ref).subspan(luma)), c.min_psnr - 3) << c.name;
  }
}

TEST(VideoDecoder, Vp9AlphaPlaneMatchesAlphaextract) {
  auto dir = media::work_dir();
  auto path = dir / "alpha.webm";
  // The alpha expression makes a ramp of 4 per column, from 0 at the left edge to 252 at column
  // 63.
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i",
                             "testsrc2=s=64x64:d=0.2,format=yuva420p,"
                             "geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='4*X'",
                             "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-deadline", "realtime",
                             path.string()}));
  auto dec = VideoDecoder::open(path.string(), false);
  ASSERT_TRUE(dec) << dec.error().text();
  EXPECT_TRUE(dec->has_alpha());
  auto f = dec->next_frame();
  ASSERT_TRUE(f && *f);
  ASSERT_TRUE((*f)->has_alpha());
  // The decoder is named for the input because ffmpeg's built-in VP9 decoder drops the alpha
  // plane.
  auto ref = media::ffmpeg_raw(path, "gray", {"-c:v", "libvpx-vp9"}, {"-vf", "alphaextract"});
  const auto a = (*f)->alpha();
  ASSERT_EQ(a.size(), ref.size());
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - ref[i]));
  EXPECT_LE(worst, 2);
  // Checks the ramp itself, so a flat plane on both sides can't pass as a match.
  EXPECT_LT(a[0], 10);
  EXPECT_GT(a[63], 240);
}

TEST(VideoDecoder, KeepsDecodingAcrossASizeChange) {
  auto dir = media::work_dir();
  auto a = dir / "a.ts";
  auto b = dir / "b.ts";
  for (const auto& [p, size] : {std::pair{a, "64x64"}, {b, "96x48"}})
    ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=r=10:d=1:s=") + size,
                               "-c:v", "libx264", "-pix_fmt", "yuv420p", p.string()}));
  auto joined = dir / "joined.ts";
  {
    // The block closes the stream, so the joined file is fully written before it is opened.
    // MPEG-TS files can be joined byte by byte.
    std::ofstream out(joined, std::ios::binary);
    for (const auto& p : {a, b}) out << std::ifstream(p, std::ios::binary).rdbuf();
  }
  auto dec = VideoDecoder::open(joined.string(), false);
  ASSERT_TRUE(dec);
  std::vector<std::uint32_t> widths;
  for (;;) {
    auto f = dec->next_frame();
    ASSERT_TRUE(f.has_value()) << f.error().text();
    if (!*f) break;
    widths.push_back((*f)->width());
  }
  // Ten frames per second for one second from each part: pictures still held in the decoder at the
  // switch must come out too.
  EXPECT_EQ(std::count(widths.begin(), widths.end(), 64u), 10);
  EXPECT_EQ(std::count(widths.begin(), widths.end(), 96u), 10);
}

TEST(VideoDecoder, OddSizesAndStillPictures) {
  auto dir = media::work_dir();
  auto odd = dir / "odd.mkv";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=65x49:d=0.2", "-c:v", "ffv1",
                             "-pix_fmt", "yuv444p", odd.string()}));
  auto dec = VideoDecoder::open(odd.string(), false);
  ASSERT_TRUE(dec);
  auto f = dec->next_frame();
  ASSERT_TRUE(f && *f);
  // Odd dimensions round down to even ones, 65x49 to 64x48, as 4:2:0 chroma needs. A chroma row is
  // then 32 pairs of 2 bytes, with 24 rows.
  EXPECT_EQ((*f)->width(), 64u);
  EXPECT_EQ((*f)->height(), 48u);
  EXPECT_EQ((*f)->chroma().size(), 64u * 24u);

  auto png = dir / "still.png";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48", "-frames:v", "1", "-pix_fmt",
                             "rgba", png.string()}));
  auto still = VideoDecoder::open(png.string(), false);
  ASSERT_TRUE(still) << still.error().text();
  EXPECT_TRUE(still->is_still());
  EXPECT_TRUE(still->has_alpha());
  auto first = still->frames_at(0);
  ASSERT_TRUE(first && first->first);
  // A still shows the same picture at any time, later or earlier than the last one asked for, and
  // has no following frame.
  for (std::int64_t t : {5'000'000, 0, 123}) {
    auto again = still->frames_at(t);
    ASSERT_TRUE(again && again->first);
    EXPECT_EQ(*again->first, *first->first);
    EXPECT_FALSE(again->second.has_value());
  }
}

TEST(VideoDecoder, AnimatedGifSeeksLikeVideo) {
  auto dir = media::work_dir();
  auto gif = dir / "anim.gif";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=1", gif.string()}));
  const auto times = media::frame_times_us(gif);
  ASSERT_EQ(times.size(), 10u);
  auto dec = VideoDecoder::open(gif.string(), false);
  ASSERT_TRUE(dec) << dec.error().text();
  EXPECT_FALSE(dec->is_still());
  // Frames are 100 ms apart, so these name frames 5, 1, 9 and 0, going backwards twice. Times are
  // compared because this pattern doesn't encode its index in luma.
  for (std::int64_t t : {550'000, 100'000, 950'000, 0}) {
    auto pair = dec->frames_at(t);
    ASSERT_TRUE(pair && pair->first) << t;
    EXPECT_EQ(pair->first->time_us(), times[expected_index(times, t)]) << t;
  }
}

// A PNG whose header declares 100000 x 100000 pixels.
void write_huge_png(const std::filesystem::path& p) {
  // The CRC-32 that PNG chunks carry, worked bit by bit. 0u - (c & 1u) is all ones when the low
  // bit is set and zero otherwise, so the polynomial is applied only then.
  auto crc = [](const std::string& s) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  // PNG stores its integers with the highest byte first.
  auto be = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  std::string ihdr = "IHDR" + be(100000) + be(100000) + std::string{8, 6, 0, 0, 0};
  // The length counts only the 13 data bytes, while the CRC also covers the chunk type. With valid
  // checksums, the declared size is what the decoder has to refuse.
  std::string data = "\x89PNG\r\n\x1a\n" + be(13) + ihdr + be(crc(ihdr));
  // The explicit length keeps the zero bytes, which would otherwise end the string after three
  // characters.
  std::string idat = "IDAT" + std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
  data += be(8) + idat + be(crc(idat)) + be(0) + "IEND" + be(crc("IEND"));
  std::ofstream(p, std::ios::binary) << data;
}

TEST(VideoDecoder, BadInputGivesErrorsNeverACrash) {
  auto dir = media::work_dir();
  const auto empty = dir / "empty.mp4";
  std::ofstream(empty).close();
  const auto noise = dir / "noise.mp4";
  {
    std::mt19937 rng(11);
    std::ofstream out(noise, std::ios::binary);
    for (int i = 0; i < 65536; ++i) out.put(static_cast<char>(rng()));
  }
  const auto huge = dir / "huge.png";
  write_huge_png(huge);
  for (const auto& p : {empty, noise, huge}) {
    auto dec = VideoDecoder::open(p.string(), false);
    // Either outcome is accepted: a refusal with a readable message, or an open that then yields
    // no picture.
    if (!dec) {
      EXPECT_FALSE(dec.error().text().empty());
      continue;
    }
    auto f = dec->frames_at(0);
    EXPECT_FALSE(f && f->first) << p << " gave a picture";
  }

  // Cut short: open works, reading ends (with an error or the end) in bounded steps.
  const auto full = dir / "full.mp4";
  // faststart moves the index to the front of the file, so the first half can still be opened.
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=2", "-c:v", "libx264",
                             "-pix_fmt", "yuv420p", "-movflags", "+faststart", full.string()}));
  const auto cut = dir / "cut.mp4";
  {
    std::ifstream in(full, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  auto dec = VideoDecoder::open(cut.string(), false);
  ASSERT_TRUE(dec) << dec.error().text();
  int frames = 0;
  bool error = false;
  // The full clip has 60 frames, so 200 reads are ample; a decoder that kept giving frames would
  // fail the count below and not hang the test.
  for (int i = 0; i < 200; ++i) {
    auto f = dec->next_frame();
    if (!f) {
      error = true;
      break;
    }
    if (!*f) break;
    ++frames;
  }
  EXPECT_LT(frames, 60);
  EXPECT_TRUE(error) << "a file cut short is reported";
  // This time lies in the part cut off. An error or an earlier frame is fine, but a frame claiming
  // a time past 1.5 s is not.
  auto late = dec->frames_at(1'900'000);
  EXPECT_FALSE(late && late->first && late->first->time_us() > 1'500'000);
}

TEST(DecodedFrame, LumaGridAndClone) {
  DecodedFrame f;
  auto bytes = f.reshape(64, 64, false);
  // A 64x64 picture has 4096 luma bytes followed by 2048 of chroma. Luma 255 must come out of the
  // grid as exactly 1.0, so the grid scales by the full byte range.
  std::fill(bytes.begin(), bytes.begin() + 64 * 64, 255);
  std::fill(bytes.begin() + 64 * 64, bytes.end(), 128);
  auto grid = f.luma_grid(8, 8, 8);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->size(), 64u);
  for (float v : *grid) EXPECT_FLOAT_EQ(v, 1.0f);
  EXPECT_FALSE(f.luma_grid(8, 8, 9));
  EXPECT_FALSE(f.luma_grid(8, 9, 8));
  ASSERT_TRUE(f.luma_grid(0, 64, 64));

  // Copying a frame shares its buffer, while try_clone makes a separate one with equal content;
  // the pointer comparisons tell them apart.
  DecodedFrame shared = f;
  DecodedFrame copy = f.try_clone();
  EXPECT_EQ(shared.luma().data(), f.luma().data());
  EXPECT_NE(copy.luma().data(), f.luma().data());
  EXPECT_EQ(copy, f);
  // Rewriting a shared frame leaves the other holder's picture alone.
  auto again = shared.reshape(64, 64, true);
  std::fill(again.begin(), again.end(), 0);
  EXPECT_EQ(f.luma()[0], 255);
  EXPECT_EQ(shared.alpha().size(), 64u * 64u);
}

}  // namespace video_decoder_test
