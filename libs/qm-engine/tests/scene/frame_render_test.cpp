// Whole frames on lavapipe: a project built into a scene, its footage decoded by the pool
// and uploaded, the frame drawn and read back, against ffmpeg's own decode of the same media.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_media.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace frame_render_test {

using namespace testing;
namespace fs = std::filesystem;
constexpr std::uint32_t W = 640, H = 360;

// A lossless clip of a lavfi source, tagged BT.709 so the matrix is not a guess.
fs::path footage(const fs::path& dir, const std::string& name, const std::string& source) {
  const auto path = dir / (name + ".mkv");
  qm_test::media::ffmpeg({"-f", "lavfi", "-i", source, "-vf", "format=yuv420p", "-c:v", "ffv1",
                          "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                          "bt709", path.string()});
  return path;
}

class FrameRender : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    auto c = compositor::Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    dir = qm_test::media::work_dir();
  }
  // Builds, loads and draws the frame; RGBA bytes.
  std::vector<std::uint8_t> draw(const Project& p, Time t) {
    frame = build_frame_scene(p, t, W, H);
    media = load_frame_media(frame, pool, *comp);
    comp->render_with_camera(frame.framed_camera, frame.scene);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(comp->read_rgba(rgba).has_value());
    return rgba;
  }
  static std::array<int, 3> at(const std::vector<std::uint8_t>& rgba, int x, int y) {
    const std::size_t i = (std::size_t(y) * W + std::size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }

  std::unique_ptr<compositor::Compositor> comp;
  decode::pool::DecoderPool pool;
  fs::path dir;
  FrameScene frame;
  FrameMediaResult media;
};

void expect_near(std::array<int, 3> got, std::array<int, 3> want, int tol, const char* what) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tol) << what << " channel " << c;
}

TEST_F(FrameRender, PillarboxBarsInBackgroundColour) {
  const auto file = footage(dir, "square", "color=c=white:s=360x360:r=25:d=1");
  Project p = qm_core::model::project::new_project("t");
  p.background = "#0000FF";
  add_video(p, add_media(p, file.string(), 360, 360, ms(1000)), clip::TrackKind::Screen, 0, ms(0),
            ms(1000));
  const auto rgba = draw(p, ms(100));
  ASSERT_TRUE(media.camera_drawn);
  int first_white = -1, last_white = -1;
  for (int x = 0; x < int(W); ++x)
    if (at(rgba, x, H / 2)[0] > 128) {
      if (first_white < 0) first_white = x;
      last_white = x;
    }
  EXPECT_NEAR(first_white, 140, 1);
  EXPECT_NEAR(last_white, 499, 1);
  expect_near(at(rgba, 10, 10), {0, 0, 255}, 1, "left bar");
  expect_near(at(rgba, 630, 350), {0, 0, 255}, 1, "right bar");
}

TEST_F(FrameRender, FullFrameFootageMatchesFfmpegDecode) {
  const auto file = footage(dir, "testsrc", "testsrc2=s=640x360:r=25:d=2");
  Project p = qm_core::model::project::new_project("t");
  add_video(p, add_media(p, file.string(), W, H, ms(2000)), clip::TrackKind::Screen, 0, ms(0),
            ms(2000));
  const auto rgba = draw(p, ms(1000));
  const auto ref_path = dir / "ref.rgb";
  ASSERT_TRUE(compositor::testing::run(
      {"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-ss", "1", "-frames:v", "1",
       "-sws_flags", "bilinear+accurate_rnd+full_chroma_int", "-vf",
       "format=yuv444p,scale=in_color_matrix=bt709:in_range=tv,format=rgb24", "-f", "rawvideo",
       ref_path.string()}));
  const auto ref = compositor::testing::read_file(ref_path);
  ASSERT_EQ(ref.size(), std::size_t{W} * H * 3);
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < std::size_t{W} * H; ++i)
    for (int c = 0; c < 3; ++c) rgb.push_back(rgba[i * 4 + std::size_t(c)]);
  const double db = compositor::testing::psnr(rgb, ref);
  EXPECT_GE(db, 35.0);
  RecordProperty("psnr_db", std::to_string(db));
}

// Frame k of the luma-coded clip has luma k: the grey shown says which frame was decoded.
int grey_of_frame(int k) {
  return int(std::lround(std::clamp((k - 16) * 255.0 / 219.0, 0.0, 255.0)));
}

TEST_F(FrameRender, SpeedAndSourceOffsetPickTheFrame) {
  const auto file = qm_test::media::luma_coded(dir, "luma", "25", 8.0, "mkv");
  Project p = qm_core::model::project::new_project("t");
  auto& m = add_media(p, file.string(), 64, 64, ms(8000));
  auto& c = add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(4000));
  c.speed = 2;
  c.source_in = ms(400);
  // 1000 ms into the clip at speed 2 from 400 ms: source 2400 ms, frame 60.
  expect_near(at(draw(p, ms(1000)), W / 2, H / 2),
              {grey_of_frame(60), grey_of_frame(60), grey_of_frame(60)}, 2, "speed 2");
  // A b-roll layer of the same file with its own offset: 1000 ms + 1200 ms, frame 55.
  Project q = qm_core::model::project::new_project("t");
  auto& m2 = add_media(q, file.string(), 64, 64, ms(8000));
  add_video(q, m2, clip::TrackKind::Broll, 0, ms(0), ms(4000)).source_in = ms(1200);
  const auto g = grey_of_frame(55);
  expect_near(at(draw(q, ms(1000)), W / 2, H / 2), {g, g, g}, 2, "offset");
  // A b-roll covering the canvas alone is the framed video.
  EXPECT_TRUE(media.camera_drawn);
}

TEST_F(FrameRender, HalfOpacityFootageMixes) {
  const auto file = footage(dir, "white", "color=c=white:s=640x360:r=25:d=1");
  Project p = qm_core::model::project::new_project("t");
  p.background = "#000000";
  add_video(p, add_media(p, file.string(), W, H, ms(1000)), clip::TrackKind::Broll, 0, ms(0),
            ms(1000))
      .transform.opacity = 0.5f;
  const auto rgba = draw(p, ms(100));
  const auto white = at(draw(
                            [&] {
                              Project full = p;
                              full.timeline.clips[0].transform.opacity = 1;
                              return full;
                            }(),
                            ms(100)),
                        W / 2, H / 2);
  const auto half = at(rgba, W / 2, H / 2);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(half[c], white[c] / 2.0, 2) << c;
}

TEST_F(FrameRender, GradeBrightnessMovesEachChannel) {
  const auto file = footage(dir, "grey", "color=c=0x806040:s=640x360:r=25:d=1");
  Project p = qm_core::model::project::new_project("t");
  add_video(p, add_media(p, file.string(), W, H, ms(1000)), clip::TrackKind::Broll, 0, ms(0),
            ms(1000));
  const auto plain = at(draw(p, ms(100)), W / 2, H / 2);
  p.timeline.clips[0].grade = clip::ColorGrade{};
  p.timeline.clips[0].grade->brightness = 40;  // +0.4 of the slider: +0.1 on every channel
  const auto graded = at(draw(p, ms(100)), W / 2, H / 2);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(graded[c], plain[c] + 0.25 * 0.4 * 255, 2) << c;
}

// A grade that needs its tone table is baked and drawn through it: twice the exposure on
// ffmpeg-made colour bars against ffmpeg's decode of them doubled.
TEST_F(FrameRender, ExposureIsDrawnThroughItsBakedTable) {
  // A still picture, so the frame ffmpeg seeks to can't differ from ours.
  const auto file = footage(dir, "bars", "smptehdbars=s=640x360:r=25:d=1");
  Project p = qm_core::model::project::new_project("t");
  add_video(p, add_media(p, file.string(), W, H, ms(1000)), clip::TrackKind::Screen, 0, ms(0),
            ms(1000));
  p.timeline.clips[0].grade = clip::ColorGrade{};
  p.timeline.clips[0].grade->exposure = 50;
  const auto rgba = draw(p, ms(500));
  const auto ref_path = dir / "ref.rgb";
  ASSERT_TRUE(compositor::testing::run(
      {"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-ss", "0.5", "-frames:v", "1",
       "-sws_flags", "bilinear+accurate_rnd+full_chroma_int", "-vf",
       "format=yuv444p,scale=in_color_matrix=bt709:in_range=tv,format=rgb24,"
       "colorchannelmixer=rr=2:gg=2:bb=2",
       "-f", "rawvideo", ref_path.string()}));
  const auto ref = compositor::testing::read_file(ref_path);
  ASSERT_EQ(ref.size(), std::size_t{W} * H * 3);
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < std::size_t{W} * H; ++i)
    for (int c = 0; c < 3; ++c) rgb.push_back(rgba[i * 4 + std::size_t(c)]);
  const double db = compositor::testing::psnr(rgb, ref);
  EXPECT_GE(db, 35.0);
  RecordProperty("psnr_db", std::to_string(db));
}

TEST_F(FrameRender, LaneOrderDecidesWhatCovers) {
  const auto file = footage(dir, "white", "color=c=white:s=640x360:r=25:d=1");
  for (const bool shape_on_top : {true, false}) {
    SCOPED_TRACE(shape_on_top);
    Project p = qm_core::model::project::new_project("t");
    add_video(p, add_media(p, file.string(), W, H, ms(1000)), clip::TrackKind::Broll, 0, ms(0),
              ms(1000));
    add_shape(p, "#FF0000", 0, ms(0), ms(1000));
    const LaneKey broll{clip::TrackKind::Broll, 0}, shapes{clip::TrackKind::Shapes, 0};
    p.timeline.stack = shape_on_top ? std::vector{broll, shapes} : std::vector{shapes, broll};
    const auto px = at(draw(p, ms(100)), W / 2, H / 2);
    expect_near(px,
                shape_on_top ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{255, 255, 255}, 2,
                "centre");
  }
}

TEST_F(FrameRender, OneFileCloseTogetherDecodesOnce) {
  const auto file = qm_test::media::luma_coded(dir, "luma", "25", 2.0, "mkv");
  struct Row {
    Time apart;
    std::uint64_t decoded, shared;
  };
  for (const Row& r : {Row{Time{500}, 1, 1}, Row{Time{2000}, 2, 0}}) {
    SCOPED_TRACE(r.apart.us);
    Project p = qm_core::model::project::new_project("t");
    auto& m = add_media(p, file.string(), 64, 64, ms(2000));
    // Half-canvas layers, so neither is the framed video.
    add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(1000)).source_in = ms(100);
    add_video(p, m, clip::TrackKind::Broll, 1, ms(0), ms(1000)).source_in =
        Time{ms(100).us + r.apart.us};
    for (auto& c : p.timeline.clips) c.transform.width = 0.5f;
    decode::pool::DecoderPool fresh;
    const auto f = build_frame_scene(p, ms(200), W, H);
    const auto result = load_frame_media(f, fresh, *comp);
    EXPECT_EQ(result.decoded, r.decoded);
    EXPECT_EQ(result.shared, r.shared);
    EXPECT_EQ(fresh.counters().opens, r.decoded);
    EXPECT_EQ(result.drawn, (std::vector<std::uint8_t>{1, 1}));
  }
}

TEST_F(FrameRender, DamagedProjectStillGivesAFrame) {
  Project p = qm_core::model::project::new_project("t");
  p.background = "#00FF00";
  add_video(p, add_media(p, (dir / "gone.mkv").string(), W, H, ms(1000)), clip::TrackKind::Broll, 0,
            ms(0), ms(1000));
  add_shape(p, "#FF0000", 3, ms(0), ms(1000)).transform.width =
      std::numeric_limits<float>::quiet_NaN();
  const auto rgba = draw(p, ms(100));
  EXPECT_FALSE(media.camera_drawn);
  expect_near(at(rgba, W / 2, H / 2), {0, 255, 0}, 1, "canvas");
}

// Through a chosen view the backdrop is a plane of the canvas: a picture, a gradient, or the
// background colour. The default view shows the plane over the whole output.
TEST_F(FrameRender, BackdropPlaneThroughTheChosenView) {
  const auto picture = dir / "backdrop.png";
  qm_test::media::ffmpeg(
      {"-f", "lavfi", "-i", "color=c=0x336699:s=320x180", "-frames:v", "1", picture.string()});
  struct Row {
    const char* name;
    qm_core::model::project::Backdrop backdrop;
    std::array<int, 3> centre;
    std::optional<std::array<int, 3>> left{}, right{};
  };
  qm_core::model::project::Backdrop::Gradient two_stops;
  two_stops.stops = {{"#FF0000", 0}, {"#0000FF", 1}};
  // A pattern's colours spread evenly from left to right; one that doesn't read is left out.
  qm_core::model::project::Backdrop::Animated pattern;
  pattern.colors = {"#FF0000", "red", "#00FF00", "#0000FF"};
  qm_core::model::project::Backdrop::Animated two_colours;
  two_colours.colors = {"#FF0000", "#0000FF"};
  qm_core::model::project::Backdrop::Animated one_colour;
  one_colour.colors = {"#336699"};
  const Row rows[] = {
      {"picture", qm_core::model::project::Backdrop::Image{picture.string()}, {0x33, 0x66, 0x99}},
      {"background colour", qm_core::model::project::Backdrop::Blur{}, {0xFF, 0x80, 0x00}},
      {"left to right gradient", two_stops, {128, 0, 127}, {{255, 0, 0}}, {{0, 0, 255}}},
      {"pattern of three colours", pattern, {0, 255, 0}, {{255, 0, 0}}, {{0, 0, 255}}},
      {"pattern of two colours", two_colours, {128, 0, 127}, {{255, 0, 0}}, {{0, 0, 255}}},
      {"pattern of one colour", one_colour, {0x33, 0x66, 0x99}, {{0x33, 0x66, 0x99}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Project p = qm_core::model::project::new_project("t");
    p.background = "#FF8000";
    p.backdrop = r.backdrop;
    set_camera_override(CameraOverride{});
    const auto rgba = draw(p, ms(0));
    set_camera_override(std::nullopt);
    expect_near(at(rgba, W / 2, H / 2), r.centre, 3, "centre");
    if (r.left) expect_near(at(rgba, 2, H / 2), *r.left, 4, "left edge");
    if (r.right) expect_near(at(rgba, W - 3, H / 2), *r.right, 4, "right edge");
  }
}

// A picture standing out of the canvas, lit from the left: its shadow falls to the right of
// it and darkens the canvas by the shadow's strength.
TEST_F(FrameRender, LightShadowDarkensTheCanvasByItsStrength) {
  auto lit = [](float shadow) {
    Project p = qm_core::model::project::new_project("t");
    p.background = "#FFFFFF";
    auto light =
        clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(1000));
    clip::LightContent content;
    content.range = 5400;
    content.shadow = shadow;
    content.ambient = 1;
    light.content = clip::ClipContent{content};
    light.transform.x = 0.2f;
    light.transform.y = 0.5f;
    light.transform.z = -540;
    p.timeline.clips.push_back(light);
    auto pic = clip::Clip::make(clip::ClipKind::Image, clip::TrackKind::Images, ms(0), ms(1000));
    pic.transform = {0.4f, 0.4f, 0.2f, 0.2f};
    pic.transform.z = -108;
    p.timeline.clips.push_back(pic);
    return p;
  };
  const auto plain = at(draw(lit(0), ms(10)), 420, 180);
  const auto shaded = at(draw(lit(0.5f), ms(10)), 420, 180);
  // Light 0.4 canvas heights in front of the picture and 0.53 to its left, reach 5.
  const double aspect = 640.0 / 360, dx = aspect * 0.3;
  const double d = std::sqrt(0.4 * 0.4 + dx * dx) / 5;
  const double strength = std::pow(1 - d * d, 2) * 0.5;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(shaded[c], plain[c] * (1 - strength), 2) << c;
  EXPECT_GT(plain[0], 200);
}

// A recording shown in a phone: the picture fills the phone's screen (cropped to its shape),
// the body's outline is drawn behind it and the camera island over it; outside the body the
// background shows.
TEST_F(FrameRender, DeviceFramedRecordingDrawsInTheScreen) {
  const auto file = footage(dir, "wide", "color=c=white:s=640x360:r=25:d=1");
  Project p = qm_core::model::project::new_project("t");
  p.background = "#0000FF";
  clip::FrameStyle style;
  style.device = clip::DeviceFrame{};  // a dark phone covering its screen
  add_video(p, add_media(p, file.string(), 640, 360, ms(1000)), clip::TrackKind::Screen, 0, ms(0),
            ms(1000))
      .frame = style;
  const auto rgba = draw(p, ms(100));
  ASSERT_TRUE(media.camera_drawn);

  // Height-limited: s = 360 / (2.1666667 + 2 x 0.034) px wide, 2.1666667 s high, centred.
  const float s = 360 / (2.1666667f + 0.068f), sh = 2.1666667f * s;
  ASSERT_FALSE(frame.clip_boxes.empty());
  const auto& box = frame.clip_boxes[0];
  const std::array<float, 4> screen{(320 - s / 2) / W, (180 - sh / 2) / H, s / W, sh / H};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box.rect[i], screen[i], 1e-4) << "screen " << i;
  // 16:9 into 9:19.5 keeps the middle 81/312 of the width.
  EXPECT_NEAR(box.source[2], 81 / 312.0f, 1e-4);
  EXPECT_NEAR(box.source[0], (1 - 81 / 312.0f) / 2, 1e-4);

  expect_near(at(rgba, 320, 180), {255, 255, 255}, 3, "screen middle");
  expect_near(at(rgba, 250, 60), {255, 255, 255}, 3, "near the screen's left edge");
  expect_near(at(rgba, 200, 180), {0, 0, 255}, 3, "left of the body");
  expect_near(at(rgba, 440, 300), {0, 0, 255}, 3, "right of the body");
  // The island sits 0.081 s below the screen's top, over the picture.
  expect_near(at(rgba, 305, int(180 - sh / 2 + 0.081f * s)), {0, 0, 0}, 3, "camera island");
}

TEST_F(FrameRender, AnotherRecordingsPointerIsDrawnOnlyWhereItBelongs) {
  // A grey framed recording without a log, and over its top-right quarter another recording
  // whose log holds the pointer a quarter across and half down: at (400, 90). With the cursor
  // six times its usual size and the recording at half width, the arrow is 30 x 1/3 x 0.5 x 6 =
  // 30 px high and 30 x 152/256 = 17.8 px wide, its tip at the pointer. Drawn with and without
  // the log, the two frames differ only there, and elsewhere show ffmpeg's footage.
  const auto grey = footage(dir, "grey", "color=c=gray:s=640x360:r=25:d=1");
  const auto blue = footage(dir, "blue", "color=c=0x3060C0:s=640x360:r=25:d=1");
  const auto log = (dir / "blue-input.json").string();
  std::ofstream(log) << R"({"moves":[[0,0.25,0.5]]})";
  auto make = [&](bool with_log) {
    Project p = qm_core::model::project::new_project("t");
    p.presentation.cursor.size = 6;
    p.presentation.cursor.click_highlight = false;
    add_video(p, add_media(p, grey.string(), 640, 360, ms(1000)), clip::TrackKind::Screen, 0, ms(0),
              ms(1000));
    auto& m = add_media(p, blue.string(), 640, 360, ms(1000));
    if (with_log) m.input = log;
    add_video(p, m, clip::TrackKind::Screen, 1, ms(0), ms(1000)).transform = {0.5f, 0, 0.5f, 0.5f};
    p.timeline.stack = {LaneKey{clip::TrackKind::Screen, 0}, {clip::TrackKind::Screen, 1}};
    return p;
  };
  const auto plain = draw(make(false), ms(100));
  const auto with = draw(make(true), ms(100));
  ASSERT_EQ(plain.size(), with.size());
  // ffmpeg's own RGB of each flat source.
  auto rgb_of = [](const fs::path& file) {
    const auto raw =
        qm_test::media::ffmpeg_raw(file, "rgb24", {},
                                   {"-sws_flags", "bilinear+accurate_rnd+full_chroma_int", "-vf",
                                    "format=yuv444p,scale=in_color_matrix=bt709:in_range=tv"});
    EXPECT_GE(raw.size(), 3u);
    return raw.size() < 3 ? std::array<int, 3>{} : std::array<int, 3>{raw[0], raw[1], raw[2]};
  };
  expect_near(at(with, 100, 300), rgb_of(grey), 3, "the framed recording");
  expect_near(at(with, 560, 40), rgb_of(blue), 3, "the other recording");
  const float left = 400 - 0.04f * 17.8125f, top = 90;
  int inside = 0, outside = 0;
  for (int y = 0; y < int(H); ++y)
    for (int x = 0; x < int(W); ++x) {
      const std::size_t i = (std::size_t(y) * W + std::size_t(x)) * 4;
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(with[i + c]) - int(plain[i + c])));
      if (d <= 3) continue;
      const bool in_arrow =
          x >= int(left) - 1 && x <= int(left + 17.8125f) + 1 && y >= top - 1 && y <= top + 30 + 1;
      (in_arrow ? inside : outside) += 1;
    }
  RecordProperty("pointer_pixels", inside);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 60) << "an arrow's worth of pixels";
}

}  // namespace frame_render_test
}  // namespace qm_engine::scene
