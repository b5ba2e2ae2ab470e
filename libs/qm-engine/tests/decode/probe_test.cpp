#include "qm/engine/decode/probe.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <tuple>

#include "decode/media_tools.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/engine/picture/picture.hpp"

namespace {

namespace media = qm_test::media;
using qm_core::model::clip::FootageKind;
using qm_core::model::media::MediaKind;
using qm_engine::probe::probe_media;
using qm_engine::probe::probe_media_streams;
using qm_engine::probe::ProbeError;

// The CRC-32 that closes a PNG chunk (over its type and data).
std::uint32_t chunk_crc(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) {
    c ^= static_cast<unsigned char>(b);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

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
      // A round logo: clear outside its disc. A picture with an alpha channel that every pixel
      // leaves opaque shows nothing through.
      {"round_logo.png",
       {"-f", "lavfi", "-i",
        "color=c=blue:s=64x64,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':"
        "a='if(lt(hypot(X-31.5,Y-31.5),30),255,0)'",
        "-frames:v", "1"},
       MediaKind::image,
       true},
      {"opaque_rgba.png",
       {"-f", "lavfi", "-i", "color=c=blue:s=64x64,format=rgba", "-frames:v", "1"},
       MediaKind::image},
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
  // A file with no bytes is said to be empty, not to hold data ffmpeg finds invalid.
  EXPECT_EQ(probe_media(empty.string()).error().text(),
            "can't read this file: empty.mp4 is empty (0 bytes)");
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

// One size rule for what can be drawn, pictures, animations and videos alike: a side past the
// GPU's largest texture is refused, and so are more pixels than a picture may have. Each
// refusal says the size. The files are tiny: thin strips, or a few small frames under a header
// claiming the size, which is what a header can do.
TEST(Probe, SizesPastWhatIsDrawnAreRefusedWithTheSize) {
  auto dir = media::work_dir();
  // A YUV4MPEG stream made by ffmpeg, its header then made to claim another size.
  const auto claiming = [&](const std::string& name, int w, int h) {
    const auto file = dir / name;
    EXPECT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=16x16:r=25:d=0.08", "-f",
                               "yuv4mpegpipe", file.string()}));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    const auto w16 = bytes.find(" W16 H16 ");
    EXPECT_NE(w16, std::string::npos);
    bytes.replace(w16, 9, " W" + std::to_string(w) + " H" + std::to_string(h) + " ");
    std::ofstream(file, std::ios::binary) << bytes;
    const auto seen = media::ffprobe(file, {"-show_streams"})["streams"][0];
    EXPECT_EQ(seen["width"], w);
    EXPECT_EQ(seen["height"], h);
    return file;
  };
  // A PNG whose header claims a size FFmpeg won't take at all (it then reports none).
  const auto png_claiming = [&](const std::string& name, std::uint32_t w, std::uint32_t h) {
    const auto file = dir / name;
    EXPECT_TRUE(media::ffmpeg(
        {"-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", file.string()}));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    for (int i = 0; i < 4; ++i) {
      bytes[16 + i] = char(w >> (24 - 8 * i));
      bytes[20 + i] = char(h >> (24 - 8 * i));
    }
    const std::uint32_t crc = chunk_crc(std::string_view(bytes).substr(12, 17));
    for (int i = 0; i < 4; ++i) bytes[29 + i] = char(crc >> (24 - 8 * i));
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  };
  // An animated GIF (two frames) of its real size: its frames are drawn as a video's are.
  const auto gif = [&](const std::string& name, int w, int h) {
    const auto file = dir / name;
    EXPECT_TRUE(
        media::ffmpeg({"-f", "lavfi", "-i",
                       "testsrc=s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=10:d=0.2",
                       "-f", "gif", file.string()}));
    return file;
  };
  // A PNG of its real size, one colour.
  const auto png = [&](const std::string& name, int w, int h) {
    const auto file = dir / name;
    EXPECT_TRUE(media::ffmpeg({"-f", "lavfi", "-i",
                               "color=c=red:s=" + std::to_string(w) + "x" + std::to_string(h),
                               "-frames:v", "1", file.string()}));
    return file;
  };
  const struct {
    std::filesystem::path file;
    std::string refusal;  // empty: taken in
    MediaKind kind = MediaKind::video;
  } rows[] = {
      {gif("wide.gif", 8200, 16),
       "wide.gif is 8200 x 16 pixels, more than the 8192 pixels a side an animated picture may "
       "have"},
      {gif("widest.gif", 8192, 16), ""},
      {claiming("huge.y4m", 16000, 16000),
       "huge.y4m is 16000 x 16000 pixels, more than the 8192 pixels a side a video may have"},
      {claiming("wide.y4m", 8200, 16),
       "wide.y4m is 8200 x 16 pixels, more than the 8192 pixels a side a video may have"},
      {claiming("many.y4m", 8192, 4098),
       "many.y4m is 8192 x 4098 pixels, more than the 33.6 million pixels a video may have"},
      {claiming("largest.y4m", 8192, 4096), ""},
      {png("tall.png", 16, 8200),
       "tall.png is 16 x 8200 pixels, more than the 8192 pixels a side a picture may have"},
      {png("widest.png", 8192, 16), "", MediaKind::image},
      {png_claiming("claims-16k.png", 16384, 16384),
       "claims-16k.png is 16384 x 16384 pixels, more than the 8192 pixels a side a picture may "
       "have"},
      {png_claiming("claims-many.png", 8192, 4098),
       "claims-many.png is 8192 x 4098 pixels, more than the 33.6 million pixels a picture may "
       "have"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file.filename().string());
    const auto probed = probe_media(r.file.string());
    if (r.refusal.empty()) {
      ASSERT_TRUE(probed.has_value()) << probed.error().text();
      EXPECT_EQ(probed->kind, r.kind);
      EXPECT_EQ(std::max(probed->width.value_or(0), probed->height.value_or(0)), 8192u);
    } else {
      ASSERT_FALSE(probed.has_value());
      EXPECT_EQ(probed.error().text(), "can't read this file: " + r.refusal);
    }
  }
}

// A recording's log belongs to it: one whose times run far past the video, or that names a
// picture outside its folder, makes the import refuse, naming the log; a log that fits comes in
// as the entry's input, and one that doesn't read is left for its readers to pass over, the
// import told which log that is and why.
TEST(Probe, ARecordingsLogMustBelongToIt) {
  auto dir = media::work_dir();
  const auto video = dir / "screen-1.mp4";
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=3", "-c:v", "libx264",
                             "-pix_fmt", "yuv420p", video.string()}));
  const auto log = dir / "screen-1.input.json";
  // Pictures beside the log: one of its own, one linked to another beside it, one linked out.
  std::filesystem::create_directories(dir / "elsewhere");
  std::ofstream(dir / "c.png") << "picture";
  std::ofstream(dir / "elsewhere" / "secret.png") << "picture";
  std::filesystem::create_symlink("c.png", dir / "link-in.png");
  std::filesystem::create_symlink(dir / "elsewhere" / "secret.png", dir / "link-out.png");
  const struct {
    const char* what;
    std::string text;
    std::string refusal;  // empty: taken in
  } rows[] = {
      {"cursor pictures beside it, one missing",
       R"({"cursors":[{"file":"c.png","hot":[0,0],"size":[8,8]},)"
       R"({"file":"link-in.png","hot":[0,0],"size":[8,8]},)"
       R"({"file":"missing.png","hot":[0,0],"size":[8,8]}]})",
       ""},
      {"a cursor picture linked out of the folder",
       R"({"cursors":[{"file":"c.png","hot":[0,0],"size":[8,8]},)"
       R"({"file":"link-out.png","hot":[0,0],"size":[8,8]}]})",
       "its input log screen-1.input.json names a cursor picture that isn't beside it "
       "(link-out.png). Move the log out of the folder to add the video without it"},
      {"a cursor picture by its absolute path",
       R"({"cursors":[{"file":")" + (dir / "c.png").string() + R"(","hot":[0,0],"size":[8,8]}]})",
       "its input log screen-1.input.json names a cursor picture that isn't beside it (" +
           (dir / "c.png").string() +
           "). Move the log out of the folder to add the video without it"},
      {"moves within the video",
       R"({"moves":[[0,0.5,0.5,0],[2900000,0.6,0.6,0]],"cursors":[{"file":"c.png","hot":[0,0],"size":[8,8]}]})",
       ""},
      {"a minute's slack", R"({"moves":[[-60000000,0.5,0.5],[63000000,0.6,0.6]]})", ""},
      {"the 150-byte log", R"({"moves":[[0,0.5,0.5,0],[9000000000000000000,0.6,0.6,0]]})",
       "its input log screen-1.input.json has a time at 9000000000000.0 s, which can't belong to "
       "screen-1.mp4: the video lasts 3.0 s. Move the log out of the folder to add the video "
       "without it"},
      {"a click long before", R"({"clicks":[[-70000000,0,0.5,0.5,0]]})",
       "its input log screen-1.input.json has a time at -70.0 s, which can't belong to "
       "screen-1.mp4: the video lasts 3.0 s. Move the log out of the folder to add the video "
       "without it"},
      {"a cursor picture elsewhere",
       R"({"cursors":[{"file":"../../secret.png","hot":[0,0],"size":[8,8]}]})",
       "its input log screen-1.input.json names a cursor picture that isn't beside it "
       "(../../secret.png). Move the log out of the folder to add the video without it"},
      {"a log that doesn't read", R"({"moves":"everywhere"})", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::ofstream(log) << r.text;
    const auto probed = probe_media(video.string());
    if (r.refusal.empty()) {
      ASSERT_TRUE(probed.has_value()) << probed.error().text();
      EXPECT_EQ(probed->input, log.string());
      // Only the log that doesn't read is passed over, and the import is told which and why.
      const auto passed_over = qm_engine::probe::unread_input_log(*probed);
      if (std::string_view(r.what) == "a log that doesn't read") {
        ASSERT_TRUE(passed_over);
        EXPECT_TRUE(passed_over->starts_with("the input log " + log.string() + " doesn't read: "))
            << *passed_over;
        EXPECT_TRUE(
            passed_over->ends_with("; screen-1.mp4 comes in without its pointer, clicks "
                                   "and keys"))
            << *passed_over;
      } else {
        EXPECT_EQ(passed_over, std::nullopt);
      }
    } else {
      ASSERT_FALSE(probed.has_value());
      EXPECT_EQ(probed.error().text(), "can't read this file: " + r.refusal);
    }
  }
}

// A FIFO under a picture's or a video's name would hold the reader in `open` until a writer
// came: every reader of pictures (a video's frame drawn as one too) passes it over at once, a
// folder as well, and the probe says what it is.
TEST(Probe, AFifoIsNotAFileToRead) {
  auto dir = media::work_dir();
  const struct {
    const char* name;
    bool fifo;  // else a folder
  } rows[] = {
      {"logo.png", true}, {"photo.jpg", true},   {"clip.mp4", true},
      {"wave.gif", true}, {"folder.png", false}, {"folder.mp4", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto path = dir / r.name;
    if (r.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      ASSERT_TRUE(std::filesystem::create_directory(path));
    }
    auto read = std::async(std::launch::async, [&] {
      const auto probed = probe_media(path.string());
      const bool picture = qm_engine::sprite::load_picture(path.string(), 64).has_value();
      const bool png = qm_engine::sprite::load_png_file(path.string()).has_value();
      const bool video = qm_engine::picture_cache::video_frame(path.string(), 64, 0) != nullptr;
      return std::tuple{probed ? std::string("taken in") : probed.error().text(), picture, png,
                        video};
    });
    if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // Let the blocked reader go (a writer that closes at once) so the test ends as a failure.
      const int unblock = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (unblock >= 0) ::close(unblock);
      ADD_FAILURE() << "reading the FIFO waited for a writer";
    }
    const auto [probed, picture, png, video] = read.get();
    EXPECT_EQ(probed, std::string("can't read this file: ") + r.name + " is not a regular file");
    EXPECT_FALSE(picture);
    EXPECT_FALSE(png);
    EXPECT_FALSE(video);
  }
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
