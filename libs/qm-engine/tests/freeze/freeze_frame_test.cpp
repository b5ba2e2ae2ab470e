// Freeze-frame stills: the frame a clip shows at a timeline moment, decoded, turned upright and
// written as PNG. Each picture is compared with ffmpeg's own decode of the same source frame
// (ffmpeg -ss), read back by ffmpeg and ffprobe; an earlier picture of the moment is reused,
// and each failure says what went wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "decode/media_tools.hpp"
#include "qm/core/folders.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/freeze/freeze_frame.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::freeze_frame {
namespace {

namespace fs = std::filesystem;
namespace media_test = qm_test::media;
using namespace scene::testing;

// PSNR in dB over every byte of two pictures of equal size; infinity when they are equal.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// ffmpeg's RGB of the source frame at `seconds` (upright, as ffmpeg shows it).
std::vector<std::uint8_t> ffmpeg_frame(const fs::path& file, double seconds) {
  return media_test::ffmpeg_raw(file, "rgb24", {"-ss", std::to_string(seconds)});
}

class FreezeFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = media_test::work_dir();
    // 320 x 180 at 10 fps for 2.5 s; a key frame every 5 frames, so seeks land between them.
    video = dir / "clip.mp4";
    ASSERT_TRUE(media_test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=10:d=2.5", "-c:v",
                                    "libx264", "-g", "5", "-pix_fmt", "yuv420p", "-colorspace",
                                    "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                    "-color_range", "tv", video.string()}));
    // Tests hold references into these lists while they add to them.
    project.media.reserve(8);
    project.timeline.clips.reserve(8);
    media = &add_media(project, video.string(), 320, 180, ms(2500));
  }

  clip::Clip& clip_of(const media::MediaRef& m, Time start, Time source_in, Time duration) {
    clip::Clip& c = add_video(project, m, clip::TrackKind::Screen, 0, start, duration);
    c.source_in = source_in;
    return c;
  }

  fs::path dir;
  fs::path video;
  Project project = qm_core::model::project::new_project("Freeze");
  media::MediaRef* media = nullptr;
};

TEST_F(FreezeFrame, SavesTheFrameTheClipShowsAsFfmpegDecodesIt) {
  struct Case {
    const char* what;
    std::int64_t start_ms, source_in_ms, duration_ms;
    double speed;
    bool reverse;
    std::int64_t at_ms;
    const char* name;      // the picture's file name
    double frame_seconds;  // the source frame it holds
  };
  const Case cases[] = {
      {"plain", 1000, 500, 1500, 1, false, 1300, "Freeze clip 0.800s.png", 0.8},
      {"at the clip's start", 1000, 500, 1500, 1, false, 1000, "Freeze clip 0.500s.png", 0.5},
      {"between two frames", 0, 0, 2000, 1, false, 1250, "Freeze clip 1.250s.png", 1.2},
      {"double speed", 0, 0, 1000, 2, false, 400, "Freeze clip 0.800s.png", 0.8},
      // Reversed: 0.5 s + (1 s − 0.3 s − 1 µs); the frame at 1.2 s lies within the seek's 2 ms.
      {"reversed", 0, 500, 1000, 1, true, 300, "Freeze clip 1.200s.png", 1.2},
      // Before the clip the time map reaches before the source: its first frame.
      {"before the source", 2000, 0, 500, 1, false, 1500, "Freeze clip 0.000s.png", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project.timeline.clips.clear();
    clip::Clip& source = clip_of(*media, ms(c.start_ms), ms(c.source_in_ms), ms(c.duration_ms));
    source.speed = c.speed;
    source.reverse = c.reverse;
    const fs::path folder = dir / c.what;

    auto made = make_picture(project, source.id, c.at_ms * 1000, folder);
    ASSERT_TRUE(made) << made.error();
    const fs::path file = folder / c.name;
    EXPECT_EQ(made->path, file.string());
    EXPECT_EQ(made->kind, media::MediaKind::image);
    EXPECT_EQ(made->width, 320u);
    EXPECT_EQ(made->height, 180u);
    EXPECT_FALSE(fs::exists(folder / (std::string(c.name) + ".tmp")));

    const auto probed = media_test::ffprobe(file, {"-show_streams"});
    const auto& stream = probed.at("streams").at(0);
    EXPECT_EQ(stream.at("codec_name"), "png");
    EXPECT_EQ(stream.at("pix_fmt"), "rgb24");
    EXPECT_EQ(stream.at("width"), 320);
    EXPECT_EQ(stream.at("height"), 180);

    const auto ours = media_test::ffmpeg_raw(file, "rgb24");
    const double right = psnr(ours, ffmpeg_frame(video, c.frame_seconds));
    std::cout << "[ measure ] " << c.what << ": " << right << " dB against ffmpeg's frame at "
              << c.frame_seconds << " s; neighbours";
    EXPECT_GT(right, 40.0);
    // The neighbouring frames differ plainly: the match is to this frame, not a near one.
    for (double other : {c.frame_seconds - 0.1, c.frame_seconds + 0.1})
      if (other >= 0) {
        const double near = psnr(ours, ffmpeg_frame(video, other));
        std::cout << " " << near;
        EXPECT_LT(near, right - 10) << other;
      }
    std::cout << " dB\n";
  }
}

TEST_F(FreezeFrame, TurnsARotatedVideoUpright) {
  struct Case {
    const char* rotate;  // the container's rotation tag
    std::uint32_t width, height;
  };
  const Case cases[] = {{"90", 180, 320}, {"180", 320, 180}, {"270", 180, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    const fs::path turned = dir / (std::string("turned") + c.rotate + ".mp4");
    ASSERT_TRUE(media_test::ffmpeg({"-i", video.string(), "-c", "copy", "-metadata:s:v:0",
                                    std::string("rotate=") + c.rotate, turned.string()}));
    project.timeline.clips.clear();
    const media::MediaRef& m = add_media(project, turned.string(), c.width, c.height, ms(2500));
    const clip::Clip& source = clip_of(m, ms(0), ms(0), ms(2000));

    auto made = make_picture(project, source.id, 700'000, dir / c.rotate);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->width, c.width);
    EXPECT_EQ(made->height, c.height);
    const double right =
        psnr(media_test::ffmpeg_raw(made->path, "rgb24"), ffmpeg_frame(turned, 0.7));
    std::cout << "[ measure ] turned " << c.rotate << ": " << right
              << " dB against ffmpeg's upright frame\n";
    EXPECT_GT(right, 40.0);
  }
}

TEST_F(FreezeFrame, ReusesAnEarlierPictureOfTheSameMoment) {
  const clip::Clip& c = clip_of(*media, ms(0), ms(0), ms(2000));
  auto first = make_picture(project, c.id, 600'000, dir);
  ASSERT_TRUE(first) << first.error();
  // Another picture under the same name: a second call probes it and decodes nothing.
  ASSERT_TRUE(media_test::ffmpeg(
      {"-f", "lavfi", "-i", "color=red:s=16x8", "-frames:v", "1", "-update", "1", first->path}));
  auto second = make_picture(project, c.id, 600'400, dir);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->path, first->path);
  EXPECT_EQ(second->width, 16u);
  EXPECT_EQ(second->height, 8u);
  EXPECT_NE(second->id, first->id);
}

TEST_F(FreezeFrame, FailuresSayWhatIsMissing) {
  clip::Clip& good = clip_of(*media, ms(0), ms(0), ms(2000));
  const clip::Clip& text = add_shape(project, "#ffffff", 0, ms(0), ms(1000));
  const media::MediaRef& gone = add_media(project, (dir / "gone.mp4").string(), 320, 180, ms(1000));
  const clip::Clip& missing_file = clip_of(gone, ms(0), ms(0), ms(1000));
  clip::Clip& foreign = clip_of(*media, ms(0), ms(0), ms(1000));
  foreign.media_id = qm_core::MediaId::random();
  const auto stranger = qm_core::ClipId::random();
  const std::string decoder_text =
      decode::VideoDecoder::open((dir / "gone.mp4").string(), false).error().text();
  // A file where the folder should be.
  media_test::ffmpeg(
      {"-f", "lavfi", "-i", "color=red:s=16x8", "-frames:v", "1", (dir / "taken.png").string()});

  struct Case {
    const char* what;
    qm_core::ClipId clip;
    fs::path folder;
    std::string text;  // empty: the file system's own text, whatever it is
  };
  const Case cases[] = {
      {"no such clip", stranger, dir / "a", "no clip " + stranger.to_string()},
      {"a clip without media", text.id, dir / "b", "freeze frame needs a video clip"},
      {"media the project doesn't hold", foreign.id, dir / "c", "freeze frame needs a video clip"},
      {"a media file that is gone", missing_file.id, dir / "d", decoder_text},
      {"a folder that can't be made", good.id, dir / "taken.png" / "inner", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = make_picture(project, c.clip, 500'000, c.folder);
    ASSERT_FALSE(made);
    if (!c.text.empty()) {
      EXPECT_EQ(made.error(), c.text);
    }
    EXPECT_FALSE(made.error().empty());
    EXPECT_FALSE(fs::exists(c.folder));
  }
  EXPECT_FALSE(decoder_text.empty());
}

TEST(FreezeFrameNames, NameFollowsTheVideoAndTheSourceTime) {
  struct Case {
    std::string path;
    std::int64_t source_us;
    std::string name;
  };
  const Case cases[] = {
      {"/srv/demo.mp4", 12'500'000, "Freeze demo 12.500s.png"},
      {"/srv/two.dots.mov", 1'234'567, "Freeze two.dots 1.235s.png"},
      {"/srv/clip\xff\xfe.mkv", 0, "Freeze clip\xef\xbf\xbd\xef\xbf\xbd 0.000s.png"},
      {"", 999, "Freeze video 0.001s.png"},
      {"/srv/long.mp4", 3'600'000'000, "Freeze long 3600.000s.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_file_name(c.path, c.source_us), c.name) << c.path;
}

TEST(FreezeFrameFolder, ProjectMediaElseTheVideosFolder) {
  EXPECT_EQ(picture_folder(fs::path("/p/Demo.quillmont")), fs::path("/p/Demo.quillmont/media"));
  const fs::path home = media_test::work_dir();
  const char* old_home = std::getenv("HOME");
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_home = old_home ? old_home : "";
  const std::string saved_config = old_config ? old_config : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  EXPECT_EQ(picture_folder(std::nullopt), home / "Videos" / "Quillmont" / "Freeze frames");
  EXPECT_EQ(picture_folder(std::nullopt), qm_core::folders::videos_dir() / "Freeze frames");
  if (old_home)
    ::setenv("HOME", saved_home.c_str(), 1);
  else
    ::unsetenv("HOME");
  if (old_config)
    ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace qm_engine::freeze_frame
