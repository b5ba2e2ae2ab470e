// Text on a path: the refusals of text_path_set (pinned exactly, they reach people), the path
// record written into a text, the box a drawn path or a followed layer gives, and the undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/path_anim.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/clip/motion_path.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_text_path_test {

using namespace qm_test::clips;
namespace mc = qm_core::model::clip;
using mc::PathPoint;
using mc::TextPath;
using mc::TextPathShape;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::path_anim::run;
using qm_core::commands::clip::path_anim::TextPathSet;

// NaN compares false with each bound, so a range check has to be written to turn it away; the
// start row with this value pins that.
const float kNan = std::nanf("");

// `out` is the handle's own position on the canvas, not an offset from the point, and no value
// means the point has no handle. The drawn-path test maps handle and point back through the same
// function for that reason.
PathPoint pt(float x, float y, std::optional<std::array<float, 2>> out = std::nullopt) {
  return PathPoint{x, y, out};
}

// Texts follow one another on lane 0; shapes sit on lane 1.
Clip text(int n, std::optional<TextPath> path = std::nullopt) {
  // Clip n starts at 5n seconds and lasts 4, so clip 1 runs from 5 to 9 and clip 2 from 10 to 14.
  // Different numbers can't overlap on a lane.
  Clip c = title(n, 5.0 * n, 4);
  mc::ClipContent::Text t;
  t.text = "hello";
  t.path = std::move(path);
  c.content = t;
  return c;
}

Clip shape(int n, mc::ShapeKind kind, std::optional<std::string> d = std::nullopt) {
  Clip c = title(n, 5.0 * n, 4);
  // A lane of its own lets a test lock the shape without locking the texts.
  c.lane_index = 1;
  mc::ClipContent::Shape s;
  s.shape = kind;
  s.path = std::move(d);
  c.content = s;
  // Five different values, with an angle that isn't zero, so a box field that is copied to the
  // wrong place or dropped shows up.
  c.transform.x = 0.1f;
  c.transform.y = 0.2f;
  c.transform.width = 0.3f;
  c.transform.height = 0.4f;
  c.transform.rotation = 15;
  return c;
}

// Sets the ids and nothing else. Run as it is on a straight text it gets refused, so callers add
// the one option they are testing.
TextPathSet on(std::vector<ClipId> ids) {
  TextPathSet a;
  a.clip_ids = std::move(ids);
  return a;
}

// A request that text 1 accepts. The refusal rows spoil this one, so the message they get comes
// from the field they changed.
TextPathSet circle() {
  TextPathSet a = on({cid(1)});
  a.shape = TextPathShape::circle;
  return a;
}

// Gives a default path when the call was refused, has too few changes or left the text straight,
// so check the result first where that difference matters. The reference may point into `r`: when
// `r` is a temporary, copy the path in the same statement, as the callers here do.
const TextPath& path_of(const Result& r, std::size_t i = 0) {
  static const TextPath none;
  if (!r || r->size() <= i) return none;
  const auto& t = std::get<mc::ClipContent::Text>(*changed((*r)[i]).after.content);
  return t.path ? *t.path : none;
}

// Unlike path_of this checks nothing: `r` must be known to hold more than `i` changes. Don't keep
// the reference longer than `r`.
const Clip& after(const Result& r, std::size_t i = 0) { return changed((*r)[i]).after; }

// ---- refusals, in the order they are checked ----

TEST(TextPathSet, Refusals) {
  // Clip 1 is a text and clip 2 a rectangle. Ids 8 and 9 belong to no clip, which is what the
  // not-found rows need.
  const Project p = project({text(1), shape(2, mc::ShapeKind::rectangle)});
  struct Case {
    const char* name;
    TextPathSet args;
    std::string message;
  };
  // Starts each row from the accepted circle call and lets the row change it.
  const auto with = [](auto fn) {
    TextPathSet a = circle();
    fn(a);
    return a;
  };
  // The first row has two faults, an empty list and a NaN start, and expects the message about the
  // list: that pins which check comes first. A new row should hold a single fault unless it is
  // there to pin the order.
  const std::vector<Case> cases = {
      {"no clips even with other faults", with([](TextPathSet& a) {
         a.clip_ids.clear();
         a.start = kNan;
       }),
       "clip_ids must list at least one item"},
      {"start below", with([](TextPathSet& a) { a.start = -1.01f; }),
       qm_core::edit::CoreError::out_of_range("start", -1, 2, -1.01f).message()},
      {"start nan", with([](TextPathSet& a) { a.start = kNan; }),
       qm_core::edit::CoreError::out_of_range("start", -1, 2, kNan).message()},
      {"sweep", with([](TextPathSet& a) { a.sweep = 9; }),
       qm_core::edit::CoreError::out_of_range("sweep", 10, 360, 9.0f).message()},
      {"path width", with([](TextPathSet& a) { a.path_width = 41; }),
       qm_core::edit::CoreError::out_of_range("path_width", 0.5, 40, 41.0f).message()},
      {"five digits", with([](TextPathSet& a) { a.path_color = " #abcde "; }),
       "#abcde isn't a colour like #FFFFFF"},
      {"letter past F", with([](TextPathSet& a) { a.path_color = "abcdeg"; }),
       "abcdeg isn't a colour like #FFFFFF"},
      {"one point", with([](TextPathSet& a) { a.points = std::vector<PathPoint>{pt(0.5f, 0.5f)}; }),
       "a drawn path needs at least two points"},
      {"point past the canvas",
       with([](TextPathSet& a) { a.points = std::vector<PathPoint>{pt(0, 0), pt(2.1f, 0)}; }),
       "points are 0–1 of the canvas (a little past the edges is fine)"},
      {"handle past the canvas", with([](TextPathSet& a) {
         // Both points lie on the canvas, so the refusal can only come from the handle's x of
         // -1.5. Handles are held to limits as points are.
         a.points = std::vector<PathPoint>{pt(0, 0, std::array{-1.5f, 0.0f}), pt(1, 1)};
       }),
       "points are 0–1 of the canvas (a little past the edges is fine)"},
      {"flat view box",
       with([](TextPathSet& a) { a.view_box = std::array{0.0f, 0.0f, 0.0f, 10.0f}; }),
       "view_box needs a width and height above 0"},
      {"empty d", with([](TextPathSet& a) { a.d = ""; }),
       "d isn't path data with a length (e.g. \"M0 50 C30 0 70 0 100 50\")"},
      {"d without a command, shape circle", with([](TextPathSet& a) { a.d = "hello"; }),
       "d isn't path data with a length (e.g. \"M0 50 C30 0 70 0 100 50\")"},
      {"missing clip", with([](TextPathSet& a) { a.clip_ids = {cid(1), cid(9)}; }),
       qm_core::edit::CoreError::not_found("clip", cid(9)).message()},
      {"not text after a text", with([](TextPathSet& a) { a.clip_ids = {cid(1), cid(2)}; }),
       "clip " + cid(2).to_string() + " isn't text"},
      {"missing layer to follow", with([](TextPathSet& a) { a.from_clip = cid(8); }),
       qm_core::edit::CoreError::not_found("clip", cid(8)).message()},
      {"rectangle to follow", with([](TextPathSet& a) { a.from_clip = cid(2); }),
       "clip " + cid(2).to_string() +
           " has no path to follow: pick a pen, pencil, line or ellipse layer"},
      {"text to follow", with([](TextPathSet& a) { a.from_clip = cid(1); }),
       "clip " + cid(1).to_string() +
           " has no path to follow: pick a pen, pencil, line or ellipse layer"},
      {"nothing to lay a straight text on", on({cid(1)}),
       "these texts aren't on a path yet: give `shape`, `points` or `from_clip`"},
  };
  // EXPECT rather than ASSERT, so one run reports each row that differs, by its name.
  for (const Case& c : cases) EXPECT_EQ(refusal(run(p, c.args)), c.message) << c.name;
}

// The accepting side of the limits above. The refusal rows alone would still pass if a limit
// became too strict.
TEST(TextPathSet, EdgesThatPass) {
  const Project p = project({text(1)});
  const auto passes = [&](auto fn) {
    TextPathSet a = circle();
    fn(a);
    const Result r = run(p, a);
    EXPECT_TRUE(r) << refusal(r);
  };
  // -1 is accepted and -1.01 refused, so the lower bound itself is a legal start; the same goes
  // for 2 at the upper end.
  passes([](TextPathSet& a) { a.start = -1; });
  passes([](TextPathSet& a) { a.start = 2; });
  // A point at 2.0 passes where 2.1 is refused, so points may lie a whole canvas past the edge.
  passes([](TextPathSet& a) { a.points = std::vector<PathPoint>{pt(0, 0), pt(2.0f, 0)}; });
  // The first two numbers may be negative, since they are only the view box's origin. The width
  // and height are what must be above 0.
  passes([](TextPathSet& a) { a.view_box = std::array{-50.0f, -50.0f, 100.0f, 100.0f}; });
}

TEST(TextPathSet, LockedLaneRefusedButALockedLayerCanBeFollowed) {
  Project p = project({text(1), shape(2, mc::ShapeKind::line)});
  // The followed line sits on lane 1 and is only read, so locking its lane must not stop the text
  // on lane 0 from changing.
  lock(p, TrackKind::Titles, 1);
  TextPathSet a = on({cid(1)});
  a.from_clip = cid(2);
  EXPECT_TRUE(run(p, a));
  // Both lanes are locked now, and the error has to name lane 0, where the text that would change
  // sits.
  lock(p, TrackKind::Titles, 0);
  EXPECT_EQ(run(p, a).error(), qm_core::edit::CoreError::lane_locked(TrackKind::Titles, 0));
}

// ---- what is written ----

TEST(TextPathSet, PathColourIsNormalisedOrCleared) {
  // The text begins with a colour, so a blank input that clears it can be told from one that
  // leaves it alone.
  TextPath coloured;
  coloured.path_color = "#123456";
  const Project p = project({text(1, coloured)});
  // The input is trimmed, given a # if it lacks one and put in capitals. Three blanks trim to
  // nothing, which takes the colour off instead of being refused as a bad colour.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"  #a0b1c2 ", "#A0B1C2"}, {"a0b1c2", "#A0B1C2"}, {"", std::nullopt}, {"   ", std::nullopt}};
  for (const auto& [given, want] : cases) {
    TextPathSet a = on({cid(1)});
    a.path_color = given;
    const Result r = run(p, a);
    ASSERT_TRUE(r) << given;
    EXPECT_EQ(path_of(r).path_color, want) << given;
  }
}

TEST(TextPathSet, OptionsMergeIntoTheCurrentPath) {
  // The call below doesn't mention the arc, its sweep of 90 or the shown path. Finding them in the
  // result proves that a call edits the stored record and doesn't build a new one.
  TextPath current;
  current.shape = TextPathShape::arc;
  current.sweep = 90;
  current.show_path = true;
  const Project p = project({text(1, current)});
  TextPathSet a = on({cid(1)});
  a.start = 0.25f;
  a.align = mc::TextPathAlign::end;
  a.side = mc::TextPathSide::below;
  a.upright = true;
  a.path_width = 6;
  const Result r = run(p, a);
  ASSERT_TRUE(r) << refusal(r);
  // Starts from the stored path and sets just the five given options, so the comparison of whole
  // records also catches a field that changed without being asked for.
  TextPath want = current;
  want.start = 0.25f;
  want.align = mc::TextPathAlign::end;
  want.side = mc::TextPathSide::below;
  want.upright = true;
  want.path_width = 6;
  EXPECT_EQ(path_of(r), want);
}

TEST(TextPathSet, PathShapeWithoutDataTakesTheArch) {
  const Project p = project({text(1)});
  TextPathSet a = on({cid(1)});
  a.shape = TextPathShape::path;
  // A copy, because the result it comes from is a temporary that ends with this statement.
  const TextPath got = path_of(run(p, a));
  // With y growing downward the ends sit at 80 and the top is reached halfway: (80 + 3 × 20 + 3 ×
  // 20 + 80) / 8 = 35. The text rises in the middle, inside the 100 by 100 view box.
  EXPECT_EQ(got.d, "M0 80 C30 20 70 20 100 80");
  EXPECT_EQ(got.view_box, (std::array{0.0f, 0.0f, 100.0f, 100.0f}));
}

// Where a point 0–1 of the turned box `t` lands on the canvas (turned about the box's centre,
// with x scaled by the aspect).
std::array<double, 2> box_to_canvas(const mc::Transform& t, std::array<double, 2> p,
                                    double aspect) {
  // The place in the box before it is turned; the turn comes after, about the box's centre.
  const double x = t.x + p[0] * t.width, y = t.y + p[1] * t.height;
  const double cx = t.x + t.width / 2.0, cy = t.y + t.height / 2.0,
               a = t.rotation * std::acos(-1.0) / 180;
  // Canvas x and y are shares of different lengths, so x is first put in units of the canvas
  // height; turning the raw shares would skew the box. With an aspect of 2, a point 0.1 right of
  // the centre has dx = 0.2, and a turn of 90° puts it 0.2 below the centre.
  const double dx = (x - cx) * aspect, dy = y - cy;
  return {cx + (std::cos(a) * dx - std::sin(a) * dy) / aspect,
          cy + std::sin(a) * dx + std::cos(a) * dy};
}

// A path drawn on the canvas over a turned text: the box keeps its angle and closes round the
// outline the points make (the curve, not its handle), and every point and handle stays where
// it was drawn.
TEST(TextPathSet, DrawnPathMovesTheBoxToFitIt) {
  Clip turned = text(1);
  // The position and size here must be replaced by the drawing's, while the 30° must survive. With
  // no angle the test couldn't tell a box fitted in turned axes from a plain one.
  turned.transform = {.x = 0.3f, .y = 0.2f, .width = 0.4f, .height = 0.3f, .rotation = 30};
  const Project p = project({turned});
  const auto [sw, sh] = p.aspect.sides();
  const double aspect = double(sw) / double(sh);
  // The first point's handle is pulled far up, to y 0.1. The curve bends toward it without getting
  // there, so a box fitted to the handles would come out too tall.
  const std::vector<PathPoint> drawn{pt(0.2f, 0.5f, std::array{0.4f, 0.1f}), pt(0.6f, 0.5f),
                                     pt(0.5f, 0.8f)};
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    TextPathSet a = on({cid(1)});
    a.points = drawn;
    a.closed = closed;
    const Result r = run(p, a);
    ASSERT_TRUE(r) << refusal(r);
    const mc::Transform& t = after(r).transform;
    EXPECT_FLOAT_EQ(t.rotation, 30);
    const TextPath got = path_of(r);
    EXPECT_EQ(got.shape, TextPathShape::path);
    EXPECT_EQ(got.closed, closed);
    ASSERT_EQ(got.points.size(), drawn.size());
    // Stored points are shares of the new box. Taking them back through that box must give the
    // canvas positions that were passed in, which checks the box and the points together: an error
    // in just one of them moves the point.
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const auto at = box_to_canvas(t, {got.points[i].x, got.points[i].y}, aspect);
      EXPECT_NEAR(at[0], drawn[i].x, 1e-5) << i;
      EXPECT_NEAR(at[1], drawn[i].y, 1e-5) << i;
      ASSERT_EQ(got.points[i].out.has_value(), drawn[i].out.has_value());
      if (!drawn[i].out) continue;
      const auto handle =
          box_to_canvas(t, {(*got.points[i].out)[0], (*got.points[i].out)[1]}, aspect);
      EXPECT_NEAR(handle[0], (*drawn[i].out)[0], 1e-5);
      EXPECT_NEAR(handle[1], (*drawn[i].out)[1], 1e-5);
    }
    // The outline the text follows fills the box, edge to edge: sampled as the text draws it.
    const auto line = mc::path_points_to_cubics(got.points, closed, false, 1, 1).points;
    // Begun the wrong way round so that the samples set them. An outline from 0.1 to 0.9 would
    // leave x0 at 0.1 and fail, and one that runs outside the box pushes them past 0 or 1 and
    // fails too.
    float x0 = 1, x1 = 0, y0 = 1, y1 = 0;
    for (const auto& q : line)
      x0 = std::min(x0, q[0]), x1 = std::max(x1, q[0]), y0 = std::min(y0, q[1]),
      y1 = std::max(y1, q[1]);
    EXPECT_NEAR(x0, 0, 1e-5);
    EXPECT_NEAR(x1, 1, 1e-5);
    EXPECT_NEAR(y0, 0, 1e-5);
    EXPECT_NEAR(y1, 1, 1e-5);
    // The handle reaches past the curve, and so past the box.
    EXPECT_LT((*got.points[0].out)[1], 0);
  }
}

// A straight stroke across an unturned text: the box is the stroke's length wide and 0.01 of
// the canvas high, centred on it.
TEST(TextPathSet, FlatDrawnPathStillGetsABox) {
  const Project p = project({text(1)});
  const auto [sw, sh] = p.aspect.sides();
  TextPathSet a = on({cid(1)});
  a.points = std::vector<PathPoint>{pt(0.2f, 0.5f), pt(0.6f, 0.5f)};
  const Result r = run(p, a);
  ASSERT_TRUE(r) << refusal(r);
  const mc::Transform& t = after(r).transform;
  // The stroke runs from x 0.2 to 0.6, so it is 0.4 wide. Its height would be 0, which no point
  // could be expressed as a share of, so 0.01 is used, and centring that on 0.5 gives y = 0.5 -
  // 0.005 = 0.495.
  EXPECT_NEAR(t.x, 0.2f, 1e-6);
  EXPECT_NEAR(t.width, 0.4f, 1e-6);
  EXPECT_NEAR(t.height, 0.01f, 1e-6);
  EXPECT_NEAR(t.y, 0.495f, 1e-6);
  const TextPath got = path_of(r);
  ASSERT_EQ(got.points.size(), 2u);
  EXPECT_NEAR(got.points[0].x, 0, 1e-5);
  EXPECT_NEAR(got.points[1].x, 1, 1e-5);
  // Halfway down the box: (0.5 - 0.495) / 0.01 = 0.5. Dividing by 0.01 makes float rounding a
  // hundred times larger, hence the wider tolerance.
  for (const PathPoint& q : got.points) EXPECT_NEAR(q.y, 0.5f, 1e-4);
  // A dot is 0.01 high and 0.01 of the canvas's height wide.
  a.points = std::vector<PathPoint>{pt(0.5f, 0.5f), pt(0.5f, 0.5f)};
  const Result dot = run(p, a);
  ASSERT_TRUE(dot) << refusal(dot);
  // 0.01 of the height is written as a share of the width, which makes the dot's box square on
  // screen. At 16:9 that is 0.01 × 9 / 16 = 0.005625.
  EXPECT_NEAR(after(dot).transform.width, 0.01 * double(sh) / double(sw), 1e-6);
  EXPECT_NEAR(after(dot).transform.height, 0.01f, 1e-6);
}

TEST(TextPathSet, FollowedLayerGivesItsPathAndBox) {
  const Project p =
      project({text(1), shape(2, mc::ShapeKind::line), shape(3, mc::ShapeKind::ellipse),
               shape(4, mc::ShapeKind::path, "M0 0 L100 100")});
  struct Case {
    int layer;
    TextPathShape shape;
    std::optional<std::string> d;
    std::optional<std::array<float, 4>> view_box;
  };
  // A line has no path data of its own, so it gives a level stroke through the middle of a 100 by
  // 100 view box. An ellipse stays an ellipse with neither data nor view box, and a pen layer
  // passes on its own data.
  const std::vector<Case> cases = {
      {2, TextPathShape::path, "M0 50 L100 50", std::array{0.0f, 0.0f, 100.0f, 100.0f}},
      {3, TextPathShape::ellipse, std::nullopt, std::nullopt},
      {4, TextPathShape::path, "M0 0 L100 100", std::array{0.0f, 0.0f, 100.0f, 100.0f}},
  };
  for (const Case& c : cases) {
    TextPathSet a = on({cid(1)});
    a.from_clip = cid(c.layer);
    const Result r = run(p, a);
    ASSERT_TRUE(r) << refusal(r);
    ASSERT_EQ(r->size(), 1u) << "only the text changes";
    EXPECT_EQ(path_of(r).shape, c.shape) << c.layer;
    EXPECT_EQ(path_of(r).d, c.d) << c.layer;
    EXPECT_EQ(path_of(r).view_box, c.view_box) << c.layer;
    // These three outlines run the full width of their layer, so the text gets the layer's x,
    // width and angle unchanged. Outlines that fill less are tested further down.
    const auto& t = after(r).transform;
    EXPECT_FLOAT_EQ(t.x, 0.1f);
    EXPECT_FLOAT_EQ(t.width, 0.3f);
    EXPECT_FLOAT_EQ(t.rotation, 15);
  }
}

// Where a point of path data in view box `vb` lands on the canvas when the path fills the
// turned box `t`.
std::array<double, 2> on_canvas(const mc::Transform& t, const std::array<float, 4>& vb,
                                std::array<double, 2> p, double aspect) {
  // The view box is x, y, width and height. In {20, 15, 60, 15} the point (50, 15) becomes (0.5,
  // 0), the middle of the box's top edge.
  return box_to_canvas(t, {(p[0] - vb[0]) / vb[2], (p[1] - vb[1]) / vb[3]}, aspect);
}

// A pen path that fills only part of its layer's box: the text's box is the box round the
// outline itself, turned as the layer is, and the path's points stay where they were on the
// canvas; a flat outline still gets a box of some height.
TEST(TextPathSet, FollowedPenPathGivesTheBoxRoundItsOutline) {
  const struct {
    const char* d;
    std::array<float, 4> view_box;  // the outline's bounds
    std::vector<std::array<double, 2>> points;  // on the outline
  } cases[] = {
      // The curve's top is at t = 1/2: y = (30 + 3 × 10 + 3 × 10 + 30) / 8 = 15.
      {"M20 30 C40 10 60 10 80 30", {20, 15, 60, 15}, {{20, 30}, {80, 30}, {50, 15}}},
      // Flat: 0.05 of the canvas high, that is 0.05 / 0.4 of the layer's 100 units, about y 50.
      {"M10 50 L90 50", {10, 43.75f, 80, 12.5f}, {{10, 50}, {90, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    const Project p = project({text(1), shape(2, mc::ShapeKind::path, c.d)});
    const auto [sw, sh] = p.aspect.sides();
    const double aspect = double(sw) / double(sh);
    TextPathSet a = on({cid(1)});
    a.from_clip = cid(2);
    const Result r = run(p, a);
    ASSERT_TRUE(r) << refusal(r);
    const TextPath& got = path_of(r);
    ASSERT_TRUE(got.view_box);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*got.view_box)[i], c.view_box[i], 0.02) << i;
    // The followed layer, which was given second to project().
    const mc::Transform& layer = p.timeline.clips[1].transform;
    const mc::Transform& box = after(r).transform;
    EXPECT_FLOAT_EQ(box.rotation, 15);
    // For the curve that is 0.3 × 60 / 100 = 0.18 wide and 0.4 × 15 / 100 = 0.06 high; the flat
    // stroke gets 0.4 × 12.5 / 100 = 0.05 of height.
    EXPECT_NEAR(box.width, layer.width * c.view_box[2] / 100, 1e-4);
    EXPECT_NEAR(box.height, layer.height * c.view_box[3] / 100, 1e-4);
    for (const auto& pt : c.points) {
      // The same data point is seen through the layer's full box and through the text's smaller
      // one. Each box turns about its own centre, so the smaller box also has to be shifted;
      // cutting it out of the unturned layer and keeping that corner would move the path.
      const auto was = on_canvas(layer, {0, 0, 100, 100}, pt, aspect);
      const auto now = on_canvas(box, *got.view_box, pt, aspect);
      EXPECT_NEAR(now[0], was[0], 1e-4);
      EXPECT_NEAR(now[1], was[1], 1e-4);
    }
  }
}

TEST(TextPathSet, NewDataReplacesOldDrawnPoints) {
  // Drawn points and path data are two ways to give one outline. When new data arrives the old
  // points must go, or the record would hold both.
  TextPath drawn;
  drawn.shape = TextPathShape::path;
  drawn.points = {pt(0, 0), pt(1, 1)};
  const Project p = project({text(1, drawn)});
  TextPathSet a = on({cid(1)});
  a.d = "M0 0 L50 50";
  const TextPath got = path_of(run(p, a));
  EXPECT_TRUE(got.points.empty());
  EXPECT_EQ(got.d, "M0 0 L50 50");
}

TEST(TextPathSet, RemoveStraightensOrChangesNothing) {
  // Clip 1 is on a path and clip 2 is straight already. Both are listed, but only clip 1 may give
  // a change.
  const Project p = project({text(1, TextPath{}), text(2)});
  TextPathSet a = on({cid(1), cid(2)});
  a.remove = true;
  const Result r = run(p, a);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(changed((*r)[0]).after.id, cid(1));
  EXPECT_FALSE(std::get<mc::ClipContent::Text>(*after(r).content).path);

  // With only a straight text listed the call still succeeds, with an empty list of changes.
  // Without `remove`, the same ids are refused because there is no path to edit.
  TextPathSet straight = on({cid(2)});
  straight.remove = true;
  const Result none = run(p, straight);
  ASSERT_TRUE(none) << refusal(none);
  EXPECT_TRUE(none->empty());
}

TEST(TextPathSet, AppliedAsJsonCall) {
  // The other tests fill the struct directly. This one goes through the command's name and its
  // JSON fields, and the colour must come out in capitals by this way too.
  const Project p = project({text(1)});
  auto call = CommandCall::from_value(nlohmann::json::parse(
      R"({"command": "text_path_set", "args": {"clip_ids": [")" + cid(1).to_string() +
      R"("], "shape": "arc", "sweep": 120, "path_color": "#ff00aa"}})"));
  ASSERT_TRUE(call);
  const Result r = call->apply(p);
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(path_of(r).shape, TextPathShape::arc);
  EXPECT_FLOAT_EQ(path_of(r).sweep, 120);
  EXPECT_EQ(path_of(r).path_color, "#FF00AA");
}

// ---- apply, undo, redo ----

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Text 1 has a path to remove or replace, text 2 has none, and the pen path covers a tenth of its
// layer's box, so following it changes the text's box as well as its path.
Project path_project() {
  return project({text(1, TextPath{}), text(2), shape(3, mc::ShapeKind::path, "M0 0 L10 10")});
}

// Each row holds a name, a function that makes the project and one that makes the commands. The
// functions are stored uncalled, so a row can build its own project when it runs.
const std::vector<Row>& rows() {
  static const std::vector<Row> list = {
      {"text_path_set_circle", path_project,
       [] {
         // One command over both kinds of text: undo has to give clip 1 its old path back and
         // leave clip 2 with none.
         TextPathSet a = on({cid(1), cid(2)});
         a.shape = TextPathShape::circle;
         return std::vector{command(a)};
       }},
      {"text_path_set_follow", path_project,
       [] {
         TextPathSet a = on({cid(2)});
         a.from_clip = cid(3);
         return std::vector{command(a)};
       }},
      {"text_path_set_drawn", path_project,
       [] {
         TextPathSet a = on({cid(2)});
         // Drawing rewrites the transform along with the path, so undo must bring back both.
         a.points = std::vector<PathPoint>{pt(0.1f, 0.1f), pt(0.9f, 0.8f)};
         return std::vector{command(a)};
       }},
      {"text_path_set_remove", path_project,
       [] {
         TextPathSet a = on({cid(1)});
         a.remove = true;
         return std::vector{command(a)};
       }},
  };
  return list;
}

QM_ROUND_TRIP_ROWS(TextPathCommands, rows);

}  // namespace commands_text_path_test
