// `shapes_combine`: the cases of the command, area laws of the booleans on random shapes, and
// the path text it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "qm/core/commands/clip/shapes_combine.hpp"
#include "qm/core/model/path_geom.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_shapes_combine_test {

using namespace qm_test::clips;
using qm_core::commands::clip::shapes_combine::CombineOp;
using qm_core::commands::clip::shapes_combine::ShapesCombine;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::ShapeKind;
namespace change = qm_core::edit::change;

// Transforms hold fractions of the canvas, so the tests divide by these on the way in and multiply
// on the way out to work in pixels.
constexpr float W = 1920, H = 1080;  // the 16:9 canvas

// A shape at (x, y) of size (w, h) in canvas px.
Clip shape(int n, ShapeKind kind, float x, float y, float w, float h, double start = 0,
           std::uint16_t lane = 0) {
  // Every shape lasts 4 s and starts on lane 0 unless told otherwise; a higher lane lies above a
  // lower one.
  Clip c = clip(n, TrackKind::Shapes, start, 4, ClipKind::Shape, lane);
  ShapeContent s;
  s.shape = kind;
  // Fill and stroke differ, so a test can tell if the two were swapped or lost in the result.
  s.fill = "#FF0000";
  s.stroke = "#00FF00";
  c.content = s;
  c.transform.x = x / W;
  c.transform.y = y / H;
  c.transform.width = w / W;
  c.transform.height = h / H;
  return c;
}

// The ids are passed on in the order given. Which shape is the bottom one follows from lane and
// start, not from this order.
Result combine(const Project& p, std::vector<int> ids, CombineOp op) {
  ShapesCombine args;
  for (int n : ids) args.clip_ids.push_back(cid(n));
  args.op = op;
  return run(p, args);
}

// The first change must be the surviving clip, or std::get throws. Check r for success before
// calling this, and keep r alive while using the reference, which points into it.
const Clip& result_clip(const Result& r) { return std::get<change::ClipChanged>(r->front()).after; }
const ShapeContent& shape_of(const Clip& c) { return std::get<ShapeContent>(*c.content); }

// The outlines of the written path text, read back in canvas px.
std::vector<std::vector<std::pair<double, double>>> outlines_of(const Clip& c) {
  std::vector<std::vector<std::pair<double, double>>> out;
  // The text is split at spaces: in "M0.0 0.0 L10.0 0.0 Z" the x sticks to its letter and the y is
  // a word of its own.
  std::istringstream in(*shape_of(c).path);
  std::string word;
  while (in >> word) {
    // Z closes the outline without adding a point; area() joins the last point to the first
    // itself.
    if (word == "Z") continue;
    EXPECT_TRUE(word[0] == 'M' || word[0] == 'L') << word;
    // Each M opens a new outline, and the points after it go to the newest one, so a path has to
    // begin with M.
    if (word[0] == 'M') out.emplace_back();
    const double x = std::stod(word.substr(1));
    std::string y;
    in >> y;
    // Path points count from the corner of the clip's box, so the box position is added. No
    // scaling is needed as long as the view box is as large in units as the clip is in pixels.
    out.back().emplace_back(x + c.transform.x * W, std::stod(y) + c.transform.y * H);
  }
  return out;
}

// Net area by the shoelace formula (holes wind the other way).
double area(const Clip& c) {
  double total = 0;
  for (const auto& o : outlines_of(c)) {
    double a = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
      const auto& p = o[i];
      // The modulo pairs the last point with the first, which closes the outline.
      const auto& q = o[(i + 1) % o.size()];
      a += p.first * q.second - q.first * p.second;
    }
    total += a / 2;
  }
  // The sign is dropped only after summing. Taking it per outline would add the holes instead of
  // subtracting them.
  return std::abs(total);
}

TEST(ShapesCombine, UnionOfTwoRectanglesReplacesTheLowerOne) {
  Clip lower = shape(1, ShapeKind::rectangle, 100, 100, 200, 100, 1);
  Clip upper = shape(2, ShapeKind::rectangle, 200, 150, 200, 100, 2, 1);
  upper.label = "top";
  lower.label = "bottom";
  lower.keyframes.push_back({qm_core::model::animation::AnimProp::X, secs(0), 0.1f});
  lower.keyframes.push_back({qm_core::model::animation::AnimProp::Opacity, secs(0), 0.5f});
  lower.transform.rotation = 0;
  const Project p = project({lower, upper});
  // The upper shape is named first, yet the lower clip is the one that must survive.
  const Result r = combine(p, {2, 1}, CombineOp::union_);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(std::get<change::ClipChanged>(r->front()).before, lower);
  EXPECT_EQ(std::get<change::ClipRemoved>(r->back()).clip.id, cid(2));

  const Clip& c = result_clip(r);
  EXPECT_EQ(c.id, cid(1));
  // The two labels differ and neither is kept.
  EXPECT_FALSE(c.label);
  const ShapeContent& s = shape_of(c);
  EXPECT_EQ(s.shape, ShapeKind::path);
  EXPECT_EQ(s.fill, "#FF0000");
  EXPECT_EQ(s.stroke, "#00FF00");
  EXPECT_NEAR(c.transform.x * W, 100, 1e-2);
  EXPECT_NEAR(c.transform.y * H, 100, 1e-2);
  // The rectangles span x 100 to 300 and 200 to 400, together 300 wide, and y 100 to 200 and 150
  // to 250, together 150 high.
  EXPECT_NEAR(c.transform.width * W, 300, 1e-2);
  EXPECT_NEAR(c.transform.height * H, 150, 1e-2);
  ASSERT_TRUE(s.view_box);
  EXPECT_NEAR((*s.view_box)[2], 300, 1e-2);
  EXPECT_NEAR((*s.view_box)[3], 150, 1e-2);
  // Each rectangle has 20000 square px and they share 100 by 50, which must count once: 35000.
  EXPECT_NEAR(area(c), 2 * 20000 - 5000, 1);
  // Moves and turns are baked into the outline; other keys stay.
  ASSERT_EQ(c.keyframes.size(), 1u);
  EXPECT_EQ(c.keyframes[0].property, qm_core::model::animation::AnimProp::Opacity);
  // From the earliest start to the latest end.
  EXPECT_EQ(c.start, secs(1));
  // The clips run from 1 s to 5 s and from 2 s to 6 s, so the result starts at 1 s and lasts 5 s.
  EXPECT_EQ(c.duration, secs(5));
}

TEST(ShapesCombine, SubtractCutsTheOverlapOfTheUpperShapesOnce) {
  const Project p = project({shape(1, ShapeKind::rectangle, 0, 0, 300, 100),
                             shape(2, ShapeKind::rectangle, 100, 0, 100, 100, 0, 1),
                             shape(3, ShapeKind::rectangle, 150, 0, 100, 100, 0, 2)});
  const Result r = combine(p, {3, 2, 1}, CombineOp::subtract);
  ASSERT_TRUE(r) << r.error().message();
  // The upper two cover x 100 to 200 and 150 to 250. Together that is 150 by 100, so 15000 goes;
  // counting the shared strip twice would take 20000.
  EXPECT_NEAR(area(result_clip(r)), 30000 - 15000, 1);
  ASSERT_EQ(r->size(), 3u);
  // The removals run from the lower shape to the upper one, although the request named them the
  // other way round.
  EXPECT_EQ(std::get<change::ClipRemoved>((*r)[1]).clip.id, cid(2));
  EXPECT_EQ(std::get<change::ClipRemoved>((*r)[2]).clip.id, cid(3));
}

TEST(ShapesCombine, Refusals) {
  Clip line = shape(3, ShapeKind::line, 0, 0, 100, 100);
  Clip private_shape = shape(4, ShapeKind::rectangle, 0, 0, 100, 100);
  // Being set is enough: a shape with privacy settings no longer counts as one that can be
  // combined.
  std::get<ShapeContent>(*private_shape.content).privacy = qm_core::model::clip::Privacy{};
  Project p = project({shape(1, ShapeKind::rectangle, 0, 0, 100, 100),
                       shape(2, ShapeKind::ellipse, 500, 500, 100, 100, 0, 1), line, private_shape,
                       shape(5, ShapeKind::rectangle, 0, 0, 10, 10, 0, 3)});
  // Only shape 5 is on lane 3, so the rows that don't name it are not affected by the lock.
  lock(p, TrackKind::Shapes, 3);
  constexpr const char* kPick =
      "pick two or more filled shapes (rectangles, ellipses, stars, paths)";
  struct Row {
    std::vector<int> ids;
    CombineOp op;
    std::string message;
  };
  // Each of the first four rows leaves fewer than two usable shapes: none, one beside a line, one
  // beside a privacy shape, and one shape named twice. The last row has two, but they lie 400 px
  // apart.
  const Row rows[] = {
      {{}, CombineOp::union_, kPick},
      {{1, 3}, CombineOp::union_, kPick},
      {{1, 4}, CombineOp::union_, kPick},
      {{1, 1}, CombineOp::union_, kPick},
      {{1, 2}, CombineOp::intersect, "nothing is left (the shapes don't overlap that way)"},
  };
  for (const Row& row : rows) {
    const Result r = combine(p, row.ids, row.op);
    ASSERT_FALSE(r) << row.message;
    EXPECT_EQ(r.error().message(), row.message);
  }
  EXPECT_TRUE(std::holds_alternative<qm_core::edit::error::NotFound>(
      combine(p, {1, 9}, CombineOp::union_).error()));
  EXPECT_TRUE(std::holds_alternative<qm_core::edit::error::LaneLocked>(
      combine(p, {1, 5}, CombineOp::union_).error()));
  // Lines are left out and neither changed nor removed.
  const Result r = combine(p, {1, 3, 2}, CombineOp::flatten);
  ASSERT_TRUE(r);
  // One change and one removal for shapes 1 and 2; the line adds no entry.
  EXPECT_EQ(r->size(), 2u);
}

TEST(ShapesCombine, DamagedBoxesNeitherThrowNorPoisonTheResult) {
  Clip huge = shape(1, ShapeKind::rectangle, 0, 0, 100, 100);
  // Far beyond what can be combined, and refused with a message of its own instead of giving a
  // broken outline.
  huge.transform.width = 1e30f;
  Clip nan = shape(3, ShapeKind::ellipse, 0, 0, 100, 100, 0, 2);
  nan.transform.height = NAN;
  const Project p = project({huge, shape(2, ShapeKind::rectangle, 0, 0, 100, 100, 0, 1), nan});
  const Result r = combine(p, {1, 2}, CombineOp::union_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the shapes lie too far out to combine");
  // A box that is not a number draws nothing.
  const Result u = combine(p, {2, 3}, CombineOp::union_);
  ASSERT_TRUE(u) << u.error().message();
  // Only the 100 by 100 rectangle is left in the area. The ellipse without a valid height still
  // counted towards the two shapes needed.
  EXPECT_NEAR(area(result_clip(u)), 10000, 1);
}

TEST(ShapesCombine, OnOneLaneTheEarlierShapeIsTheBottom) {
  const Project p = project({shape(1, ShapeKind::rectangle, 0, 0, 100, 100, 2),
                             shape(2, ShapeKind::rectangle, 50, 0, 100, 100, 1)});
  // Both are on lane 0. Clip 2 starts at 1 s and clip 1 at 2 s, so clip 2 is the one kept.
  const Result r = combine(p, {1, 2}, CombineOp::union_);
  ASSERT_TRUE(r);
  EXPECT_EQ(result_clip(r).id, cid(2));
}

TEST(ShapesCombine, TurnedAndMirroredShapesCombineByTheirOutlineOnScreen) {
  // A 200 x 100 rectangle turned 90 degrees stands 100 x 200 about the same centre.
  Clip turned = shape(1, ShapeKind::rectangle, 0, 0, 200, 100);
  turned.transform.rotation = 90;
  turned.transform.flip_h = true;
  // Turned about its centre (100, 50), the first shape covers x 50 to 150 and y -50 to 150. The
  // second lies wholly inside that, so the result's box is the turned shape's own.
  const Project p = project({turned, shape(2, ShapeKind::rectangle, 50, -50, 100, 10, 0, 1)});
  const Result r = combine(p, {1, 2}, CombineOp::union_);
  ASSERT_TRUE(r);
  const Clip& c = result_clip(r);
  EXPECT_NEAR(c.transform.x * W, 50, 1e-2);
  EXPECT_NEAR(c.transform.y * H, -50, 1e-2);
  EXPECT_NEAR(c.transform.width * W, 100, 1e-2);
  EXPECT_NEAR(c.transform.height * H, 200, 1e-2);
  // The turn and the flip are already in the outline; left on the transform, they would be applied
  // a second time.
  EXPECT_EQ(c.transform.rotation, 0);
  EXPECT_FALSE(c.transform.flip_h);
}

TEST(ShapesCombine, ShortSpanLastsOneMillisecond) {
  Clip a = shape(1, ShapeKind::rectangle, 0, 0, 100, 100);
  Clip b = shape(2, ShapeKind::rectangle, 50, 0, 100, 100, 0, 1);
  // Both clips start at 0, so the common span is 400, less than the 1000 units of a millisecond,
  // and is raised to that.
  a.duration = b.duration = qm_core::Time{400};
  const Result r = combine(project({a, b}), {1, 2}, CombineOp::union_);
  ASSERT_TRUE(r);
  EXPECT_EQ(result_clip(r).duration, qm_core::Time{1000});
}

TEST(ShapesCombine, FlattenKeepsEveryOutlineAndPathsReadTheirCommands) {
  Clip outer = shape(1, ShapeKind::path, 0, 0, 100, 100);
  // An arc is a straight line to its end point; relative, H and V commands; a stray letter.
  std::get<ShapeContent>(*outer.content).path = "M0 0 H100 v100 A50 50 0 0 1 0 100 Z";
  Clip inner = shape(2, ShapeKind::path, 25, 25, 50, 50, 0, 1);
  // Numbers may follow each other without a separator and carry an exponent: "0-100e0" reads as 0
  // and -100. The stray X and its numbers add no point, which leaves the triangle (0, 0), (100,
  // 0), (100, -100).
  std::get<ShapeContent>(*inner.content).path = "m0,0 l100,0 l0-100e0 X 5 5 Z";
  // The triangle runs from y -100 to 0, so the view box starts there. It maps 100 units onto 50
  // px, giving legs of 50 px and an area of 1250.
  std::get<ShapeContent>(*inner.content).view_box = std::array<float, 4>{0, -100, 100, 100};
  const Result r = combine(project({outer, inner}), {1, 2}, CombineOp::flatten);
  ASSERT_TRUE(r) << r.error().message();
  const auto outlines = outlines_of(result_clip(r));
  // Flatten puts the outlines side by side without merging them, so the triangle inside the square
  // is still there.
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0].size(), 4u);
  EXPECT_EQ(outlines[1].size(), 3u);
  // The triangle (area 1250) runs counter-clockwise on screen, so it counts as a hole here.
  EXPECT_NEAR(area(result_clip(r)), 10000 - 1250, 1);
}

TEST(ShapesCombine, PathTextFormat) {
  const Project p = project({shape(1, ShapeKind::rectangle, 10, 20, 10, 10),
                             shape(2, ShapeKind::rectangle, 10, 20, 10, 10, 0, 1)});
  const Result r = combine(p, {1, 2}, CombineOp::intersect);
  ASSERT_TRUE(r);
  // The corners count from the box, so they start at 0 although the shape sits at (10, 20). Each
  // number has one decimal and is followed by a space, the last Z too.
  const std::string path = *shape_of(result_clip(r)).path;
  // One square of side 10 at the box origin; Clipper may start anywhere along it.
  EXPECT_TRUE(path.starts_with("M")) << path;
  EXPECT_TRUE(path.ends_with("Z ")) << path;
  for (const char* corner : {"0.0 0.0 ", "10.0 0.0 ", "10.0 10.0 ", "0.0 10.0 "})
    EXPECT_NE(path.find(corner), std::string::npos) << path;
  // The text reads back through the shared path reader.
  const auto read = qm_core::model::path_geom::parse_svg_path(path, 1, 1, 0.25f);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(read[0].closed);
  // Four points for a square: the start is not repeated at the end, the closed flag stands for it.
  EXPECT_EQ(read[0].points.size(), 4u);
}

// The areas of the booleans against each other, on random rectangles, ellipses and stars.
TEST(ShapesCombine, AreaLawsHoldOnRandomShapes) {
  // The fixed seed makes a failing round repeatable with the same build. The distributions and the
  // order in which arguments are evaluated may differ between compilers, so no exact areas are
  // expected.
  std::mt19937 rng(20261219);
  std::uniform_real_distribution<float> pos(0, 600), size(40, 500), ratio(0.2f, 0.9f);
  const ShapeKind kinds[] = {ShapeKind::rectangle, ShapeKind::ellipse, ShapeKind::star};
  int checked = 0;
  for (int round = 0; round < 60; ++round) {
    Clip a = shape(1, kinds[round % 3], pos(rng), pos(rng), size(rng), size(rng));
    // Dividing by 3 first lets the second kind change every three rounds, so all nine pairs of
    // kinds come up within nine rounds.
    Clip b = shape(2, kinds[(round / 3) % 3], pos(rng), pos(rng), size(rng), size(rng), 0, 1);
    std::get<ShapeContent>(*a.content).inner_ratio = ratio(rng);
    std::get<ShapeContent>(*b.content).sides = static_cast<std::uint8_t>(3 + round % 6);
    // Goes up to 59 * 17 = 1003 degrees, so angles beyond a full turn are covered too.
    b.transform.rotation = static_cast<float>(round * 17);
    const Project p = project({a, b});
    // A single shape can't be combined, so its own area is measured by flattening it with a 1 by 1
    // square far outside the range of the random shapes. That square's area of 1 is taken off
    // again below.
    const Result flat_a =
        combine(project({a, shape(9, ShapeKind::rectangle, 5000, 5000, 1, 1, 0, 2)}), {1, 9},
                CombineOp::flatten);
    const Result flat_b =
        combine(project({b, shape(9, ShapeKind::rectangle, 5000, 5000, 1, 1, 0, 2)}), {2, 9},
                CombineOp::flatten);
    ASSERT_TRUE(flat_a && flat_b);
    const double area_a = area(result_clip(flat_a)) - 1, area_b = area(result_clip(flat_b)) - 1;
    const Result u = combine(p, {1, 2}, CombineOp::union_);
    const Result x = combine(p, {1, 2}, CombineOp::exclude);
    ASSERT_TRUE(u && x);
    const double au = area(result_clip(u)), ax = area(result_clip(x));
    const Result i = combine(p, {1, 2}, CombineOp::intersect);
    // Intersect is refused when the shapes don't overlap, which counts as area 0 here, not as a
    // failure.
    const double ai = i ? area(result_clip(i)) : 0;
    // Curves and rounded coordinates cost a little area, so the margin grows with the shapes: for
    // two of 90000 square px it is 0.002 * 180000 + 2 = 362.
    const double tol = 0.002 * (area_a + area_b) + 2;
    EXPECT_GE(au, std::max(area_a, area_b) - tol) << round;
    EXPECT_LE(au, area_a + area_b + tol) << round;
    EXPECT_LE(ai, std::min(area_a, area_b) + tol) << round;
    // Exclude keeps what exactly one of the shapes covers, which is the union less the overlap.
    EXPECT_NEAR(ax, au - ai, tol) << round;
    EXPECT_NEAR(au + ai, area_a + area_b, tol) << round;
    const Result d = combine(p, {1, 2}, CombineOp::subtract);
    // Subtract may be refused when the upper shape covers the lower one completely, so a refusal
    // is let through.
    if (d) {
      EXPECT_NEAR(area(result_clip(d)), area_a - ai, tol) << round;
    }
    // Counts the rounds with a real overlap. Without any, the overlap would be 0 throughout and
    // the laws would say little about intersect.
    checked += i.has_value();
  }
  EXPECT_GT(checked, 10) << "too few overlapping pairs to say much";
}

}  // namespace commands_shapes_combine_test
