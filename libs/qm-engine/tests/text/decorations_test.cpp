// Decoration passes on small pictures whose letters are plain squares, so every expected pixel
// follows from the geometry.
#include <gtest/gtest.h>

#include "qm/engine/text/rendered_text.hpp"
#include "text/decorations.hpp"
#include "text/text_support.hpp"

namespace {

using namespace qm_engine::text;

// A letter picture held as two row-major buffers of w * h pixels: px with four bytes a pixel in r,
// g, b, a order, and cov with one coverage byte a pixel. The decoration passes read both and write
// their result back into px, which the tests then look up with at().
struct Canvas {
  std::uint32_t w, h;
  std::vector<std::uint8_t> px, cov;
  Canvas(std::uint32_t W, std::uint32_t H) : w(W), h(H), px(W * H * 4, 0), cov(W * H, 0) {}
  // The far edges are exclusive, so square(15, 15, 25, 25) fills columns and rows 15 to 24. There
  // is no bounds check: a square has to lie inside the canvas.
  void square(int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        px[i * 4] = c.r;
        px[i * 4 + 1] = c.g;
        px[i * 4 + 2] = c.b;
        px[i * 4 + 3] = c.a;
        // Colour alone is not enough: the letter's shape is handed to the passes as coverage, so
        // both buffers have to be filled together.
        cov[i] = 255;
      }
  }
  Rgba at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
  }
  void decorate(const TextSpec& spec, const std::vector<LineEntry>& lines = {}, float pad = 0) {
    // The name is qualified because inside this method a plain decorate would find the method
    // itself. The one pad value is used for both directions and moves the lines into the picture.
    qm_engine::text::decorate(spec, Picture{w, h, px, cov}, lines, pad, pad);
  }
};

constexpr Rgba kWhite{255, 255, 255, 255}, kBlue{0, 0, 255, 255}, kRed{255, 0, 0, 255},
    kGreen{0, 255, 0, 255};

TEST(TextDecorations, Strokes) {
  {  // Hollow letters: an outside ring and nothing inside.
    Canvas c(40, 40);
    c.square(15, 15, 25, 25, kWhite);
    TextSpec spec;
    spec.stroke = TextStroke{kBlue, 3};
    spec.stroke_align = StrokeAlign::Outside;
    spec.fill = false;
    c.decorate(spec);
    // The square covers 15 to 24, so column 13 is two pixels outside its left edge and row 26 two
    // below its bottom edge, both within the width of 3. Column 9 is six pixels out and has to
    // stay clear.
    EXPECT_EQ(c.at(20, 20).a, 0);
    EXPECT_EQ(c.at(13, 20), kBlue);
    EXPECT_EQ(c.at(20, 26), kBlue);
    EXPECT_EQ(c.at(9, 20).a, 0);
  }
  {  // An outside stroke lies under the fill.
    Canvas c(40, 40);
    c.square(15, 15, 25, 25, kWhite);
    TextSpec spec;
    spec.stroke = TextStroke{kBlue, 3};
    spec.stroke_align = StrokeAlign::Outside;
    c.decorate(spec);
    EXPECT_EQ(c.at(20, 20), kWhite);
    EXPECT_EQ(c.at(13, 20), kBlue);
  }
  {  // An inside stroke wider than half the stem fills it.
    Canvas c(30, 30);
    c.square(10, 5, 14, 25, kWhite);
    TextSpec spec;
    // The stem is columns 10 to 13, so a stroke of 5 from either side covers it whole. Column 9 is
    // checked because an inside stroke must not widen the letter.
    spec.stroke = TextStroke{kRed, 5};
    spec.stroke_align = StrokeAlign::Inside;
    c.decorate(spec);
    for (int x = 10; x < 14; ++x) EXPECT_EQ(c.at(x, 15), kRed) << x;
    EXPECT_EQ(c.at(9, 15).a, 0);
  }
  {  // Width 0 is no stroke.
    Canvas c(20, 20);
    c.square(5, 5, 10, 10, kWhite);
    const auto before = c.px;
    TextSpec spec;
    spec.stroke = TextStroke{kRed, 0};
    // With a real stroke this setting would empty the letters. At width 0 the whole pass has to
    // leave every byte of the picture as it was.
    spec.fill = false;
    c.decorate(spec);
    EXPECT_EQ(c.px, before);
  }
}

TEST(TextDecorations, OutlinesStackOutward) {
  Canvas c(60, 20);
  c.square(5, 5, 15, 15, kWhite);
  TextSpec spec;
  // Each outline starts where the one before ends: red reaches 4 pixels from the letter, blue the
  // next 6, up to 10.
  spec.paint = TextPaint{{TextOutline{kRed, 4}, TextOutline{kBlue, 6}}, std::nullopt, std::nullopt};
  c.decorate(spec);
  struct Row {
    int distance;
    Rgba color;
  };
  // Distances count from column 14, the square's last one: 3 falls in red, 8 in blue, 11 past
  // both. For the clear pixel only alpha is compared, so its colour bytes are left open.
  for (const Row& r : {Row{0, kWhite}, Row{3, kRed}, Row{8, kBlue}, Row{11, Rgba{0, 0, 0, 0}}}) {
    const Rgba got = c.at(14 + r.distance, 10);
    EXPECT_EQ(got.a, r.color.a) << r.distance;
    if (r.color.a) {
      EXPECT_EQ(got, r.color) << r.distance;
    }
  }
  // Half coverage at 4.5 and 10.5: the pixels 4 and 10 away are half drawn.
  EXPECT_EQ(c.at(18, 10), (Rgba{128, 0, 127, 255}));  // half red over the blue ring below it
  // Nothing lies beneath the blue ring's outer edge, so the half coverage shows up as alpha; the
  // tolerance of 1 allows for rounding.
  EXPECT_NEAR(c.at(24, 10).a, 128, 1);
}

TEST(TextDecorations, ExtrusionStepsAndAngle) {
  struct Row {
    float depth, angle;
    std::vector<std::pair<int, int>> drawn, empty;
  };
  // The letter is a single pixel at (10, 10), so each step of the extrusion shows as one pixel.
  // Angle 0 runs right and 90 runs down, since y grows downwards. A depth of 0.4 still gives one
  // whole step, and at 45 degrees that step lands on the diagonal neighbour (11, 11).
  const Row rows[] = {
      {0.4f, 45, {{11, 11}}, {{12, 12}, {9, 9}}},
      {3, 0, {{11, 10}, {12, 10}, {13, 10}}, {{14, 10}, {10, 11}}},
      {2, 90, {{10, 11}, {10, 12}}, {{10, 13}, {11, 10}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.depth);
    Canvas c(24, 24);
    c.square(10, 10, 11, 11, kWhite);
    TextSpec spec;
    spec.paint = TextPaint{{}, std::nullopt, TextExtrude{kRed, kBlue, r.depth, r.angle}};
    c.decorate(spec);
    EXPECT_EQ(c.at(10, 10), kWhite);
    for (auto [x, y] : r.drawn) EXPECT_EQ(c.at(x, y).a, 255) << x << "," << y;
    for (auto [x, y] : r.empty) EXPECT_EQ(c.at(x, y).a, 0) << x << "," << y;
  }
  // The nearest step has the near colour, the farthest the far colour.
  Canvas c(24, 24);
  c.square(5, 10, 6, 11, kWhite);
  TextSpec spec;
  spec.paint = TextPaint{{}, std::nullopt, TextExtrude{kRed, kBlue, 4, 0}};
  c.decorate(spec);
  EXPECT_EQ(c.at(9, 10), kBlue);
  // Depth 4 from column 5 puts the steps at columns 6 to 9. The first is a quarter of the way from
  // red to blue: 255 * 0.75 gives 191 and 255 * 0.25 gives 64.
  EXPECT_EQ(c.at(6, 10), (Rgba{191, 0, 64, 255}));
}

TEST(TextDecorations, BoxesAndTheirCorners) {
  // A line entry reads as top, height, left, width, so this one covers rows 10 to 29 and columns
  // 10 to 29.
  const std::vector<LineEntry> one{{10, 20, 10, 20}};
  {  // radius 12 on every corner when no corner radius is set; cut to half the box.
    for (float radius : {12.0f, 50.0f}) {
      Canvas c(60, 60);
      TextSpec spec;
      spec.box = TextBox{kGreen, {0, 0, 0, 0}, radius, {0, 0, 0, 0}, false};
      c.decorate(spec, {{10, 40, 10, 40}});
      EXPECT_EQ(c.at(12, 12).a, 0) << radius;
      EXPECT_EQ(c.at(47, 47).a, 0) << radius;
      EXPECT_EQ(c.at(30, 11), kGreen) << radius;
      EXPECT_EQ(c.at(11, 30), kGreen) << radius;
      // The two radii differ here. The box is 40 wide, so 50 is cut to 20 while 12 stays. Pixel
      // (15, 15) has its centre about 9.2 from the centre of the 12 corner, inside it, but about
      // 20.5 from that of the 20 corner, just outside.
      EXPECT_EQ(c.at(15, 15).a, radius == 12 ? 255 : 0) << radius;
    }
  }
  {  // Only the top-left corner is round.
    Canvas c(40, 40);
    TextSpec spec;
    spec.box = TextBox{kGreen, {0, 0, 0, 0}, 0, {8, 0, 0, 0}, false};
    c.decorate(spec, one);
    EXPECT_EQ(c.at(10, 10).a, 0);
    EXPECT_EQ(c.at(29, 10), kGreen);
    EXPECT_EQ(c.at(29, 29), kGreen);
    EXPECT_EQ(c.at(10, 29), kGreen);
  }
  {  // Padding grows the box; per line gives one box per line.
    const std::vector<LineEntry> lines{{0, 10, 0, 30}, {10, 10, 0, 10}, {20, 10, 0, 30}};
    for (bool per_line : {true, false}) {
      Canvas c(50, 50);
      TextSpec spec;
      spec.box = TextBox{kGreen, {2, 2, 2, 2}, 0, {0, 0, 0, 0}, per_line};
      c.decorate(spec, lines, 5);
      EXPECT_EQ(c.at(4, 4), kGreen);
      EXPECT_EQ(c.at(2, 4).a, 0);
      // With a pad of 5 and padding of 2, the boxes of the first and last line cover rows 3 to 16
      // and 23 to 36. Row 20 at column 30 meets only the short middle line, which ends at column
      // 16, so it is filled only when one box spans all lines.
      EXPECT_EQ(c.at(30, 20).a, per_line ? 0 : 255) << per_line;
    }
  }
}

TEST(TextDecorations, GradientAngles) {
  const std::vector<ColorStop> stops{{0, kRed}, {1, kBlue}};
  struct Row {
    float angle;
    std::pair<int, int> first, last;
  };
  // The first and last pixels of the letter have the exact stop colours, so the ramp spans the
  // letter's columns or rows 2 to 17 and not the 20 pixel canvas.
  for (const Row& r : {Row{0, {2, 5}, {17, 5}}, Row{90, {5, 2}, {5, 17}}}) {
    Canvas c(20, 20);
    c.square(2, 2, 18, 18, kWhite);
    TextSpec spec;
    spec.paint = TextPaint{{}, TextGradient{stops, r.angle, std::nullopt}, std::nullopt};
    c.decorate(spec);
    EXPECT_EQ(c.at(r.first.first, r.first.second), kRed) << r.angle;
    EXPECT_EQ(c.at(r.last.first, r.last.second), kBlue) << r.angle;
  }
  // A radial gradient with no reach ends at the last stop at once.
  Canvas c(20, 20);
  c.square(2, 2, 18, 18, kWhite);
  TextSpec spec;
  spec.paint = TextPaint{{}, TextGradient{stops, 0, RadialReach{0.5f, 0.5f, 0, 0}}, std::nullopt};
  c.decorate(spec);
  EXPECT_EQ(c.at(3, 10), kBlue);
  // One stop is no gradient.
  Canvas d(20, 20);
  // A fresh canvas is needed, as the gradient above has already recoloured c.
  d.square(2, 2, 18, 18, kWhite);
  spec.paint = TextPaint{{}, TextGradient{{{0, kRed}}, 0, std::nullopt}, std::nullopt};
  d.decorate(spec);
  EXPECT_EQ(d.at(3, 10), kWhite);
}

TEST(TextDecorations, HollowTextFromTheRasteriser) {
  qm_engine::text::TextSystem sys = qm_text_test::system_with_fonts();
  TextSpec spec;
  spec.text = "O";
  spec.size = 60;
  spec.auto_width = true;
  spec.color = kWhite;
  // The baseline with ordinary fill, which the render with fill switched off and no stroke has to
  // match byte for byte.
  const RenderedText plain = render_text(sys, spec, true);
  spec.fill = false;
  EXPECT_EQ(render_text(sys, spec, true).pixels, plain.pixels);  // no stroke: drawn as usual
  spec.stroke = TextStroke{kBlue, 4};
  spec.stroke_align = StrokeAlign::Outside;
  const RenderedText hollow = render_text(sys, spec, true);
  bool white = false;
  for (std::size_t i = 0; i + 3 < hollow.pixels.size(); i += 4)
    white =
        white || (hollow.pixels[i + 3] > 0 && hollow.pixels[i] > 128 && hollow.pixels[i + 2] < 128);
  EXPECT_FALSE(white);
}

}  // namespace
