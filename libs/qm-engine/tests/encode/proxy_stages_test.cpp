// The proxy job's engine stages: the source's frame rate, the encoder's set-up, the decode and
// scale stages handing frames on in time order, and whether a proxy covers its source.
#include "qm/engine/encode/proxy_stages.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "encode/media_tools.hpp"
#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine::proxy {
namespace {

namespace fs = std::filesystem;
namespace tools = qm_engine::encode::testing;

// A small test picture video made by ffmpeg.
fs::path video(const fs::path& dir, const std::string& name, const std::string& rate,
               const std::string& length, const std::string& size = "64x36") {
  // The rate and the length go to ffmpeg as text, so a rate may be a ratio such as 30000/1001.
  const fs::path out = dir / name;
  const auto r = tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc2=s=" + size + ":r=" + rate + ":d=" + length, "-c:v", "mpeg4",
                             "-q:v", "5", out.string()});
  // An ASSERT can't be used in a function that returns a value, so a failed ffmpeg run is recorded
  // here and the test goes on with the path.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return out;
}

TEST(ProxyStages, SourceFrameRatesAreWholeAndHeld) {
  const fs::path dir = tools::scratch_dir();
  // 29.97 rounds to 30. The next two show the limits: 1000 frames a second is held to 240, and one
  // frame every two seconds is raised to 1.
  EXPECT_EQ(source_fps(video(dir, "ntsc.mp4", "30000/1001", "1")), 30u);
  EXPECT_EQ(source_fps(video(dir, "fast.mp4", "1000", "0.05")), 240u);
  EXPECT_EQ(source_fps(video(dir, "slow.mp4", "1/2", "6")), 1u);
  // A file that exists but can't be parsed gives the same empty answer as one that isn't there.
  tools::write_bytes(dir / "text.mp4", "not a video");
  EXPECT_EQ(source_fps(dir / "text.mp4"), std::nullopt);
  EXPECT_EQ(source_fps(dir / "missing.mp4"), std::nullopt);
}

TEST(ProxyStages, TheEncoderIsSetForSpeed) {
  // The expected keyframe distance is half the frame rate, rounded down and at least 1: 1 fps
  // would give 0 and is raised to 1, 3 fps gives 1 and 30 fps gives 15.
  for (const auto& [fps, gop] : {std::pair{1u, 1}, {2u, 1}, {3u, 1}, {30u, 15}}) {
    auto e = open_encoder("libvpx-vp9", 64, 36, fps, false);
    ASSERT_TRUE(e) << to_text(e.error());
    const AVCodecContext* c = e->context();
    EXPECT_EQ(c->gop_size, gop) << fps;
    EXPECT_EQ(c->pix_fmt, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(c->time_base.num, 1);
    // A tick is one microsecond, the unit of the frames' t_us.
    EXPECT_EQ(c->time_base.den, 1'000'000);
    EXPECT_EQ(c->framerate.num, int(fps));
    EXPECT_EQ(c->bit_rate, 4'000'000);
    EXPECT_EQ(c->max_b_frames, 0);
    EXPECT_EQ(c->colorspace, AVCOL_SPC_BT709);
    EXPECT_EQ(c->color_range, AVCOL_RANGE_MPEG);
  }
  // An unknown encoder name comes back as an error value, and its text is the same whichever name
  // was asked for.
  const auto none = open_encoder("no-such-encoder", 64, 36, 30, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), EngineError{NoH264Encoder{}});
  EXPECT_EQ(to_text(none.error()), "no H.264 encoder");
}

TEST(ProxyStages, DecodeThenScaleHandsEveryFrameOnInTimeOrder) {
  const fs::path dir = tools::scratch_dir();
  const fs::path source = video(dir, "source.mp4", "10", "1");
  std::vector<TimedFrame> decoded;
  // Returning true from the callback asks for the next frame. The frames are kept because the
  // scale stage below takes them as its input.
  const auto ran = decode_source(source, false, [&](TimedFrame f) {
    decoded.push_back(std::move(f));
    return true;
  });
  ASSERT_TRUE(ran) << to_text(ran.error());
  ASSERT_EQ(decoded.size(), 10u);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    // At 10 frames a second the frames are 100,000 microseconds apart, so frame 3 is due at
    // 300,000.
    EXPECT_EQ(decoded[i].t_us, std::int64_t(i) * 100'000) << i;
    EXPECT_EQ(decoded[i].frame->format, AV_PIX_FMT_NV12);
    EXPECT_EQ(decoded[i].frame->width, 64);
  }

  // The scale stage pulls its input from one callback and pushes results to another; an empty
  // optional tells it that the input has ended.
  std::size_t next = 0;
  std::vector<TimedFrame> scaled;
  const auto scaling = scale_frames(
      [&]() -> std::optional<TimedFrame> {
        if (next == decoded.size()) return std::nullopt;
        // This moves the frame out, so the entries of decoded must not be read once scaling has
        // run.
        return std::move(decoded[next++]);
      },
      [&](TimedFrame f) {
        scaled.push_back(std::move(f));
        return true;
      },
      32, 18);
  ASSERT_TRUE(scaling) << to_text(scaling.error());
  ASSERT_EQ(scaled.size(), 10u);
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    // Scaling changes the size alone: the times and the NV12 format are those that went in.
    EXPECT_EQ(scaled[i].t_us, std::int64_t(i) * 100'000);
    EXPECT_EQ(scaled[i].frame->format, AV_PIX_FMT_NV12);
    EXPECT_EQ(scaled[i].frame->width, 32);
    EXPECT_EQ(scaled[i].frame->height, 18);
  }

  // A next stage that hangs up ends the stage quietly.
  std::size_t offered = 0;
  // The callback answers true for frames 1 and 2 and false for the third. The stage then stops
  // without offering a fourth and still reports success.
  EXPECT_TRUE(decode_source(source, false, [&](TimedFrame) { return ++offered < 3; }));
  EXPECT_EQ(offered, 3u);

  // A readable file with sound only: it has to fail for want of a video stream, which is a
  // different case from a file that can't be opened.
  const fs::path sound = dir / "sound.wav";
  ASSERT_EQ(
      tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=0.2", sound.string()})
          .exit_code,
      0);
  const auto no_video = decode_source(sound, false, [](TimedFrame) { return true; });
  ASSERT_FALSE(no_video);
  EXPECT_EQ(to_text(no_video.error()), "decode: no video stream");
}

// Whether FFmpeg opens here a VA-API or Vulkan device that the codec decodes on.
bool hardware_decoder_opens(AVCodecID id) {
  const AVCodec* codec = avcodec_find_decoder(id);
  for (const AVHWDeviceType type : {AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_VULKAN})
    for (int i = 0; const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i); ++i) {
      // A codec lists one entry for each way it can use hardware. Only those that take a device
      // context of the type being tried count.
      if (!(config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) ||
          config->device_type != type)
        continue;
      AVBufferRef* device = nullptr;
      // Another entry of the same type would need the same device, so this leaves the inner loop
      // and goes on to the next type.
      if (av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0) < 0) break;
      // Opening the device was the whole question, so the reference is given back at once.
      av_buffer_unref(&device);
      return true;
    }
  return false;
}

// The hardware try decodes on a device where one opens for the codec, else in software and
// says so on standard error; the frames are those of the software try either way, in system
// memory as NV12.
TEST(ProxyStages, TheHardwareTryDecodesOnADeviceWhereOneOpensElseInSoftwareAndSaysSo) {
  const fs::path dir = tools::scratch_dir();
  const fs::path source = dir / "h264.mp4";
  ASSERT_EQ(tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=320x180:r=10:d=1", "-c:v", "libx264", "-preset", "ultrafast",
                        "-pix_fmt", "yuv420p", source.string()})
                .exit_code,
            0);
  // Found out at run time, so the same test holds on machines with and without a usable device.
  const bool device = hardware_decoder_opens(AV_CODEC_ID_H264);
  decode::ReadOptions on_device;
  on_device.hardware_decoding = true;
  auto opened = decode::VideoDecoder::open(source.string(), true, on_device);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(opened->hardware(), device);

  // Runs the whole file through the decode stage and collects its frames, so that both modes can
  // be compared frame by frame.
  const auto decode_all = [&](bool hardware) {
    std::vector<TimedFrame> frames;
    const auto ran = decode_source(source, hardware, [&](TimedFrame f) {
      frames.push_back(std::move(f));
      return true;
    });
    EXPECT_TRUE(ran) << to_text(ran.error());
    return frames;
  };
  const auto software = decode_all(false);
  ::testing::internal::CaptureStderr();
  // Standard error is captured around this run alone, so the message searched for below can only
  // come from the hardware try.
  const auto hardware = decode_all(true);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // Compares two truths: the message must be missing exactly when a device opens. A silent
  // fallback fails here, and so does a needless message.
  EXPECT_EQ(said.find("hardware decoding is unavailable") == std::string::npos, device) << said;
  ASSERT_EQ(software.size(), 10u);
  // The loop below indexes both lists together, so a difference in length has to stop the test
  // first.
  ASSERT_EQ(hardware.size(), software.size());
  // Steps between rows by linesize, because rows may be padded beyond the width. Plane 0 is the
  // luma.
  const auto mean_luma = [](const AVFrame& f) {
    double sum = 0;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) sum += f.data[0][std::ptrdiff_t(y) * f.linesize[0] + x];
    return sum / (f.width * f.height);
  };
  for (std::size_t i = 0; i < software.size(); ++i) {
    const AVFrame& h = *hardware[i].frame;
    EXPECT_EQ(hardware[i].t_us, software[i].t_us) << i;
    EXPECT_EQ(h.format, AV_PIX_FMT_NV12) << i;
    EXPECT_EQ(h.width, 320) << i;
    EXPECT_EQ(h.height, 180) << i;
    // The picture averages may differ by at most one luma level, which leaves room for small
    // differences between decoders but not for a wrong or blank picture.
    EXPECT_NEAR(mean_luma(h), mean_luma(*software[i].frame), 1.0) << i;
  }
}

// A file cut off halfway, its index (written first) still naming every frame: the packets past
// the cut are refused by the codec and passed over, and what can be read is handed on.
TEST(ProxyStages, ACutOffSourceGivesTheFramesThatCanBeRead) {
  const fs::path dir = tools::scratch_dir();
  const fs::path whole = dir / "whole.mp4", cut = dir / "cut.mp4";
  ASSERT_EQ(tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=320x180:r=25:d=4", "-c:v", "libx264", "-preset", "ultrafast",
                        "-pix_fmt", "yuv420p", "-movflags", "+faststart", whole.string()})
                .exit_code,
            0);
  const std::string bytes = tools::read_bytes(whole);
  // The faststart flag above puts the index at the front, so the first half of the bytes keeps it
  // and loses only frame data.
  tools::write_bytes(cut, bytes.substr(0, bytes.size() / 2));
  std::vector<std::int64_t> times;
  const auto ran = decode_source(cut, false, [&](TimedFrame f) {
    times.push_back(f.t_us);
    return true;
  });
  ASSERT_TRUE(ran) << to_text(ran.error());
  // The whole file has 25 * 4 = 100 frames. The bounds are loose because how many fit in half the
  // bytes depends on how the encoder spent them.
  EXPECT_GT(times.size(), 10u);
  EXPECT_LT(times.size(), 100u);
  // Looks for a neighbouring pair whose first time is not below its second, so a repeated time
  // fails as well as a step back.
  EXPECT_EQ(std::ranges::adjacent_find(times, std::greater_equal{}), times.end())
      << "each later than the last";
}

TEST(ProxyStages, AProxyMoreThanASecondShortIsNotWhole) {
  const fs::path dir = tools::scratch_dir();
  // Against a source of 10 s, this one is 1.5 s short and the next 0.8 s, on either side of the
  // one second allowed.
  const fs::path short_one = video(dir, "short.mp4", "2", "8.5", "32x18");
  const fs::path close = video(dir, "close.mp4", "5", "9.2", "32x18");
  const auto too_short = check_covers(short_one, 10'000'000);
  ASSERT_FALSE(too_short);
  EXPECT_EQ(to_text(too_short.error()), "the proxy covers only 8.5s of 10.0s");
  EXPECT_TRUE(check_covers(close, 10'000'000));
  // A source length of 0 asks for nothing, so even the short proxy covers it.
  EXPECT_TRUE(check_covers(short_one, 0));
  tools::write_bytes(dir / "broken.mp4", "not a video");
  EXPECT_TRUE(check_covers(dir / "broken.mp4", 10'000'000)) << "nothing to measure";

  // The marker's name swaps the extension for .whole, or adds it where there is none, so clip.mp4
  // and clip share one marker.
  EXPECT_EQ(whole_marker_path(dir / "clip.mp4"), dir / "clip.whole");
  EXPECT_EQ(whole_marker_path(dir / "clip"), dir / "clip.whole");
  // Without a marker the length decides, and with no source length to compare against the proxy
  // passes.
  EXPECT_FALSE(is_whole(short_one, 10'000'000));
  EXPECT_TRUE(is_whole(short_one, std::nullopt));
  // Written only after the two checks above, because from here on the marker settles the answer
  // for this proxy and its missing 1.5 s no longer count.
  tools::write_bytes(whole_marker_path(short_one), "");
  EXPECT_TRUE(is_whole(short_one, 10'000'000)) << "the marker is enough";
}

}  // namespace
}  // namespace qm_engine::proxy
