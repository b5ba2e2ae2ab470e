// The rasteriser against cairo drawing the same glyphs at the same positions, the ink box
// against hb-shape's glyph extents, colour emoji, per-run alpha, unit boxes and bad input.
#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "qm/engine/text/rendered_text.hpp"
#include "text/glyph_cache.hpp"
#include "text/system_impl.hpp"
#include "text/text_support.hpp"

namespace {

using namespace qm_engine::text;
using namespace qm_text_test;

// The box starts inside out, so the first inked pixel sets all four sides. `right` and `bottom`
// are one past the last inked pixel. A picture without ink leaves it inside out.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Looks at the alpha byte of each RGBA pixel, so the faintest antialiased edge counts as ink and
// the colour doesn't matter. A single inked pixel at x 3, y 5 gives left 3, top 5, right 4, bottom
// 6.
Ink ink_of(const RenderedText& r) {
  Ink ink;
  for (std::uint32_t y = 0; y < r.height; ++y)
    for (std::uint32_t x = 0; x < r.width; ++x)
      if (r.pixels[(static_cast<std::size_t>(y) * r.width + x) * 4 + 3] > 0) {
        ink.left = std::min<int>(ink.left, static_cast<int>(x));
        ink.top = std::min<int>(ink.top, static_cast<int>(y));
        ink.right = std::max<int>(ink.right, static_cast<int>(x) + 1);
        ink.bottom = std::max<int>(ink.bottom, static_cast<int>(y) + 1);
      }
  return ink;
}

TEST(TextRaster, MatchesCairoAndHbShapeExtents) {
  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.text = "Hamburgefonstiv Quartz";
  spec.font = "DejaVu Sans";
  spec.size = 48;
  spec.auto_width = true;
  spec.color = {255, 255, 255, 255};
  const RenderedText ours = render_text(sys, spec, false);
  // The picture doesn't carry its glyph positions, so the same spec is laid out again to get the
  // glyphs and the baseline that cairo is to draw.
  const BuiltLayout built = build_layout(sys, spec);
  const LayoutLine& line = built.layout.lines().at(0);
  ASSERT_GT(ours.width, 0u);

  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, kDejaVuSans.c_str(), 0, &face), 0);
  // One byte of coverage per pixel and the same size as our picture, so the two can be compared
  // pixel by pixel.
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_A8, static_cast<int>(ours.width), static_cast<int>(ours.height));
  cairo_t* cr = cairo_create(surface);
  // Hinting is off here and in the font options below, metrics included; otherwise cairo would
  // reshape or move the outlines and the difference would no longer be about rasterising.
  cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  cairo_set_font_face(cr, cface);
  cairo_set_font_size(cr, 48);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  std::vector<cairo_glyph_t> glyphs;
  // Each glyph goes to a whole pixel. `x_offset` is a fraction of the font size: at x 10.4 with an
  // offset of 0.01 and size 48 the pen is at 10.88 and the glyph is drawn at 11.
  for (const LayoutGlyph& g : line.glyphs)
    glyphs.push_back(
        {g.glyph, std::round(g.x + g.x_offset * g.font_size), std::round(line.baseline)});
  cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  // Pending drawing must reach the memory before the bytes are read directly.
  cairo_surface_flush(surface);
  const unsigned char* ref = cairo_image_surface_get_data(surface);
  // Cairo may pad its rows, so the reference is indexed by its stride and ours by the width.
  const int stride = cairo_image_surface_get_stride(surface);
  double diff = 0;
  for (std::uint32_t y = 0; y < ours.height; ++y)
    for (std::uint32_t x = 0; x < ours.width; ++x)
      diff += std::abs(int{ours.pixels[(static_cast<std::size_t>(y) * ours.width + x) * 4 + 3]} -
                       int{ref[y * static_cast<std::size_t>(stride) + x]});
  // The mean difference in alpha per pixel, on a scale of 0 to 255, taken over the whole picture
  // with its empty parts. Edge pixels may differ a little, but a glyph that is missing or out of
  // place adds up quickly.
  EXPECT_LT(diff / (double(ours.width) * ours.height), 2.0);
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_font_face_destroy(cface);
  cairo_surface_destroy(surface);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  // Ink box against the union of hb-shape's glyph extents at hb-shape's pen positions.
  const auto out = run_program({"hb-shape", "--output-format=json", "--no-glyph-names",
                                "--show-extents", kDejaVuSans.string(), spec.text});
  ASSERT_TRUE(out);
  const double k = 48.0 / units_per_em(kDejaVuSans);
  // Glyphs are drawn at whole pixels: the pen rounded.
  double pen = 0, left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const auto& g : nlohmann::json::parse(*out)) {
    // A glyph without width, such as the space, has no ink and would stretch the box to its
    // origin; its advance still moves the pen.
    if (g["w"].get<double>() != 0) {
      // Only the drawing position is rounded. The pen itself keeps its fraction, or the rounding
      // errors would add up along the line.
      const double at = std::round(pen);
      left = std::min(left, at + g["xb"].get<double>() * k);
      right = std::max(right, at + (g["xb"].get<double>() + g["w"].get<double>()) * k);
      // Font units run upwards and the picture downwards, so the bearing is subtracted from the
      // baseline. The height hb-shape reports is negative: a bearing of 1500 with a height of
      // -1500 puts the bottom exactly on the baseline.
      top = std::min(top, line.baseline - g["yb"].get<double>() * k);
      bottom = std::max(bottom, line.baseline - (g["yb"].get<double>() + g["h"].get<double>()) * k);
    }
    pen += g["ax"].get<double>() * k;
  }
  const Ink ink = ink_of(ours);
  // One pixel of room, since an edge at a fraction of a pixel still inks the whole pixel it
  // touches.
  EXPECT_NEAR(ink.left, left, 1.0);
  EXPECT_NEAR(ink.right, right, 1.0);
  EXPECT_NEAR(ink.top, top, 1.0);
  EXPECT_NEAR(ink.bottom, bottom, 1.0);
}

TEST(TextRaster, ColourEmojiKeepsItsColours) {
  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.text = "ok 👍";
  spec.font = "DejaVu Sans";
  spec.size = 64;
  spec.auto_width = true;
  // Black text, so the letters can't pass the red and green thresholds below and only the emoji's
  // own colours are counted.
  spec.color = {0, 0, 0, 255};
  const RenderedText r = render_text(sys, spec, false);
  std::size_t coloured = 0;
  // Nearly opaque pixels with strong red and green; the alpha limit leaves out soft edges.
  for (std::size_t i = 0; i + 3 < r.pixels.size(); i += 4)
    if (r.pixels[i + 3] > 200 && r.pixels[i] > 150 && r.pixels[i + 1] > 100) ++coloured;
  EXPECT_GT(coloured, 200u);
}

// A title whose size changes every frame, as one scaling in or a preview scrubbed through it:
// the glyph images a long-lived drawer keeps stay within the cache's bound, and a size drawn
// again after the cache started over draws as it did.
TEST(TextRaster, ASizeChangingEveryFrameKeepsTheGlyphCacheBounded) {
  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.text = "Plan less, ship more";
  spec.font = "DejaVu Sans";
  spec.auto_width = true;
  spec.color = {255, 255, 255, 255};
  spec.size = 96;
  // Drawn while the cache is fresh, to be compared byte for byte with the same size after the run.
  const RenderedText first = render_text(sys, spec, false);
  std::size_t most = 0;
  for (int frame = 0; frame < 300; ++frame) {
    // From 80 to 199.6 in steps of 0.4, so each frame asks for glyph images at a size the frame
    // before didn't use.
    spec.size = 80.0f + static_cast<float>(frame) * 0.4f;
    (void)render_text(sys, spec, false);
    // Taken after each frame, since the cache may have been emptied again by the end.
    most = std::max(most, sys.impl().glyphs.held_bytes());
  }
  EXPECT_LE(most, GlyphCache::kept_bytes);
  // Without this the bound would also hold for a run that hardly filled the cache.
  EXPECT_GT(most, GlyphCache::kept_bytes / 2) << "the run never reached the bound";
  spec.size = 96;
  const RenderedText again = render_text(sys, spec, false);
  EXPECT_EQ(again.width, first.width);
  EXPECT_EQ(again.height, first.height);
  EXPECT_EQ(again.pixels, first.pixels);
}

// The mend: a span's own alpha travels with its glyphs, even in the text's own colour.
TEST(TextRaster, EachRunKeepsItsOwnAlpha) {
  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.font = "DejaVu Sans";
  spec.size = 40;
  spec.auto_width = true;
  spec.color = {255, 0, 0, 255};
  // Both spans hold the same letters, so they are equally wide and the middle of the picture
  // divides them.
  SpanSpec solid, half;
  solid.text = "MMMM";
  half.text = "MMMM";
  half.color = Rgba{255, 0, 0, 128};
  spec.spans = {solid, half};
  const RenderedText r = render_text(sys, spec, false);
  int left = 0, right = 0;
  for (std::uint32_t y = 0; y < r.height; ++y)
    for (std::uint32_t x = 0; x < r.width; ++x) {
      // The strongest alpha in each half is kept: the inside of a stem shows the run's full alpha,
      // while its edges are weaker.
      const int a = r.pixels[(static_cast<std::size_t>(y) * r.width + x) * 4 + 3];
      (x < r.width / 2 ? left : right) = std::max(x < r.width / 2 ? left : right, a);
    }
  EXPECT_EQ(left, 255);
  // Full coverage at the span's alpha of 128 must come out as 128, neither raised to the opaque
  // text colour nor applied twice.
  EXPECT_EQ(right, 128);

  const auto [picture, outlines] = render_text_outlines(sys, spec);
  ASSERT_FALSE(outlines.empty());
  // Outlines come in text order here, so the first belongs to the solid span and the last to the
  // half one.
  EXPECT_EQ(outlines.front().color.a, 255);
  EXPECT_EQ(outlines.back().color.a, 128);
}

TEST(TextRaster, MarginsUnitsAndLineLimits) {
  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.text = "two words";
  spec.size = 40;
  spec.auto_width = true;
  spec.unit = TextUnit::Word;
  const RenderedText framed = render_text(sys, spec, true);
  EXPECT_LE(framed.margin_x, 30);
  EXPECT_EQ(framed.unit_ids, (std::vector<std::uint32_t>{0, 1}));
  const RenderedText bare = render_text(sys, spec, false);
  EXPECT_EQ(bare.margin_x, 0);
  EXPECT_EQ(bare.margin_y, 0);
  // The margin is added on both sides, hence twice.
  EXPECT_EQ(framed.width, bare.width + 2u * static_cast<std::uint32_t>(framed.margin_x));

  spec.text = "oo";
  spec.unit = TextUnit::Character;
  EXPECT_EQ(render_text(sys, spec, false).unit_ids.size(), 2u);
  // Letters know their word across lines and spaces, whether spread apart or not.
  spec.text = "ab c\nde";
  const RenderedText letters = render_text(sys, spec, false);
  // Numbers run on through the whole text: a, b, c, d, e are 0 to 4, and neither the space nor the
  // line feed uses one up.
  EXPECT_EQ(letters.unit_ids, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  // The word of each letter by the same index: "ab" is 0, "c" is 1, and "de" on the next line goes
  // on with 2.
  EXPECT_EQ(letters.unit_words, (std::vector<std::uint32_t>{0, 0, 1, 2, 2}));
  spec.glyph_boxes = true;
  EXPECT_EQ(render_text(sys, spec, false).unit_words, letters.unit_words);
  spec.glyph_boxes = false;

  spec.text = "one two three four";
  spec.auto_width = false;
  // Narrow enough at size 40 to put each of the four words on its own line, so there are four line
  // units.
  spec.width = 120;
  spec.unit = TextUnit::Line;
  const RenderedText four = render_text(sys, spec, false);
  EXPECT_EQ(four.unit_ids, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  spec.max_lines = 2;
  spec.unit.reset();
  const RenderedText two = render_text(sys, spec, false);
  // A line is 48 px high at size 40, so two lines make 96; the lines past the limit add no height.
  EXPECT_EQ(two.height, static_cast<std::uint32_t>(std::ceil(2 * 48.0f)));

  // Per-glyph boxes spread their row apart.
  spec = TextSpec{};
  spec.text = "abcde";
  spec.size = 30;
  spec.auto_width = true;
  spec.unit = TextUnit::Character;
  spec.glyph_boxes = true;
  const RenderedText spread = render_text(sys, spec, false);
  ASSERT_EQ(spread.spread_rects.size(), 5u);
  for (std::size_t i = 1; i < 5; ++i)
    EXPECT_GT(spread.spread_rects[i][0], spread.spread_rects[i - 1][0]);
}

TEST(TextRaster, BadInputGivesAPictureOrNothingNeverACrash) {
  const auto dir = work_dir();
  const auto fonts = dir / "fonts";
  std::filesystem::create_directories(fonts / "Broken");
  {
    // The first 600 bytes of a real font: it begins like one, but what its header points to is cut
    // off.
    std::ifstream in(kDejaVuSans, std::ios::binary);
    std::string head(600, '\0');
    in.read(head.data(), 600);
    std::ofstream(fonts / "Broken" / "400.ttf", std::ios::binary) << head;
    std::ofstream(fonts / "notafont.otf") << "plain text";
  }
  // A folder whose name ends like a font file's, next to a text file that does the same.
  std::filesystem::create_directories(fonts / "folder.ttf");
  TextSystem sys = system_with_fonts(fonts);

  struct Row {
    const char* name;
    std::string text;
    std::optional<std::string> font;
  };
  std::string huge;
  while (huge.size() < 100000) huge += "lorem ipsum dolor ";
  // Cut to exactly 100000 bytes, wherever in a word that falls. The text is plain ASCII, so no
  // character is split.
  huge.resize(100000);
  // The second row holds bytes that never occur in UTF-8, a lead byte followed by a bracket, and a
  // three-byte character that ends after two.
  const Row rows[] = {
      {"empty", "", std::nullopt},
      {"invalid utf-8", std::string("ab\xff\xfe cd \xc3(\xe2\x82"), std::nullopt},
      {"truncated font", "Broken", std::string("Broken")},
      {"long", huge, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TextSpec spec;
    spec.text = row.text;
    spec.font = row.font;
    spec.size = 12;
    spec.width = 1200;
    const RenderedText r = render_text(sys, spec, true);
    // Even an empty text has a row of pixels, and the buffer must match the reported size, as four
    // bytes per pixel are read from it.
    EXPECT_GE(r.height, 1u);
    EXPECT_EQ(r.pixels.size(), std::size_t{r.width} * r.height * 4);
    TextMeasureRequest req;
    req.text = row.text;
    req.size = 12;
    EXPECT_GE(measure_text(sys, req, 1200.0f).lines, 1u);
  }
  // A runaway size gives an empty picture instead of gigabytes.
  TextSpec giant;
  giant.text = "big";
  giant.size = 1e6f;
  const RenderedText g = render_text(sys, giant, true);
  // Both the size and the buffer are empty, so a caller has to expect a picture with no pixels
  // even from a text with letters.
  EXPECT_EQ(g.width * g.height, 0u);
  EXPECT_TRUE(g.pixels.empty());

  TextSpec empty;
  empty.unit = TextUnit::Word;
  const auto [blank, outlines] = render_text_outlines(sys, TextSpec{});
  EXPECT_TRUE(outlines.empty());
  EXPECT_GE(blank.height, 1u);
  const RenderedText e = render_text(sys, empty, true);
  // Asking for word units in a text without words gives an empty list, not one empty box.
  EXPECT_TRUE(e.unit_rects.empty());
  EXPECT_FALSE(e.rtl);
}

}  // namespace

namespace {

// Only the ends of straight segments are gathered. That is enough for H and I, whose outlines in
// this font have no curves; a round letter would reach past these points.
TEST(TextRaster, OutlinesLieOnTheDrawnInk) {
  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.text = "HI";
  spec.font = "DejaVu Sans";
  spec.size = 64;
  spec.auto_width = true;
  spec.unit = TextUnit::Character;
  const auto [picture, outlines] = render_text_outlines(sys, spec);
  ASSERT_EQ(outlines.size(), 2u);
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (const GlyphOutline& o : outlines)
    for (const PathSegment& seg : o.path)
      if (const auto* p = std::get_if<LineTo>(&seg)) {
        left = std::min(left, p->p.x);
        right = std::max(right, p->p.x);
        top = std::min(top, p->p.y);
        bottom = std::max(bottom, p->p.y);
      }
  // Compared without any shift: the outlines are in the pixels of the picture returned with them.
  const Ink ink = ink_of(picture);
  EXPECT_NEAR(left, ink.left, 1.0);
  EXPECT_NEAR(right, ink.right, 1.0);
  EXPECT_NEAR(top, ink.top, 1.0);
  EXPECT_NEAR(bottom, ink.bottom, 1.0);
  // Each outline carries the number of its unit, here one per letter.
  EXPECT_EQ(outlines[0].unit, std::optional<std::uint32_t>(0));
  EXPECT_EQ(outlines[1].unit, std::optional<std::uint32_t>(1));
}

}  // namespace
