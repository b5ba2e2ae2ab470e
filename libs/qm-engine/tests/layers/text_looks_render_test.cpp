// Animated, tinted and masking texts and graded pictures drawn on the software GPU, against
// outside references: hb-shape's advances, positions worked by hand, cairo's glyphs and
// ffmpeg's lut3d.
#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "compositor/references.hpp"
#include "layers/sprite_support.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/layers/clip_layers.hpp"

namespace qm_engine::layers {
namespace text_looks_render_test {

namespace clip = qm_core::model::clip;
namespace ease = qm_core::model::animation::easing;
namespace ref = qm_engine::compositor::testing;
using compositor::Compositor;

constexpr int kW = 640, kH = 360;
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextLooks : public gpu::testing::LavapipeTest {
 protected:
  std::vector<std::uint8_t> render(const draw_list::Scene& scene) {
    auto comp = Compositor::create(ctx, kW, kH, gpu::TextureFormat::Rgba8Unorm);
    EXPECT_TRUE(comp.has_value());
    if (!comp) return {};
    (*comp)->render(scene);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE((*comp)->read_rgba(rgba).has_value());
    return rgba;
  }
};

const std::uint8_t* px(const std::vector<std::uint8_t>& rgba, int x, int y) {
  return &rgba[(std::size_t(y) * kW + std::size_t(x)) * 4];
}

// A black canvas, so that drawn pixels are the layers' own values.
draw_list::Scene black_scene() {
  draw_list::Scene scene;
  scene.background_set = 1;
  scene.background = {0, 0, 0};
  return scene;
}

// One text clip over the box (fractions of the frame) at `seconds`, at 1 output px per 1080p px.
void add_text(draw_list::Scene& scene, const clip::TextContent& t, std::array<float, 4> box,
              double seconds, bool mask = false, const LayerAdjust& adjust = {}) {
  clip::Clip c;
  c.kind = clip::ClipKind::Title;
  c.duration = qm_core::Time{10'000'000};
  c.mask = mask;
  c.content = clip::ClipContent(std::in_place_type<clip::TextContent>, t);
  Placed placed;
  placed.x = box[0];
  placed.y = box[1];
  placed.width = box[2];
  placed.height = box[3];
  std::vector<draw_list::PrivacyShape> privacy;
  clip_layers({}, c, placed, qm_core::Time{std::int64_t(seconds * 1e6)}, FrameSize{kW, kH, 1},
              adjust, scene, privacy);
}

clip::TextContent white_text(std::string text, float size) {
  clip::TextContent t;
  t.text = std::move(text);
  t.size = size;
  t.font = "DejaVu Sans";
  t.color = "#FFFFFF";
  return t;
}

// Columns and rows of pixels brighter than `level` in any channel: right edge exclusive.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};
Ink ink_of(const std::vector<std::uint8_t>& rgba, int level, int x0 = 0, int x1 = kW) {
  Ink ink;
  for (int y = 0; y < kH; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = px(rgba, x, y);
      if (std::max({p[0], p[1], p[2]}) > level) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x + 1);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y + 1);
      }
    }
  return ink;
}

struct HbGlyph {
  std::uint32_t id = 0;
  double pen = 0, ax = 0, xb = 0, w = 0;  // px
};
// hb-shape's glyphs of the text in DejaVu Sans at `size` px, pens running from 0.
std::vector<HbGlyph> hb_glyphs(const std::filesystem::path& dir, const std::string& text,
                               double size) {
  const auto out = dir / "shape.json";
  EXPECT_TRUE(ref::run({"hb-shape", "--output-format=json", "--no-glyph-names", "--show-extents",
                        "--output-file=" + out.string(), kFont, text}));
  const auto bytes = ref::read_file(out);
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Face face = nullptr;
  FT_New_Face(lib, kFont.c_str(), 0, &face);
  const double k = size / double(face->units_per_EM);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  std::vector<HbGlyph> glyphs;
  double pen = 0;
  for (const auto& g : nlohmann::json::parse(std::string(bytes.begin(), bytes.end()))) {
    HbGlyph h;
    h.id = g["g"].get<std::uint32_t>();
    h.pen = pen;
    h.ax = g["ax"].get<double>() * k;
    h.xb = g["xb"].get<double>() * k;
    h.w = g["w"].get<double>() * k;
    glyphs.push_back(h);
    pen += h.ax;
  }
  return glyphs;
}

// Each letter comes in on its own: with a step entrance one second apart, the drawn ink ends
// where hb-shape puts the right edge of the last letter shown. Edges are read where the ink
// passes half coverage, so they fall on the rounded outline edge.
TEST_F(TextLooks, LettersComeInAtHbShapesAdvances) {
  const std::string text = "Hamburg";
  auto t = white_text(text, 60);
  t.sizing = clip::TextSizing::hug;
  clip::TextAnimator a;
  a.unit = clip::TextUnit::character;
  a.opacity = 0;
  a.duration = qm_core::Time{0};
  a.stagger = qm_core::Time{1'000'000};
  t.animator = a;
  const std::array<float, 4> box{0.1f, 0.3f, 0.8f, 0.4f};
  const auto glyphs = hb_glyphs(ref::work_dir(), text, 60);
  ASSERT_EQ(glyphs.size(), text.size());

  auto frame_at = [&](double s) {
    auto scene = black_scene();
    add_text(scene, t, box, s);
    return render(scene);
  };
  const Ink all = ink_of(frame_at(30), 127);
  ASSERT_FALSE(all.empty()) << "no text drawn";
  // Where the pen starts: the first glyph's ink begins at its bearing.
  const double origin = all.left - glyphs[0].xb;
  for (std::size_t shown = 1; shown <= glyphs.size(); ++shown) {
    SCOPED_TRACE(shown);
    const Ink ink = ink_of(frame_at(double(shown) - 0.5), 127);
    ASSERT_FALSE(ink.empty());
    double right = -1e9;
    for (std::size_t i = 0; i < shown; ++i)
      right = std::max(right, origin + std::round(glyphs[i].pen) + glyphs[i].xb + glyphs[i].w);
    EXPECT_NEAR(ink.right, right, 1.0);
    EXPECT_EQ(ink.left, all.left) << "letters come in where they rest";
  }
  EXPECT_TRUE(ink_of(frame_at(-0.5), 12).empty()) << "nothing before the first letter starts";
}

// Three words, each rising 60 px into place over a second, half a second apart, from 0.2
// opacity: at 0.75 s the first has come 75 %, the second 25 %, the third not at all.
TEST_F(TextLooks, WordsStandWhereTheirEntrancesHaveBroughtThem) {
  auto t = white_text("MMM MMM MMM", 48);
  t.sizing = clip::TextSizing::hug;
  clip::TextAnimator a;
  a.unit = clip::TextUnit::word;
  a.opacity = 0.2f;
  a.y = 60;
  a.duration = qm_core::Time{1'000'000};
  a.stagger = qm_core::Time{500'000};
  a.easing = qm_core::model::animation::Easing{ease::Linear{}};
  t.animator = a;
  const std::array<float, 4> box{0.05f, 0.2f, 0.9f, 0.4f};
  auto frame_at = [&](double s) {
    auto scene = black_scene();
    add_text(scene, t, box, s);
    return render(scene);
  };
  const auto rest = frame_at(5);
  const auto moving = frame_at(0.75);
  // The words' columns in the resting frame.
  std::vector<std::pair<int, int>> words;
  bool in = false;
  for (int x = 0; x < kW; ++x) {
    bool lit = false;
    for (int y = 0; y < kH && !lit; ++y) lit = px(rest, x, y)[0] > 128;
    if (lit && !in) words.emplace_back(x, x + 1);
    if (lit) words.back().second = x + 1;
    in = lit;
  }
  // Letters of a word stand closer than a space (15 px at this size): join them.
  for (std::size_t i = 1; i < words.size();)
    if (words[i].first - words[i - 1].second < 12) {
      words[i - 1].second = words[i].second;
      words.erase(words.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  ASSERT_EQ(words.size(), 3u);
  struct Expect {
    double rise_left;  // px still below the resting place
    double opacity;
  };
  const Expect expected[] = {
      {60 * 0.25, 0.2 + 0.8 * 0.75}, {60 * 0.75, 0.2 + 0.8 * 0.25}, {60, 0.2}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto [x0, x1] = words[i];
    int peak = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = x0; x < x1; ++x) peak = std::max<int>(peak, px(moving, x, y)[0]);
    EXPECT_NEAR(peak, expected[i].opacity * 255, 3);
    // Top edges at half of each frame's own peak.
    const Ink at_rest = ink_of(rest, 128, x0, x1);
    const Ink now = ink_of(moving, peak / 2, x0, x1);
    EXPECT_NEAR(now.top - at_rest.top, expected[i].rise_left, 1.0);
    EXPECT_NEAR(now.left, at_rest.left, 1.0);
  }
}

// A white text with a thick red outline tinted green: the outline's red is kept exactly, the
// letters take the tint.
TEST_F(TextLooks, KeptColoursStayUnderATint) {
  auto t = white_text("HI", 150);
  t.stroke = "#FF0000";
  t.stroke_width = 14;
  LayerAdjust green;
  green.tint_on = true;
  green.tint = {0, 1, 0};
  // The same text twice: on the left as the clip gives it, on the right without keep colours.
  auto scene = black_scene();
  add_text(scene, t, {0, 0.1f, 0.5f, 0.8f}, 0, false, green);
  add_text(scene, t, {0.5f, 0.1f, 0.5f, 0.8f}, 0, false, green);
  ASSERT_EQ(scene.sprites.size(), 2u);
  EXPECT_NE(scene.sprites[0].layer->keep_colors[0], 0u);
  TextLayer plain = *scene.sprites[1].layer;
  plain.keep_colors = {};
  scene.sprites[1].layer = std::make_shared<const TextLayer>(plain);
  const auto rgba = render(scene);
  auto count = [&](int x0, int x1) {
    std::array<int, 3> n{};  // exactly red, tint green, still white
    for (int y = 0; y < kH; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* p = px(rgba, x, y);
        if (p[0] == 255 && p[1] == 0 && p[2] == 0) ++n[0];
        if (p[1] == 255 && p[0] == 0 && p[2] == 0) ++n[1];
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++n[2];
      }
    return n;
  };
  const auto kept = count(0, kW / 2);
  EXPECT_GT(kept[0], 400) << "the outline stays exactly #FF0000";
  EXPECT_GT(kept[1], 1000) << "the letters take the tint";
  EXPECT_EQ(kept[2], 0);
  const auto tinted = count(kW / 2, kW);
  EXPECT_EQ(tinted[0], 0) << "without keep colours the tint covers the outline too";
  EXPECT_GT(tinted[1], kept[1] + 400);
}

// A masking text shows the picture under it only inside its letters: the frame against cairo's
// coverage of hb-shape's glyphs laid over ffmpeg's picture.
TEST_F(TextLooks, TextMatteShowsThePictureThroughCairosGlyphs) {
  const auto dir = ref::work_dir();
  const auto pic = (dir / "under.png").string();
  const auto white = (dir / "white.png").string();
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=640x360,eq=brightness=0.3", "-frames:v", "1", pic}));
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=white:s=640x360", "-frames:v", "1", white}));
  const std::string text = "QUILL";
  const double size = 150;
  auto t = white_text(text, float(size));
  auto frame_over = [&](const std::string& picture) {
    auto scene = black_scene();
    TextLayer under;
    under.source = ImageSource{picture, 640};
    under.fit = 2;
    under.size = {float(kW), float(kH)};
    draw_list::Sprite s;
    s.layer = std::make_shared<const TextLayer>(under);
    draw_list::scene_push_sprite(scene, s);
    add_text(scene, t, {0, 0.1f, 1, 0.8f}, 0, true);
    EXPECT_EQ(scene.order.back(), std::uint8_t(draw_list::SceneKind::SpriteOverFrame));
    return render(scene);
  };
  const auto over_white = frame_over(white);
  const Ink ours = ink_of(over_white, 8);
  ASSERT_FALSE(ours.empty()) << "the matte showed nothing";
  EXPECT_GT(ours.left, 20) << "outside the letters the picture is gone";

  // cairo's coverage of the same glyphs, pens rounded as the text system places them.
  const auto glyphs = hb_glyphs(dir, text, size);
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, kFont.c_str(), 0, &face), 0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
  cairo_t* cr = cairo_create(surface);
  cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  cairo_set_font_face(cr, cface);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  std::vector<cairo_glyph_t> drawn;
  for (const auto& g : glyphs) drawn.push_back({g.id, 50 + std::round(g.pen), 250});
  cairo_show_glyphs(cr, drawn.data(), int(drawn.size()));
  cairo_surface_flush(surface);
  const unsigned char* cov = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  int cl = kW, ct = kH;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (cov[y * stride + x] > 8) {
        cl = std::min(cl, x);
        ct = std::min(ct, y);
      }
  ASSERT_LT(cl, kW);

  const auto under = frame_over(pic);
  const auto raw = dir / "under.rgb";
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-i", pic, "-pix_fmt", "rgb24", "-f",
                        "rawvideo", raw.string()}));
  const auto picture = ref::read_file(raw);
  ASSERT_EQ(picture.size(), std::size_t(kW) * kH * 3);
  // The mean difference over the text's box, cairo's glyphs moved onto ours (within a pixel).
  auto mean_difference = [&](int dx, int dy) {
    double sum = 0;
    std::size_t n = 0;
    for (int y = std::max(ours.top - 4, 0); y < std::min(ours.bottom + 4, kH); ++y)
      for (int x = std::max(ours.left - 4, 0); x < std::min(ours.right + 4, kW); ++x) {
        const int sx = x - dx, sy = y - dy;
        const double a =
            sx >= 0 && sx < kW && sy >= 0 && sy < kH ? cov[sy * stride + sx] / 255.0 : 0;
        for (int c = 0; c < 3; ++c) {
          const double expected =
              picture[(std::size_t(y) * kW + std::size_t(x)) * 3 + std::size_t(c)] * a;
          sum += std::fabs(px(under, x, y)[c] - expected);
          ++n;
        }
      }
    return sum / double(n);
  };
  double best = 1e9;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      best = std::min(best, mean_difference(ours.left - cl + dx, ours.top - ct + dy));
  std::printf("text matte against cairo: mean difference %.3f / 255 over the text's box\n", best);
  EXPECT_LT(best, 3.0);

  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_font_face_destroy(cface);
  cairo_surface_destroy(surface);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// A picture clip graded through a .cube file against ffmpeg's lut3d of the same file.
TEST_F(TextLooks, PictureThroughItsLutMatchesFfmpegsLut3d) {
  const auto dir = ref::work_dir();
  const auto cube = dir / "look.cube";
  {
    std::ofstream out(cube);
    out << "TITLE \"look\"\nLUT_3D_SIZE 9\n";
    for (int b = 0; b < 9; ++b)
      for (int g = 0; g < 9; ++g)
        for (int r = 0; r < 9; ++r) {
          const double R = r / 8.0, G = g / 8.0, B = b / 8.0;
          out << R * R << ' ' << std::sqrt(G) << ' ' << 1 - 0.6 * B + 0.3 * R * G << '\n';
        }
  }
  const auto pic = dir / "picture.png";
  auto project = qm_core::model::project::new_project("t");
  clip::Clip c;
  c.kind = clip::ClipKind::Image;
  c.media_id = ref::add_picture(project, pic, "testsrc2=s=320x180", 320, 180);
  clip::ColorGrade grade;
  grade.lut = clip::LutRef{cube.string(), "look", 9, 100, false};
  c.grade = grade;
  Placed placed;
  placed.x = placed.y = 0.25f;
  placed.width = placed.height = 0.5f;
  auto scene = black_scene();
  std::vector<draw_list::PrivacyShape> privacy;
  clip_layers(project, c, placed, {}, FrameSize{kW, kH, 1}, {}, scene, privacy);
  ASSERT_EQ(scene.sprites.size(), 1u);
  EXPECT_EQ(scene.sprites[0].layer->lut, cube.string());
  const auto rgba = render(scene);

  const auto out = dir / "expected.rgb";
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-i", pic.string(), "-vf",
                        "lut3d=file=" + cube.string() + ":interp=trilinear", "-pix_fmt", "rgb24",
                        "-f", "rawvideo", out.string()}));
  const auto expected = ref::read_file(out);
  ASSERT_EQ(expected.size(), 320u * 180 * 3);
  std::vector<std::uint8_t> a, b, plain;
  const auto src = dir / "plain.rgb";
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-i", pic.string(), "-pix_fmt", "rgb24",
                        "-f", "rawvideo", src.string()}));
  const auto source = ref::read_file(src);
  for (int y = 1; y < 179; ++y)
    for (int x = 1; x < 319; ++x)
      for (int k = 0; k < 3; ++k) {
        const std::size_t i = (std::size_t(y) * 320 + std::size_t(x)) * 3 + std::size_t(k);
        a.push_back(px(rgba, 160 + x, 90 + y)[k]);
        b.push_back(expected[i]);
        plain.push_back(source[i]);
      }
  const double db = ref::psnr(a, b);
  std::printf(
      "picture through its LUT against ffmpeg lut3d: %.1f dB (the ungraded picture: %.1f dB)\n", db,
      ref::psnr(plain, b));
  EXPECT_GE(db, 38.0);
  EXPECT_LT(ref::psnr(plain, b), 25.0) << "the table changes the picture visibly";
}

}  // namespace text_looks_render_test
}  // namespace qm_engine::layers
