#include "qm/engine/decode/probe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "decode/media_tools.hpp"

namespace {

namespace media = qm_test::media;
using qm_core::model::clip::FootageKind;
using qm_core::model::media::MediaKind;
using qm_engine::probe::probe_media;
using qm_engine::probe::probe_media_streams;
using qm_engine::probe::ProbeError;

double num(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const auto s = v.get<std::string>();
    const auto slash = s.find_first_of("/:");
    if (slash != std::string::npos) {
      const double d = std::stod(s.substr(slash + 1));
      return d == 0 ? NAN : std::stod(s.substr(0, slash)) / d;
    }
    return std::stod(s);
  }
  return NAN;
}

struct ProbeCase {
  std::string name;  // file name with extension
  std::vector<std::string> args;  // ffmpeg arguments before the output path
  MediaKind kind;
  bool transparent = false;
  std::optional<FootageKind> footage{};
};

const std::string kVideo = "testsrc2=s=320x240:r=30:d=2";

std::vector<ProbeCase> probe_cases() {
  return {
      {"h264_aac.mp4",
       {"-f", "lavfi", "-i", kVideo, "-f", "lavfi", "-i", "sine=d=2", "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "-c:a", "aac", "-shortest"},
       MediaKind::video},
      {"alpha.webm",
       {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=30:d=1,format=yuva420p", "-c:v", "libvpx-vp9",
        "-pix_fmt", "yuva420p", "-deadline", "realtime"},
       MediaKind::video,
       true},
      {"rotated.mp4",
       {"-f", "lavfi", "-i", kVideo, "-c:v", "libx264", "-pix_fmt", "yuv420p"},
       MediaKind::video},
      {"anamorphic.mp4",
       {"-f", "lavfi", "-i", "testsrc2=s=720x576:r=25:d=1", "-vf", "setsar=16/15", "-c:v",
        "libx264", "-pix_fmt", "yuv420p"},
       MediaKind::video},
      {"cover.mp3",
       {"-f",
        "lavfi",
        "-i",
        "sine=d=2",
        "-f",
        "lavfi",
        "-i",
        "color=red:s=64x64:d=1",
        "-map",
        "0",
        "-map",
        "1",
        "-frames:v",
        "1",
        "-c:a",
        "libmp3lame",
        "-c:v",
        "png",
        "-disposition:v",
        "attached_pic",
        "-id3v2_version",
        "3"},
       MediaKind::audio},
      {"still.png", {"-f", "lavfi", "-i", "testsrc2=s=64x48", "-frames:v", "1"}, MediaKind::image},
      {"one_frame.mp4",
       {"-f", "lavfi", "-i", kVideo, "-frames:v", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p"},
       MediaKind::image},
      {"one_frame_sound.mp4",
       {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=1:d=1", "-f", "lavfi", "-i", "sine=d=1", "-c:v",
        "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
       MediaKind::video},
      {"hlg.mp4",
       {"-f", "lavfi", "-i", kVideo, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_trc",
        "arib-std-b67", "-color_primaries", "bt2020", "-colorspace", "bt2020nc"},
       MediaKind::video,
       false,
       FootageKind::hlg},
      {"short.wav", {"-f", "lavfi", "-i", "sine=d=0.75"}, MediaKind::audio},
  };
}

// This ffmpeg writes no display matrix from options, so the test turns the video track's
// matrix to a quarter turn clockwise (a = 0, b = 1, c = -1, d = 0 in 16.16) in the file itself.
void turn_quarter(const std::filesystem::path& path) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), {});
  const auto at = data.find("tkhd");
  ASSERT_NE(at, std::string::npos);
  const std::size_t version = static_cast<unsigned char>(data[at + 4]);
  const std::size_t matrix = at + 4 + 4 + (version == 1 ? 32 : 20) + 8 + 8;
  auto put = [&](std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[pos + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put(matrix + 0, 0);
  put(matrix + 4, 0x00010000u);
  put(matrix + 12, 0xFFFF0000u);
  put(matrix + 16, 0);
  f.seekp(0);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

class ProbeAgainstFfprobe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeAgainstFfprobe, MatchesFfprobe) {
  const ProbeCase& c = GetParam();
  auto dir = media::work_dir();
  auto path = dir / c.name;
  auto args = c.args;
  args.push_back(path.string());
  ASSERT_TRUE(media::ffmpeg(args));
  if (c.name == "rotated.mp4") turn_quarter(path);

  auto ref = probe_media(path.string());
  ASSERT_TRUE(ref.has_value()) << ref.error().text();
  EXPECT_EQ(ref->kind, c.kind);
  EXPECT_EQ(ref->transparent, c.transparent);
  if (c.kind == MediaKind::video) {
    EXPECT_EQ(qm_engine::probe::media_has_alpha(path.string()), c.transparent);
  }
  EXPECT_EQ(ref->footage, c.footage);
  EXPECT_EQ(ref->path, path.string());
  ASSERT_TRUE(ref->bytes.has_value());
  EXPECT_EQ(*ref->bytes, std::filesystem::file_size(path));

  auto j = media::ffprobe(path, {"-show_streams", "-show_format"});
  const nlohmann::json* video = nullptr;
  bool audio = false;
  for (const auto& s : j["streams"]) {
    if (s["codec_type"] == "audio") audio = true;
    if (s["codec_type"] == "video" && s["disposition"].value("attached_pic", 0) == 0 && !video)
      video = &s;
  }
  EXPECT_EQ(ref->has_audio, audio);

  auto info = probe_media_streams(path.string());
  ASSERT_TRUE(info.has_value());
  if (video) {
    const auto& v = *video;
    double w = v["width"].get<double>();
    if (v.contains("sample_aspect_ratio")) {
      const double sar = num(v["sample_aspect_ratio"]);
      if (std::isfinite(sar) && sar > 0) w = std::round(w * sar);
    }
    double h = v["height"].get<double>();
    int rot = 0;
    for (const auto& sd : v.value("side_data_list", nlohmann::json::array()))
      if (sd.contains("rotation")) rot = ((-sd["rotation"].get<int>()) % 360 + 360) % 360;
    EXPECT_EQ(ref->rotation, rot);
    if (c.name == "rotated.mp4") {
      EXPECT_EQ(rot, 90);
    }
    if (rot == 90 || rot == 270) std::swap(w, h);
    ASSERT_TRUE(ref->width && ref->height);
    EXPECT_EQ(*ref->width, static_cast<std::uint32_t>(w));
    EXPECT_EQ(*ref->height, static_cast<std::uint32_t>(h));
    const double fps = num(v["avg_frame_rate"]);
    if (std::isfinite(fps)) {
      ASSERT_TRUE(info->frame_rate.has_value());
      EXPECT_NEAR(*info->frame_rate, fps, 1e-9);
    }
  }
  if (c.kind == MediaKind::image) {
    EXPECT_FALSE(ref->duration.has_value());
  } else {
    double secs = NAN;
    if (video && video->contains("duration")) secs = num((*video)["duration"]);
    if (!std::isfinite(secs)) secs = num(j["format"]["duration"]);
    ASSERT_TRUE(ref->duration.has_value());
    EXPECT_NEAR(static_cast<double>(ref->duration->us), secs * 1e6, 1000.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProbeAgainstFfprobe, ::testing::ValuesIn(probe_cases()),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == '.') ch = '_';
                           return n;
                         });

TEST(Probe, BadInputIsAnErrorNotACrash) {
  auto dir = media::work_dir();
  const auto empty = dir / "empty.mp4";
  std::ofstream(empty).close();
  const auto noise = dir / "noise.mp4";
  {
    std::mt19937 rng(7);
    std::ofstream out(noise, std::ios::binary);
    for (int i = 0; i < 65536; ++i) out.put(static_cast<char>(rng()));
  }
  const auto missing = dir / "missing.mp4";
  for (const auto& p : {empty, noise, missing}) {
    auto r = probe_media(p.string());
    ASSERT_FALSE(r.has_value()) << p;
    EXPECT_EQ(r.error().kind, ProbeError::Kind::ffmpeg);
    EXPECT_TRUE(r.error().text().starts_with("can't read this file: ")) << r.error().text();
    EXPECT_FALSE(qm_engine::probe::media_has_alpha(p.string()));
  }
  auto builtin = probe_media("qm:sfx/pop");
  ASSERT_FALSE(builtin.has_value());
  EXPECT_EQ(builtin.error().text(), "no video, audio or image in this file");
}

// A file that names other files is never followed: an HLS playlist or a concat list saved
// as ".mp4" next to a real video would otherwise be read as that video, from anywhere on disk.
TEST(Probe, PlaylistsAndListsOfOtherFilesAreNotFollowed) {
  auto dir = media::work_dir();
  const auto secret = dir / "secret.mkv";
  ASSERT_TRUE(media::ffmpeg(
      {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=1", "-c:v", "ffv1", secret.string()}));
  ASSERT_TRUE(probe_media(secret.string()));
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"playlist.mp4",
       "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + secret.string() + "\n#EXT-X-ENDLIST\n"},
      {"list.mp4", "ffconcat version 1.0\nfile '" + secret.string() + "'\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto path = dir / r.name;
    std::ofstream(path, std::ios::binary) << r.text;
    const auto probed = probe_media(path.string());
    EXPECT_FALSE(probed.has_value());
    EXPECT_FALSE(qm_engine::probe::media_has_alpha(path.string()));
  }
}

// Pictures that decode to nothing are refused with the file named, not taken in with no size.
TEST(Probe, PicturesThatDecodeToNothingAreRefused) {
  auto dir = media::work_dir();
  const std::string signature("\x89PNG\r\n\x1a\n", 8);
  const auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff),
                       char(v & 0xff)};
  };
  // An IHDR chunk of the given size (its CRC left wrong: the readers refuse it either way).
  const auto ihdr = [&](std::uint32_t w, std::uint32_t h) {
    return be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5) + be32(0);
  };
  const std::string gif_header("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"zero.png", signature + ihdr(0, 0) + be32(0) + "IEND" + be32(0xae426082)},
      {"bare.png", signature},
      {"huge-chunk.png", signature + ihdr(16, 16) + be32(0x7ffffff0) + "IDAT" + "xx"},
      {"gif-named.png", gif_header + "\x3b"},
      {"header.gif", gif_header},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto path = dir / r.name;
    std::ofstream(path, std::ios::binary) << r.bytes;
    const auto probed = probe_media(path.string());
    ASSERT_FALSE(probed.has_value()) << "taken in as " << int(probed->kind);
    EXPECT_TRUE(probed.error().text().starts_with("can't read this file: "))
        << probed.error().text();
    if (probed.error().text().find("picture") != std::string::npos) {
      EXPECT_NE(probed.error().text().find(r.name), std::string::npos) << probed.error().text();
    }
  }
  // A real picture still comes in with its size.
  const auto real = dir / "real.png";
  ASSERT_TRUE(
      media::ffmpeg({"-f", "lavfi", "-i", "color=red:s=20x10", "-frames:v", "1", real.string()}));
  const auto ok = probe_media(real.string());
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->kind, MediaKind::image);
  EXPECT_EQ(ok->width, std::optional<std::uint32_t>(20));
}

// Headers can claim any length or size: past the limits a file is refused, saying which limit;
// up to them it comes in as ffprobe sees it.
TEST(Probe, LengthsAndSizesPastTheLimitsAreRefusedSayingSo) {
  auto dir = media::work_dir();
  // A Matroska file under a picture's name whose frames lie a million million seconds apart.
  const auto spread = dir / "spread.gif";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=16x16:r=1:d=3", "-vf",
                             "setpts=N*1000000000000/TB", "-fps_mode", "passthrough", "-c:v",
                             "ffv1", "-f", "matroska", spread.string()}));
  const auto claimed = media::ffprobe(spread, {"-show_entries", "format=duration"});
  ASSERT_GT(num(claimed["format"]["duration"]), 1e12);
  const auto long_one = probe_media(spread.string());
  ASSERT_FALSE(long_one.has_value()) << long_one->duration->us;
  EXPECT_EQ(long_one.error().text(),
            "can't read this file: it says it lasts 555555555 hours, more than the 24 hours a "
            "video or sound may last");

  // An 8K picture comes in at its size; one of 8192 x 8192 is over the pixels a picture may have.
  const auto eight_k = dir / "eight-k.png";
  ASSERT_TRUE(media::ffmpeg(
      {"-f", "lavfi", "-i", "color=red:s=7680x4320", "-frames:v", "1", eight_k.string()}));
  const auto ok = probe_media(eight_k.string());
  ASSERT_TRUE(ok.has_value()) << ok.error().text();
  EXPECT_EQ(ok->kind, MediaKind::image);
  EXPECT_EQ(ok->width, std::optional<std::uint32_t>(7680));
  EXPECT_EQ(ok->height, std::optional<std::uint32_t>(4320));
  const auto square = dir / "square.png";
  ASSERT_TRUE(media::ffmpeg(
      {"-f", "lavfi", "-i", "color=red:s=8192x8192", "-frames:v", "1", square.string()}));
  const auto big = probe_media(square.string());
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(
      big.error().text(),
      "can't read this file: square.png is 8192 x 8192 pixels, more than the 33.6 million pixels a "
      "picture may have");
}

TEST(Probe, InputLogBesideARecording) {
  auto dir = media::work_dir();
  auto path = dir / "take.mp4";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:d=0.5", "-c:v", "libx264",
                             "-pix_fmt", "yuv420p", path.string()}));
  auto ref = probe_media(path.string());
  ASSERT_TRUE(ref);
  EXPECT_FALSE(ref->input.has_value());
  std::ofstream(dir / "input.json") << "{}";
  ref = probe_media(path.string());
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->input, (dir / "input.json").string());
}

}  // namespace
