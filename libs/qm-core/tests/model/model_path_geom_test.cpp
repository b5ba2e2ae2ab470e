// Path geometry: reading SVG path data (what cannot be read ends the reading), flattening
// curves, writing paths back, ellipse outlines and lookups by length.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "qm/core/model/path_geom.hpp"

namespace model_path_geom_test {

namespace pg = qm_core::model::path_geom;
using pg::FlatPath;
using pg::Point;

constexpr float kPi = std::numbers::pi_v<float>;

FlatPath open(std::vector<Point> pts) { return {std::move(pts), false}; }
FlatPath closed(std::vector<Point> pts) { return {std::move(pts), true}; }

std::vector<Point> tail(const std::vector<Point>& pts, std::size_t from) {
  return {pts.begin() + std::ptrdiff_t(from), pts.end()};
}

TEST(PathGeom, ReadsLineData) {
  struct Case {
    const char* data;
    std::vector<FlatPath> want;
  };
  const Case cases[] = {
      {"M0 0 L10 0 L10 10 Z", {closed({{0, 0}, {10, 0}, {10, 10}})}},
      {"M0 0 L10 0 L10 10 L0 0 Z", {closed({{0, 0}, {10, 0}, {10, 10}})}},
      {"M0 0", {}},
      {"", {}},
      {" ,\t\n", {}},
      {"M0 0 L5 5 M9 9", {open({{0, 0}, {5, 5}})}},
      {"m1 1 2 2", {open({{1, 1}, {3, 3}})}},
      {"M1 1 2 2", {open({{1, 1}, {2, 2}})}},
      {"M0,0L1-2", {open({{0, 0}, {1, -2}})}},
      {"M0 0 L1.5.5", {open({{0, 0}, {1.5f, 0.5f}})}},
      {"M1e1 2E-1 L+3 -.5", {open({{10, 0.2f}, {3, -0.5f}})}},
      {"M0 0 H3 V4 h-1 v-1", {open({{0, 0}, {3, 0}, {3, 4}, {2, 4}, {2, 3}})}},
      {"M0 0 A5 5 0 0 1 10 0", {open({{0, 0}, {10, 0}})}},
      {"M1 1 a5 5 0 0 1 10 0", {open({{1, 1}, {11, 1}})}},
      // A line on an empty subpath adds only its end point.
      {"L5 5 L6 6", {open({{5, 5}, {6, 6}})}},
      // Z starts a new subpath at the start point; relative moves go on from there.
      {"M1 1 L2 1 Z l0 1", {closed({{1, 1}, {2, 1}}), open({{1, 1}, {1, 2}})}},
      {"M0 0 L1 0 L1 1 Z Z", {closed({{0, 0}, {1, 0}, {1, 1}})}},
  };
  for (const Case& c : cases) EXPECT_EQ(pg::parse_svg_path(c.data, 1, 1, 0.5f), c.want) << c.data;
}

TEST(PathGeom, WhatCannotBeReadEndsTheReading) {
  const std::vector<FlatPath> kept{open({{0, 0}, {1, 1}})};
  for (const char* data : {
           "M0 0 L1 1 X1 1 L5 5",  // unknown letter
           "M0 0 L1 1 L2",         // incomplete command adds nothing
           "M0 0 L1 1 L2 #",       // not a number
           "M0 0 L1 1 L. 3",       // a point without digits
           "M0 0 L1 1 L1e 2",      // an `e` without a digit is no exponent
           "M0 0 L1 1 E 2 2",      // E is never a command
           "M0 0 L1 1 L1e99 2",    // out of float range
           "M0 0 1 1 Z 5 5",       // nothing repeats after Z (closed, so compared below)
       }) {
    auto got = pg::parse_svg_path(data, 1, 1, 0.5f);
    ASSERT_EQ(got.size(), 1u) << data;
    EXPECT_EQ(got[0].points, kept[0].points) << data;
  }
  EXPECT_EQ(pg::parse_svg_path("5 5 L1 1", 1, 1, 0.5f), std::vector<FlatPath>{});
}

TEST(PathGeom, ScalesStoredPointsNotTheArithmetic) {
  EXPECT_EQ(pg::parse_svg_path("M1 2 l2 2 H5", 2, 10, 0.5f),
            std::vector<FlatPath>{open({{2, 20}, {6, 40}, {10, 40}})});
}

TEST(PathGeom, FlattensCubicsByControlPolygonLength) {
  // Polygon 1 long: the tolerance 0.01 is raised to 0.05, so 20 steps.
  auto small = pg::parse_svg_path("M0 0 C0.25 0 0.75 0 1 0", 1, 1, 0.01f);
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].points.size(), 21u);
  EXPECT_EQ(small[0].points.back(), (Point{1, 0}));
  auto big = pg::parse_svg_path("M0 0 C0 0 0 0 10000 0", 1, 1, 0.05f);
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].points.size(), 513u);

  std::vector<Point> out;
  pg::flatten_cubic(out, {0, 0}, {1, 0}, {1, 1}, {0, 1}, 0);
  EXPECT_EQ(out.size(), 512u);
  out.clear();
  pg::flatten_cubic(out, {0, 0}, {NAN, 0}, {1, 1}, {0, 1}, 0.1f);
  EXPECT_EQ(out.size(), 1u);
  out.clear();
  pg::flatten_cubic(out, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0.1f);
  EXPECT_EQ(out, (std::vector<Point>{{0, 0}}));
}

TEST(PathGeom, SmoothCurvesReflectThePreviousHandle) {
  const float tol = 0.05f;
  std::vector<Point> want;
  pg::flatten_cubic(want, {1, 0}, {1, -1}, {2, -1}, {2, 0}, tol);
  auto got = pg::parse_svg_path("M0 0 C0 1 1 1 1 0 S2 -1 2 0", 1, 1, tol);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(tail(got[0].points, got[0].points.size() - want.size()), want);

  // S after a line: its first handle is the current point.
  want.clear();
  pg::flatten_cubic(want, {1, 0}, {1, 0}, {2, -1}, {2, 0}, tol);
  got = pg::parse_svg_path("M0 0 L1 0 S2 -1 2 0", 1, 1, tol);
  EXPECT_EQ(tail(got[0].points, 2), want);

  // A quadratic is the cubic with handles two thirds of the way to its control point.
  const float k = 2.0f / 3.0f;
  std::vector<Point> q;
  pg::flatten_cubic(q, {0, 0}, {k * 1, k * 2}, {2 + k * (1 - 2), k * 2}, {2, 0}, tol);
  const std::size_t q_count = q.size();
  pg::flatten_cubic(q, {2, 0}, {2 + k * (3 - 2), k * -2}, {4 + k * (3 - 4), k * -2}, {4, 0}, tol);
  got = pg::parse_svg_path("Q1 2 2 0 T4 0", 1, 1, tol);  // a curve adds its start point
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].points.front(), (Point{0, 0}));
  EXPECT_EQ(tail(got[0].points, 1), q);
  EXPECT_GT(q_count, 1u);
}

TEST(PathGeom, WritesPathData) {
  const std::vector<FlatPath> triangle{closed({{0, 0}, {1, 0}, {1, 1}})};
  EXPECT_EQ(pg::to_svg_path(triangle, 1, 1), "M0.000 0.000 L1.000 0.000 L1.000 1.000 Z");
  const std::vector<FlatPath> scaled{closed({}), open({{1, 2}, {-3, 4}})};
  EXPECT_EQ(pg::to_svg_path(scaled, 2, 4), "M0.500 0.500 L-1.500 1.000");
  EXPECT_EQ(pg::to_svg_path(std::vector<FlatPath>{}, 1, 1), "");
}

TEST(PathGeom, EllipseOutlines) {
  EXPECT_EQ(pg::ellipse(pg::EllipseKind::full, 0, 0, 10, 10).points.size(), 48u);
  EXPECT_EQ(pg::ellipse(pg::EllipseKind::full, 0, 0, 1000, 1000).points.size(), 720u);
  const FlatPath full = pg::ellipse(pg::EllipseKind::full, 5, 5, 100, 50);  // 90 steps
  ASSERT_EQ(full.points.size(), 90u);
  EXPECT_TRUE(full.closed);
  EXPECT_NEAR(full.points[0].x, 5, 1e-4);
  EXPECT_NEAR(full.points[0].y, 55, 1e-4);  // starts at the bottom

  const FlatPath arc = pg::ellipse(pg::EllipseKind::arc, 0, 0, 10, 10, 90);
  ASSERT_EQ(arc.points.size(), 49u);
  EXPECT_FALSE(arc.closed);
  EXPECT_NEAR(arc.points[24].x, 0, 1e-4);  // centred on the top
  EXPECT_NEAR(arc.points[24].y, -10, 1e-4);
  EXPECT_NEAR(arc.points[0].x, -10 * std::sqrt(0.5f), 1e-4);
}

TEST(PathGeom, MeasuresAndLooksUpByLength) {
  EXPECT_FALSE(pg::measure(std::vector<Point>{{1, 1}}, false));
  EXPECT_FALSE(pg::measure(std::vector<Point>{{1, 1}, {1, 1}}, true));
  const std::vector<Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto m = pg::measure(square, true);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->points.size(), 5u);
  EXPECT_EQ(m->lengths, (std::vector<float>{0, 1, 2, 3, 4}));

  // A length on a vertex belongs to the segment starting there.
  EXPECT_EQ(pg::point_at_length(*m, 5), (pg::PathPose{1, 0, kPi / 2}));
  EXPECT_EQ(pg::point_at_length(*m, -1), (pg::PathPose{0, 1, -kPi / 2}));

  auto line = pg::measure(std::vector<Point>{{0, 0}, {1, 0}, {1, 0}}, false);
  ASSERT_TRUE(line);
  EXPECT_EQ(pg::point_at_length(*line, 3), (pg::PathPose{3, 0, 0}));
  EXPECT_EQ(pg::point_at_length(*line, -1), (pg::PathPose{-1, 0, 0}));
  EXPECT_EQ(pg::point_at_length(*line, 1), (pg::PathPose{1, 0, 0}));  // past a zero-length end
}

// Trim paths, against pieces worked out by hand: a unit square drawn from (0,0) to the right
// (each side a quarter of its length) and an open line of length 10.
TEST(PathGeom, TrimsTogetherAndOneByOne) {
  const FlatPath square = closed({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const FlatPath line = open({{0, 0}, {10, 0}});
  const FlatPath first = open({{0, 0}, {1, 0}});
  const FlatPath second = open({{0, 5}, {3, 5}});
  struct Case {
    const char* what;
    std::vector<FlatPath> paths;
    float start, end, offset;
    bool one_by_one;
    std::vector<FlatPath> want;
  };
  const Case cases[] = {
      {"the whole outline", {square, line}, 0, 1, 0.3f, false, {square, line}},
      {"the whole outline, ends swapped", {square}, 1, 0, 0, true, {square}},
      {"an empty window", {square, line}, 0.4f, 0.4f, 0, false, {}},
      {"an empty window, one by one", {square, line}, 0.4f, 0.4f, 0, true, {}},
      {"the middle of a line", {line}, 0.25f, 0.75f, 0, false, {open({{2.5f, 0}, {7.5f, 0}})}},
      {"round the seam of a closed path",
       {square},
       0.25f,
       0.75f,
       0.5f,
       false,
       {open({{0, 1}, {0, 0}, {1, 0}})}},
      {"an open path's window past its end gives two pieces",
       {line},
       0.25f,
       0.75f,
       0.5f,
       false,
       {open({{7.5f, 0}, {10, 0}}), open({{0, 0}, {2.5f, 0}})}},
      {"a negative offset turns the other way",
       {line},
       0.25f,
       0.75f,
       -0.5f,
       false,
       {open({{7.5f, 0}, {10, 0}}), open({{0, 0}, {2.5f, 0}})}},
      {"one by one: the first stroke whole, a third of the second",
       {first, second},
       0,
       0.5f,
       0,
       true,
       {first, open({{0, 5}, {1, 5}})}},
      {"one by one: the window wraps from the last stroke to the first",
       {first, second},
       0,
       0.5f,
       0.75f,
       true,
       {first, open({{2, 5}, {3, 5}})}},
      {"one by one: strokes without length", {open({{1, 1}, {1, 1}})}, 0, 0.5f, 0, true, {}},
  };
  auto near = [](const std::vector<FlatPath>& got, const std::vector<FlatPath>& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i].closed != want[i].closed) return false;
      // A window edge on a vertex may repeat it: compare without repeats.
      auto unrepeated = [](const std::vector<Point>& pts) {
        std::vector<Point> out;
        for (const Point& p : pts)
          if (out.empty() || std::hypot(out.back().x - p.x, out.back().y - p.y) > 1e-4f)
            out.push_back(p);
        return out;
      };
      const auto g = unrepeated(got[i].points), w = unrepeated(want[i].points);
      if (g.size() != w.size()) return false;
      for (std::size_t k = 0; k < g.size(); ++k)
        if (std::fabs(g[k].x - w[k].x) > 0.01f || std::fabs(g[k].y - w[k].y) > 0.01f) return false;
    }
    return true;
  };
  for (const Case& c : cases) {
    const auto got = pg::trim(c.paths, c.start, c.end, c.one_by_one, c.offset);
    EXPECT_TRUE(near(got, c.want)) << c.what << ": " << pg::to_svg_path(got, 1, 1);
  }
  // An offset of -0.25 is the same turn as 0.75.
  EXPECT_TRUE(near(pg::trim(std::vector{square}, 0.1f, 0.6f, false, -0.25f),
                   pg::trim(std::vector{square}, 0.1f, 0.6f, false, 0.75f)));
}

TEST(PathGeom, ExtractWalksTheClosingSegment) {
  const FlatPath square = closed({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_EQ(pg::extract(square, 3.25, 4), open({{0, 0.75f}, {0, 0}}));
  EXPECT_EQ(pg::extract(open({{0, 0}, {4, 0}}), 1, 3), open({{1, 0}, {3, 0}}));
  EXPECT_TRUE(pg::trim_subpath(open({{0, 0}, {4, 0}}), 0.5f, 0.5f).empty());
  EXPECT_EQ(pg::trim_subpath(square, -2.0f, 0.0f), std::vector{square}) << "a whole turn";
}

}  // namespace model_path_geom_test
