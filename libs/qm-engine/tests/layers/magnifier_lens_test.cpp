// A Magnifier's record for the privacy pass and the outline of the spot it shows: values held to
// what the glass draws, the ring and the shadow's reach worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <functional>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "layers/magnifier.hpp"
#include "qm/engine/layers/frame_cursor.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_media.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::layers {
namespace {

namespace clip = qm_core::model::clip;
using draw_list::Vec4;

clip::Lens plain() {
  clip::Lens l;
  l.shadow = 0;
  return l;
}

TEST(MagnifierLens, TheRecordHoldsTheGlassToWhatItDraws) {
  const Vec4 rect{100, 50, 200, 100};
  auto at = [&](clip::Lens l, float e = 1) {
    return magnifier_lens_instance(l, rect, true, 0, 0.5f, 0.8f, e, 1920, 1080).words;
  };
  const auto w = at(plain());
  EXPECT_EQ(w[0], rect);
  EXPECT_EQ(w[1], (Vec4{1, 0, 0.5f, 0.8f}));
  EXPECT_EQ(w[2], (Vec4{0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(w[3].y, 0.22f * 50);  // the edge: a share of half the smaller side
  EXPECT_FLOAT_EQ(w[4].z, -45 * 0.017453292f);
  EXPECT_EQ(w[5], (Vec4{0, 0, -1, -1}));        // no frost, ring or shown spot
  EXPECT_EQ(w[6], (Vec4{1, 1, 2, 0}));          // no shadow: a reach of 2 px
  EXPECT_EQ(w[7], (Vec4{1, 1, 1, 0}));          // untinted

  // A ring round a 200 x 100 lens at e = 1: clamp(0.075 x 50, 2, 14) = 3.75 px; with a shadow
  // the reach is 12 + 0.299 x 50 + 3.75 = 30.7 px. A small lens at e = 2 takes the lower bound.
  clip::Lens ringed = plain();
  ringed.ring = clip::LensRing::metal;
  ringed.shadow = 0.5f;
  EXPECT_FLOAT_EQ(at(ringed).at(5).y, 3.75f);
  EXPECT_NEAR(at(ringed).at(6).z, 30.7f, 1e-4);
  EXPECT_FLOAT_EQ(
      magnifier_lens_instance(ringed, {0, 0, 20, 20}, true, 0, 0, 1, 2, 640, 360).words[5].y, 4);

  const struct {
    const char* what;
    void (*change)(clip::Lens&);
    int word, part;
    float expected;
  } cases[] = {
      {"a zoom of 0.5 draws at 1", [](clip::Lens& l) { l.zoom = 0.5f; }, 3, 0, 1},
      {"a zoom of 9 at 4", [](clip::Lens& l) { l.zoom = 9; }, 3, 0, 4},
      {"an edge past the whole half", [](clip::Lens& l) { l.edge = 3; }, 3, 1, 50},
      {"no edge is still a pixel", [](clip::Lens& l) { l.edge = 0; }, 3, 1, 1},
      {"refraction past 1", [](clip::Lens& l) { l.refraction = 2; }, 3, 2, 1},
      {"negative frost", [](clip::Lens& l) { l.frost = -1; }, 5, 0, 0},
      {"the spot in output px", [](clip::Lens& l) { l.source = std::array{0.25f, 0.5f}; }, 5, 2,
       480},
      {"a spot off the canvas is held to its edge",
       [](clip::Lens& l) { l.source = std::array{2.0f, -1.0f}; }, 5, 3, 0},
      {"a tint", [](clip::Lens& l) { l.tint = clip::LensTint{"#ff0000", 0.4f}; }, 7, 3, 0.4f},
      {"a tint with alpha leaves the glass clear",
       [](clip::Lens& l) { l.tint = clip::LensTint{"#FF000080", 1}; }, 7, 3, 0},
      {"a tint's amount past 1", [](clip::Lens& l) { l.tint = clip::LensTint{"#00FF00", 5}; }, 7, 3,
       1},
  };
  for (const auto& c : cases) {
    clip::Lens l = plain();
    c.change(l);
    const Vec4 v = at(l).at(std::size_t(c.word));
    EXPECT_FLOAT_EQ((&v.x)[c.part], c.expected) << c.what;
  }
  // A height that isn't a number: the half size is half the width.
  EXPECT_FLOAT_EQ(
      magnifier_lens_instance(plain(), {0, 0, 40, NAN}, true, 0, 0, 1, 1, 640, 360).words[3].y,
      0.22f * 20);
}

TEST(MagnifierLens, AnAimedLensOutlinesItsSpotAndLinesItToTheGlass) {
  clip::Lens l = plain();
  l.zoom = 2;
  l.source = std::array{0.25f, 0.5f};  // (480, 540) on 1920 x 1080
  EXPECT_TRUE(magnifier_ring(l, {1200, 440, 200, 200}, true, 0, 0, 1, 1, 1920, 1080).empty())
      << "no line";
  l.line = true;
  // The lens round (1300, 540), radius 100; the spot round (480, 540), radius 50: the line runs
  // from x = 530 to 1200 along the row y = 540.
  const auto q = magnifier_ring(l, {1200, 440, 200, 200}, true, 0, 0, 0.5f, 1, 1920, 1080);
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0].rect, (Vec4{430, 490, 100, 100}));
  EXPECT_EQ(q[0].stroke, (Vec4{0, 0, 0, 0.28f}));
  EXPECT_EQ(q[0].shape, (Vec4{1, 0, 2 * 1.5f + 2.5f, 0}));
  EXPECT_EQ(q[1].stroke, (Vec4{1, 1, 1, 0.92f}));
  EXPECT_EQ(q[1].shape.z, 2.5f);
  EXPECT_EQ(q[1].extra.w, 0.5f);
  EXPECT_EQ(q[2].shape.x, 4);
  EXPECT_NEAR(q[2].rect.x, 530, 1e-3);
  EXPECT_NEAR(q[2].rect.x + q[2].rect.z, 1200, 1e-3);
  EXPECT_NEAR(q[2].rect.y + q[2].rect.w / 2, 540, 1e-3);
  EXPECT_EQ(q[3].shape.z, 2.5f);

  // A rounded lens turned a quarter: its spot keeps the shape and the corner radius over the zoom;
  // straight above the lens, the line is turned upright.
  l.source = std::array{0.5f, 0.1f};  // (960, 108)
  const auto up =
      magnifier_ring(l, {860, 640, 200, 200}, false, 40, float(M_PI / 2), 1, 2, 1920, 1080);
  ASSERT_EQ(up.size(), 4u);
  EXPECT_EQ(up[0].shape.x, 0);
  EXPECT_EQ(up[0].shape.y, 20);
  EXPECT_EQ(up[0].shape.z, 2 * 3.0f + 5.0f);
  EXPECT_NEAR(up[2].shape.w, M_PI / 2, 1e-5);
  EXPECT_NEAR(up[2].rect.z, 640 - 158, 1e-3);
  // A spot under the lens's own centre: the outlines only.
  l.source = std::array{0.5f, 0.5f};
  EXPECT_EQ(magnifier_ring(l, {860, 440, 200, 200}, true, 0, 0, 1, 1, 1920, 1080).size(), 2u);
}

}  // namespace
}  // namespace qm_engine::layers

namespace qm_engine::scene {
namespace {

using namespace testing;
namespace ref = compositor::testing;
constexpr std::uint32_t W = 640, H = 360;

// A Magnifier clip over a testsrc2 recording, drawn on lavapipe: the glass shows its spot as
// ffmpeg's crop and bilinear scale of the frame without it, and an aimed lens's outline and line
// lie round its spot and across the gap to the glass.
class MagnifierRender : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    auto c = compositor::Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    dir = ref::work_dir();
    const auto file = dir / "testsrc.mkv";
    qm_test::media::ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}:r=25:d=1", W, H),
                            "-vf", "format=yuv420p", "-c:v", "ffv1", "-colorspace", "bt709",
                            "-color_primaries", "bt709", "-color_trc", "bt709", file.string()});
    project = qm_core::model::project::new_project("t");
    add_video(project, add_media(project, file.string(), W, H, ms(1000)), clip::TrackKind::Screen,
              0, ms(0), ms(1000));
  }
  std::vector<std::uint8_t> draw(const std::string& name) {
    frame = build_frame_scene(project, ms(200), W, H);
    const auto media = load_frame_media(frame, pool, *comp);
    EXPECT_TRUE(media.camera_drawn);
    comp->render_with_camera(frame.framed_camera, frame.scene);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(comp->read_rgba(rgba).has_value());
    std::ofstream(dir / (name + ".rgba"), std::ios::binary)
        .write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
    return rgba;
  }
  // A round lens of `px` x `px` output px with its top left at (x, y): plain glass, no light,
  // bevel, ring or shadow, so that inside its rim it only enlarges.
  clip::Lens& add_lens(float x, float y, float px) {
    auto& c = add_shape(project, "#FFFFFF", 0, ms(0), ms(1000));
    c.transform.x = x / float(W);
    c.transform.y = y / float(H);
    c.transform.width = px / float(W);
    c.transform.height = px / float(H);
    auto& s = std::get<clip::ShapeContent>(*c.content);
    s.shape = clip::ShapeKind::ellipse;
    clip::Lens l;
    l.edge = 0;
    l.refraction = l.dispersion = l.reflection = l.highlight = l.shadow = 0;
    s.lens = l;
    return *s.lens;
  }
  // The frame's one lens record lies at (x, y) with sides of `px`.
  void expect_glass_box(float x, float y, float px) {
    ASSERT_EQ(frame.scene.privacy_shapes.size(), 1u);
    const auto box = frame.scene.privacy_shapes[0].words[0];
    EXPECT_NEAR(box.x, x, 1e-3);
    EXPECT_NEAR(box.y, y, 1e-3);
    EXPECT_NEAR(box.z, px, 1e-3);
    EXPECT_NEAR(box.w, px, 1e-3);
  }
  // ffmpeg's 2x bilinear enlargement of the 100 x 100 square of `name` round (cx, cy), as RGBA.
  std::vector<std::uint8_t> enlarged(const std::string& name, int cx, int cy) {
    const auto out = dir / fmt::format("ref_{}_{}.rgba", cx, cy);
    EXPECT_TRUE(
        ref::run({"ffmpeg",     "-v",
                  "error",      "-y",
                  "-f",         "rawvideo",
                  "-pix_fmt",   "rgba",
                  "-s",         fmt::format("{}x{}", W, H),
                  "-i",         (dir / (name + ".rgba")).string(),
                  "-sws_flags", "bilinear+accurate_rnd+full_chroma_int",
                  "-vf",        fmt::format("crop=100:100:{}:{},scale=200:200", cx - 50, cy - 50),
                  "-f",         "rawvideo",
                  "-pix_fmt",   "rgba",
                  out.string()}));
    return ref::read_file(out);
  }

  std::unique_ptr<compositor::Compositor> comp;
  decode::pool::DecoderPool pool;
  std::filesystem::path dir;
  Project project;
  FrameScene frame;
};

// The colour channels of the pixels that pass `where`.
std::vector<std::uint8_t> pick(const std::vector<std::uint8_t>& rgba,
                               const std::function<bool(int, int)>& where) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < int(H); ++y)
    for (int x = 0; x < int(W); ++x)
      if (where(x, y))
        for (int c = 0; c < 3; ++c)
          out.push_back(rgba[(std::size_t(y) * W + std::size_t(x)) * 4 + std::size_t(c)]);
  return out;
}

// A 200 x 200 round lens with its top left at (left, top) against a 200 x 200 reference, inside
// radius 94, away from the rim.
double psnr_in_glass(const std::vector<std::uint8_t>& drawn,
                     const std::vector<std::uint8_t>& theirs, std::size_t left, std::size_t top) {
  std::vector<std::uint8_t> a, b;
  for (std::size_t y = 0; y < 200; ++y)
    for (std::size_t x = 0; x < 200; ++x) {
      if (std::hypot(double(x) + 0.5 - 100, double(y) + 0.5 - 100) > 94) continue;
      for (std::size_t c = 0; c < 3; ++c) {
        a.push_back(drawn[((top + y) * W + left + x) * 4 + c]);
        b.push_back(theirs[(y * 200 + x) * 4 + c]);
      }
    }
  return ref::psnr(a, b);
}

TEST_F(MagnifierRender, TheGlassShowsItsSpotLikeACropAndScale) {
  if (!comp) GTEST_SKIP();
  const auto plain = draw("plain");
  // The lens box (220, 80, 200, 200).
  auto inside = [&](const std::vector<std::uint8_t>& drawn,
                    const std::vector<std::uint8_t>& theirs) {
    return psnr_in_glass(drawn, theirs, 220, 80);
  };
  auto outside = [](int x, int y) { return std::hypot(x + 0.5 - 320, y + 0.5 - 180) > 102; };
  clip::Lens& lens = add_lens(220, 80, 200);
  const auto centred = draw("centred");
  expect_glass_box(220, 80, 200);
  const double centred_psnr = inside(centred, enlarged("plain", 320, 180));
  EXPECT_GE(centred_psnr, 35.0);
  EXPECT_EQ(pick(centred, outside), pick(plain, outside))
      << "without a shadow nothing else changes";

  // Aimed at (160, 108) without its line: the glass shows that spot and nothing else is drawn.
  lens.source = std::array{0.25f, 0.3f};
  const auto aimed = draw("aimed");
  const double aimed_psnr = inside(aimed, enlarged("plain", 160, 108));
  EXPECT_GE(aimed_psnr, 35.0);
  EXPECT_LT(inside(aimed, enlarged("plain", 320, 180)), aimed_psnr - 10)
      << "not what lies under it";
  EXPECT_EQ(pick(aimed, outside), pick(plain, outside));
  RecordProperty("psnr",
                 fmt::format("centred {:.1f} dB, aimed {:.1f} dB", centred_psnr, aimed_psnr));
}

TEST_F(MagnifierRender, AnAimedLensOutlinesItsSpotAndLinesItToTheGlass) {
  if (!comp) GTEST_SKIP();
  // Over black, so that what the outline and the line draw stands out: the lens round (480, 180)
  // radius 80 shows the spot round (160, 180), 80 x 80 at a zoom of 2.
  // (The two are on one lane from one start, so they draw in the order they were added.)
  add_shape(project, "#000000", 0, ms(0), ms(1000));
  clip::Lens& lens = add_lens(400, 100, 160);
  lens.source = std::array{0.25f, 0.5f};
  lens.line = true;
  const auto drawn = draw("lined");
  auto brightest = [&](int x0, int x1, int y0, int y1) {
    int most = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        for (int c = 0; c < 3; ++c)
          most = std::max(most,
                          int(drawn[(std::size_t(y) * W + std::size_t(x)) * 4 + std::size_t(c)]));
    return most;
  };
  // Across the spot's outline at its top, left and right, and across the line half way along:
  // the light outline is a pixel wide at this size, so it lights two rows by half at least.
  EXPECT_GE(brightest(158, 162, 136, 144), 100) << "top of the spot";
  EXPECT_GE(brightest(116, 124, 178, 182), 100) << "left of the spot";
  EXPECT_GE(brightest(196, 204, 178, 182), 100) << "right of the spot";
  EXPECT_GE(brightest(300, 302, 175, 185), 100) << "the line";
  // Inside the spot, and between the line and the spot's outline, the frame is as it was.
  EXPECT_LE(brightest(150, 170, 170, 190), 5) << "inside the spot";
  EXPECT_LE(brightest(300, 302, 150, 170), 5) << "beside the line";
  EXPECT_LE(brightest(250, 350, 250, 300), 5) << "below it";
}

// A lens that follows the recorded pointer sits on it at its own size and shows what lies there;
// without the setting, or without a pointer in the frame, it keeps its own box.
TEST_F(MagnifierRender, ALensThatFollowsThePointerSitsOnIt) {
  if (!comp) GTEST_SKIP();
  // The pointer rests at (0.25, 0.3) of the recording: (160, 108) on the frame. The cursor itself
  // is not drawn, so the glass shows the recording alone.
  const auto log = dir / "pointer.json";
  std::ofstream(log) << R"({"moves":[[0,0.25,0.3]],"clicks":[]})";
  project.media.front().input = log.string();
  project.presentation.cursor.show = false;
  project.presentation.cursor.click_highlight = false;
  draw("pointer_plain");
  const auto theirs = enlarged("pointer_plain", 160, 108);

  clip::Lens& lens = add_lens(400, 100, 200);
  lens.follow_cursor = true;
  const auto drawn = draw("followed");
  expect_glass_box(60, 8, 200);
  const double psnr = psnr_in_glass(drawn, theirs, 60, 8);
  EXPECT_GE(psnr, 35.0);
  RecordProperty("psnr", fmt::format("{:.1f} dB", psnr));

  lens.follow_cursor = false;
  draw("own_box");
  EXPECT_NEAR(frame.scene.privacy_shapes[0].words[0].x, 400, 1e-3) << "not following";
  lens.follow_cursor = true;
  project.media.front().input.reset();
  draw("no_pointer");
  EXPECT_NEAR(frame.scene.privacy_shapes[0].words[0].x, 400, 1e-3) << "no pointer in the frame";
  EXPECT_FALSE(layers::frame_cursor()) << "the slot is the frame's only";
}

// A recording drawn as a layer shows its own pointer: a lens over it that follows the pointer
// sits on that pointer, where the layer's box puts it.
TEST_F(MagnifierRender, ALensOverARecordingDrawnAsALayerFollowsThatRecordingsPointer) {
  if (!comp) GTEST_SKIP();
  const auto log = dir / "layer_pointer.json";
  std::ofstream(log) << R"({"moves":[[0,0.25,0.3]],"clicks":[]})";
  project.presentation.cursor.show = false;
  project.presentation.cursor.click_highlight = false;
  // The recording as a B-roll layer in the lower right quarter: the pointer at
  // (320 + 0.25 x 320, 180 + 0.3 x 180) = (400, 234).
  project.timeline.clips.clear();
  auto& m = project.media.front();
  m.input = log.string();
  auto& layer = add_video(project, m, clip::TrackKind::Broll, 0, ms(0), ms(1000));
  layer.transform = {0.5f, 0.5f, 0.5f, 0.5f};
  clip::Lens& lens = add_lens(20, 20, 200);
  lens.follow_cursor = true;
  frame = build_frame_scene(project, ms(200), W, H);
  expect_glass_box(300, 134, 200);
  lens.follow_cursor = false;
  frame = build_frame_scene(project, ms(200), W, H);
  expect_glass_box(20, 20, 200);
  EXPECT_FALSE(layers::frame_cursor()) << "the slot is the frame's only";
}

}  // namespace
}  // namespace qm_engine::scene
