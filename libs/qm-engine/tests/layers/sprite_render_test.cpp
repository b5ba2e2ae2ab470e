/*
 * Renders titles and pictures through the real compositor into a 640x360 RGBA frame and judges the
 * pixels read back. Most scenes start as a clip that clip_layers turns into a scene; the fitting
 * test pushes a layer into the scene itself. SpriteRender::render then draws the scene, and small
 * helpers reduce the frame to bounds, column tops, mean colours or a centroid. Expected values
 * come from ffmpeg, from a formula, or from a second render without the effect. Pictures must be
 * on disk before the scene that names them is rendered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "compositor/references.hpp"
#include "layers/sprite_support.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/layers/clip_layers.hpp"

namespace qm_engine::layers {
namespace {

namespace clip = qm_core::model::clip;
namespace ref = qm_engine::compositor::testing;
using compositor::Compositor;

class SpriteRender : public gpu::testing::LavapipeTest {
 protected:
  // Each call makes its own compositor, so nothing carries over from one render to the next.
  // Failures use EXPECT because gtest's ASSERT needs a function returning void. A failed creation
  // gives an empty vector, so check the size before indexing pixels.
  std::vector<std::uint8_t> render(const draw_list::Scene& scene) {
    auto comp = Compositor::create(ctx, 640, 360, gpu::TextureFormat::Rgba8Unorm);
    EXPECT_TRUE(comp.has_value());
    if (!comp) return {};
    (*comp)->render(scene);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE((*comp)->read_rgba(rgba).has_value());
    return rgba;
  }
};

// Pixel bounds grown one point at a time, both ends inclusive. The minimums start huge and the
// maximums at -1, so the first add sets all four, and x1 still at -1 means that nothing was added.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  double cx() const { return (x0 + x1) / 2.0; }
  double cy() const { return (y0 + y1) / 2.0; }
};

// The scene of one title clip placed in a box of the 640x360 frame.
draw_list::Scene title_scene(const clip::TextContent& t, std::array<float, 4> box) {
  // The box is given as fractions of the frame: {0.2, 0.3, 0.6, 0.35} covers x 128 to 512 and y
  // 108 to 234. The privacy list is only there because clip_layers takes one to fill; it is
  // dropped here.
  clip::Clip c;
  c.kind = clip::ClipKind::Title;
  c.content = clip::ClipContent(std::in_place_type<clip::TextContent>, t);
  Placed placed;
  placed.x = box[0];
  placed.y = box[1];
  placed.width = box[2];
  placed.height = box[3];
  draw_list::Scene scene;
  std::vector<draw_list::PrivacyShape> privacy;
  clip_layers({}, c, placed, {}, FrameSize{640, 360, 360.0f / 1080}, {}, scene, privacy);
  return scene;
}

TEST_F(SpriteRender, WhiteTitleIsCentredInItsBlueBox) {
  clip::TextContent t;
  t.text = "HELLO";
  t.size = 90;
  t.color = "#FFFFFF";
  t.box_color = "#0000FFFF";
  const auto scene = title_scene(t, {0.2f, 0.3f, 0.6f, 0.35f});
  ASSERT_EQ(scene.order, (std::vector<std::uint8_t>{0, 1}));
  const auto rgba = render(scene);
  ASSERT_EQ(rgba.size(), 640u * 360 * 4);
  Box blue, white;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t* p = &rgba[(std::size_t(y) * 640 + std::size_t(x)) * 4];
      // The two colour tests leave a gap between them, so blended pixels on the letters' edges
      // count as neither and cannot stretch either box.
      if (p[2] > 200 && p[0] < 60 && p[1] < 60) blue.add(x, y);
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) white.add(x, y);
    }
  // Without this stop, an empty white box would go on to the centre checks with its starting
  // values.
  ASSERT_GE(white.x1, 0) << "no text drawn";
  // The box's middle is x = 0.5 * 640 = 320 and y = 0.475 * 360 = 171. The text is then compared
  // with the measured blue box, not with these numbers.
  EXPECT_NEAR(blue.cx(), 0.5 * 640, 1.5);
  EXPECT_NEAR(blue.cy(), (0.3 + 0.175) * 360, 1.5);
  EXPECT_NEAR(white.cx(), blue.cx(), 2);
  EXPECT_NEAR(white.cy(), blue.cy(), 2);
  // A few stray white pixels near the middle would pass the centre checks; the width shows that a
  // whole word was drawn.
  EXPECT_GT(white.x1 - white.x0, 60);
}

TEST_F(SpriteRender, PicturesFitLikeFfmpegScalesAndCrops) {
  const auto dir = ref::work_dir();
  const auto pic = (dir / "picture.png").string();
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=320x180,gblur=sigma=2", "-frames:v", "1", pic}));
  struct Case {
    const char* name;
    std::uint8_t fit;
    std::array<float, 4> box;    // x, y, w, h
    std::array<int, 4> drawn;    // where the picture lands
    std::string filter;          // ffmpeg's own picture of that area
  };
  // The source is 320x180. Cover keeps scale 1 in both boxes, so it is a plain crop: (320 - 160) /
  // 2 = 80 columns or (180 - 90) / 2 = 45 rows off each side. Contain scales by 240 / 320 = 0.75
  // to 240x135 and centres it: 60 + (245 - 135) / 2 = 115.
  const std::vector<Case> cases = {
      {"cover, narrow box", 0, {100, 60, 160, 180}, {100, 60, 160, 180}, "crop=160:180:80:0"},
      {"cover, wide box", 0, {100, 60, 320, 90}, {100, 60, 320, 90}, "crop=320:90:0:45"},
      {"contain", 1, {100, 60, 240, 245}, {100, 115, 240, 135}, "scale=240:135:flags=bicubic"},
      {"stretch", 2, {100, 60, 200, 150}, {100, 60, 200, 150}, "scale=200:150:flags=bicubic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayer l;
    l.source = ImageSource{pic, 320};
    l.fit = c.fit;
    l.position = {c.box[0], c.box[1]};
    l.size = {c.box[2], c.box[3]};
    draw_list::Scene scene;
    draw_list::Sprite s;
    s.layer = std::make_shared<const TextLayer>(l);
    draw_list::scene_push_sprite(scene, s);
    const auto rgba = render(scene);
    ASSERT_EQ(rgba.size(), 640u * 360 * 4);
    const auto out = dir / "expected.rgb";
    ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-i", pic, "-vf", c.filter, "-pix_fmt",
                          "rgb24", "-f", "rawvideo", out.string()}));
    const auto expected = ref::read_file(out);
    const auto [x0, y0, w, h] = c.drawn;
    // Confirms that the filter gave exactly the drawn area, three bytes a pixel, before the loops
    // index it.
    ASSERT_EQ(expected.size(), std::size_t(w) * std::size_t(h) * 3);
    // Inside the box, one pixel in from its edges.
    std::vector<std::uint8_t> a, b;
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x)
        for (int k = 0; k < 3; ++k) {
          // The two buffers differ in layout: the frame has rows of 640 RGBA pixels and is read
          // from the drawn corner, ffmpeg's picture has rows of w RGB pixels. Alpha is not
          // compared.
          a.push_back(rgba[(std::size_t(y0 + y) * 640 + std::size_t(x0 + x)) * 4 + std::size_t(k)]);
          b.push_back(
              expected[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + std::size_t(k)]);
        }
    EXPECT_GE(ref::psnr(a, b), 35.0);
    // Outside the drawn area the canvas shows.
    if (c.drawn[1] > int(c.box[1])) {
      // Only the contain case gets here. Row 62, column 150 lies inside the box but above the
      // picture, which starts at row 115.
      const std::uint8_t* above = &rgba[(std::size_t(c.box[1] + 2) * 640 + 150) * 4];
      EXPECT_LT(above[0] + above[1] + above[2], 60);
    }
  }
}

// The topmost lit row of each column (-1: nothing lit).
std::vector<int> column_tops(const std::vector<std::uint8_t>& rgba) {
  std::vector<int> tops(640, -1);
  for (int x = 0; x < 640; ++x)
    for (int y = 0; y < 360; ++y)
      if (rgba[(std::size_t(y) * 640 + std::size_t(x)) * 4] > 128) {
        tops[std::size_t(x)] = y;
        break;
      }
  return tops;
}

// Measures a warp by the top edge of a row of equal upright letters: unwarped their tops are
// level, so a change in a column's top row is the warp's own.
class TextWarpRender : public SpriteRender {
 protected:
  std::vector<int> tops(std::optional<clip::TextWarp> warp) {
    clip::TextContent t;
    t.text = "IIIIIIIIIIII";
    t.size = 120;
    t.color = "#FFFFFF";
    t.warp = warp;
    t.sizing = clip::TextSizing::hug;  // the raster is as wide as the text: the warp spans it
    return column_tops(render(title_scene(t, {0.1f, 0.3f, 0.8f, 0.4f})));
  }
};

// The mean shift of the top edge (up positive) against the flat text over a stretch of the
// ink's width (fractions from its left end).
double shift(const std::vector<int>& flat, const std::vector<int>& warped, double from, double to) {
  // The ink's ends come from the flat text alone, so the same fractions mean the same columns for
  // every warp. The flat text must have ink, since the ends are used as indices; the test asserts
  // that first.
  int x0 = -1, x1 = -1;
  for (int x = 0; x < 640; ++x)
    if (flat[std::size_t(x)] >= 0) {
      if (x0 < 0) x0 = x;
      x1 = x;
    }
  double sum = 0;
  int n = 0;
  for (int x = int(x0 + from * (x1 - x0)); x <= int(x0 + to * (x1 - x0)); ++x)
    if (flat[std::size_t(x)] >= 0 && warped[std::size_t(x)] >= 0) {
      // Rows count downwards, so flat minus warped is positive when the edge rose: from row 150 to
      // row 140 gives +10.
      sum += flat[std::size_t(x)] - warped[std::size_t(x)];
      ++n;
    }
  return n ? sum / n : 0.0;
}

TEST_F(TextWarpRender, ArcLiftsTheMiddleAndWaveTiltsTheHalves) {
  const auto flat = tops(std::nullopt);
  ASSERT_GE(*std::ranges::max_element(flat), 0) << "no text drawn";

  const auto up = tops(clip::TextWarp{clip::WarpKind::arc, 0.3f, 1, 0});
  const auto down = tops(clip::TextWarp{clip::WarpKind::arc, -0.3f, 1, 0});
  const double middle = shift(flat, up, 0.45, 0.55);
  EXPECT_GT(middle, 8);
  // The ends are held to a third of the middle's lift, which tells an arc from a text that simply
  // moved up as a whole.
  EXPECT_LT(std::fabs(shift(flat, up, 0, 0.08)), middle / 3);
  EXPECT_LT(std::fabs(shift(flat, up, 0.92, 1)), middle / 3);
  EXPECT_NEAR(shift(flat, down, 0.45, 0.55), -middle, 2);

  // One wave: the first quarter goes down, the third up, by the same amount; the middle stays.
  const auto wave = tops(clip::TextWarp{clip::WarpKind::wave, 0.2f, 1, 0});
  const double first = shift(flat, wave, 0.2, 0.3), third = shift(flat, wave, 0.7, 0.8);
  EXPECT_LT(first, -4);
  EXPECT_NEAR(third, -first, 2);
  EXPECT_NEAR(shift(flat, wave, 0.48, 0.52), 0, 2);
}

TEST_F(SpriteRender, GradientTextRunsFromItsFirstColourToItsLast) {
  clip::TextContent t;
  t.text = "IIIIIIIIIIII";
  t.size = 120;
  t.color = "#FFFFFF";
  t.sizing = clip::TextSizing::hug;
  t.paint = clip::TextPaint{};
  t.paint->gradient = clip::TextGradient{};
  t.paint->gradient->stops = {{0, "#FF0000"}, {1, "#0000FF"}};
  const auto rgba = render(title_scene(t, {0.1f, 0.3f, 0.8f, 0.4f}));
  // Mean colour of the strongly inked pixels in the left and right fifths of the ink.
  int x0 = 640, x1 = -1;
  auto lit = [&](int x, int y) {
    const std::uint8_t* p = &rgba[(std::size_t(y) * 640 + std::size_t(x)) * 4];
    // Red plus blue finds ink at both ends of the gradient, as pure red and pure blue each sum to
    // 255. Testing one channel would lose half the text.
    return int(p[0]) + int(p[2]) > 200;
  };
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x)
      if (lit(x, y)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
  ASSERT_GT(x1, x0) << "no text drawn";
  auto mean = [&](double from, double to) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = 0; y < 360; ++y)
      for (int x = int(x0 + from * (x1 - x0)); x <= int(x0 + to * (x1 - x0)); ++x)
        if (lit(x, y)) {
          const std::uint8_t* p = &rgba[(std::size_t(y) * 640 + std::size_t(x)) * 4];
          for (int i = 0; i < 3; ++i) sum[std::size_t(i)] += p[i];
          ++n;
        }
    // With no lit pixel the divisor is 1 and the mean stays zero, which fails the lower bounds
    // below instead of dividing by zero.
    for (auto& v : sum) v /= std::max(n, 1);
    return sum;
  };
  const auto left = mean(0, 0.2), right = mean(0.8, 1);
  // The bounds are two thirds and one third of 255. A straight blend averages a tenth of the way
  // in over the first fifth, about 230 red and 25 blue.
  EXPECT_GT(left[0], 170);
  EXPECT_LT(left[2], 85);
  EXPECT_GT(right[2], 170);
  EXPECT_LT(right[0], 85);
  EXPECT_LT(left[1] + right[1], 20);
}

using ref::add_picture;

// The scene of a picture clip over the middle quarter of the 640x360 frame.
draw_list::Scene picture_scene(const qm_core::model::project::Project& project,
                               const clip::Clip& c) {
  // The box spans x 160 to 480 and y 90 to 270, so the 160x90 pictures used with it are drawn at
  // twice their size.
  Placed placed;
  placed.x = placed.y = 0.25f;
  placed.width = placed.height = 0.5f;
  draw_list::Scene scene;
  std::vector<draw_list::PrivacyShape> privacy;
  clip_layers(project, c, placed, {}, FrameSize{640, 360, 360.0f / 1080}, {}, scene, privacy);
  return scene;
}

// A graded picture clip: the grade's sliders move each channel as the video layer's do.
TEST_F(SpriteRender, PictureGradeMovesItsColours) {
  auto project = qm_core::model::project::new_project("t");
  const auto flat = add_picture(project, ref::work_dir() / "flat.png", "color=c=0x806040:s=160x90");
  const std::array<double, 3> base{0x80 / 255.0, 0x60 / 255.0, 0x40 / 255.0};
  struct Row {
    const char* name;
    std::function<void(clip::ColorGrade&)> set;
    std::function<double(int, std::array<double, 3>)> expected;  // channel, source
  };
  // Worked for the source's red, 128: brightness +40 adds 0.1, giving 153.5, and contrast +50
  // gives about 128.3, as it lies next to the pivot of 0.5. Saturation -100 brings all three
  // channels to the luma, about 100.5.
  const Row rows[] = {
      {"no grade", [](clip::ColorGrade&) {}, [](int c, auto s) { return s[std::size_t(c)]; }},
      {"brightness +40", [](clip::ColorGrade& g) { g.brightness = 40; },
       [](int c, auto s) { return s[std::size_t(c)] + 0.25 * 0.4; }},
      {"contrast +50", [](clip::ColorGrade& g) { g.contrast = 50; },
       [](int c, auto s) { return (s[std::size_t(c)] - 0.5) * 1.5 + 0.5; }},
      {"saturation -100", [](clip::ColorGrade& g) { g.saturation = -100; },
       [](int, auto s) { return 0.2126 * s[0] + 0.7152 * s[1] + 0.0722 * s[2]; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clip::Clip c;
    c.kind = clip::ClipKind::Image;
    c.media_id = flat;
    clip::ColorGrade g;
    r.set(g);
    // A neutral grade is left unset, so the first row also checks that the layer then carries no
    // grade at all.
    if (!g.is_neutral()) c.grade = g;
    const auto scene = picture_scene(project, c);
    ASSERT_EQ(scene.sprites.size(), 1u);
    EXPECT_EQ(scene.sprites[0].layer->grade.has_value(), !g.is_neutral());
    const auto rgba = render(scene);
    // The frame's centre pixel is deep inside a flat picture, so neither scaling nor the box's
    // edges affect it.
    const std::uint8_t* px = &rgba[(std::size_t(180) * 640 + 320) * 4];
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(px[ch], std::clamp(r.expected(ch, base), 0.0, 1.0) * 255, 1.5) << ch;
  }
}

// Enhance sharpens an enlarged picture's edges and leaves flat colour alone.
TEST_F(SpriteRender, EnhanceSharpensEdgesOnly) {
  const auto dir = ref::work_dir();
  auto project = qm_core::model::project::new_project("t");
  const auto edges = add_picture(project, dir / "edges.png", "testsrc2=s=160x90");
  const auto flat = add_picture(project, dir / "flat.png", "color=c=0x806040:s=160x90");
  auto draw = [&](qm_core::MediaId id, std::optional<float> enhance) {
    clip::Clip c;
    c.kind = clip::ClipKind::Image;
    c.media_id = id;
    c.enhance = enhance;
    return render(picture_scene(project, c));
  };
  // The sum of the luma steps between neighbours across the drawn box.
  auto steps = [](const std::vector<std::uint8_t>& rgba) {
    double sum = 0;
    // Stays five pixels inside the drawn box, so the large step from picture to canvas is not
    // counted.
    for (int y = 95; y < 265; ++y)
      for (int x = 165; x < 475; ++x) {
        const std::size_t i = (std::size_t(y) * 640 + std::size_t(x)) * 4;
        // Offsets 1 and 5 are the green of this pixel and of its right neighbour; green stands in
        // for luma.
        sum += std::abs(int(rgba[i + 1]) - int(rgba[i + 5]));
      }
    return sum;
  };
  const double plain = steps(draw(edges, std::nullopt)), sharp = steps(draw(edges, 1.0f));
  EXPECT_GT(sharp, plain * 1.05);
  const auto flat_plain = draw(flat, std::nullopt), flat_sharp = draw(flat, 1.0f);
  for (int ch = 0; ch < 3; ++ch) {
    const std::size_t i = (std::size_t(180) * 640 + 320) * 4 + std::size_t(ch);
    EXPECT_NEAR(flat_sharp[i], flat_plain[i], 1) << ch;
  }
}

// Lens correction moves a picture's texels along the radius: a line a quarter in from the left
// edge lands where the lens formula sends it.
TEST_F(SpriteRender, LensCorrectionMovesALineAlongTheRadius) {
  auto project = qm_core::model::project::new_project("t");
  // The line covers x 39 to 41, so its middle is 40, a quarter of the width of 160.
  const auto line = add_picture(project, ref::work_dir() / "line.png",
                                "color=c=white:s=160x90,drawbox=x=39:y=0:w=2:h=90:c=black:t=fill");
  auto darkest_column = [&](std::optional<float> lens) {
    clip::Clip c;
    c.kind = clip::ClipKind::Image;
    c.media_id = line;
    c.lens_correction = lens;
    const auto rgba = render(picture_scene(project, c));
    // The line's middle: the centroid of darkness along the centre row.
    double sum = 0, weight = 0;
    // Only the left half is scanned, from ten pixels inside the box, because dark canvas beyond
    // the edge would pull the centroid towards it.
    for (int x = 170; x < 320; ++x) {
      const double dark = 255 - rgba[(std::size_t(180) * 640 + std::size_t(x)) * 4];
      sum += dark * x;
      weight += dark;
    }
    return weight > 0 ? sum / weight : -1;
  };
  EXPECT_NEAR(darkest_column(std::nullopt), 160 + 0.25 * 320, 1);
  // Amount 1: bend −0.3, no zoom. The shown u whose source is 0.25, found by halving.
  const double aspect = 16.0 / 9, bend = -0.3;
  // Gives the source position for a shown one on the centre row, where the vertical offset is
  // zero. The radius is scaled so that r2 is 1 at the picture's corner. For example, u = 0.25
  // reads from about 0.264, so the line at 0.25 must show further left.
  auto source_u = [&](double u) {
    const double px = (u - 0.5) * aspect;
    const double r2 = px * px / (0.25 * (aspect * aspect + 1));
    return 0.5 + (u - 0.5) * (1 + bend * r2);
  };
  double lo = 0, hi = 0.5;
  // Halving works because source_u rises throughout 0 to 0.5, from about 0.114 to 0.5. It settles
  // near 0.2326, which puts the line at about 234.4 instead of 240, well beyond the tolerance of
  // 1.
  for (int i = 0; i < 60; ++i) ((source_u((lo + hi) / 2) < 0.25) ? lo : hi) = (lo + hi) / 2;
  EXPECT_NEAR(darkest_column(1.0f), 160 + lo * 320, 1);
}

}  // namespace
}  // namespace qm_engine::layers
