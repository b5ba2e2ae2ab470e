// Text on a path: the path of each shape as the text box gives it, and letters placed along a
// circle and a wave at the distances that the arc lengths, worked out apart from the engine's
// own flattening, give them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qm/engine/text/text_path.hpp"

namespace qm_engine::text {
namespace {

namespace clip = qm_core::model::clip;
constexpr float kPi = std::numbers::pi_v<float>;

TEST(TextPathGeometry, ShapesInTheBox) {
  clip::TextPath circle;
  const auto c = text_path_geometry(circle, 400, 200, 50, std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->closed);
  for (const auto& p : c->points) EXPECT_NEAR(std::hypot(p.x, p.y), 100, 1e-3);
  EXPECT_FLOAT_EQ(c->baseline, 15);
  EXPECT_FLOAT_EQ(c->gap, 14);
  EXPECT_FLOAT_EQ(c->offset, 0.5f);

  clip::TextPath below = circle;
  below.side = clip::TextPathSide::below;
  below.align = clip::TextPathAlign::end;
  const auto b = text_path_geometry(below, 400, 200, 50, 0.25f);
  EXPECT_FLOAT_EQ(b->baseline, -20);
  EXPECT_FLOAT_EQ(b->align, 1);
  EXPECT_FLOAT_EQ(b->offset, 0.25f);

  clip::TextPath svg;
  svg.shape = clip::TextPathShape::path;
  svg.d = "M0 0 L100 100 M0 100 L100 0";
  const auto s = text_path_geometry(svg, 300, 300, 10, std::nullopt);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->points.size(), 2u);  // only the first subpath
  EXPECT_NEAR(s->points[0].x, -150, 1e-3);
  EXPECT_NEAR(s->points[0].y, -150, 1e-3);
  EXPECT_NEAR(s->points[1].x, 150, 1e-3);
  EXPECT_NEAR(s->points[1].y, 150, 1e-3);

  svg.view_box = std::array<float, 4>{50, 0, 50, 100};  // the right half of the data fills the box
  const auto v = text_path_geometry(svg, 300, 300, 10, std::nullopt);
  EXPECT_NEAR(v->points[0].x, -450, 1e-3);
  EXPECT_NEAR(v->points[1].x, 150, 1e-3);

  clip::TextPath drawn;
  drawn.shape = clip::TextPathShape::path;
  drawn.points = {clip::PathPoint{0, 0.5f, {}}, clip::PathPoint{1, 0.5f, {}}};
  const auto d = text_path_geometry(drawn, 200, 100, 10, std::nullopt);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->points.front().x, -100, 1e-3);
  EXPECT_NEAR(d->points.back().x, 100, 1e-3);

  drawn.points.resize(1);
  EXPECT_FALSE(text_path_geometry(drawn, 200, 100, 10, std::nullopt));
}

// Letters of 20 px on one line, after a raster margin of 4.
std::vector<std::array<float, 4>> letters(int n) {
  std::vector<std::array<float, 4>> out;
  for (int k = 0; k < n; ++k) out.push_back({4 + 20.0f * float(k), 10, 20, 30});
  return out;
}

TEST(TextPathLayout, LettersFollowACircle) {
  clip::TextPath circle;  // centred at the top, text standing outside
  const float r = 100, size = 40;
  const auto g = text_path_geometry(circle, 2 * r, 2 * r, size, std::nullopt);
  const auto pieces = letters(6);
  const auto l = text_path_layout(*g, pieces, 4, 1);
  ASSERT_TRUE(l);
  // By hand: the circle starts at its bottom and runs clockwise on screen (left first); the
  // text's 120 px are centred on the half-way point, the top; each letter stands 0.3 × size
  // outside the line.
  const double length = 2 * std::numbers::pi * r;
  const double start = length / 2 - 120.0 / 2;
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const double s = start + 20 * k + 10;
    const double theta = std::numbers::pi / 2 + s / r;
    const double out = r + 0.3 * size;
    const auto at = place_piece(*l, pieces[std::size_t(k)]);
    EXPECT_NEAR(at.x, out * std::cos(theta), 0.5);
    EXPECT_NEAR(at.y, out * std::sin(theta), 0.5);
    // The heading is that of the flattened circle's segment there: within half a segment's turn.
    EXPECT_NEAR(std::remainder(at.angle - (theta + std::numbers::pi / 2), 2 * std::numbers::pi), 0,
                0.03);
  }
  // A layer drawn at twice its size puts the letters twice as far out.
  const auto big = text_path_layout(*g, pieces, 4, 2);
  const auto a1 = place_piece(*l, pieces[0]), a2 = place_piece(*big, pieces[0]);
  EXPECT_NEAR(a2.x, 2 * a1.x, 0.5);
  EXPECT_NEAR(a2.y, 2 * a1.y, 0.5);
}

// The wave M0 50 C16.67 0 33.33 0 50 50 S83.33 100 100 50 on a 400 × 100 box, measured here by
// stepping the two cubics finely.
struct Wave {
  static std::array<double, 2> cubic(const std::array<double, 8>& c, double t) {
    const double u = 1 - t;
    return {u * u * u * c[0] + 3 * u * u * t * c[2] + 3 * u * t * t * c[4] + t * t * t * c[6],
            u * u * u * c[1] + 3 * u * u * t * c[3] + 3 * u * t * t * c[5] + t * t * t * c[7]};
  }
  std::vector<std::array<double, 2>> pts;
  std::vector<double> len;
  Wave() {
    const std::array<double, 8> a{0, 50, 16.67, 0, 33.33, 0, 50, 50},
        b{50, 50, 66.67, 100, 83.33, 100, 100, 50};
    for (const auto* c : {&a, &b})
      for (int i = pts.empty() ? 0 : 1; i <= 20000; ++i) {
        const auto p = cubic(*c, i / 20000.0);
        pts.push_back({p[0] * 4 - 200, p[1] - 50});
      }
    len.push_back(0);
    for (std::size_t i = 1; i < pts.size(); ++i)
      len.push_back(len.back() + std::hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]));
  }
  // Point and heading at a distance.
  std::array<double, 3> at(double s) const {
    std::size_t i = 1;
    while (i + 1 < len.size() && len[i] < s) ++i;
    const double f = (s - len[i - 1]) / (len[i] - len[i - 1]);
    const double dx = pts[i][0] - pts[i - 1][0], dy = pts[i][1] - pts[i - 1][1];
    return {pts[i - 1][0] + f * dx, pts[i - 1][1] + f * dy, std::atan2(dy, dx)};
  }
};

TEST(TextPathLayout, LettersFollowAWave) {
  clip::TextPath wave;
  wave.shape = clip::TextPathShape::path;
  wave.d = "M0 50 C16.67 0 33.33 0 50 50 S83.33 100 100 50";
  wave.align = clip::TextPathAlign::start;
  wave.start = 0.1f;
  const float size = 30;
  const auto g = text_path_geometry(wave, 400, 100, size, std::nullopt);
  ASSERT_TRUE(g);
  const auto pieces = letters(12);
  const auto l = text_path_layout(*g, pieces, 4, 1);
  ASSERT_TRUE(l);
  const Wave ref;
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    const double s = 0.1 * ref.len.back() + 20 * k + 10;
    const auto p = ref.at(s);
    const double b = 0.3 * size;
    const auto got = place_piece(*l, pieces[std::size_t(k)]);
    EXPECT_NEAR(got.x, p[0] + b * std::sin(p[2]), 0.5);
    EXPECT_NEAR(got.y, p[1] - b * std::cos(p[2]), 0.5);
  }
}

TEST(TextPathLayout, LinesFollowOneAnotherAlongThePath) {
  clip::TextPath line;
  line.shape = clip::TextPathShape::path;
  line.d = "M0 0 L1000 0";
  line.view_box = std::array<float, 4>{0, 0, 1000, 1};
  line.align = clip::TextPathAlign::start;
  line.start = 0;
  const auto g = text_path_geometry(line, 1000, 1, 10, std::nullopt);
  // Two pieces 0.4 px apart in y are one line; 0.6 px apart are two, laid end to end.
  const auto one = text_path_layout(*g, {{0, 10, 50, 10}, {50, 10.4f, 50, 10}}, 0, 1);
  EXPECT_EQ(one->line_starts.size(), 1u);
  const auto two = text_path_layout(*g, {{0, 10, 50, 10}, {0, 10.6f, 50, 10}}, 0, 1);
  ASSERT_EQ(two->line_starts.size(), 2u);
  EXPECT_FLOAT_EQ(two->line_starts[1][1], 50 + 2.8f);
  EXPECT_NEAR(place_piece(*two, {0, 10.6f, 50, 10}).x, -500 + 52.8f + 25, 1e-3);
  EXPECT_FALSE(text_path_layout(TextPathGeometry{{{0, 0}}, 0, 0, 0, 0, false, false}, {}, 0, 1));
}

}  // namespace
}  // namespace qm_engine::text
