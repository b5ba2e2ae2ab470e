// Frame blending on lavapipe: a clip slowed to 0.5 or sped to 1.5 shows, between two source
// frames, the two mixed — against ffmpeg's own frame blending of the same footage.

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_media.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace frame_blend_render_test {

using namespace testing;
namespace fs = std::filesystem;
constexpr std::uint32_t W = 320, H = 180;

class FrameBlendRender : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    auto c = compositor::Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    dir = qm_test::media::work_dir();
    file = dir / "moving.mkv";
    qm_test::media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=2", "-vf",
                            "format=yuv420p", "-c:v", "ffv1", "-colorspace", "bt709",
                            "-color_primaries", "bt709", "-color_trc", "bt709", file.string()});
  }
  std::vector<std::uint8_t> draw_rgb(float speed, bool frames_mode, Time t) {
    Project p = qm_core::model::project::new_project("t");
    p.frame_rate = 30;
    auto& c = add_video(p, add_media(p, file.string(), W, H, ms(2000)), clip::TrackKind::Screen, 0,
                        ms(0), ms(2000));
    c.speed = speed;
    if (frames_mode) c.slow_motion = clip::SlowMotion::Frames;
    return render_rgb(p, t);
  }
  std::vector<std::uint8_t> render_rgb(const Project& p, Time t) {
    const auto frame = build_frame_scene(p, t, W, H);
    load_frame_media(frame, pool, *comp);
    comp->render_with_camera(frame.framed_camera, frame.scene);
    std::vector<std::uint8_t> rgba, rgb;
    EXPECT_TRUE(comp->read_rgba(rgba).has_value());
    for (std::size_t i = 0; i < std::size_t{W} * H; ++i)
      for (int k = 0; k < 3; ++k) rgb.push_back(rgba[i * 4 + std::size_t(k)]);
    return rgb;
  }
  // Output frame `index` of ffmpeg's filter chain over the footage, as RGB.
  std::vector<std::uint8_t> reference(const std::string& filters, int index,
                                      const std::string& name) {
    const auto out = dir / name;
    EXPECT_TRUE(compositor::testing::run(
        {"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-sws_flags",
         "bilinear+accurate_rnd+full_chroma_int", "-vf",
         filters + ",select=eq(n\\," + std::to_string(index) +
             "),format=yuv444p,scale=in_color_matrix=bt709:in_range=tv,format=rgb24",
         "-frames:v", "1", "-f", "rawvideo", out.string()}));
    return compositor::testing::read_file(out);
  }

  std::unique_ptr<compositor::Compositor> comp;
  decode::pool::DecoderPool pool;
  fs::path dir, file;
};

TEST_F(FrameBlendRender, SlowedAndSpedUpClipsMatchFfmpegBlending) {
  namespace t = compositor::testing;
  struct Case {
    float speed;
    const char* setpts;
    int out_frame;  // its source time lies halfway between frames 1 and 2 (50 ms)
    Time time;
  } cases[] = {{0.5f, "setpts=2*PTS", 3, Time{100000}}, {1.5f, "setpts=PTS/1.5", 1, Time{33333}}};
  const auto plain_a = reference("null", 1, "a.rgb");
  const auto plain_b = reference("null", 2, "b.rgb");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    const auto got = draw_rgb(c.speed, false, c.time);
    double least = 99;
    for (const char* blend : {"minterpolate=fps=30:mi_mode=blend", "framerate=fps=30"}) {
      const auto want = reference(std::string(c.setpts) + "," + blend, c.out_frame,
                                  std::string("ref") + std::to_string(c.out_frame) + ".rgb");
      ASSERT_EQ(want.size(), got.size()) << blend;
      const double db = t::psnr(got, want);
      EXPECT_GE(db, 35.0) << blend;
      least = std::min(least, db);
      RecordProperty(std::string("psnr_") + blend, std::to_string(db));
      std::printf("speed %.1f against %s: %.2f dB\n", c.speed, blend, db);
    }
    // Much nearer the mix than either neighbour alone (each about 33 dB from the mix).
    EXPECT_LT(t::psnr(got, plain_a), least - 5.0);
    EXPECT_LT(t::psnr(got, plain_b), least - 5.0);
  }
  // "Frames" mode shows the nearest earlier frame, unmixed.
  EXPECT_GE(t::psnr(draw_rgb(0.5f, true, Time{100000}), plain_a), 35.0);
  // Within 4 % of a frame nothing is mixed: 0.5 × 66,700 µs lies 0.05 % past frame 1.
  EXPECT_GE(t::psnr(draw_rgb(0.5f, false, Time{66700}), plain_a), 35.0);
}

// Motion blur averages the frames across the shutter: at 30 fps with a 360-degree shutter over
// 120 fps footage the four samples fall on four consecutive source frames, as ffmpeg's tmix
// averages them.
TEST_F(FrameBlendRender, MotionBlurAveragesTheFramesAcrossTheShutterLikeFfmpegTmix) {
  namespace t = compositor::testing;
  file = dir / "fast.mkv";
  qm_test::media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=120:d=1", "-vf",
                          "format=yuv420p", "-c:v", "ffv1", "-colorspace", "bt709",
                          "-color_primaries", "bt709", "-color_trc", "bt709", file.string()});
  Project p = qm_core::model::project::new_project("t");
  p.frame_rate = 30;
  p.presentation.motion_blur = qm_core::model::presentation::MotionBlur{true, 360, true};
  add_video(p, add_media(p, file.string(), W, H, ms(1000)), clip::TrackKind::Screen, 0, ms(0),
            ms(1000));
  // 100 ms: samples at 87.5, 95.8, 104.2 and 112.5 ms, source frames 10 to 13.
  const auto got = render_rgb(p, Time{100000});
  const auto want = reference("tmix=frames=4", 13, "tmix13.rgb");
  const double db = t::psnr(got, want);
  std::printf("motion blur of 4 frames against tmix=frames=4: %.2f dB\n", db);
  RecordProperty("psnr_tmix", std::to_string(db));
  EXPECT_GE(db, 35.0);
  for (int single : {10, 12, 13})
    EXPECT_LT(t::psnr(got, reference("null", single, "f.rgb")), db - 5.0) << single;

  // With frame blending switched off for the project, the frame is the plain one.
  p.presentation.motion_blur->frame_blend = false;
  EXPECT_GE(t::psnr(render_rgb(p, Time{100000}), reference("null", 12, "f12.rgb")), 35.0);
}

// With motion blur on (new projects have it), an output time that lands on a source frame, and
// footage at the project's own rate, show exactly that source frame: testsrc2's counter would
// show two numbers overlaid otherwise. Checked against ffmpeg's own frame at that time.
TEST_F(FrameBlendRender, AnOutputTimeOnASourceFrameShowsThatFrameUnmixed) {
  namespace t = compositor::testing;
  for (int source_fps : {24, 25, 30, 60}) {
    file = dir / ("counter" + std::to_string(source_fps) + ".mkv");
    qm_test::media::ffmpeg({"-f", "lavfi", "-i",
                            "testsrc2=s=320x180:d=3:r=" + std::to_string(source_fps), "-vf",
                            "format=yuv420p", "-c:v", "ffv1", "-colorspace", "bt709",
                            "-color_primaries", "bt709", "-color_trc", "bt709", file.string()});
    for (std::uint32_t project_fps : {30u, 60u}) {
      Project p = qm_core::model::project::new_project("t");
      p.frame_rate = project_fps;
      p.presentation.motion_blur = qm_core::model::presentation::MotionBlur{true, 180, true};
      auto& video = add_video(p, add_media(p, file.string(), W, H, ms(3000)),
                              clip::TrackKind::Screen, 0, ms(0), ms(3000));
      // Times on both grids: 2 s, and the first common frame after 1.3 s.
      const int common = std::gcd(source_fps, int(project_fps));
      const int m = (13 * common + 9) / 10;
      for (Time at : {Time{2000000}, Time{std::int64_t(m) * 1000000 / common}}) {
        SCOPED_TRACE(::testing::Message() << source_fps << " fps footage, " << project_fps
                                          << " fps project, " << at.us << " us");
        const int index = int(std::llround(double(at.us) * source_fps / 1e6));
        const auto got = render_rgb(p, at);
        const double db = t::psnr(got, reference("null", index, "exact.rgb"));
        EXPECT_GE(db, 35.0);
        EXPECT_LT(t::psnr(got, reference("null", index - 1, "before.rgb")), db - 5.0);
      }
      // At the project's own rate a clip whose frames lie off the output grid still shows one
      // source frame: 10 ms into the footage, 2 s shows the frame at 2.000 s.
      if (source_fps == int(project_fps)) {
        video.source_in = ms(10);
        const auto got = render_rgb(p, Time{2000000});
        EXPECT_GE(t::psnr(got, reference("null", 2 * source_fps, "offset.rgb")), 35.0)
            << source_fps;
      }
    }
  }
}

}  // namespace frame_blend_render_test
}  // namespace qm_engine::scene
