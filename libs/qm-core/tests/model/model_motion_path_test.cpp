/*
 * Checks motion paths from two sides: the JSON they read from and write to, with its schema, and
 * the polyline measured from them. Points are fractions of a canvas; path_points_to_cubics scales
 * them and samples the curves, measure_polyline adds running lengths, and MotionPath::geometry()
 * hands out the measured result for a canvas 1000 high and 1000 times the aspect wide. That result
 * is shared by pointer between a path and its unchanged copies, which is why several tests compare
 * pointers and not contents. Expected sizes are worked out by hand from the length of the control
 * polygon.
 */
#include <array>
#include <cmath>
#include <expected>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/motion_path.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace model_motion_path_test {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace msg = qm_core::rec::msg;
namespace clip = qm_core::model::clip;
namespace animation = qm_core::model::animation;
using clip::MotionPath;
using clip::PathPoint;
using clip::PathVec;
using json = nlohmann::json;
using qm_core::Time;

// Used as input only: NaN is unequal to itself, so an expected value holding it could not match.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

PathPoint pt(float x, float y) { return PathPoint{x, y, std::nullopt}; }
// The handle is an absolute position on the canvas, not an offset from the point: (0.5, 0.5) with
// out (0.6, 0.4) leaves towards (0.6, 0.4).
PathPoint pt(float x, float y, float ox, float oy) {
  return PathPoint{x, y, std::array<float, 2>{ox, oy}};
}

// Sets the points alone. The rest keeps its defaults, so geometry tests run at an aspect of 16/9
// unless they change it.
MotionPath path_of(std::vector<PathPoint> points) {
  MotionPath p;
  p.points = std::move(points);
  return p;
}

// ---- JSON forms ----

TEST(MotionPathRecord, TwoPointsReadWithTheDefaultsAndWriteTheAlwaysKeys) {
  const auto p = read_same<MotionPath>(R"({"points":[{"x":0.1,"y":0.5},{"x":0.9,"y":0.5}]})");
  EXPECT_EQ(p.points, (std::vector<PathPoint>{pt(0.1f, 0.5f), pt(0.9f, 0.5f)}));
  EXPECT_FALSE(p.closed);
  EXPECT_FALSE(p.smooth);
  EXPECT_EQ(p.aspect, 16.0f / 9.0f);
  EXPECT_EQ(p.start, 0.0f);
  EXPECT_EQ(p.end, 1.0f);
  EXPECT_EQ(p.duration, std::nullopt);
  EXPECT_EQ(p.easing, animation::Easing(animation::easing::EaseInOut{}));
  EXPECT_FALSE(p.orient);
  EXPECT_EQ(p.repeat, clip::MotionRepeat::once);
  // `aspect`, `end` and `easing` are written even at their defaults; the other optional fields
  // appear only once they differ.
  EXPECT_EQ(rec::to_text(p),
            R"({"points":[{"x":0.1,"y":0.5},{"x":0.9,"y":0.5}],"aspect":1.7777778,"end":1.0,)"
            R"("easing":"ease_in_out"})");
  EXPECT_EQ(read_same<MotionPath>(R"({"points":[]})"), MotionPath{});
}

TEST(MotionPathRecord, WhatTheWriterLeavesOut) {
  // The text is split where `start` goes, between `aspect` and `end`. `repeat` comes after
  // `easing`, so it follows the tail.
  const std::string head = R"({"points":[],"aspect":1.7777778)";
  const std::string tail = R"(,"end":1.0,"easing":"ease_in_out")";
  struct Case {
    MotionPath p;
    std::string want;
  };
  // Applies one change to a default path, which keeps each row down to the field it is about.
  auto with = [](auto set) {
    MotionPath p;
    set(p);
    return p;
  };
  // The test for leaving `start` out is a comparison with zero. -0.0 equals 0 and is dropped,
  // while NaN equals nothing and is written, as null because JSON has no NaN.
  const Case cases[] = {
      {with([](MotionPath& p) { p.start = 0.25f; }), head + R"(,"start":0.25)" + tail + "}"},
      {with([](MotionPath& p) { p.start = -0.0f; }), head + tail + "}"},
      {with([](MotionPath& p) { p.start = kNaN; }), head + R"(,"start":null)" + tail + "}"},
      {with([](MotionPath& p) { p.repeat = clip::MotionRepeat::loop; }),
       head + tail + R"(,"repeat":"loop"})"},
      {with([](MotionPath& p) { p.repeat = clip::MotionRepeat::ping_pong; }),
       head + tail + R"(,"repeat":"ping_pong"})"},
      {with([](MotionPath& p) {
         // Output order is fixed by the record and not by assignment: duration is set last here
         // but written before `easing` and `orient`.
         p.closed = true;
         p.smooth = true;
         p.orient = true;
         p.duration = Time{2500000};
       }),
       R"({"points":[],"closed":true,"smooth":true,"aspect":1.7777778,"end":1.0,)"
       R"("duration":2500000,"easing":"ease_in_out","orient":true})"},
  };
  for (const Case& c : cases) EXPECT_EQ(rec::to_text(c.p), c.want);

  // A point without a handle omits the `out` key altogether; it does not write null.
  EXPECT_EQ(rec::to_text(pt(0.1f, 0.2f, 0.2f, 0.3f)), R"({"x":0.1,"y":0.2,"out":[0.2,0.3]})");
  EXPECT_EQ(rec::to_text(pt(0.1f, 0.2f)), R"({"x":0.1,"y":0.2})");
}

TEST(MotionPathRecord, ReaderRefusals) {
  expect_error<MotionPath>(R"({"closed":true})", msg::missing_field("points"));
  expect_error<MotionPath>(R"({"points":[{"x":0.1}]})", msg::missing_field("y"));
  expect_error<MotionPath>(R"({"points":[{"x":0.1,"y":0,"out":[0.2]}]})",
                           msg::invalid_length(1, "an array of length 2"));
  expect_error<MotionPath>(R"({"points":[],"repeat":"bounce"})",
                           "unknown variant `bounce`, expected one of `once`, `loop`, `ping_pong`");
  expect_error<MotionPath>(R"({"points":[],"duration":1.5})",
                           msg::invalid_type(msg::found_f64(1.5), "i64"));
  // In the array form `points` comes first and has no default, so an empty array fails. Two
  // elements are enough on the next line, as the remaining eight have defaults.
  expect_error<MotionPath>(R"([])", msg::invalid_length(0, "struct MotionPath with 10 elements"));
  EXPECT_EQ(read_same<MotionPath>(R"([[],true])").closed, true);
  // A variant may also be written as an object with one key and a null value, and means the same
  // as the plain string.
  EXPECT_EQ(read_same<MotionPath>(R"({"points":[],"repeat":{"loop":null}})").repeat,
            clip::MotionRepeat::loop);
}

TEST(MotionPathRecord, Schema) {
  const json s = rec::root_schema<MotionPath>();
  EXPECT_EQ(s["required"], json({"points"}));
  const json p = s["properties"];
  // The 32-bit value of 16/9 widened to a double shows its extra digits here, whereas the writer
  // prints the short form 1.7777778.
  EXPECT_EQ(rec::dump_json(p["aspect"]["default"]), "1.7777777910232544");
  EXPECT_EQ(rec::dump_json(p["end"]["default"]), "1.0");
  EXPECT_EQ(p["easing"]["default"], "ease_in_out");
  // These are the same fields the writer leaves out at their defaults. Only the always-written
  // ones carry a default in the schema.
  for (const char* k : {"closed", "smooth", "start", "duration", "orient", "repeat"})
    EXPECT_FALSE(p[k].contains("default")) << k;
  EXPECT_EQ(s["$defs"]["PathPoint"]["required"], json({"x", "y"}));
  // Variants keep the order once, loop, ping_pong, so index 2 is the last of three.
  const json repeat = rec::root_schema<clip::MotionRepeat>();
  ASSERT_EQ(repeat["oneOf"].size(), 3u);
  EXPECT_EQ(repeat["oneOf"][2]["const"], "ping_pong");
}

// ---- flattening ----

TEST(PathPolyline, CornersAreStraightAndClosedPathsDropTheirRepeat) {
  const std::vector<PathPoint> square = {pt(0.25f, 0.25f), pt(0.75f, 0.25f), pt(0.75f, 0.75f),
                                         pt(0.25f, 0.75f)};
  const std::vector<PathVec> corners = {{250, 250}, {750, 250}, {750, 750}, {250, 750}};
  // The two flags are closed, then smooth; the last two arguments are the width and height that
  // the fractions are multiplied by.
  auto open = clip::path_points_to_cubics(square, false, false, 1000, 1000);
  EXPECT_EQ(open.points, corners);
  EXPECT_FALSE(open.closed);
  // The walk round a closed path ends on its first point again. That repeat is removed, and the
  // closed flag alone stands for the fourth side.
  auto closed = clip::path_points_to_cubics(square, true, false, 1000, 1000);
  EXPECT_EQ(closed.points, corners);
  EXPECT_TRUE(closed.closed);

  // Asking for a closed, smooth path is harmless with no points. A single point is just scaled:
  // 0.5 of 2 by 4 gives (1, 2).
  EXPECT_TRUE(clip::path_points_to_cubics({}, true, true, 1000, 1000).points.empty());
  EXPECT_EQ(clip::path_points_to_cubics(std::vector{pt(0.5f, 0.5f)}, true, false, 2, 4).points,
            (std::vector<PathVec>{{1, 2}}));
}

TEST(PathPolyline, SampleCountFollowsTheControlPolygon) {
  // A handle at the point itself makes a cubic along the chord: its control polygon is the
  // chord's length, and the samples are a quarter of it, 2 to 256.
  struct Case {
    float length;
    std::size_t samples;
  };
  // The count is length / 4 rounded up, then held to 2..256: 8.5 / 4 = 2.125 gives 3, 1030 / 4 =
  // 257.5 is cut to 256, and a zero length still gives 2.
  const Case cases[] = {{0, 2},     {4, 2},      {8, 2},      {8.5f, 3},   {12, 3},
                        {12.4f, 4}, {1020, 255}, {1024, 256}, {1030, 256}, {4000, 256}};
  for (const Case& c : cases) {
    // A 1 by 1 canvas leaves coordinates unscaled, so x is the length itself. Without the handle
    // the segment would be a straight corner and would not be sampled at all.
    const std::vector<PathPoint> seg = {pt(0, 0, 0, 0), pt(c.length, 0)};
    const auto line = clip::path_points_to_cubics(seg, false, false, 1, 1);
    EXPECT_EQ(line.points.size(), 1 + c.samples) << c.length;
    // Exact equality is meant: the last sample must land on the end point with no rounding drift.
    EXPECT_EQ(line.points.back(), (PathVec{c.length, 0})) << c.length;
  }
  // Two extremes on a real curve: a tiny hook, and a control polygon 4000 units long.
  EXPECT_EQ(clip::path_points_to_cubics(std::vector{pt(0, 0, 0.001f, 0.001f), pt(0.002f, 0)}, false,
                                        false, 1000, 1000)
                .points.size(),
            3u);
  // The handle gives C1 = (2000, 0) and C2 falls on the end (2000, 2000), so the polygon is 2000 +
  // 2000. A quarter would be 1000 samples; the cap leaves 256, plus the start point.
  EXPECT_EQ(
      clip::path_points_to_cubics(std::vector{pt(0, 0, 2, 0), pt(2, 2)}, false, false, 1000, 1000)
          .points.size(),
      257u);
}

TEST(PathPolyline, TheArrivingHandleMirrorsTheLeavingOne) {
  // C1 = A (no handle of its own), C2 = 2B - out = (400, 600) scaled: the control polygon is
  // 862.5 long, so 216 samples along that cubic.
  const std::vector<PathPoint> seg = {pt(0, 0), pt(0.5f, 0.5f, 0.6f, 0.4f)};
  const auto line = clip::path_points_to_cubics(seg, false, false, 1000, 1000);
  // A to C2 is 721.1 and C2 to B is 141.4, together 862.5. A quarter is 215.6, rounded up to 216,
  // and the start point makes 217.
  ASSERT_EQ(line.points.size(), 217u);
  const double c2[2] = {400, 600}, b[2] = {500, 500};
  for (std::size_t j = 0; j < line.points.size(); ++j) {
    const double t = j / 216.0, u = 1 - t;
    // A and C1 both lie at the origin, so the first two terms of the cubic vanish and only those
    // of C2 and B remain.
    for (int axis = 0; axis < 2; ++axis)
      EXPECT_NEAR(line.points[j][axis], 3 * u * t * t * c2[axis] + t * t * t * b[axis], 1e-3)
          << j << " " << axis;
  }
}

TEST(PathPolyline, SmoothOpenPathCurvesThroughItsMiddlePoint) {
  // N - A is (800, 0), so C2 of the first half is (366.7, 200). The polygon measures 656.6 +
  // 133.3, and a quarter of that rounds up to 198.
  const std::vector<PathPoint> v = {pt(0.1f, 0.8f), pt(0.5f, 0.2f), pt(0.9f, 0.8f)};
  const auto line = clip::path_points_to_cubics(v, false, true, 1000, 1000);
  // Each half: C1 = A at the outer end, C2 = B - (N - A) / 6; polygon 790, so 198 samples.
  ASSERT_EQ(line.points.size(), 1u + 198 + 198);
  EXPECT_EQ(line.points.front(), (PathVec{100, 800}));
  // The halves share this point and it is stored once: index 198 ends the first and starts the
  // second.
  EXPECT_EQ(line.points[198], (PathVec{500, 200}));
  EXPECT_EQ(line.points.back(), (PathVec{900, 800}));
  // Level through the middle point, and the two halves mirror each other.
  EXPECT_NEAR(line.points[197][1], line.points[199][1], 1e-3);
  // Index 396 is the last point, so i and 396 - i are partners mirrored about x = 500, and their x
  // values add up to 1000.
  for (std::size_t i = 0; i <= 198; i += 33) {
    EXPECT_NEAR(line.points[i][0], 1000 - line.points[396 - i][0], 2e-3) << i;
    EXPECT_NEAR(line.points[i][1], line.points[396 - i][1], 2e-3) << i;
  }
  // The same three points as corners make two straight segments.
  EXPECT_EQ(clip::path_points_to_cubics(v, false, false, 1000, 1000).points,
            (std::vector<PathVec>{{100, 800}, {500, 200}, {900, 800}}));
}

// ---- measured geometry ----

TEST(PathGeometry, OpenClosedNarrowAndUnusablePaths) {
  {
    // Two points at 16/9: x runs to 1777.7778 (32-bit).
    const auto g = path_of({pt(0.1f, 0.5f), pt(0.9f, 0.5f)}).geometry();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->points, (std::vector<PathVec>{{177.777786f, 500}, {1600, 500}}));
    // Lengths are running totals, one per point and starting at 0, so the last entry is the whole
    // length.
    EXPECT_EQ(g->lengths, (std::vector<float>{0, 1422.22217f}));
    EXPECT_NEAR(g->points[0][0], 177.78, 0.01);
    EXPECT_NEAR(g->total(), 1422.22, 0.01);
    EXPECT_FALSE(g->closed);
  }
  {
    // A closed square on a square canvas: four corners, measured with the first again.
    auto p = path_of({pt(0.25f, 0.25f), pt(0.75f, 0.25f), pt(0.75f, 0.75f), pt(0.25f, 0.75f)});
    p.closed = true;
    p.aspect = 1;
    const auto g = p.geometry();
    ASSERT_TRUE(g);
    // Unlike path_points_to_cubics, the measured form repeats the first point at the end. Without
    // it the fourth side would be missing and the total would be 1500, not 2000.
    EXPECT_EQ(g->points,
              (std::vector<PathVec>{{250, 250}, {750, 250}, {750, 750}, {250, 750}, {250, 250}}));
    EXPECT_EQ(g->lengths, (std::vector<float>{0, 500, 1000, 1500, 2000}));
    EXPECT_TRUE(g->closed);
  }
  {
    // The narrowest canvas measured is 0.05 wide; a NaN aspect counts as that too.
    for (float aspect : {0.0f, -3.0f, kNaN}) {
      auto p = path_of({pt(0, 0.5f), pt(1, 0.5f)});
      p.aspect = aspect;
      const auto g = p.geometry();
      ASSERT_TRUE(g) << aspect;
      // Only the width is held to the minimum: 0.05 of 1000 gives x = 50, while y stays at 500.
      EXPECT_EQ(g->points.back(), (PathVec{50, 500})) << aspect;
      EXPECT_EQ(g->total(), 50.0f) << aspect;
    }
  }
  // Nothing usable: no points, one point, or every point on the same spot.
  EXPECT_EQ(MotionPath{}.geometry(), nullptr);
  EXPECT_EQ(path_of({pt(0.3f, 0.3f)}).geometry(), nullptr);
  auto same = path_of({pt(0.3f, 0.3f), pt(0.3f, 0.3f), pt(0.3f, 0.3f)});
  EXPECT_EQ(same.geometry(), nullptr);
  // Closing adds an edge back to the start, but that edge has no length either, so there is still
  // nothing to measure.
  same.closed = true;
  EXPECT_EQ(same.geometry(), nullptr);
}

TEST(PathGeometry, MeasuringPolylines) {
  EXPECT_EQ(clip::measure_polyline({}, false), std::nullopt);
  EXPECT_EQ(clip::measure_polyline({{1, 1}}, true), std::nullopt);
  EXPECT_EQ(clip::measure_polyline({{1, 1}, {1, 1}}, false), std::nullopt);
  // A closed polyline already ending on its start is not extended.
  const auto loop = clip::measure_polyline({{0, 0}, {3, 4}, {0, 0}}, true);
  ASSERT_TRUE(loop);
  // Three entries show that no closing edge was added; an extra one would append a second 10.
  EXPECT_EQ(loop->lengths, (std::vector<float>{0, 5, 10}));
  const auto open = clip::measure_polyline({{0, 0}, {3, 4}, {3, 0}}, false);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->lengths, (std::vector<float>{0, 5, 9}));
  // NaN never counts as a length.
  EXPECT_EQ(clip::measure_polyline({{0, 0}, {kNaN, 1}}, false), std::nullopt);
}

TEST(PathGeometry, KeptPerValueAndNeverStaleInAChangedCopy) {
  auto p = path_of({pt(0.1f, 0.5f), pt(0.9f, 0.5f)});
  // geometry() returns a shared pointer, so the comparisons below ask whether it is the very same
  // object, not an equal one.
  const auto g = p.geometry();
  ASSERT_TRUE(g);
  EXPECT_EQ(p.geometry(), g);  // built once

  MotionPath copy = p;
  EXPECT_EQ(copy, p);
  EXPECT_EQ(copy.geometry(), g);  // an unchanged copy reuses it

  // The field is written directly and no call announces the change, so the next geometry() has to
  // notice by itself that the kept result no longer fits.
  copy.points[1].x = 0.5f;
  const auto moved = copy.geometry();
  ASSERT_TRUE(moved);
  EXPECT_NE(moved, g);
  // x now runs from 0.1 to 0.5, which is 0.4 of a canvas 16000/9 wide.
  EXPECT_FLOAT_EQ(moved->total(), 0.4f * (16000.0f / 9.0f));
  EXPECT_EQ(p.geometry(), g);  // the original keeps its own

  MotionPath wider = p;
  wider.aspect = 1;
  EXPECT_FLOAT_EQ(wider.geometry()->total(), 800);
  MotionPath closed = p;
  closed.closed = true;
  // With two points, closing means going there and back, hence twice the length.
  EXPECT_FLOAT_EQ(closed.geometry()->total(), 2 * g->total());
  MotionPath handled = p;
  handled.points[0].out = std::array{0.5f, 0.9f};
  // One handle turns the straight segment into a sampled curve, so more than the two end points
  // appear.
  EXPECT_GT(handled.geometry()->points.size(), 2u);

  // Assigning brings the other value's geometry along, and a later change rebuilds it.
  MotionPath assigned;
  assigned = copy;
  EXPECT_EQ(assigned.geometry(), moved);
  assigned.points.push_back(pt(0.5f, 0.9f));
  EXPECT_NE(assigned.geometry(), moved);

  // A value read back from JSON starts with nothing kept and builds the same polyline.
  auto back = rec::from_text<MotionPath>(rec::to_text(p));
  ASSERT_TRUE(back);
  const auto rebuilt = back->geometry();
  // Different objects, equal contents: the kept geometry is not part of the JSON.
  EXPECT_NE(rebuilt, g);
  EXPECT_EQ(*rebuilt, *g);
}

TEST(PathGeometry, ConcurrentFirstCallersShareOneBuild) {
  auto p = path_of({pt(0.1f, 0.1f, 0.9f, 0.1f), pt(0.9f, 0.9f, 0.1f, 0.9f), pt(0.1f, 0.9f)});
  p.smooth = true;
  p.closed = true;
  // Each thread writes its own slot and the vector is sized beforehand, so the threads share
  // nothing but p, whose geometry has not been asked for yet.
  std::vector<std::shared_ptr<const clip::PathGeometry>> seen(8);
  {
    // The jthreads join when this vector leaves the inner scope. The scope must end before `seen`
    // is read, or the reads would race with the writes.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&, i] { seen[i] = p.geometry(); });
  }
  // Checked first because eight null pointers would also be equal to one another.
  ASSERT_TRUE(seen[0]);
  for (const auto& g : seen) EXPECT_EQ(g, seen[0]);
}

// ---- fixture ----

TEST(MotionPathFixtures, EveryFieldFromEverySourceAndBack) {
  MotionPath p;
  // Every field is moved off its default, so one that gets lost on the way shows up as a
  // difference. Points and a handle outside 0..1, and a curve value above 1, must come through
  // without being clamped.
  p.points = {pt(0.1f, 0.9f), pt(0.35f, 0.2f, 0.5f, 0.05f), pt(0.8f, 0.5f),
              pt(1.05f, -0.02f, 1.1f, 0)};
  p.closed = true;
  p.smooth = true;
  p.aspect = 9.0f / 16.0f;
  p.start = 0.125f;
  p.end = 0.9f;
  p.duration = Time{3250000};
  p.easing = animation::easing::CubicBezier{0.3f, 0, 0.2f, 1.4f};
  p.orient = true;
  p.repeat = clip::MotionRepeat::ping_pong;
  check_fixture("motion_path", p);
}

}  // namespace model_motion_path_test
