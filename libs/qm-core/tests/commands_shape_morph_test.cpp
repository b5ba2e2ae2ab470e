// Shape keys on a path shape: the checks, the key list kept, and the box refitted round every
// key without moving what is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/shape_key_lists.hpp"
#include "qm/core/commands/clip/shape_morph.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/path_geom.hpp"
#include "support/logic_fixtures.hpp"

namespace commands_shape_morph_test {

using namespace qm_test::logic;
using model::animation::AnimProp;
using model::clip::ShapeContent;
using model::clip::ShapeKind;
using qm_core::ClipId;
using qm_core::commands::clip::shape_morph::ShapeKey;
using qm_core::commands::clip::shape_morph::ShapeMorphSet;
namespace pg = model::path_geom;

// Turns a result into one string, "ok" or the refusal's message, so a single EXPECT_EQ covers both
// outcomes and a mismatch prints the actual reason.
template <class R>
std::string why(const R& r) {
  return r ? "ok" : r.error().message();
}

// A clip starting at 1 s and lasting 4 s with no view box and no keys. With the 0 0 100 100 box
// that on_canvas assumes when none is set, its 300 x 300 size means 3 canvas units per path unit,
// the scale behind the widths expected below.
Clip path_shape(ShapeKind kind = ShapeKind::path) {
  Clip c = clip_on(TrackKind::Shapes, 0, s(1), s(4));
  ShapeContent shape;
  shape.shape = kind;
  shape.path = "M10 10 L90 90";
  c.content = shape;
  c.transform.x = 100;
  c.transform.y = 100;
  c.transform.width = 300;
  c.transform.height = 300;
  return c;
}

// Reads the first change without checking that there is one, so callers assert on the result
// first. The reference points into that result, which has to outlive it.
const Clip& changed(const qm_core::commands::Result& r) {
  return std::get<qm_core::edit::change::ClipChanged>(r->at(0)).after;
}
const ShapeContent& shape_of(const Clip& c) { return std::get<ShapeContent>(*c.content); }

TEST(CommandsShapeMorph, RefusesWhatCannotTakeKeys) {
  const ShapeKey key{s(0), "M0 0 L1 1"};
  // Carries the same path text as the valid fixture, so the refusal rests on the shape's kind and
  // not on missing path data.
  Clip rect = path_shape(ShapeKind::rectangle);
  Clip text = clip_on(TrackKind::Titles, 0, s(0), s(4));
  text.content = model::clip::TextContent{};
  Clip bare = clip_on(TrackKind::Images, 0, s(0), s(4));
  Clip locked = path_shape();
  // A valid path shape apart from its lane, which is locked below, so the lock alone can cause
  // this refusal.
  locked.lane_index = 2;
  auto p = project_with({rect, text, bare, locked});
  p.timeline.lanes.push_back(locked_lane(TrackKind::Shapes, 2));
  for (const Clip* c : {&rect, &text, &bare})
    EXPECT_EQ(why(run(p, ShapeMorphSet{c->id, {key}})), "shape keys go on a path shape");
  const ClipId ghost = ClipId::random();
  EXPECT_EQ(why(run(p, ShapeMorphSet{ghost, {key}})), "clip " + ghost.to_string() + " not found");
  const auto on_locked = run(p, ShapeMorphSet{locked.id, {key}});
  ASSERT_FALSE(on_locked);
  EXPECT_TRUE(std::holds_alternative<qm_core::edit::error::LaneLocked>(on_locked.error()));
}

TEST(CommandsShapeMorph, ChecksEachKey) {
  const Clip c = path_shape();  // lasts 4 s
  const auto p = project_with({c});
  std::vector<ShapeKey> many;
  // Keys 1 ms apart, 0 to 64 ms, all inside the clip and at different times. The count of 65 is
  // therefore the one thing wrong, and dropping the last key makes the same list pass at exactly
  // 64.
  for (int i = 0; i < 65; ++i) many.push_back({ms(i), "M0 0 L1 1"});
  EXPECT_EQ(why(run(p, ShapeMorphSet{c.id, many})), "at most 64 shape keys");
  many.pop_back();
  EXPECT_EQ(why(run(p, ShapeMorphSet{c.id, many})), "ok");

  struct Case {
    ShapeKey key;
    const char* want;
  };
  // Key times count from the clip's start: the clip runs from 1 s to 5 s on the timeline, yet
  // 4000000 µs passes and 4000001 µs is refused. A path needs one drawable run, so a lone "M5 5"
  // fails but passes when a second run with a curve follows it.
  const Case cases[] = {
      {{s(4), "M0 0 L1 1"}, "ok"},  // exactly at the clip's end
      {{us(4000001), "M0 0 L1 1"}, "a key's time is inside the clip"},
      {{us(-1), "M0 0 L1 1"}, "a key's time is inside the clip"},
      {{s(1), "M5 5"}, "a key's path needs at least two points"},
      {{s(1), ""}, "a key's path needs at least two points"},
      {{s(1), "M0 0 X 1 1"}, "a key's path needs at least two points"},
      {{s(1), "M5 5 M0 0 Q5 5 9 0"}, "ok"},
  };
  // The first key is valid in each row, so the outcome depends on the second and shows that
  // checking goes past the first key.
  for (const Case& k : cases)
    EXPECT_EQ(why(run(p, ShapeMorphSet{c.id, {{s(0), "M0 0 L1 1"}, k.key}})), k.want) << k.key.path;
}

TEST(CommandsShapeMorph, SortsKeysAndKeepsTheFirstOfEqualTimes) {
  const Clip c = path_shape();
  // Times given as 2, 1, 2, 0 s come out as 0, 1, 2 s. Of the two keys at 2 s the one listed
  // first, ending at 50 50, stays and the one ending at 60 60 is dropped.
  const auto r = run(project_with({c}), ShapeMorphSet{c.id,
                                                      {{s(2), "M0 0 L50 50"},
                                                       {s(1), "M0 0 L10 10"},
                                                       {s(2), "M0 0 L60 60"},
                                                       {s(0), "M0 0 L20 20"}}});
  ASSERT_TRUE(r) << why(r);
  const Clip& after = changed(r);
  std::vector<std::string> paths;
  for (const auto& k : after.path_keys) paths.push_back(k.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"M0 0 L20 20", "M0 0 L10 10", "M0 0 L50 50"}));
  EXPECT_EQ(shape_of(after).path, "M0 0 L20 20");  // the earliest key
}

TEST(CommandsShapeMorph, KeyPathsAreStoredWithoutSurroundingSpace) {
  const ShapeKey keys[] = {
      {s(1), " \tM0 0 L10 10\n", {}}, {s(0), "M0 0  L5 5", {}}, {s(2), "", {}}};
  // The helper on its own only trims: the key at 1 s stays ahead of the key at 0 s, and the empty
  // path comes through without a refusal. Sorting and checking belong to the command.
  const auto trimmed = qm_core::commands::clip::shape_morph::trimmed_shape_keys(keys);
  ASSERT_EQ(trimmed.size(), 3u);
  EXPECT_EQ(trimmed[0], (ShapeKey{s(1), "M0 0 L10 10", {}}));
  EXPECT_EQ(trimmed[1], keys[1]);  // inner space stays
  EXPECT_EQ(trimmed[2], keys[2]);

  const Clip c = path_shape();
  const auto r = run(project_with({c}),
                     ShapeMorphSet{c.id, {{s(1), "  M0 0 L10 10 "}, {s(2), "M0 0 L60 60\n"}}});
  ASSERT_TRUE(r) << why(r);
  const Clip& after = changed(r);
  ASSERT_EQ(after.path_keys.size(), 2u);
  EXPECT_EQ(after.path_keys[0].path, "M0 0 L10 10");
  EXPECT_EQ(after.path_keys[1].path, "M0 0 L60 60");
}

// The two outlines together span 0 0 to 200 100. At 3 canvas units per path unit the box becomes
// 200 * 3 = 600 wide and 100 * 3 = 300 high, and x and y stay at 100 because the outlines still
// begin at 0 0.
TEST(CommandsShapeMorph, RefitsTheBoxRoundEveryKey) {
  Clip c = path_shape();
  c.keyframes = {{AnimProp::X, s(0), 100},
                 {AnimProp::Y, s(0), 50},
                 {AnimProp::Width, s(1), 300},
                 {AnimProp::Height, s(1), 150},
                 {AnimProp::Opacity, s(0), 0.5f}};
  const auto r =
      run(project_with({c}),
          ShapeMorphSet{c.id, {{s(0), "M0 0 L200 0 L200 50 Z"}, {s(1), "M0 100 L10 10"}}});
  ASSERT_TRUE(r) << why(r);
  const Clip& after = changed(r);
  EXPECT_EQ(after.transform.x, 100);
  EXPECT_EQ(after.transform.y, 100);
  EXPECT_EQ(after.transform.width, 600);
  EXPECT_EQ(after.transform.height, 300);
  EXPECT_EQ(shape_of(after).view_box, (std::array<float, 4>{0, 0, 200, 100}));
  EXPECT_EQ(shape_of(after).path, "M0 0 L200 0 L200 50 Z");
  // Size keyframes scale with the view box. Width doubles from 300 to 600 as the box goes from 100
  // to 200 units, while Height keeps 150 because that side is still 100 units. X and Y hold since
  // the origin did not move, and Opacity is no part of the box.
  const std::vector<float> values{100, 50, 600, 150, 0.5f};
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(after.keyframes[i].value, values[i]) << i;
}

// Where a view-box point lands on the canvas.
pg::Point on_canvas(const Clip& c, pg::Point p) {
  const auto& shape = std::get<ShapeContent>(*c.content);
  // A shape without a view box is read as 0 0 100 100, so clips from before and after a refit can
  // go through the same mapping.
  const auto v = shape.view_box.value_or(std::array<float, 4>{0, 0, 100, 100});
  return {c.transform.x + (p.x - v[0]) / v[2] * c.transform.width,
          c.transform.y + (p.y - v[1]) / v[3] * c.transform.height};
}

TEST(CommandsShapeMorph, RefitKeepsDrawnPointsInPlace) {
  Clip c = path_shape();
  // A box that does not start at 0 0, on a canvas scale of 0.5 / 50 = 0.01 per unit both ways. The
  // key point at x = -20 lies left of it, so the refit has to move the clip as well as widen it:
  // that point is drawn at 0.1 - 30 * 0.01 = -0.2.
  std::get<ShapeContent>(*c.content).view_box = std::array<float, 4>{10, 20, 50, 40};
  c.transform = {};
  c.transform.x = 0.1f;
  c.transform.y = 0.2f;
  c.transform.width = 0.5f;
  c.transform.height = 0.4f;
  const std::vector<ShapeKey> keys{{s(0), "M0 0 C40 -10 100 20 100 80 Z"},
                                   {s(2), "M-20 10 L30 50"}};
  const auto r = run(project_with({c}), ShapeMorphSet{c.id, keys});
  ASSERT_TRUE(r) << why(r);
  const Clip& after = changed(r);
  const auto box = *shape_of(after).view_box;
  EXPECT_EQ(box[0], -20);
  EXPECT_EQ(box[2], 120);
  EXPECT_LT(box[1], 0);  // the curve bulges above its end points
  // Compares flattened points along the curves, not just the end points, mapping each through the
  // old box and the new one. A refit that changed the view box without matching it in the
  // transform would show here as a shift.
  for (const ShapeKey& k : keys)
    for (const pg::FlatPath& sub : pg::parse_svg_path(k.path, 1, 1, 0.05f))
      for (const pg::Point& p : sub.points) {
        const pg::Point was = on_canvas(c, p), now = on_canvas(after, p);
        EXPECT_NEAR(now.x, was.x, 1e-5) << k.path;
        EXPECT_NEAR(now.y, was.y, 1e-5) << k.path;
      }
}

TEST(CommandsShapeMorph, TinyOutlinesGetABoxOfAtLeastOne) {
  const Clip c = path_shape();
  // The outline is 0.5 wide and has no height. Both sides are raised to 1 from the corner at 5 5,
  // which avoids dividing by a zero height, and the clip becomes 1 * 3 = 3 wide.
  const auto r = run(project_with({c}), ShapeMorphSet{c.id, {{s(0), "M5 5 L5.5 5"}}});
  ASSERT_TRUE(r) << why(r);
  EXPECT_EQ(shape_of(changed(r)).view_box, (std::array<float, 4>{5, 5, 1, 1}));
  EXPECT_EQ(changed(r).transform.width, 3);
}

TEST(CommandsShapeMorph, EmptyListTakesTheKeysOffAndNothingElse) {
  Clip c = path_shape();
  c.path_keys = {{s(0), "M0 0 L200 100"}, {s(1), "M0 0 L100 100"}};
  const auto r = run(project_with({c}), ShapeMorphSet{c.id, {}});
  ASSERT_TRUE(r) << why(r);
  // Comparing the whole clip proves that the path, view box and transform stay as they were:
  // taking keys off does not refit.
  Clip want = c;
  want.path_keys.clear();
  EXPECT_EQ(changed(r), want);

  // Recorded even when nothing changes.
  const auto again = run(project_with({want}), ShapeMorphSet{want.id, {}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 1u);
}

TEST(CommandsShapeMorph, RoundTripsThroughTheDocument) {
  const Clip c = path_shape();
  const auto start = project_with({c});
  const qm_core::commands::CommandCall call =
      ShapeMorphSet{c.id, {{s(0), "M0 0 L200 100"}, {s(3), "M0 0 L100 200"}}};
  qm_core::edit::Document doc(start);
  ASSERT_TRUE(doc.apply(call)) << call.name();
  const auto after = doc.project();
  ASSERT_EQ(after.timeline.clips.at(0).path_keys.size(), 2u);
  // The keys reach 200 across between them, so the width is 200 * 3 = 600.
  EXPECT_EQ(after.timeline.clips.at(0).transform.width, 600);
  ASSERT_TRUE(doc.undo());
  // Whole projects are compared, so undo has to bring back the old path, view box and transform
  // along with the empty key list.
  EXPECT_EQ(doc.project(), start);
  ASSERT_TRUE(doc.redo());
  EXPECT_EQ(doc.project(), after);
}

}  // namespace commands_shape_morph_test
