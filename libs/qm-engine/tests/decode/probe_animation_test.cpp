// Animated pictures through the media probe: what it answers for them against ffprobe of the
// picture, and the video a large one is turned into on import against ffprobe of that video.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/media_tools.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/picture/animated.hpp"

namespace {

namespace fs = std::filesystem;
namespace media = qm_test::media;
namespace animated = qm_engine::animated;
using qm_core::model::media::MediaKind;
using qm_engine::probe::probe_media;
using qm_engine::probe::probe_media_streams;

// ffprobe writes some values as JSON numbers and others as strings, rates among them as fractions,
// so "25/2" comes back as 12.5. Any other JSON type gives NaN, which fails a check such as fps >
// 0; text that doesn't start with a number makes std::stod throw.
double number(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const auto s = v.get<std::string>();
    if (const auto slash = s.find('/'); slash != std::string::npos)
      return std::stod(s.substr(0, slash)) / std::stod(s.substr(slash + 1));
    return std::stod(s);
  }
  return NAN;
}

// Reads the bytes unchanged, so two calls around an import show whether the picture was touched. A
// file that can't be opened gives an empty string, not an error.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The video folder is set through a free function and so is shared by the whole test program:
// SetUp points it into this test's work folder, and TearDown clears it so that the next test
// doesn't inherit it.
class ProbeAnimations : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = media::work_dir();
    // Only the path is set; the fixture doesn't create the folder, so it may be absent until a
    // video is made.
    animated::set_video_folder(dir / "videos");
  }
  void TearDown() override { animated::set_video_folder({}); }

  // The output path goes last, where ffmpeg expects it after the options. A failed run is only an
  // EXPECT, since ASSERT can't be used in a function that returns a value, so the path comes back
  // even when no file was written.
  fs::path make(const std::string& name, const std::vector<std::string>& args) const {
    auto full = args;
    full.push_back((dir / name).string());
    EXPECT_TRUE(media::ffmpeg(full));
    return dir / name;
  }
  std::vector<fs::path> videos() const {
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code, a folder that doesn't exist yet lists as empty instead of throwing.
    for (const auto& e : fs::directory_iterator(dir / "videos", ec)) out.push_back(e.path());
    return out;
  }
  fs::path dir;
};

// The uneven frames are stamped 0 to 0.4 s and then 0.7 to 1.1 s; the last one's 0.1 s brings the
// end to 1.2 s. The short GIF is read as it is, while the two animated PNGs each get a video.
TEST_F(ProbeAnimations, AnAnimatedPictureIsAVideoOfItsFramesAndTheirDelays) {
  // Frames a tenth of a second apart with a gap after the fifth, so the length is the sum of
  // the delays (1.2 s), not the frame count at one rate.
  const std::vector<std::string> uneven{
      "-f",        "lavfi",      "-i",  "testsrc=s=160x90:r=10",
      "-frames:v", "10",         "-vf", "setpts=(N+2*gte(N\\,5))*0.1/TB",
      "-fps_mode", "passthrough"};
  struct Row {
    const char* name;
    std::vector<std::string> args;
    bool transparent;
    bool turned;  // read through a video made on import
  };
  // Takes the base arguments by value, so the shared uneven list stays as it was for the other
  // rows.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const Row rows[] = {
      {"uneven.gif", uneven, true, false},  // palette pictures can be see-through
      {"opaque.png", with(uneven, {"-f", "apng", "-plays", "0"}), false, true},
      {"clear.png",
       {"-f", "lavfi", "-i", "testsrc=s=96x64:r=25,format=rgba,geq=r='X*2':g='Y*3':b=N*20:a=128",
        "-frames:v", "4", "-f", "apng", "-plays", "0"},
       true,
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto path = make(r.name, r.args);
    const auto j =
        media::ffprobe(path, {"-select_streams", "v:0", "-show_streams", "-show_packets"});
    ASSERT_FALSE(j["streams"].empty());
    const auto& stream = j["streams"][0];
    const auto& packets = j["packets"];
    ASSERT_GE(packets.size(), 2u);
    const double first = number(packets.front()["pts_time"]);
    // The last packet's own duration has to be added, or the length would stop where the final
    // frame appears: 1.1 s instead of 1.2 s.
    const double end = number(packets.back()["pts_time"]) + number(packets.back()["duration_time"]);
    const auto want_us = std::llround((end - first) * 1e6);

    const auto info = probe_media_streams(path.string());
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_TRUE(info->has_video);
    EXPECT_FALSE(info->is_picture);
    EXPECT_FALSE(info->has_audio);
    EXPECT_EQ(info->rotation, 0);
    EXPECT_FALSE(info->footage);
    ASSERT_TRUE(info->duration_us && info->frame_rate);
    EXPECT_EQ(*info->duration_us, want_us);
    // The rate is the mean over the whole length, not the rate the frames were drawn at: ten
    // frames over 1,200,000 us give about 8.33 a second, though the source ran at 10.
    EXPECT_DOUBLE_EQ(*info->frame_rate, double(packets.size()) * 1e6 / double(want_us));

    const auto ref = probe_media(path.string());
    ASSERT_TRUE(ref) << ref.error().text();
    EXPECT_EQ(ref->kind, MediaKind::video);
    ASSERT_TRUE(ref->duration);
    EXPECT_EQ(ref->duration->us, want_us);
    EXPECT_EQ(ref->width, stream["width"].get<std::uint32_t>());
    EXPECT_EQ(ref->height, stream["height"].get<std::uint32_t>());
    EXPECT_EQ(ref->transparent, r.transparent) << stream.value("pix_fmt", "");
    EXPECT_FALSE(ref->has_audio);
    EXPECT_EQ(ref->bytes, fs::file_size(path));
    // Checked after probe_media, since that is the call that makes the video; video_target only
    // says where it would be.
    EXPECT_EQ(fs::exists(*animated::video_target(path.string())), r.turned);
  }
  // One each for opaque.png and clear.png, and none for the GIF.
  EXPECT_EQ(videos().size(), 2u);

  // One frame is a picture, whatever the format could hold.
  for (const auto& still :
       {make("one.gif", {"-f", "lavfi", "-i", "testsrc=s=64x48", "-frames:v", "1"}),
        make("one.png", {"-f", "lavfi", "-i", "testsrc=s=64x48", "-frames:v", "1"})}) {
    SCOPED_TRACE(still.filename().string());
    const auto ref = probe_media(still.string());
    ASSERT_TRUE(ref) << ref.error().text();
    EXPECT_EQ(ref->kind, MediaKind::image);
    EXPECT_FALSE(ref->duration);
    EXPECT_EQ(ref->width, 64u);
    EXPECT_EQ(ref->height, 48u);
  }
  EXPECT_EQ(videos().size(), 2u) << "pictures are not turned into videos";
}

TEST_F(ProbeAnimations, ImportingALargeAnimationMakesItsVideoOnce) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    // Written out by hand rather than read with ffprobe, which can't open the WebP row.
    std::uint32_t width, height;
    bool transparent;
  };
  const Row rows[] = {
      {"clear.png",
       {"-f", "lavfi", "-i", "testsrc=s=96x64:r=25,format=rgba,geq=r='X*2':g='Y*3':b=N*20:a=128",
        "-frames:v", "6", "-f", "apng", "-plays", "0"},
       96,
       64,
       true},
      // FFmpeg here reads no animated WebP at all: the probe's answer comes from the picture
      // reader, and the made video is what ffprobe can check.
      {"anim.webp",
       {"-f", "lavfi", "-i", "testsrc=s=160x90:r=10", "-frames:v", "7", "-c:v", "libwebp_anim",
        "-loop", "0"},
       160,
       90,
       false},
      {"long.gif", {"-f", "lavfi", "-i", "testsrc=s=32x16:r=50", "-frames:v", "601"}, 32, 16, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto path = make(r.name, r.args);
    const std::string before = file_text(path);
    // Asking for the target makes no file, so its absence can still be checked after the streams
    // are read.
    const auto target = animated::video_target(path.string());
    ASSERT_TRUE(target);

    // Reading the streams (thumbnails, inspection) makes nothing; the import makes the video.
    ASSERT_TRUE(probe_media_streams(path.string()));
    EXPECT_FALSE(fs::exists(*target));
    const auto ref = probe_media(path.string());
    ASSERT_TRUE(ref) << ref.error().text();
    ASSERT_TRUE(fs::exists(*target));
    EXPECT_EQ(ref->kind, MediaKind::video);
    EXPECT_EQ(ref->path, path.string()) << "the entry names the picture, not the video";
    EXPECT_EQ(ref->width, r.width);
    EXPECT_EQ(ref->height, r.height);
    EXPECT_EQ(ref->transparent, r.transparent);
    EXPECT_EQ(ref->bytes, fs::file_size(path));
    EXPECT_EQ(file_text(path), before) << "the picture itself is left as it was";
    ASSERT_TRUE(ref->duration);
    EXPECT_EQ(animated::decode_path(path.string()), target->string());

    // Counting makes ffprobe decode the video, so nb_read_frames is what really comes out, not
    // what a header claims.
    const auto j =
        media::ffprobe(*target, {"-select_streams", "v:0", "-count_frames", "-show_streams"});
    ASSERT_EQ(j["streams"].size(), 1u);
    const auto& v = j["streams"][0];
    EXPECT_EQ(v["codec_name"], "vp9");
    EXPECT_EQ(v["width"].get<std::uint32_t>(), r.width);
    EXPECT_EQ(v["height"].get<std::uint32_t>(), r.height);
    const auto tags = v.value("tags", nlohmann::json::object());
    // The tag's key may be in either case. It is expected on all three rows, even the WebP that
    // the probe reports as not transparent.
    EXPECT_EQ(tags.value("alpha_mode", tags.value("ALPHA_MODE", "")), "1")
        << "the video keeps transparency";
    const double fps = number(v["avg_frame_rate"]);
    const double frames = number(v["nb_read_frames"]);
    ASSERT_TRUE(fps > 0 && frames > 0) << v.dump();
    const double video_us = frames / fps * 1e6;
    std::printf("[ %s ] probed %lld us; video %g frames at %g a second = %.0f us\n", r.name,
                static_cast<long long>(ref->duration->us), frames, fps, video_us);
    // Half a frame of slack: at 25 a second that is 20,000 us, while one lost or extra frame would
    // shift the length by 40,000 us and fail.
    EXPECT_NEAR(video_us, double(ref->duration->us), 0.5e6 / fps)
        << "the video lasts as long as the picture";

    // Imported again, the same video is used, not made again.
    const auto written = fs::last_write_time(*target);
    const auto again = probe_media(path.string());
    ASSERT_TRUE(again);
    EXPECT_EQ(fs::last_write_time(*target), written);
  }
  EXPECT_EQ(videos().size(), std::size(rows));
}

TEST_F(ProbeAnimations, AVideoThatCannotBeMadeDoesNotFailTheImport) {
  const auto path = make("clear.png", {"-f", "lavfi", "-i", "testsrc=s=96x64:r=25,format=rgba",
                                       "-frames:v", "5", "-f", "apng", "-plays", "0"});
  const std::string before = file_text(path);
  // The video folder can't be made: a file stands where its parent folder should be.
  std::ofstream(dir / "blocked") << "not a folder";
  animated::set_video_folder(dir / "blocked" / "videos");
  // Makes sure the folder really is blocked; otherwise the checks below would pass without any
  // failure having happened.
  ASSERT_FALSE(animated::video_path(path.string()));

  const auto failed = probe_media(path.string());
  ASSERT_TRUE(failed) << failed.error().text();
  EXPECT_EQ(file_text(path), before);
  EXPECT_EQ(animated::decode_path(path.string()), path.string())
      << "the decoder falls back to the picture";

  // The same answer as when the video can be made, and the failure is not remembered.
  animated::set_video_folder(dir / "videos");
  auto made = probe_media(path.string());
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ(videos().size(), 1u);
  // Each probe gives its entry a new id, so the id is copied across before the two entries are
  // compared whole.
  EXPECT_NE(made->id, failed->id);
  made->id = failed->id;
  EXPECT_EQ(*made, *failed);
  EXPECT_EQ(made->kind, MediaKind::video);
}

}  // namespace
