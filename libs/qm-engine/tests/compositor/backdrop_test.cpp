// The canvas backdrop on lavapipe at 640x360: gradients against cairo's gradients of the same
// stops (the eased segments written out as many cairo stops), mesh lights against cairo radial
// lights painted over the base, pictures against ffmpeg's own crop, scale and box blur, and the
// animated patterns: non-flat, moving with time, periodic in the loop, the same bytes every run.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <fmt/format.h>
#include <numbers>

#include "compositor/backdrop_pass.hpp"
#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/backdrop_paint.hpp"

namespace qm_engine::compositor {
namespace backdrop_test {

namespace ref = compositor::testing;
namespace project = qm_core::model::project;
using qm_core::Time;
constexpr std::uint32_t W = 640, H = 360;

class Backdrops : public gpu::testing::LavapipeTest {
 protected:
  std::vector<std::uint8_t> render(const std::optional<draw_list::BackdropPaint>& paint,
                                   std::uint32_t w = W, std::uint32_t h = H) {
    if (!comp || comp->width() != w || comp->height() != h) {
      auto c = Compositor::open(w, h);
      EXPECT_TRUE(c.has_value()) << c.error().text;
      if (!c) return {};
      comp = std::move(*c);
    }
    draw_list::Scene s;
    s.background_set = 1;
    s.background = {0.2f, 0.4f, 0.6f};
    if (paint) s.backdrop = draw_list::Backdrop{*paint};
    comp->render(s);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(comp->read_rgba(out).has_value());
    return out;
  }
  std::unique_ptr<Compositor> comp;
};

struct Diff {
  int max = 0;
  double mean = 0;
};
// RGBA against cairo's ARGB32 (BGRA in memory, opaque here).
Diff against_cairo(const std::vector<std::uint8_t>& rgba, cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  Diff d;
  double sum = 0;
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) {
        const int ours = rgba[(y * W + x) * 4 + c];
        const int theirs = data[y * stride + x * 4 + (2 - c)];
        d.max = std::max(d.max, std::abs(ours - theirs));
        sum += std::abs(ours - theirs);
      }
  d.mean = sum / (W * H * 3.0);
  return d;
}

double smooth(double f) { return f * f * (3 - 2 * f); }

// Cairo stops for our eased ramp: each segment written out as 64 linear pieces.
void add_eased_stops(cairo_pattern_t* p, const std::vector<draw_list::BackdropStop>& stops) {
  cairo_pattern_add_color_stop_rgb(p, stops[0].pos, stops[0].r, stops[0].g, stops[0].b);
  for (std::size_t k = 1; k < stops.size(); ++k) {
    const auto& a = stops[k - 1];
    const auto& z = stops[k];
    for (int j = 1; j <= 64; ++j) {
      const double f = j / 64.0, e = smooth(f);
      cairo_pattern_add_color_stop_rgb(p, a.pos + (z.pos - a.pos) * f, a.r + (z.r - a.r) * e,
                                       a.g + (z.g - a.g) * e, a.b + (z.b - a.b) * e);
    }
  }
}

std::vector<draw_list::BackdropStop> test_stops() {
  return {{0.9f, 0.1f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.2f, 0.45f}, {0.2f, 0.1f, 0.9f, 0.9f}};
}

TEST_F(Backdrops, LinearAndRadialGradientsMatchCairo) {
  struct Case {
    draw_list::paint::GradientKind kind;
    float degrees;
  };
  for (const Case c : {Case{draw_list::paint::GradientKind::Linear, 0},
                       Case{draw_list::paint::GradientKind::Linear, 35},
                       Case{draw_list::paint::GradientKind::Linear, 90},
                       Case{draw_list::paint::GradientKind::Linear, 200},
                       Case{draw_list::paint::GradientKind::Radial, 0}}) {
    SCOPED_TRACE(fmt::format("kind {} at {} degrees", std::uint32_t(c.kind), c.degrees));
    draw_list::paint::Gradient g;
    g.kind = c.kind;
    g.stops = test_stops();
    g.angle = c.degrees * 0.017453292f;
    const auto ours = render(g);
    ASSERT_EQ(ours.size(), W * H * 4u);

    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* p = nullptr;
    const double cx = W / 2.0, cy = H / 2.0;
    if (c.kind == draw_list::paint::GradientKind::Radial) {
      p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, std::max(W, H) / 1.414);
    } else {
      const double dx = std::cos(double(g.angle)), dy = std::sin(double(g.angle));
      const double span = std::abs(dx) * W + std::abs(dy) * H;
      p = cairo_pattern_create_linear(cx - dx * span / 2, cy - dy * span / 2, cx + dx * span / 2,
                                      cy + dy * span / 2);
    }
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    add_eased_stops(p, g.stops);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    const Diff d = against_cairo(ours, s);
    EXPECT_LE(d.max, 3);
    EXPECT_LT(d.mean, 0.8);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

// Soft lights over a base colour: each light is cairo's radial gradient of its colour whose
// alpha falls 1, 0.55, 0 at radii 0, 0.42 and 1, times its intensity, painted over.
TEST_F(Backdrops, MeshLightsMatchCairoRadialLights) {
  draw_list::paint::Gradient g;
  g.kind = draw_list::paint::GradientKind::MeshLights;
  g.base = {0.1f, 0.1f, 0.2f};
  g.blobs = {{0.3f, 0.4f, 0.35f, 0.9f, 1.0f, 0.4f, 0.1f},
             {0.7f, 0.6f, 0.5f, 0.7f, 0.1f, 0.7f, 0.9f},
             {0.5f, 0.1f, 0.2f, 1.0f, 0.9f, 0.9f, 0.2f}};
  const auto ours = render(g);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, g.base[0], g.base[1], g.base[2]);
  cairo_paint(cr);
  for (const auto& l : g.blobs) {
    const double r = std::max(l.size * double(std::max(W, H)) * 0.85, 1.0);
    cairo_pattern_t* p = cairo_pattern_create_radial(l.x * W, l.y * H, 0, l.x * W, l.y * H, r);
    cairo_pattern_add_color_stop_rgba(p, 0, l.r, l.g, l.b, l.intensity);
    cairo_pattern_add_color_stop_rgba(p, 0.42, l.r, l.g, l.b, 0.55 * l.intensity);
    cairo_pattern_add_color_stop_rgba(p, 1, l.r, l.g, l.b, 0);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  }
  const Diff d = against_cairo(ours, s);
  EXPECT_LE(d.max, 3);
  EXPECT_LT(d.mean, 0.8);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Cairo has no mesh of weighted stops; the weights are worked out here in double precision.
TEST_F(Backdrops, MeshOfStopsIsTheWeightedAverageOfItsAnchors) {
  draw_list::paint::Gradient g;
  g.kind = draw_list::paint::GradientKind::MeshStops;
  g.stops = {
      {0.9f, 0.1f, 0.1f, 0}, {0.1f, 0.8f, 0.2f, 0}, {0.2f, 0.1f, 0.9f, 0}, {0.9f, 0.9f, 0.1f, 0}};
  g.angle = 0.4f;
  const auto ours = render(g);
  const double aspect = double(W) / H;
  int worst = 0;
  for (std::uint32_t y = 0; y < H; y += 7)
    for (std::uint32_t x = 0; x < W; x += 7) {
      const double u = (x + 0.5) / W, v = (y + 0.5) / H;
      double sum[3] = {0, 0, 0}, total = 0;
      for (std::size_t k = 0; k < g.stops.size(); ++k) {
        const double a = double(k) / g.stops.size() * 6.2831853 + g.angle;
        const double dx = (u - (0.5 + 0.55 * std::cos(a))) * aspect,
                     dy = v - (0.5 + 0.55 * std::sin(a));
        const double dd = dx * dx + dy * dy;
        const double w = 1 / (0.02 + dd * dd * 6);
        sum[0] += w * g.stops[k].r;
        sum[1] += w * g.stops[k].g;
        sum[2] += w * g.stops[k].b;
        total += w;
      }
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(ours[(y * W + x) * 4 + c]) -
                                         int(std::lround(sum[c] / total * 255))));
    }
  EXPECT_LE(worst, 2);
}

TEST_F(Backdrops, CheckerAndGrain) {
  // A fortieth of the short side (9 px here), the darker grey in the top-left cell, the canvas
  // colour mixed over by its opacity.
  const auto checker = render(draw_list::paint::Checker{{1, 0, 0}, 0.5f});
  auto px = [&](const std::vector<std::uint8_t>& f, std::uint32_t x, std::uint32_t y, int c) {
    return int(f[(y * W + x) * 4 + c]);
  };
  EXPECT_NEAR(px(checker, 4, 4, 0), std::lround((0.18 * 0.5 + 0.5) * 255), 1);
  EXPECT_NEAR(px(checker, 4, 4, 2), std::lround(0.2 * 0.5 * 255), 1);
  EXPECT_NEAR(px(checker, 13, 4, 0), std::lround((0.25 * 0.5 + 0.5) * 255), 1);
  EXPECT_NEAR(px(checker, 13, 13, 0), px(checker, 4, 4, 0), 0);

  draw_list::paint::Gradient g;
  g.stops = test_stops();
  const auto plain = render(g);
  g.grain = 1;
  const auto grainy = render(g);
  int most = 0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    most = std::max(most, std::abs(int(plain[i]) - int(grainy[i])));
    changed += plain[i] != grainy[i];
  }
  EXPECT_LE(most, 16);  // +-0.06
  EXPECT_GT(changed, plain.size() / 4);
}

struct Picture {
  std::filesystem::path dir;
  std::string png(std::uint32_t w, std::uint32_t h, const char* name) const {
    const auto path = dir / name;
    EXPECT_TRUE(
        ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                  fmt::format("testsrc2=s={}x{}:r=1", w, h), "-frames:v", "1", path.string()}));
    return path.string();
  }
  // ffmpeg's own RGBA of the same picture after the filters.
  std::vector<std::uint8_t> rgba(const std::string& png, const std::string& filters) const {
    const auto out = dir / "ref.rgba";
    EXPECT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-i", png, "-vf", filters, "-pix_fmt",
                          "rgba", "-f", "rawvideo", out.string()}));
    return ref::read_file(out);
  }
};

TEST_F(Backdrops, PicturesAreCoverFitted) {
  const Picture pics{ref::work_dir()};
  // Wider than the canvas: the middle 640 columns, texel for texel.
  const auto wide = pics.png(960, 360, "wide.png");
  const auto ours_wide = render(draw_list::paint::Picture{wide, 0});
  EXPECT_GE(ref::psnr(ours_wide, pics.rgba(wide, "crop=640:360:160:0")), 45.0);
  // Taller than the canvas (square): scaled to the width, the middle rows kept.
  const auto square = pics.png(320, 320, "square.png");
  const auto ours_square = render(draw_list::paint::Picture{square, 0});
  EXPECT_GE(
      ref::psnr(ours_square, pics.rgba(square, "scale=640:640:flags=bilinear,crop=640:360:0:140")),
      28.0);
  // Blur 4 output px is 6 picture px here (960 / 640 wide): three box rounds of radius 3,
  // the ffmpeg filter's power 3; rows near the top and bottom edge are left out.
  const auto blurred = render(draw_list::paint::Picture{wide, 4});
  const auto theirs = pics.rgba(wide, "format=gbrp,boxblur=3:3,crop=640:360:160:0,format=rgba");
  ASSERT_EQ(theirs.size(), blurred.size());
  int most = 0;
  double sum = 0;
  for (std::uint32_t y = 12; y < H - 12; ++y)
    for (std::uint32_t x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) {
        const int d =
            std::abs(int(blurred[(y * W + x) * 4 + c]) - int(theirs[(y * W + x) * 4 + c]));
        most = std::max(most, d);
        sum += d;
      }
  // Each of the six passes rounds to whole levels, in both.
  EXPECT_LE(most, 5);
  EXPECT_LT(sum / ((H - 24) * W * 3.0), 0.6);
  EXPECT_LT(ref::psnr(blurred, ours_wide), 30.0);
}

TEST_F(Backdrops, UnreadablePictureLeavesTheCanvasColourAndCachesNothing) {
  const auto dir = ref::work_dir();
  for (const std::string& source : {(dir / "missing.png").string(), std::string()}) {
    const auto out = render(draw_list::paint::Picture{source, 3});
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(comp->backdrop_pass().cached_pictures(), 0u);
    EXPECT_EQ(out[0], 51);  // the canvas colour 0.2, 0.4, 0.6
    EXPECT_EQ(out[1], 102);
    EXPECT_EQ(out[2], 153);
  }
}

TEST_F(Backdrops, PictureCacheIsEmptiedBeforeItsSixthEntry) {
  const Picture pics{ref::work_dir()};
  const auto path = pics.png(64, 36, "small.png");
  for (int i = 0; i < 5; ++i) render(draw_list::paint::Picture{path, float(i)});
  EXPECT_EQ(comp->backdrop_pass().cached_pictures(), 5u);
  render(draw_list::paint::Picture{path, 1.4f});  // blur key 1 again: no new entry
  EXPECT_EQ(comp->backdrop_pass().cached_pictures(), 5u);
  render(draw_list::paint::Picture{path, 9});
  EXPECT_EQ(comp->backdrop_pass().cached_pictures(), 1u);
}

draw_list::paint::Animated pattern(std::uint32_t number, Time t) {
  project::Backdrop::Animated a;
  a.pattern = project::AnimatedPattern(number);
  a.colors = {"#101830", "#E04060", "#40C0E0", "#F0D040", "#60E080"};
  a.seed = 7;
  a.grain = 0;
  const auto p = scene::backdrop_paint(project::Backdrop{a}, t, W, H);
  return std::get<draw_list::paint::Animated>(*p);
}

double variance(const std::vector<std::uint8_t>& f) {
  double sum = 0, sq = 0;
  for (std::size_t i = 0; i < f.size(); i += 4) {
    sum += f[i] + f[i + 1] + f[i + 2];
    sq += double(f[i] + f[i + 1] + f[i + 2]) * (f[i] + f[i + 1] + f[i + 2]);
  }
  const double n = double(f.size() / 4);
  return sq / n - (sum / n) * (sum / n);
}

std::size_t changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// Every pattern at two times: a picture with shapes in it, which moves between the times, and
// comes out byte for byte the same from a fresh compositor and one loop later.
class AnimatedBackdrop : public Backdrops, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(AnimatedBackdrop, MovesRepeatsAndIsDeterministic) {
  const std::uint32_t number = GetParam();
  const Time t1 = Time::from_ms(1300), t2 = Time::from_ms(4100);
  const Time loop = Time::from_secs(10);
  const auto a = render(pattern(number, t1));
  const auto b = render(pattern(number, t2));
  ASSERT_EQ(a.size(), W * H * 4u);
  EXPECT_GT(variance(a), 20.0);
  EXPECT_GT(changed(a, b), a.size() / 50);
  EXPECT_EQ(changed(a, render(pattern(number, Time{t1.us + loop.us}))), 0u);
  comp.reset();
  EXPECT_EQ(changed(a, render(pattern(number, t1))), 0u);
}
INSTANTIATE_TEST_SUITE_P(Patterns, AnimatedBackdrop, ::testing::Range(1u, 13u));

TEST_F(Backdrops, MeshPatternLightsTravelAndCloseTheirLoop) {
  project::Backdrop::Animated a;
  a.pattern = project::AnimatedPattern::mesh;
  a.colors = {"#101830", "#E04060", "#40C0E0", "#F0D040"};
  auto at = [&](std::int64_t ms) {
    return *scene::backdrop_paint(project::Backdrop{a}, Time::from_ms(ms), W, H);
  };
  const auto g = std::get<draw_list::paint::Gradient>(at(1000));
  EXPECT_EQ(g.kind, draw_list::paint::GradientKind::MeshLights);
  EXPECT_EQ(g.blobs.size(), 6u);  // six drifting lights over the base
  EXPECT_NEAR(g.base[0], 0x10 / 255.0, 1e-6);
  EXPECT_NE(at(1000), at(3000));
  EXPECT_EQ(at(1000), at(11000));
  const auto one = render(at(1000)), two = render(at(3000));
  EXPECT_GT(variance(one), 20.0);
  EXPECT_GT(changed(one, two), one.size() / 20);
}

// Drawn through the reduced pattern texture, or directly.
TEST_F(Backdrops, NoiseHeavyPatternsGoThroughTheReducedTexture) {
  render(pattern(2, Time{}));
  EXPECT_TRUE(comp->backdrop_pass().uses_pattern_target());
  EXPECT_EQ(comp->backdrop_pass().pattern_target_size(),
            (std::pair<std::uint32_t, std::uint32_t>{W, H}));
  render(pattern(5, Time{}));
  EXPECT_FALSE(comp->backdrop_pass().uses_pattern_target());
  EXPECT_FLOAT_EQ(comp->backdrop_pass().last_block().params.x, 5.0f);
}

TEST(BackdropBlock, SizesAndLimits) {
  EXPECT_EQ(backdrop_pattern_size(1920, 1080), (std::pair<std::uint32_t, std::uint32_t>{853, 480}));
  EXPECT_EQ(backdrop_pattern_size(640, 480), (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
  EXPECT_EQ(backdrop_pattern_size(1080, 1920), (std::pair<std::uint32_t, std::uint32_t>{480, 853}));
  EXPECT_EQ(backdrop_pattern_size(0, 0), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));

  draw_list::paint::Gradient g;
  g.stops.resize(8, {1, 0, 0, 0.5f});
  g.blobs.resize(10, {0.5f, 0.5f, 0.2f, 1, 0, 1, 0});
  const auto b = backdrop_block(g, 640, 360);
  EXPECT_FLOAT_EQ(b.params.w, 6);
  EXPECT_FLOAT_EQ(b.size.z, 8);
  EXPECT_EQ(b.size, (draw_list::Vec4{640, 360, 8, 0}));
  EXPECT_EQ(b.image, (draw_list::Vec4{1, 1, 0, 0}));

  EXPECT_FLOAT_EQ(backdrop_block(draw_list::paint::Checker{}, 100, 60).params.y, 4);
  EXPECT_FLOAT_EQ(backdrop_block(draw_list::paint::Checker{}, 1920, 1080).params.y, 27);
  EXPECT_FLOAT_EQ(backdrop_block(draw_list::paint::Checker{{}, 7}, 100, 60).base.w, 1);

  // A 4000 x 1000 picture decoded at 2560 x 640 on a 1920 x 1080 output.
  EXPECT_EQ(backdrop_picture_blur(10, 2560, 640, 1920, 1080), 13u);
  const draw_list::Vec4 cover = backdrop_cover(2560, 640, 1920, 1080);
  EXPECT_NEAR(cover.x, 0.4444, 1e-4);
  EXPECT_NEAR(cover.z, 0.2778, 1e-4);
  EXPECT_EQ(cover.y, 1);
  EXPECT_EQ(backdrop_blur_key(-3), 0u);
  EXPECT_EQ(backdrop_blur_key(2.5f), 3u);
  EXPECT_EQ(backdrop_blur_key(NAN), 0u);
  EXPECT_EQ(backdrop_blur_key(1e12f), 4294967295u);
}

TEST(BackdropScene, AnimatedClockIsPeriodicAndNamedStepsHold) {
  const Time L = Time::from_secs(8);
  struct Case {
    std::int64_t t_ms;
    float speed;
    std::uint32_t turns;
    double theta;
  };
  // turns = round(8 s x speed x 0.125), at least 1; 0 when the speed is 0 or less.
  for (const Case c :
       {Case{2000, 1, 1, std::numbers::pi / 2}, Case{-2000, 1, 1, 1.5 * std::numbers::pi},
        Case{6000, 3, 3, 1.5 * std::numbers::pi}, Case{4000, 0, 0, std::numbers::pi},
        Case{4000, -2, 0, std::numbers::pi}}) {
    SCOPED_TRACE(c.t_ms);
    const auto k = scene::pattern_clock(Time::from_ms(c.t_ms), L, c.speed);
    EXPECT_EQ(k.turns, c.turns);
    EXPECT_NEAR(k.theta, c.theta, 1e-9);
    const double R = 8 * 0.12 * std::max(c.speed, 0.0f) / (2 * std::numbers::pi);
    EXPECT_NEAR(k.circle[0], R * std::cos(c.theta), 1e-6);
    EXPECT_NEAR(k.circle[1], R * std::sin(c.theta), 1e-6);
    EXPECT_NEAR(k.phase, std::fmod(c.turns * c.theta, 128 * std::numbers::pi), 1e-5);
    const auto later = scene::pattern_clock(Time::from_ms(c.t_ms + 8000), L, c.speed);
    EXPECT_EQ(later.circle, k.circle);
    EXPECT_EQ(later.phase, k.phase);
  }
  // A loop length of 0 counts as 1 microsecond.
  EXPECT_EQ(scene::pattern_clock(Time::from_ms(5), Time{}, 1).theta, 0);
}

TEST(BackdropScene, ProjectBackdropsBecomePaints) {
  project::Backdrop::Gradient mesh;
  mesh.kind = project::BackdropGradient::mesh;
  mesh.stops = {{"#FF0000", 0}, {"nonsense", 0.5f}, {"#0000FF", NAN}};
  mesh.base = "#zz";
  mesh.angle = 90;
  auto paint = scene::backdrop_paint(project::Backdrop{mesh}, Time{}, 1920, 1080);
  auto g = std::get<draw_list::paint::Gradient>(*paint);
  EXPECT_EQ(g.kind, draw_list::paint::GradientKind::MeshStops);
  ASSERT_EQ(g.stops.size(), 3u);
  EXPECT_EQ(g.stops[1],
            (draw_list::BackdropStop{0, 0, 0, 0.5f}));  // the unreadable colour is black
  EXPECT_EQ(g.stops[2].pos, 0);  // NaN position: 0
  EXPECT_EQ(g.base, (std::array<float, 3>{0, 0, 0}));
  EXPECT_NEAR(g.angle, 1.5707963, 1e-6);
  mesh.blobs = {{"#00FF00", 0.2f, 0.3f, 0.4f, 0.5f}};
  g = std::get<draw_list::paint::Gradient>(
      *scene::backdrop_paint(project::Backdrop{mesh}, Time{}, 640, 360));
  EXPECT_EQ(g.kind, draw_list::paint::GradientKind::MeshLights);

  // Blurs are given at 1080 on the short side.
  project::Backdrop::Image image{"/x.png", 10};
  EXPECT_FLOAT_EQ(std::get<draw_list::paint::Picture>(
                      *scene::backdrop_paint(project::Backdrop{image}, Time{}, 640, 360))
                      .blur,
                  10.0f * 360 / 1080);
  EXPECT_FALSE(
      scene::backdrop_paint(project::Backdrop{project::Backdrop::Image{}}, Time{}, 640, 360));
  EXPECT_FALSE(
      scene::backdrop_paint(project::Backdrop{project::Backdrop::Transparent{}}, Time{}, 640, 360));
  EXPECT_FALSE(
      scene::backdrop_paint(project::Backdrop{project::Backdrop::Video{}}, Time{}, 640, 360));
}

}  // namespace backdrop_test
}  // namespace qm_engine::compositor

namespace qm_engine::compositor {
namespace backdrop_test {

using qm_core::Time;
using qm_core::model::project::Project;
namespace project = qm_core::model::project;

// From the project to the picture: the frame scene carries the backdrop paint and the
// compositor draws it under the layers; a preview shows a see-through canvas over the
// checkerboard; a see-through output keeps no backdrop.
TEST_F(Backdrops, ProjectBackdropReachesTheFrame) {
  Project p = qm_core::model::project::new_project("t");
  project::Backdrop::Gradient g;
  g.stops = {{"#FF0000", 0}, {"#0000FF", 1}};
  p.backdrop = project::Backdrop{g};
  const auto f = scene::build_frame_scene(p, Time::from_ms(10), W, H);
  ASSERT_TRUE(f.scene.backdrop);
  ASSERT_TRUE(render(std::nullopt).size());  // opens the compositor
  comp->render(f.scene);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(comp->read_rgba(out).has_value());
  EXPECT_GT(out[0], 240);                      // red at the left
  EXPECT_GT(out[(W - 1) * 4 + 2], 240);        // blue at the right
  // A preview of a half see-through canvas: the canvas colour over the checkerboard.
  draw_list::Scene see_through;
  see_through.background_set = 1;
  see_through.background = {1, 0, 0};
  see_through.opacity_set = true;
  see_through.opacity = 0.5f;
  comp->preview = true;
  comp->render(see_through);
  ASSERT_TRUE(comp->read_rgba(out).has_value());
  EXPECT_NEAR(out[0], std::lround((0.18 * 0.5 + 0.5) * 255), 1);
  EXPECT_NEAR(out[(4 * W + 13) * 4], std::lround((0.25 * 0.5 + 0.5) * 255), 1);
  comp->preview = false;
  comp->transparent = true;
  comp->render(f.scene);
  ASSERT_TRUE(comp->read_rgba(out).has_value());
  EXPECT_EQ(out[3], 0);
}

}  // namespace backdrop_test
}  // namespace qm_engine::compositor
