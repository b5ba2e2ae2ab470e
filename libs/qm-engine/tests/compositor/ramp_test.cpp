// Blur ramps and track mattes on lavapipe: a backdrop blur of a testsrc2 frame against
// ffmpeg's gblur, the ramp's sharp and blurred halves and window, and luma and alpha track
// mattes against the matte shape drawn by cairo.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <fmt/format.h>

#include "compositor/ramp_pass.hpp"
#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/layers/text_layer.hpp"

namespace qm_engine::compositor {
namespace {

namespace ref = compositor::testing;

// Keeps three bytes of each RGBA pixel and drops the alpha, which gives the packed rgb24 layout
// that ffmpeg reads and writes below. It also keeps a constant alpha channel from raising the
// PSNR. An incomplete pixel at the end is left out.
std::vector<std::uint8_t> rgb_of(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return rgb;
}

// The box is a centre and half extents, so 640 x 360 gives {320, 180, 320, 180}. A radius of 0
// makes a ramp that blurs nothing, which the other tests use as a base for their own settings.
draw_list::Ramp uniform_ramp(float w, float h, float radius) {
  draw_list::Ramp r;
  r.box_ = {w / 2, h / 2, w / 2, h / 2};
  r.shape = {0, radius, 0, 0};  // start = end = 0: full radius everywhere along the axis
  r.dir = {0, 0, 0, 0};
  r.focus = {0.5f, 0.5f, 0, 0};
  return r;
}

// Adds one entry to each of the three lists, so ramps and ramp_masks stay paired. The order entry
// goes last, so the ramp blurs what was pushed before it; push the content first.
void push_backdrop_ramp(draw_list::Scene& s, const draw_list::Ramp& r) {
  s.ramps.push_back(r);
  s.ramp_masks.emplace_back();
  s.order.push_back(std::uint8_t(draw_list::SceneKind::BackdropRamp));
}

class Ramps : public gpu::testing::LavapipeTest {};

// One frame in NV12: w * h luma bytes, then w * h / 2 bytes of interleaved chroma.
struct Testsrc {
  std::uint32_t w = 640, h = 360;
  std::filesystem::path dir;
  std::vector<std::uint8_t> nv12;
};

Testsrc testsrc() {
  Testsrc t;
  t.dir = ref::work_dir();
  t.nv12 = ref::ffmpeg_frame(t.dir, fmt::format("testsrc2=s={}x{}:r=25", t.w, t.h), "format=nv12",
                             "frame.nv12");
  return t;
}

// Uses EXPECT because a fatal gtest assertion can't stand in a function that returns a value.
// After a failed read-back the caller still goes on with whatever is in the vector.
std::vector<std::uint8_t> render(Compositor& comp, const draw_list::Scene& s) {
  comp.render(s);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(comp.read_rgba(out).has_value());
  return out;
}

TEST_F(Ramps, BackdropBlurOfTestsrcAgainstFfmpegGblur) {
  const auto t = testsrc();
  // 640 x 360 needs 345600 bytes. This has to hold before the buffer is split into planes, because
  // first() and subspan() past the end of a span are undefined.
  ASSERT_EQ(t.nv12.size(), t.w * t.h * 3 / 2);
  auto comp = Compositor::open(t.w, t.h);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  (*comp)->upload_video(PlaneTarget::video(0), {std::span(t.nv12).first(t.w * t.h),
                                                std::span(t.nv12).subspan(t.w * t.h), t.w, t.h});
  // The sharp and blurred scenes below are copies of this one, so their renders differ from the
  // plain one by the ramp alone.
  draw_list::Scene below;
  draw_list::Camera c;
  c.frame = {0, 0, 1, 1};
  draw_list::scene_push_video(below, c);
  const auto plain = render(**comp, below);

  draw_list::Scene sharp = below;
  push_backdrop_ramp(sharp, uniform_ramp(float(t.w), float(t.h), 0));
  // For 8-bit values 50 dB is a mean squared error of about 0.65, which leaves room for rounding
  // in the extra pass but not for visible softening.
  EXPECT_GE(ref::psnr(rgb_of(render(**comp, sharp)), rgb_of(plain)), 50.0)
      << "radius 0 puts the frame back unblurred";

  constexpr float kRadius = 12;
  draw_list::Scene blurred = below;
  push_backdrop_ramp(blurred, uniform_ramp(float(t.w), float(t.h), kRadius));
  const auto out = rgb_of(render(**comp, blurred));

  // The disk's 16 taps weighted exp(-2.5 f) at sqrt(f) r spread about 0.43 r per axis, the
  // mip read included.
  const auto below_path = t.dir / "below.rgb", ref_path = t.dir / "ref.rgb";
  // ffmpeg blurs the compositor's own unblurred output, not the NV12 source, so differences in YUV
  // to RGB conversion don't count against the blur.
  const auto below_rgb = rgb_of(plain);
  std::ofstream(below_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(below_rgb.data()), std::streamsize(below_rgb.size()));
  // The sigma is 0.43 * 12 = 5.16 pixels. rawvideo has no header, so pixel format and size have to
  // be given for the input.
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                        fmt::format("{}x{}", t.w, t.h), "-i", below_path.string(), "-vf",
                        fmt::format("gblur=sigma={:.2f}", 0.43 * kRadius), "-f", "rawvideo",
                        "-pix_fmt", "rgb24", ref_path.string()}));
  const auto expected = ref::read_file(ref_path);
  ASSERT_EQ(expected.size(), out.size());
  const double db = ref::psnr(out, expected);
  EXPECT_GE(db, 28.0);
  // Six decibels is about a fourfold mean squared error. The relative check guards against a pass
  // that does nothing: large flat areas could bring even the sharp frame close to the reference.
  EXPECT_LT(ref::psnr(below_rgb, expected), db - 6) << "much nearer the blur than the sharp frame";
  RecordProperty("psnr_db", fmt::format("{:.2f}", db));
}

TEST_F(Ramps, RampShapesOnStripes) {
  constexpr std::uint32_t W = 128, H = 64;
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  // One-pixel vertical stripes: any blur turns them grey.
  draw_list::Scene base;
  // Even columns get a white quad one pixel wide and odd columns keep the background.
  for (std::uint32_t x = 0; x < W; x += 2) {
    draw_list::Shape q;
    q.rect = {float(x), 0, 1, float(H)};
    q.fill = {1, 1, 1, 1};
    q.extra = {0, 0, 1, 1};
    draw_list::scene_push_quad(base, q, 0);
  }
  // The step in red between neighbouring columns: near 255 on intact stripes and near 0 once they
  // blend to grey. The limits of 200 and 60 keep a wide gap between the two outcomes. x + 1 must
  // still lie inside the row.
  auto stripes_at = [&](const std::vector<std::uint8_t>& px, int x, int y) {
    return std::abs(int(px[(y * W + x) * 4]) - int(px[(y * W + x + 1) * 4]));
  };
  // set changes a ramp that starts out uniform with radius 0, so a case names just the fields it
  // needs. sharp and soft list the pixels to probe.
  struct Case {
    const char* name;
    std::function<void(draw_list::Ramp&)> set;
    std::vector<std::pair<int, int>> sharp, soft;
  };
  // The step at 0.5 of a 128-pixel box falls at x = 64. The probes at 20 and 100 are both much
  // farther from it than the radius of 6.
  const std::vector<Case> cases = {
      {"a step along x: sharp left, blurred right",
       [](draw_list::Ramp& r) { r.shape = {0, 6, 0.5f, 0.5f}; },
       {{20, 32}},
       {{100, 32}}},
      {"an inverted ellipse window blurs only outside it (the sharp frame shows inside)",
       [](draw_list::Ramp& r) {
         r.shape = {0, 6, 0, 0};
         // Centre and half extents, like box_: the window spans x 34 to 94 on the middle row. The
         // probe at 64 is its centre, and 20 and 100 lie outside.
         r.win_box = {64, 32, 30, 20};
         r.win = {0, 0, 1, 18};
       },
       {{64, 32}},
       {{20, 32}, {100, 32}}},
  };
  for (const auto& c : cases) {
    draw_list::Scene s = base;
    draw_list::Ramp r = uniform_ramp(W, H, 0);
    c.set(r);
    push_backdrop_ramp(s, r);
    const auto out = render(**comp, s);
    for (auto [x, y] : c.sharp) EXPECT_GT(stripes_at(out, x, y), 200) << c.name << " at " << x;
    for (auto [x, y] : c.soft) EXPECT_LT(stripes_at(out, x, y), 60) << c.name << " at " << x;
  }
}

// cairo's coverage of an ellipse in a w x h picture.
std::vector<std::uint8_t> cairo_ellipse(std::uint32_t w, std::uint32_t h, double cx, double cy,
                                        double rx, double ry) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, int(w), int(h));
  cairo_t* cr = cairo_create(s);
  cairo_save(cr);
  // Translating and scaling turn the unit circle into the ellipse: (1, 0) lands on (cx + rx, cy).
  // The path keeps its device coordinates when the state is restored, so the fill comes out the
  // same.
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  // cairo asks for a flush before the pixels are read directly, so that pending drawing has
  // reached memory.
  cairo_surface_flush(s);
  std::vector<std::uint8_t> out(std::size_t(w) * h);
  // cairo may pad rows for alignment, so the stride can exceed w. Copying row by row gives packed
  // coverage that can be indexed as y * w + x.
  const int stride = cairo_image_surface_get_stride(s);
  for (std::uint32_t y = 0; y < h; ++y)
    std::copy_n(cairo_image_surface_get_data(s) + y * stride, w, out.begin() + y * w);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

TEST_F(Ramps, TrackMattesAgainstCairo) {
  constexpr std::uint32_t W = 320, H = 180;
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  (*comp)->transparent = true;
  const auto ellipse = cairo_ellipse(W, H, 160, 90, 100, 60);
  struct Case {
    const char* name;
    float mode;      // 1 alpha, 2 inverted alpha, 3 luma, 4 inverted luma
    draw_list::Vec4 matte_fill;  // the ellipse drawn into the matte
    // Takes coverage from 0 to 255 and returns the alpha the red layer should end up with. Full
    // coverage under the half-grey matte gives lround(127.5) = 128.
    std::function<int(int)> expected;  // alpha from cairo's coverage
  };
  const std::vector<Case> cases = {
      {"alpha", 1, {1, 1, 1, 1}, [](int c) { return c; }},
      {"inverted alpha", 2, {1, 1, 1, 1}, [](int c) { return 255 - c; }},
      {"luma", 3, {1, 1, 1, 1}, [](int c) { return c; }},
      {"inverted luma", 4, {1, 1, 1, 1}, [](int c) { return 255 - c; }},
      {"a black luma matte keeps nothing", 3, {0, 0, 0, 1}, [](int) { return 0; }},
      {"half-grey luma matte keeps about half",
       3,
       {0.5f, 0.5f, 0.5f, 1},
       [](int c) { return int(std::lround(c * 0.5)); }},
  };
  for (const auto& c : cases) {
    draw_list::Scene s;
    // Order matters here: the matte is drawn between MatteBegin and MatteEnd, and the mark is
    // taken after that. Closing the ramp from the mark then covers the red layer and not the matte
    // shape.
    s.order.push_back(std::uint8_t(draw_list::SceneKind::MatteBegin));
    draw_list::Shape m;
    // The same ellipse as cairo's: centre (60 + 100, 30 + 60) = (160, 90), radii 100 and 60.
    m.rect = {60, 30, 200, 120};
    m.shape.x = 1;  // ellipse
    m.fill = c.matte_fill;
    m.extra = {0, 0, 1, 1};
    draw_list::scene_push_quad(s, m, 0);
    s.order.push_back(std::uint8_t(draw_list::SceneKind::MatteEnd));
    const auto mark = draw_list::scene_mark(s);
    draw_list::Shape layer;
    layer.rect = {0, 0, float(W), float(H)};
    layer.fill = {1, 0, 0, 1};
    layer.extra = {0, 0, 1, 1};
    draw_list::scene_push_quad(s, layer, 0);
    // Radius 0, so the ramp does no blurring and the alpha that comes back is the matte's work.
    draw_list::Ramp r = uniform_ramp(W, H, 0);
    r.mask.z = c.mode;
    ASSERT_TRUE(draw_list::scene_close_ramp(s, mark, r));
    const auto out = render(**comp, s);
    double diff = 0;
    // Averages over the frame because two rasterisers may differ along the antialiased edge. A
    // wrong mode is still far above the limit: the ellipse fills about a third of the frame, so
    // mixing up alpha and inverted alpha would give a mean near 255.
    for (std::size_t i = 0; i < std::size_t(W) * H; ++i)
      diff += std::abs(int(out[i * 4 + 3]) - c.expected(ellipse[i]));
    diff /= double(W) * H;
    EXPECT_LT(diff, 1.5) << c.name;
    // Where anything shows, it is the red layer.
    const std::size_t centre = (90 * W + 160) * 4;
    // Where the matte hides the centre the colour carries no meaning, so it is skipped. The
    // half-grey case does get here with alpha near 128, and its red is near 255 because read_rgba
    // divides the alpha out.
    if (out[centre + 3] > 100) {
      EXPECT_NEAR(out[centre], 255, 2) << c.name;
    }
  }
}

// Bokeh: a small bright lamp in a dark frame spreads its light over the blur disk (brighter
// than the clean blur, never above white); a black frame and a white page get no light.
TEST_F(Ramps, BokehSpreadsHighlightsOnlyFromLampsInTheDark) {
  constexpr std::uint32_t W = 320, H = 180;
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  auto frame = [](std::array<float, 3> canvas, bool lamp) {
    draw_list::Scene s;
    s.background_set = 1;
    s.background = canvas;
    draw_list::Shape q;  // something to blur, the lamp or nothing
    q.rect = {156, 86, 8, 8};
    q.shape = {1, 0, 0, 0};
    // Without the lamp the quad is still pushed, with alpha 0, so both kinds of scene have the
    // same structure.
    q.fill = {1, 0.95f, 0.8f, lamp ? 1.0f : 0.0f};
    q.extra = {0, 0, 1, 1};
    draw_list::scene_push_quad(s, q, 0);
    return s;
  };
  // Takes the scene by value, so the ramp goes into a copy. The 40 x 40 window around the lamp's
  // centre (160, 90) reaches 20 pixels each way: the lamp's radius of 4 plus the blur's 16.
  auto light_round_lamp = [&](draw_list::Scene s, float bokeh) {
    draw_list::Ramp r = uniform_ramp(W, H, 16);
    r.focus.z = bokeh;
    push_backdrop_ramp(s, r);
    const auto out = render(**comp, s);
    double sum = 0;
    int most = 0;
    for (std::uint32_t y = 70; y < 110; ++y)
      for (std::uint32_t x = 140; x < 180; ++x)
        for (int c = 0; c < 3; ++c) {
          sum += out[(y * W + x) * 4 + c];
          most = std::max(most, int(out[(y * W + x) * 4 + c]));
        }
    return std::pair{sum, most};
  };
  const std::array<float, 3> black{0, 0, 0}, white{1, 1, 1};
  const auto clean = light_round_lamp(frame(black, true), 0);
  const auto bokeh = light_round_lamp(frame(black, true), 1);
  // The clean blur of the same lamp is the baseline, so light that is merely spread out doesn't
  // pass; the sum has to grow by half.
  EXPECT_GT(bokeh.first, 1.5 * clean.first) << "the lamp lights its disk";
  EXPECT_LE(bokeh.second, 255);
  EXPECT_EQ(light_round_lamp(frame(black, false), 1).first, 0) << "black stays black";
  // Compares both the sum and the brightest byte, exactly: on white, turning bokeh on must not
  // change either.
  EXPECT_EQ(light_round_lamp(frame(white, false), 1), light_round_lamp(frame(white, false), 0))
      << "a white page has no highlights";
}

TEST(RampFit, BoxFollowsItsOwnSpritesThatDrawSomething) {
  auto drawn = [](float l, float t, float r, float b) {
    SpriteDraw d;
    d.skip = false;
    d.bounds = {l, t, r, b};
    return d;
  };
  // The default SpriteDraw in third place stands for a sprite that draws nothing. Its index still
  // counts, so a range can run across it.
  const std::vector<SpriteDraw> draws = {drawn(0, 0, 10, 10), drawn(100, 50, 140, 90), SpriteDraw{},
                                         drawn(120, 40, 200, 60)};
  const draw_list::Vec4 frame{320, 180, 320, 180};
  struct Case {
    const char* name;
    draw_list::Vec4 misc;
    draw_list::Vec4 box;
  };
  for (const Case& c : {
           // misc.y switches fitting on, z is the first sprite and w the count. Here sprites 1 to
           // 3 are asked for; 1 and 3 together span x 100 to 200 and y 40 to 90, which is centre
           // (150, 65) with half extents (50, 25).
           Case{"its sprites, the empty one left out", {0, 1, 1, 3}, {150, 65, 50, 25}},
           Case{"a count past the end is clamped", {0, 1, 3, 99}, {160, 50, 40, 10}},
           Case{"only an empty sprite: the box stays", {0, 1, 2, 1}, frame},
           Case{"a first sprite past the end: the box stays", {0, 1, 9, 2}, frame},
           Case{"not asked: the box stays", {0, 0, 1, 3}, frame},
           Case{"counts that are not numbers: none", {0, 1, NAN, NAN}, frame},
       }) {
    draw_list::Ramp r;
    r.box_ = frame;
    r.misc = c.misc;
    fit_ramp_to_sprites(r, draws);
    EXPECT_EQ(r.box_, c.box) << c.name;
  }
}

// A step ramp (sharp left of its box's middle, blurred right of it) over a picture of stripes
// at the right of the frame: fitted to the picture, its left half stays sharp.
TEST_F(Ramps, FittedRampMeasuresAcrossItsSprites) {
  const auto dir = ref::work_dir();
  const auto pic = (dir / "stripes.png").string();
  ASSERT_TRUE(
      ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "nullsrc=s=200x160,geq=lum='255*mod(X,2)':cb=128:cr=128", "-frames:v", "1", pic}));
  auto comp = Compositor::open(640, 360);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  auto stripes_at = [](const std::vector<std::uint8_t>& px, int x, int y) {
    return std::abs(int(px[(y * 640 + x) * 4]) - int(px[(y * 640 + x + 1) * 4]));
  };
  // The picture spans x 400 to 600. Unfitted, the step sits at the frame's middle, 320, and both
  // probes are blurred. Fitted, it moves to 500, so 440 turns sharp while 560 stays blurred.
  for (const bool fit : {false, true}) {
    draw_list::Scene s;
    const auto mark = draw_list::scene_mark(s);
    layers::TextLayer l;
    l.source = layers::ImageSource{pic, 200};
    l.fit = 2;
    l.position = {400, 100};
    // The picture's own pixel size, so its one-pixel stripes aren't softened by scaling before the
    // ramp sees them.
    l.size = {200, 160};
    draw_list::Sprite sprite;
    sprite.layer = std::make_shared<const layers::TextLayer>(l);
    draw_list::scene_push_sprite(s, sprite);
    draw_list::Ramp r = uniform_ramp(640, 360, 0);
    r.shape = {0, 6, 0.5f, 0.5f};
    r.misc.y = fit ? 1 : 0;
    ASSERT_TRUE(draw_list::scene_close_ramp(s, mark, r));
    const auto out = render(**comp, s);
    if (fit)
      EXPECT_GT(stripes_at(out, 440, 180), 200) << "left of the picture's middle: sharp";
    else
      EXPECT_LT(stripes_at(out, 440, 180), 60) << "right of the frame's middle: blurred";
    EXPECT_LT(stripes_at(out, 560, 180), 60) << "fit " << fit;
  }
}

}  // namespace
}  // namespace qm_engine::compositor
