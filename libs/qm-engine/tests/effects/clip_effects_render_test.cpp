// Effects seen where frames are seen, on lavapipe: a clip effect and a privacy find in the
// frame of `render_frame`, and an effect transition in that frame and in an exported file,
// where its middle differs from both sides and its ends are the plain cut.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "effects/effect_fixture.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace clip_effects_render_test {

using namespace qm_engine::scene::testing;
namespace fx = qm_engine::effects::testing;
namespace te = qm_core::model::transition_effect;
namespace eg = qm_core::model::effect_graph;
namespace fs = std::filesystem;
using Frame = std::vector<std::uint8_t>;
constexpr std::uint32_t W = 640, H = 360;

class EffectFrames : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    dir = qm_test::media::work_dir();
    auto r = FrameRenderer::create(W, H);
    ASSERT_TRUE(r.has_value());
    renderer = std::make_unique<FrameRenderer>(std::move(*r));
  }
  Frame rgba(const Project& p, Time t) {
    auto f = renderer->render_rgba(p, t.us);
    EXPECT_TRUE(f.has_value());
    return f ? std::move(*f) : Frame{};
  }
  // Detail: the summed squared difference of horizontal neighbours' green in a box.
  static long detail(const Frame& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                     std::uint32_t y1) {
    long sum = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x)
        sum += long(std::pow(int(f[(y * W + x + 1) * 4 + 1]) - int(f[(y * W + x) * 4 + 1]), 2));
    return sum;
  }
  void save_png(const Project& p, Time t, const std::string& name) {
    if (auto png = renderer->render_png(p, t.us))
      std::ofstream(dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }
  fs::path dir;
  std::unique_ptr<FrameRenderer> renderer;
};

TEST_F(EffectFrames, AClipEffectAndAPrivacyFindShowInTheFrame) {
  Project p = qm_core::model::project::new_project("fx");
  const auto file = qm_test::media::lossless_clip(dir, "a", "testsrc2=s=640x360:r=25:d=3");
  const auto& m = add_media(p, file.string(), W, H, ms(3000));
  auto& c = add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(3000));
  const Frame plain = rgba(p, ms(1000));

  // A grade that inverts the colours: the frame is the plain one inverted.
  eg::filter::Color invert;
  invert.invert = true;
  auto e = *fx::clip_effect({fx::picture({invert})});
  p.effects.push_back(e);
  qm_core::model::clip_effect::ClipEffect entry;
  entry.effect = e.id;
  p.timeline.clips[0].effects = {entry};
  const Frame inverted = rgba(p, ms(1000));
  Frame want = plain;
  for (std::size_t i = 0; i < want.size(); i += 4)
    for (int k = 0; k < 3; ++k) want[i + k] = std::uint8_t(255 - want[i + k]);
  EXPECT_GE(compositor::testing::psnr(inverted, want), 40);
  save_png(p, ms(1000), "inverted.png");

  // Without the effect, a privacy find blurs its box and nothing outside it.
  p.timeline.clips[0].effects.clear();
  clip::ClipPrivacy privacy;
  clip::PrivacyFind find;
  find.keys = {{ms(0), 0.25f, 0.25f, 0.25f, 0.25f}, {ms(3000), 0.25f, 0.25f, 0.25f, 0.25f}};
  privacy.finds = {find};
  privacy.style.amount = 36;
  p.timeline.clips[0].privacy_finds = privacy;
  (void)c;
  const Frame hidden = rgba(p, ms(1000));
  save_png(p, ms(1000), "privacy.png");
  EXPECT_LT(detail(hidden, 170, 100, 310, 170), detail(plain, 170, 100, 310, 170) / 3);
  EXPECT_EQ(detail(hidden, 400, 200, 600, 340), detail(plain, 400, 200, 600, 340));
}

// An effect clip over everything below it from the start for `length`, inverting the colours.
void add_inverting_effect_clip(Project& p, Time length) {
  eg::filter::Color invert;
  invert.invert = true;
  const auto e = *fx::clip_effect({fx::picture({invert})});
  p.effects.push_back(e);
  auto layer = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), length);
  clip::LabEffectContent lab;
  lab.effect = e.id;
  layer.content = clip::ClipContent{lab};
  p.timeline.clips.push_back(layer);
}

// An effect clip aimed at no clip works on the frame drawn below it: the video and the shape
// under it come out as ffmpeg's negate of the frame without the effect, the shape above it is
// drawn as it is, and at half the clip's opacity the frame lies half way between the two.
TEST_F(EffectFrames, AnEffectClipOverEverythingBelowItWorksOnTheFrameDrawnSoFar) {
  Project p = qm_core::model::project::new_project("below");
  const auto file = qm_test::media::lossless_clip(dir, "a", "testsrc2=s=640x360:r=25:d=3");
  add_video(p, add_media(p, file.string(), W, H, ms(3000)), clip::TrackKind::Broll, 0, ms(0),
            ms(3000));
  add_shape(p, "#FF8000", 0, ms(0), ms(3000)).transform = {0.1f, 0.1f, 0.3f, 0.3f};
  add_shape(p, "#2040FF", 1, ms(0), ms(3000)).transform = {0.6f, 0.6f, 0.25f, 0.25f};
  p.timeline.stack = {{clip::TrackKind::Broll, 0},
                      {clip::TrackKind::Shapes, 0},
                      {clip::TrackKind::Effects, 0},
                      {clip::TrackKind::Shapes, 1}};
  const Frame plain = rgba(p, ms(1000));
  std::ofstream(dir / "plain.rgba", std::ios::binary)
      .write(reinterpret_cast<const char*>(plain.data()), std::streamsize(plain.size()));
  ASSERT_TRUE(compositor::testing::run(
      {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "640x360", "-i",
       (dir / "plain.rgba").string(), "-vf", "negate", "-f", "rawvideo", "-pix_fmt", "rgba",
       (dir / "negated.rgba").string()}));
  const Frame negated = compositor::testing::read_file(dir / "negated.rgba");
  ASSERT_EQ(negated.size(), plain.size());
  // Over the shape above the effect the frame is the plain one; elsewhere ffmpeg's or the mix.
  auto above = [](std::size_t i) {
    const std::size_t x = (i / 4) % W, y = (i / 4) / W;
    return x >= 384 && x < 544 && y >= 216 && y < 306;
  };
  auto expected = [&](float amount) {
    Frame want = plain;
    for (std::size_t i = 0; i < want.size(); ++i)
      if (i % 4 != 3 && !above(i))
        want[i] = std::uint8_t(std::lround(plain[i] + (negated[i] - plain[i]) * amount));
    return want;
  };

  add_inverting_effect_clip(p, ms(3000));
  const Frame drawn = rgba(p, ms(1000));
  const double full = compositor::testing::psnr(drawn, expected(1));
  EXPECT_GE(full, 40);
  save_png(p, ms(1000), "below.png");

  p.timeline.clips.back().transform.opacity = 0.5f;
  const double half = compositor::testing::psnr(rgba(p, ms(1000)), expected(0.5f));
  EXPECT_GE(half, 35);
  RecordProperty("psnr", fmt::format("whole {:.1f} dB, half {:.1f} dB", full, half));

  // An effect the project no longer holds leaves the frame plain.
  p.effects.clear();
  EXPECT_EQ(rgba(p, ms(1000)), plain);
}

// A focus layer that follows the pointer of a recording drawn in the top right quarter keeps the
// picture sharp round the pointer there, on the green and yellow bars' edge a third of the way
// across the recording, at (427, 90), and blurs the rest of the recording (the blue and magenta
// bars' edge at x 533).
TEST_F(EffectFrames, AFollowingFocusLayerIsSharpWhereTheRecordingShowsThePointer) {
  Project p = qm_core::model::project::new_project("focus");
  p.background = "#000000";
  p.presentation.cursor.show = false;
  p.presentation.cursor.click_highlight = false;
  const auto file = qm_test::media::lossless_clip(dir, "a", "testsrc2=s=640x360:r=25:d=3");
  auto& m = add_media(p, file.string(), W, H, ms(3000));
  const auto log = dir / "input.json";
  std::ofstream(log) << R"({"moves":[[0,0.3333,0.5]],"clicks":[]})";
  m.input = log.string();
  add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(3000)).transform = {0.5f, 0, 0.5f, 0.5f};
  const Frame plain = rgba(p, ms(1000));

  auto layer = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(3000));
  layer.content = clip::ClipContent{clip::FocusLayerContent{}};
  qm_core::model::focus::Focus f;
  f.shape = qm_core::model::focus::FocusShape::Spot;
  f.sharp = 0.08f;
  f.softness = 0.05f;
  f.blur = 30;
  f.follow = qm_core::model::focus::FocusFollow::Pointer;
  f.smoothing = 0;
  layer.focus = f;
  p.timeline.clips.push_back(layer);
  const Frame focused = rgba(p, ms(1000));
  save_png(p, ms(1000), "focus_follow.png");
  // Round the pointer the picture keeps its detail; further off in the recording it is gone.
  const long near = detail(focused, 412, 80, 442, 100),
             near_plain = detail(plain, 412, 80, 442, 100);
  const long far = detail(focused, 518, 80, 548, 100), far_plain = detail(plain, 518, 80, 548, 100);
  ASSERT_GT(near_plain, 0);
  ASSERT_GT(far_plain, 0);
  EXPECT_GT(near, near_plain * 8 / 10);
  EXPECT_LT(far, far_plain / 4);

  // The recording on the whole frame, zoomed in twice on its middle, with a focus of its own
  // that follows the pointer: sharp where the zoomed picture shows the pointer.
  p.timeline.clips.pop_back();
  auto& rec = p.timeline.clips.back();
  rec.transform = {0, 0, 1, 1};
  qm_core::model::zoom::ZoomBlock z;
  z.range = {ms(0), ms(3000)};
  z.strength = 2;
  z.target_x = z.target_y = 0.5f;
  z.motion = qm_core::model::zoom::ZoomMotion::cut;
  p.timeline.zooms.push_back(z);
  const Frame zoomed = rgba(p, ms(1000));
  rec.focus = f;
  const auto view = scene::build_frame_scene(p, ms(1000), W, H).framed_camera.view;
  const auto x = std::uint32_t(std::lround((0.3333 - view.x) / view.z * W));
  ASSERT_GT(x, 40u);
  ASSERT_LT(x, W / 2);
  const Frame own = rgba(p, ms(1000));
  save_png(p, ms(1000), "focus_follow_zoomed.png");
  EXPECT_GT(detail(own, x - 15, 170, x + 15, 190),
            detail(zoomed, x - 15, 170, x + 15, 190) * 8 / 10);
  EXPECT_LT(detail(own, 305, 170, 335, 190), detail(zoomed, 305, 170, 335, 190) / 4)
      << "the next edge";
}

// Over a dissolve the effect clip works on the mixed frame: half way through, the frame is the
// inverted mix of the two pictures (the mix and the inversion taken from the frames drawn
// without the effect).
TEST_F(EffectFrames, AnEffectClipOverADissolveWorksOnTheMix) {
  Project p = qm_core::model::project::new_project("dissolve");
  const auto a = qm_test::media::lossless_clip(dir, "a", "testsrc2=s=640x360:r=25:d=3");
  const auto b = qm_test::media::lossless_clip(dir, "b", "smptebars=s=640x360:r=25:d=3");
  add_video(p, add_media(p, a.string(), W, H, ms(3000)), clip::TrackKind::Broll, 0, ms(0),
            ms(2000));
  add_video(p, add_media(p, b.string(), W, H, ms(3000)), clip::TrackKind::Broll, 0, ms(2000),
            ms(2000));
  clip::ClipTransition tr;
  tr.kind = clip::TransitionKind::dissolve;
  tr.duration = ms(1000);
  p.timeline.clips.back().transition_in = tr;
  const Frame mix = rgba(p, ms(2000));

  add_inverting_effect_clip(p, ms(4000));
  const Frame drawn = rgba(p, ms(2000));
  save_png(p, ms(2000), "dissolve_inverted.png");
  Frame want = mix;
  for (std::size_t i = 0; i < want.size(); i += 4)
    for (int k = 0; k < 3; ++k) want[i + k] = std::uint8_t(255 - want[i + k]);
  EXPECT_GE(compositor::testing::psnr(drawn, want), 40);
}

TEST_F(EffectFrames, AnEffectTransitionDrawsInTheFrameAndInAnExport) {
  Project p = qm_core::model::project::new_project("t");
  const auto a_file = qm_test::media::lossless_clip(dir, "a", "testsrc2=s=640x360:r=25:d=3");
  const auto b_file = qm_test::media::lossless_clip(dir, "b", "testsrc=s=640x360:r=25:d=3");
  const auto ma = add_media(p, a_file.string(), W, H, ms(3000));
  const auto mb = add_media(p, b_file.string(), W, H, ms(3000));
  add_video(p, ma, clip::TrackKind::Screen, 0, ms(0), ms(2000));
  auto& b = add_video(p, mb, clip::TrackKind::Screen, 0, ms(2000), ms(2000));
  b.source_in = ms(1000);
  const Time start = ms(1500), middle = ms(2000), end = Time::from_us(2500000 - 1);
  const Frame plain_start = rgba(p, start), plain_end = rgba(p, end);

  // The incoming picture under the outgoing one, which fades out blurred and tinted.
  eg::filter::Blur blur;
  blur.radius.keys = {{0, 0, {}}, {1, 40, {}}};
  eg::filter::Color tint;
  tint.tint = "#FF8000";
  tint.tint_amount.keys = {{0, 0, {}}, {1, 1, {}}};
  auto outgoing = fx::picture({blur, tint});
  outgoing.id = "out";
  outgoing.opacity.keys = {{0, 1, {}}, {1, 0, {}}};
  auto incoming = fx::layer("in", eg::LayerKind::Clip{te::EffectClip::incoming, {}});
  te::TransitionEffect e = *fx::clip_effect({incoming, outgoing});
  e.kind = qm_core::model::clip_effect::EffectKind::transition;
  e.format = 2;
  p.effects.push_back(e);
  clip::ClipTransition tr;
  tr.kind = clip::TransitionKind::dip_white;  // the fallback, which must not show
  tr.duration = ms(1000);
  tr.effect = e.id;
  p.timeline.clips.back().transition_in = tr;

  const Frame first = rgba(p, start), mid = rgba(p, middle), last = rgba(p, end);
  save_png(p, middle, "transition_middle.png");
  EXPECT_GE(compositor::testing::psnr(first, plain_start), 40);
  EXPECT_GE(compositor::testing::psnr(last, plain_end), 40);
  EXPECT_LT(compositor::testing::psnr(mid, plain_start), 30);
  EXPECT_LT(compositor::testing::psnr(mid, plain_end), 30);
  int brightest_mean = 0;
  for (std::size_t i = 0; i < mid.size(); i += 4) brightest_mean += mid[i + 1] > 250;
  EXPECT_LT(brightest_mean, int(W * H / 2)) << "not the dip to white";

  // The export: the frame at the middle of the file is the middle of the transition.
  ProjectFrames frames(p);
  ExportSettings settings;
  settings.path = (dir / "transition.mp4").native();
  settings.width = W;
  settings.height = H;
  settings.fps = 10;
  settings.range = Range{1900000, 2100000};
  const auto done = export_project(frames, nullptr, settings, timeline_end_us(p), {});
  ASSERT_TRUE(done.has_value());
  // Frames at 1.9, 2.0 and 2.1 s: the second is the middle.
  const auto exported = qm_test::media::ffmpeg_raw(dir / "transition.mp4", "rgba", {},
                                                   {"-vf", "select=eq(n\\,1)", "-vsync", "0"});
  ASSERT_EQ(exported.size(), mid.size());
  EXPECT_GE(compositor::testing::psnr(exported, mid), 28);
  EXPECT_LT(compositor::testing::psnr(exported, plain_start), 25);
  EXPECT_LT(compositor::testing::psnr(exported, plain_end), 25);
}

TEST_F(EffectFrames, AShaderLayerFollowsTheClockInTheFrameAndInAnExport) {
  Project p = qm_core::model::project::new_project("shader");
  const auto file = qm_test::media::lossless_clip(dir, "a", "testsrc2=s=640x360:r=25:d=3");
  const auto& m = add_media(p, file.string(), W, H, ms(3000));
  add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(3000));
  const Frame plain = rgba(p, ms(1500));

  // The picture inverted left of a line that crosses the frame in three seconds.
  auto e = *fx::clip_effect({fx::shader(
      "sweep",
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
      "  let c = sample_a(uv);\n"
      "  if (uv.x < seconds() * u.speed) { return vec4<f32>(vec3<f32>(1.0) - c.rgb, c.a); }\n"
      "  return c;\n"
      "}\n",
      {{"speed", te::fixed(1.0f / 3.0f)}})});
  e.duration = ms(3000);
  p.effects.push_back(e);
  qm_core::model::clip_effect::ClipEffect entry;
  entry.effect = e.id;
  p.timeline.clips[0].effects = {entry};
  const Frame half = rgba(p, ms(1500));
  save_png(p, ms(1500), "shader_sweep.png");
  Frame want = plain;
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W / 2; ++x)
      for (int k = 0; k < 3; ++k) {
        auto& v = want[(std::size_t(y) * W + x) * 4 + std::size_t(k)];
        v = std::uint8_t(255 - v);
      }
  EXPECT_GE(compositor::testing::psnr(half, want), 40);

  // The export at 1.4, 1.5 and 1.6 s: its middle frame is the half-swept one.
  ProjectFrames frames(p);
  ExportSettings settings;
  settings.path = (dir / "shader.mp4").native();
  settings.width = W;
  settings.height = H;
  settings.fps = 10;
  settings.range = Range{1400000, 1600000};
  ASSERT_TRUE(export_project(frames, nullptr, settings, timeline_end_us(p), {}).has_value());
  const auto exported = qm_test::media::ffmpeg_raw(dir / "shader.mp4", "rgba", {},
                                                   {"-vf", "select=eq(n\\,1)", "-vsync", "0"});
  ASSERT_EQ(exported.size(), want.size());
  EXPECT_GE(compositor::testing::psnr(exported, want), 28);
  EXPECT_LT(compositor::testing::psnr(exported, plain), 20);
}

TEST_F(EffectFrames, LensCorrectionOnVideoMatchesFfmpegsLenscorrection) {
  // The clip fills the frame at its own size, so the plain frame is the source picture and
  // ffmpeg's lens correction of it (k1 = -0.3 x amount, radius over the half diagonal, bilinear)
  // is what the corrected clip shows.
  Project p = qm_core::model::project::new_project("lens");
  const auto file = qm_test::media::lossless_clip(dir, "a", "testsrc2=s=640x360:r=25:d=1");
  const auto& m = add_media(p, file.string(), W, H, ms(1000));
  add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000));
  const Frame plain = rgba(p, ms(400));
  const auto in = dir / "plain.rgba";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(plain.data()), std::streamsize(plain.size()));
  for (const float amount : {0.5f, 1.0f}) {
    p.timeline.clips[0].lens_correction = amount;
    const Frame ours = rgba(p, ms(400));
    const auto out = dir / "lens.rgba";
    const std::string graph =
        "lenscorrection=k1=" + std::to_string(-0.3 * amount) + ":k2=0:i=bilinear";
    ASSERT_TRUE(compositor::testing::run(
        {"ffmpeg",    "-v", "error",   "-y",       "-f",        "rawvideo", "-pix_fmt",
         "rgba",      "-s", "640x360", "-i",       in.string(), "-vf",      graph,
         "-frames:v", "1",  "-f",      "rawvideo", "-pix_fmt",  "rgba",     out.string()}));
    const Frame theirs = compositor::testing::read_file(out);
    const double db = compositor::testing::psnr(ours, theirs);
    // Our picture samples the decoded planes at the bent places, ffmpeg the converted frame:
    // at testsrc2's sharp colour edges the two interpolations part by a few levels (about
    // 29 dB over the whole frame, 28 dB in the middle where nothing bends much), while a bend
    // a tenth too strong or too weak falls to 18 dB.
    EXPECT_GE(db, 26) << amount;
    EXPECT_LT(compositor::testing::psnr(ours, plain), 30) << amount;  // it does bend
    RecordProperty("amount " + std::to_string(amount), std::to_string(db));
  }
  save_png(p, ms(400), "lens.png");
}

TEST_F(EffectFrames, ARecordedWindowsRoundCornersAreFilledFromInside) {
  // A red window with black rounded corners of 40 px (drawn by ffmpeg): with the media's
  // corner share the corners read the red just inside the curve, without it they stay black.
  Project p = qm_core::model::project::new_project("corners");
  const auto file = qm_test::media::lossless_clip(
      dir, "window",
      "color=c=red:s=640x360:r=25:d=1,format=rgb24,geq=r='if(gt(hypot(max(max(40-X,X-599),0),"
      "max(max(40-Y,Y-319),0)),40),0,255)':g=0:b=0");
  auto& m = add_media(p, file.string(), W, H, ms(1000));
  add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000));
  const Frame bare = rgba(p, ms(400));
  auto red_at = [](const Frame& f, std::uint32_t x, std::uint32_t y) {
    return int(f[(y * W + x) * 4]);
  };
  EXPECT_LT(red_at(bare, 2, 2), 40);
  EXPECT_LT(red_at(bare, W - 3, H - 3), 40);
  p.media[0].window_corner = 40.0f / 640;
  const Frame filled = rgba(p, ms(400));
  for (const auto& [x, y] : {std::pair{2u, 2u}, {W - 3, 2u}, {2u, H - 3}, {W - 3, H - 3}, {8u, 8u}})
    EXPECT_GT(red_at(filled, x, y), 200) << x << "," << y;
  // Inside the window nothing moves.
  EXPECT_EQ(red_at(filled, W / 2, H / 2), red_at(bare, W / 2, H / 2));
  EXPECT_EQ(red_at(filled, 100, 5), red_at(bare, 100, 5));
}

}  // namespace clip_effects_render_test
}  // namespace qm_engine::export_
