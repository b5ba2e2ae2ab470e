// A picture clip showing an animated GIF or a video made by ffmpeg: the frame drawn at a clip
// time is the one ffmpeg extracts for that time, it loops (or holds its last frame when played
// once), and only a picture that changes takes the sprite pass's changing-texture road.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "layers/sprite_support.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/layers/clip_layers.hpp"
#include "qm/engine/picture/animated.hpp"

namespace qm_engine::layers {
namespace {

namespace clip = qm_core::model::clip;
namespace ref = qm_engine::compositor::testing;
using compositor::Compositor;

// A second of testsrc at 10 frames a second, 160 x 90.
std::filesystem::path make_gif(const std::filesystem::path& dir) {
  const auto gif = dir / "anim.gif";
  // EXPECT and not ASSERT, because a gtest ASSERT can only return from a void function. If ffmpeg
  // fails, the test is marked failed and runs on.
  EXPECT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=s=160x90:r=10:d=1", gif.string()}));
  return gif;
}

// The clip's picture layer at a local time, in the quarter of a 640 x 360 frame at (160, 90).
draw_list::Scene picture_scene(const qm_core::model::project::Project& project, const clip::Clip& c,
                               std::int64_t local_us) {
  // A quarter of 640 x 360 is 160 x 90, the size of the test pictures, so they're drawn one pixel
  // to one and can be compared with ffmpeg's frames without scaling.
  const Placed placed = compositor::testing::placed_at({0.25f, 0.25f, 0.25f, 0.25f});
  draw_list::Scene scene;
  // clip_layers needs somewhere to put privacy shapes; these tests look only at the scene.
  std::vector<draw_list::PrivacyShape> privacy;
  clip_layers(project, c, placed, qm_core::Time{local_us}, FrameSize{640, 360, 360.0f / 1080}, {},
              scene, privacy);
  return scene;
}

// ffmpeg's own frame of the GIF at a time, as rgb24.
std::vector<std::uint8_t> ffmpeg_frame_at(const std::filesystem::path& gif, const std::string& at) {
  // The time is part of the name, so the frames taken for "0.3" and "0.4" don't overwrite each
  // other.
  const auto out = gif.parent_path() / ("at-" + at + ".rgb");
  EXPECT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-ss", at, "-i", gif.string(), "-frames:v",
                        "1", "-pix_fmt", "rgb24", "-f", "rawvideo", out.string()}));
  return ref::read_file(out);
}

// The base fixture supplies ctx, skips the test when there's no device, and fails it on any
// message the GPU reported.
class AnimatedPictureRender : public gpu::testing::LavapipeTest {};

TEST_F(AnimatedPictureRender, ThePictureShowsTheFrameOfItsTimeAndLoops) {
  const auto dir = ref::work_dir();
  const auto gif = make_gif(dir);
  qm_core::model::project::Project project;
  clip::Clip c;
  c.kind = clip::ClipKind::Image;
  c.media_id = compositor::testing::add_picture_media(project, gif);
  // Three seconds over a one-second GIF leaves room for the second and third time round.
  c.duration = qm_core::Time{3000000};
  auto comp = Compositor::create(ctx, 640, 360, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(comp.has_value());
  struct Case {
    const char* name;
    std::int64_t local_us;
    bool play_once;
    std::string shown, next;  // ffmpeg's times of the frame shown and of the one after it
  };
  // A looping time is reduced by whole seconds: 1.3 s becomes 0.3 s and 2.5 s becomes 0.5 s.
  // Played once, 1.3 s stays on the last frame, at 0.9 s; no frame follows it, so the one before,
  // at 0.8 s, serves as the neighbour.
  const Case cases[] = {
      {"start", 0, false, "0", "0.1"},
      {"0.3 s", 300000, false, "0.3", "0.4"},
      {"0.7 s", 700000, false, "0.7", "0.8"},
      {"1.3 s, the second time round", 1300000, false, "0.3", "0.4"},
      {"2.5 s, the third time round", 2500000, false, "0.5", "0.6"},
      {"1.3 s played once: the last frame held", 1300000, true, "0.9", "0.8"},
  };
  // One compositor draws all the cases in turn, so a picture left over from the case before would
  // show up as a mismatch.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.play_once = k.play_once;
    (*comp)->render(picture_scene(project, c, k.local_us));
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
    // The crop below indexes straight into this buffer, so its size is settled first.
    ASSERT_EQ(rgba.size(), 640u * 360 * 4);
    std::vector<std::uint8_t> drawn;
    // Cuts out the 160 x 90 picture whose corner is at (160, 90) and drops alpha, to match rgb24.
    // The first byte read is (90 * 640 + 160) * 4 = 231040, and the result holds 160 * 90 * 3 =
    // 43200 bytes.
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 160; ++x)
        for (int ch = 0; ch < 3; ++ch)
          drawn.push_back(
              rgba[(std::size_t(90 + y) * 640 + std::size_t(160 + x)) * 4 + std::size_t(ch)]);
    const auto shown = ffmpeg_frame_at(gif, k.shown), next = ffmpeg_frame_at(gif, k.next);
    ASSERT_EQ(shown.size(), drawn.size());
    const double match = ref::psnr(drawn, shown), other = ref::psnr(drawn, next);
    std::printf("[ %s ] PSNR against ffmpeg at %s s: %.1f dB; against %s s: %.1f dB\n", k.name,
                k.shown.c_str(), match, k.next.c_str(), other);
    // The two bounds work together: 40 dB says the right frame was drawn, and the 10 dB gap says
    // the measure can tell it from its neighbour. A match of 45 dB, for example, needs the other
    // below 35 dB.
    EXPECT_GE(match, 40.0);
    EXPECT_LT(other, match - 10) << "a neighbouring frame would not match as well";
  }
}

// Counts the textures the sprite pass makes and keeps spare, instead of comparing pixels.
TEST(AnimatedPictureTextures, OnlyAChangingPictureRecyclesItsTextures) {
  const auto dir = ref::work_dir();
  const auto gif = make_gif(dir);
  const auto still = dir / "still.png";
  // The still is the GIF's own first frame, so both pictures have the same size and differ only in
  // whether they change.
  ASSERT_TRUE(ref::run(
      {"ffmpeg", "-v", "error", "-y", "-i", gif.string(), "-frames:v", "1", still.string()}));
  qm_core::model::project::Project project;
  clip::Clip moving;
  moving.kind = clip::ClipKind::Image;
  moving.media_id = compositor::testing::add_picture_media(project, gif);
  moving.duration = qm_core::Time{3000000};
  // A copy of the moving clip with only its media replaced, so any difference in the counts comes
  // from the picture.
  clip::Clip fixed = moving;
  fixed.media_id = compositor::testing::add_picture_media(project, still);
  EXPECT_TRUE(picture_changes_over_time(gif.string()));
  EXPECT_FALSE(picture_changes_over_time(still.string()));
  // Twenty output frames at 20 a second: the GIF moves through its ten frames twice, the still
  // picture stays one texture.
  compositor::testing::RecordedTextPass gif_pass, still_pass;
  std::vector<std::uint32_t> frames;
  for (int f = 0; f < 20; ++f) {
    // Steps of 50 ms against GIF frames of 100 ms show each frame twice running: f = 7 is 350000
    // us, which is frame 3.
    const std::int64_t t = std::int64_t(f) * 50000;
    const auto scene = picture_scene(project, moving, t);
    ASSERT_EQ(scene.sprites.size(), 1u);
    frames.push_back(std::get<ImageSource>(scene.sprites[0].layer->source).frame);
    const auto draws = gif_pass.pass->prepare(scene.sprites);
    ASSERT_FALSE(draws[0].skip) << f;
    const auto fixed_scene = picture_scene(project, fixed, t);
    EXPECT_EQ(std::get<ImageSource>(fixed_scene.sprites[0].layer->source).frame, 0u);
    EXPECT_FALSE(still_pass.pass->prepare(fixed_scene.sprites)[0].skip);
  }
  EXPECT_EQ(frames, (std::vector<std::uint32_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4,
                                                5, 5, 6, 6, 7, 7, 8, 8, 9, 9}));
  // Each new frame is a changing texture: the live one and six spares, then spares reused.
  EXPECT_EQ(gif_pass.pass->textures_made(), 7u);
  // Ten different frames went through seven textures, so at least three of them were put into a
  // texture used before.
  EXPECT_GT(gif_pass.pass->spare_textures(), 0u);
  // Twenty prepares of an unchanged picture reuse the one texture and leave no spares.
  EXPECT_EQ(still_pass.pass->textures_made(), 1u);
  EXPECT_EQ(still_pass.pass->spare_textures(), 0u);
}

// Two seconds of testsrc at 10 frames a second, a key frame every 5 frames, 160 x 90, as the
// project's video media; and ffmpeg's decode of each of its frames as rgb24.
struct VideoMedia {
  std::filesystem::path path;
  qm_core::MediaId id;
  // Entry n is the frame shown from n * 100 ms, as 43200 bytes of rgb24.
  std::vector<std::vector<std::uint8_t>> frames;
};
// Adds the video to the project passed in, so that project must be the one the clip is later drawn
// with.
VideoMedia make_video(const std::filesystem::path& dir, qm_core::model::project::Project& project) {
  VideoMedia v;
  v.path = dir / "clip.mp4";
  EXPECT_TRUE(
      ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=160x90:r=10:d=2",
                "-c:v", "libx264", "-g", "5", "-pix_fmt", "yuv420p", v.path.string()}));
  const auto raw = dir / "frames.rgb";
  EXPECT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-i", v.path.string(), "-pix_fmt", "rgb24",
                        "-f", "rawvideo", raw.string()}));
  const auto all = ref::read_file(raw);
  const std::size_t n = 160u * 90 * 3;
  // Splits the raw output into whole frames and leaves out an incomplete tail. Output that is too
  // short gives fewer entries, which the render test catches by asking for 20.
  for (std::size_t at = 0; at + n <= all.size(); at += n)
    v.frames.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + n));
  v.id = compositor::testing::add_picture_media(project, v.path);
  // The entry was added as a picture and is turned into a video here. back() must still be that
  // entry, so this has to come before any other media is added.
  project.media.back().kind = qm_core::model::media::MediaKind::video;
  project.media.back().duration = qm_core::Time{2000000};
  return v;
}

TEST_F(AnimatedPictureRender, AVideoShowsTheFrameOfItsTime) {
  const auto dir = ref::work_dir();
  qm_core::model::project::Project project;
  const auto video = make_video(dir, project);
  // The cases index frames up to 19, so a short decode must stop the test here.
  ASSERT_EQ(video.frames.size(), 20u);
  auto comp = Compositor::create(ctx, 640, 360, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(comp.has_value());
  struct Case {
    const char* name;
    std::int64_t local_us, source_in_us;
    float speed;
    bool play_once;
    std::int64_t time_us;  // into the video
    std::size_t frame;
  };
  // The time into the video is source_in plus the local time times the speed: 500000 + 600000 * 2
  // = 1700000. In the looping case the video's length comes off, 2300000 - 2000000 = 300000.
  // Dividing by 100000 and rounding down gives the frame, so 450000 is frame 4. The order matters
  // too: going from frame 17 to frame 1 on the same compositor makes the video step backwards.
  const Case cases[] = {
      {"start", 0, 0, 1, false, 0, 0},
      {"0.45 s", 450000, 0, 1, false, 450000, 4},
      {"from 0.5 s", 400000, 500000, 1, false, 900000, 9},
      {"from 0.5 s at twice the speed", 600000, 500000, 2, false, 1700000, 17},
      {"back to an earlier frame", 150000, 0, 1, false, 150000, 1},
      {"2.3 s, the second time round", 2300000, 0, 1, false, 300000, 3},
      {"2.5 s played once: held 10 ms before the end", 2500000, 0, 1, true, 1990000, 19},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clip::Clip c;
    c.kind = clip::ClipKind::Image;
    c.media_id = video.id;
    // Longer than the two-second video, so that 2.3 s and 2.5 s still lie inside the clip.
    c.duration = qm_core::Time{4000000};
    c.source_in = qm_core::Time{k.source_in_us};
    c.speed = k.speed;
    c.play_once = k.play_once;
    const auto scene = picture_scene(project, c, k.local_us);
    ASSERT_EQ(scene.sprites.size(), 1u);
    // Checked before drawing, so a wrong time can be told apart from a wrongly decoded frame.
    EXPECT_EQ(std::get<ImageSource>(scene.sprites[0].layer->source).time, k.time_us);
    (*comp)->render(scene);
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
    std::vector<std::uint8_t> drawn;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 160; ++x)
        for (int ch = 0; ch < 3; ++ch)
          drawn.push_back(
              rgba[(std::size_t(90 + y) * 640 + std::size_t(160 + x)) * 4 + std::size_t(ch)]);
    // The neighbour is the frame before, except for frame 0, which has none and is compared with
    // frame 1.
    const std::size_t other = k.frame == 0 ? 1 : k.frame - 1;
    const double match = ref::psnr(drawn, video.frames[k.frame]),
                 near = ref::psnr(drawn, video.frames[other]);
    std::printf("[ %s ] PSNR against ffmpeg's frame %zu: %.1f dB; against frame %zu: %.1f dB\n",
                k.name, k.frame, match, other, near);
    EXPECT_GE(match, 40.0);
    EXPECT_LT(near, match - 10) << "a neighbouring frame would not match as well";
  }
}

TEST(AnimatedPictureTextures, AVideoRecyclesItsTextures) {
  const auto dir = ref::work_dir();
  qm_core::model::project::Project project;
  const auto video = make_video(dir, project);
  clip::Clip c;
  c.kind = clip::ClipKind::Image;
  c.media_id = video.id;
  c.duration = qm_core::Time{3000000};
  // Only the path is passed, so the answer can't come from the media kind set in the project.
  EXPECT_TRUE(picture_changes_over_time(video.path.string()));
  // Twenty output frames at 10 a second, one per video frame: the live texture and six spares.
  compositor::testing::RecordedTextPass pass;
  // The last time is 1900000 us, inside the two seconds, so all twenty frames are different and
  // none comes round again.
  for (int f = 0; f < 20; ++f) {
    const auto scene = picture_scene(project, c, std::int64_t(f) * 100000);
    ASSERT_EQ(scene.sprites.size(), 1u);
    EXPECT_FALSE(pass.pass->prepare(scene.sprites)[0].skip) << f;
  }
  // Twenty frames in seven textures: the count stops growing once there are spares to reuse.
  EXPECT_EQ(pass.pass->textures_made(), 7u);
  EXPECT_GT(pass.pass->spare_textures(), 0u);
}

}  // namespace
}  // namespace qm_engine::layers
