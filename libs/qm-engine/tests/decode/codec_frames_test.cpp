// The video decoder's codec frames, as the sprite pass, code frames, animated pictures and
// proxies read them: every frame at ffprobe's time, pictures against ffmpeg's own conversion,
// reading on from the key point before a time, the read options, and damaged animated PNG
// files that must end in frames or an error, never a hang or a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/media_tools.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/engine/picture/picture.hpp"

namespace {

namespace media = qm_test::media;
using qm_engine::decode::CodecFrame;
using qm_engine::decode::ReadOptions;
using qm_engine::decode::VideoDecoder;

// Every frame's time, read to the end.
std::vector<std::int64_t> times_to_end(VideoDecoder& decoder) {
  std::vector<std::int64_t> out;
  CodecFrame frame;
  for (;;) {
    auto got = decoder.next_codec_frame(frame);
    EXPECT_TRUE(got) << got.error().text();
    if (!got || !*got) break;
    out.push_back(frame.time_us());
  }
  EXPECT_TRUE(frame.empty());
  return out;
}

TEST(CodecFrames, EveryFrameAtFfprobesTimeAsFfmpegConvertsIt) {
  const auto dir = media::work_dir();
  const auto clip = media::lossless_clip(dir, "bars", "testsrc2=s=96x54:r=12:d=1");
  auto decoder = VideoDecoder::open(clip.string(), false, ReadOptions{});
  ASSERT_TRUE(decoder) << decoder.error().text();
  EXPECT_EQ(decoder->container(), "matroska,webm");
  EXPECT_EQ(decoder->nominal_rate_num() * 1.0 / decoder->nominal_rate_den(), 12.0);

  CodecFrame first;
  ASSERT_TRUE(decoder->next_codec_frame(first).value_or(false));
  EXPECT_EQ(first.width(), 96);
  EXPECT_EQ(first.height(), 54);
  const auto picture = first.picture(1000);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 96u);
  ASSERT_EQ(picture->height, 54u);
  const auto reference = media::ffmpeg_raw(clip, "rgba");
  ASSERT_EQ(picture->pixels.size(), reference.size());
  int worst = 0;
  for (std::size_t i = 0; i < reference.size(); ++i)
    worst = std::max(worst, std::abs(int(picture->pixels[i]) - int(reference[i])));
  EXPECT_LE(worst, 3);
  // Asked smaller, the longer side is the size asked.
  const auto small = first.picture(48);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 48u);
  EXPECT_EQ(small->height, 27u);

  std::vector<std::int64_t> times{first.time_us()};
  const auto rest = times_to_end(*decoder);
  times.insert(times.end(), rest.begin(), rest.end());
  EXPECT_EQ(times, media::frame_times_us(clip));
  EXPECT_EQ(decoder->frames_decoded(), times.size());
}

// Key frames every 4 frames at 10 fps: 0, 0.4 s and 0.8 s.
TEST(CodecFrames, SeekBeforeReadsOnFromTheKeyPointAtOrBeforeTheTime) {
  const auto dir = media::work_dir();
  const auto clip = media::luma_coded(dir, "keys", "10", 1.2, "mp4", {"-g", "4", "-bf", "0"});
  const auto all = media::frame_times_us(clip);
  ASSERT_EQ(all.size(), 12u);
  auto decoder = VideoDecoder::open(clip.string(), false, ReadOptions{});
  ASSERT_TRUE(decoder) << decoder.error().text();
  struct Case {
    std::int64_t t;
    std::size_t from;  // the index of the first frame read after the seek
  };
  // Forward, back, between key frames, on one, and past the end (times are taken to the
  // stream's time base to the nearest step, as every seek of the sprite pass always was).
  for (const Case c : {Case{250000, 0}, Case{900000, 8}, Case{400000, 4}, Case{0, 0},
                       Case{750000, 4}, Case{60000000, 8}}) {
    SCOPED_TRACE(c.t);
    decoder->seek_before(c.t);
    const auto read = times_to_end(*decoder);
    EXPECT_EQ(read, std::vector<std::int64_t>(all.begin() + std::ptrdiff_t(c.from), all.end()));
  }
}

// A see-through VP9: read with its alpha only when asked.
TEST(CodecFrames, ReadOptionsChooseHowTheFileIsRead) {
  const auto dir = media::work_dir();
  const auto path = dir / "alpha.webm";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i",
                             "testsrc2=s=64x64:d=0.2,format=yuva420p,"
                             "geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='4*X'",
                             "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-deadline", "realtime",
                             path.string()}));
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    ReadOptions options;
    options.keep_alpha = keep;
    auto decoder = VideoDecoder::open(path.string(), false, options);
    ASSERT_TRUE(decoder) << decoder.error().text();
    CodecFrame frame;
    ASSERT_TRUE(decoder->next_codec_frame(frame).value_or(false));
    const auto picture = frame.picture(64);
    ASSERT_TRUE(picture);
    const std::uint8_t left = picture->pixels[3], right = picture->pixels[63 * 4 + 3];
    if (keep) {
      EXPECT_LT(left, 10);
      EXPECT_GT(right, 240);
    } else {
      EXPECT_EQ(left, 255);
      EXPECT_EQ(right, 255);
    }
  }
}

// An animated PNG of 8 frames, damaged in ways a cut-short download or a bad disk leaves it.
// Reading one must end, on one thread, with frames or an error: read on, seek back, read again
// and let the decoder go.
TEST(CodecFrames, DamagedAnimatedPngsEndInFramesOrAnError) {
  const auto dir = media::work_dir();
  const auto good = dir / "spin.apng";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=8:d=1", "-f", "apng",
                             "-plays", "0", good.string()}));
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 400u);
  const std::size_t second = bytes.find("fcTL", bytes.find("fcTL") + 4);
  ASSERT_NE(second, std::string::npos);
  struct Damage {
    std::string name;
    std::string bytes;
  };
  std::vector<Damage> damages;
  damages.push_back({"whole", bytes});
  damages.push_back({"cut inside the second frame", bytes.substr(0, second + 60)});
  damages.push_back({"284 bytes", bytes.substr(0, 284)});
  std::string zeroed = bytes;
  std::fill(zeroed.begin() + std::ptrdiff_t(second + 40),
            zeroed.begin() + std::ptrdiff_t(second + 200), '\0');
  damages.push_back({"a frame's data zeroed", zeroed});
  std::string sizes = bytes;
  // The second frame's width and height (its control chunk's bytes 4..11) made huge.
  std::fill(sizes.begin() + std::ptrdiff_t(second + 8), sizes.begin() + std::ptrdiff_t(second + 16),
            '\x7f');
  damages.push_back({"a frame larger than the canvas", sizes});
  std::string flipped = bytes;
  for (std::size_t i = second; i < flipped.size(); i += 37) flipped[i] = char(flipped[i] ^ 0x5a);
  damages.push_back({"bits flipped after the first frame", flipped});

  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const auto path = dir / (std::to_string(&d - damages.data()) + ".apng");
    std::ofstream(path, std::ios::binary) << d.bytes;
    ReadOptions options;
    options.converted_animation = false;
    auto decoder = VideoDecoder::open(path.string(), false, options);
    if (!decoder) continue;  // refused at once is an answer too
    CodecFrame frame;
    std::size_t frames = 0;
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 20; ++i) {
        auto got = decoder->next_codec_frame(frame);
        if (!got || !*got) break;
        ++frames;
        EXPECT_EQ(frame.picture(32).has_value(), frame.width() > 0 && frame.height() > 0);
      }
      decoder->seek_before(0);
    }
    if (d.name == "whole") {
      EXPECT_EQ(frames, 16u);
    }
    // The engine's own roads over the same file: the sprite pass's picture and frames.
    (void)qm_engine::sprite::load_picture(path.string(), 32);
    (void)qm_engine::picture_cache::frames(path.string(), 32);
    (void)qm_engine::picture_cache::video_frame(path.string(), 32, 500000);
  }
}

}  // namespace
