// Painted frames at render time: a rectangle for each painted level on screen, behind the
// level's backmost lane, cut and moved with the levels round it.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "qm/core/logic/frame_backgrounds.hpp"
#include "support/clip_fixtures.hpp"

namespace layout_frames_test {

using namespace qm_test::clips;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupBackground;
using qm_core::model::clip::GroupLayout;
using qm_core::model::clip::GroupPart;
using qm_core::model::clip::ShapeContent;
using qm_core::model::timeline::LaneKey;

constexpr float W = 1920, H = 1080;

// x is in px on the 1920 by 1080 canvas and is stored as a fraction of it. The dots share one
// height and size, so tests differ in x, lane and time.
Clip dot(int n, std::uint16_t lane, float x, double start = 0, double length = 4) {
  Clip c = clip(n, TrackKind::Shapes, start, length, qm_core::model::clip::ClipKind::Shape, lane);
  c.content = qm_core::model::clip::ClipContent(ShapeContent{});
  c.transform.x = x / W;
  c.transform.y = 100 / H;
  c.transform.width = 50 / W;
  c.transform.height = 50 / H;
  return c;
}

// The border width is 5 even when no stroke colour is passed, which lets the first test check that
// the width alone draws nothing.
GroupLayout painted(std::optional<std::string> stroke = std::nullopt) {
  GroupLayout l;
  l.direction = qm_core::model::clip::LayoutDirection::row;
  l.padding = 10;
  l.background = GroupBackground{"#112233", stroke, 5, 8};
  return l;
}

// The outer level is group 1. A given part adds group 2 inside it, so passing nullopt as the
// layout and a painted part leaves the paint to the sub-group.
Clip grouped(Clip c, std::optional<GroupLayout> layout,
             std::optional<GroupLayout> part = std::nullopt) {
  ClipGroup g;
  g.id = gid(1);
  g.name = "Card";
  g.layout = std::move(layout);
  if (part) g.parts.push_back(GroupPart{gid(2), "Inner", part, false});
  c.group = std::move(g);
  return c;
}

// The added rectangle is told apart by its length of 1 microsecond, as the test clips last whole
// seconds. The pointer reaches into p, so p must outlive it.
const Clip* paint_of(const Project& p) {
  for (const Clip& c : p.timeline.clips)
    if (c.duration.us == 1) return &c;
  return nullptr;
}

TEST(FrameBackgrounds, APaintedLevelOnScreenGetsARectangleBehindIt) {
  Project p = project(
      {grouped(dot(1, 3, 100), painted()), grouped(dot(2, 5, 160), painted()), dot(3, 0, 900)});
  // With no painted level the answer is empty, not an unchanged copy of the project.
  EXPECT_EQ(qm_core::logic::frame_background_clips(project({dot(3, 0, 900)}), secs(1)),
            std::nullopt);

  const auto copy = qm_core::logic::frame_background_clips(p, secs(1));
  ASSERT_TRUE(copy);
  const Clip* paint = paint_of(*copy);
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->start, secs(1));
  // The frame comes from the layout, not from where the dots are stored: padding 10, two dots of
  // 50 and padding 10 make 120. The stored places, 100 to 210, would give 130 with the padding.
  EXPECT_NEAR(paint->transform.x * W, 90, 0.01);
  EXPECT_NEAR(paint->transform.width * W, 120, 0.01);
  const auto& shape = std::get<ShapeContent>(*paint->content);
  EXPECT_EQ(shape.fill, std::optional<std::string>("#112233"));
  EXPECT_EQ(shape.stroke_width, 0) << "a border width without a stroke colour draws nothing";
  EXPECT_EQ(shape.corner_radius, 8);
  // Directly behind lane 3, the level's backmost: lane 0's clip stays behind it.
  const auto& stack = copy->timeline.stack;
  const auto at = [&](LaneKey k) {
    return std::find(stack.begin(), stack.end(), k) - stack.begin();
  };
  const LaneKey mine{TrackKind::Shapes, paint->lane_index};
  // The stack runs from back to front, so the rectangle's place is one below that of lane 3.
  EXPECT_EQ(at(mine) + 1, at({TrackKind::Shapes, 3}));
  EXPECT_LT(at({TrackKind::Shapes, 0}), at(mine));
}

TEST(FrameBackgrounds, NothingIsPaintedForLevelsOffScreenOrHidden) {
  Project p =
      project({grouped(dot(1, 3, 100, 0, 1), painted()), grouped(dot(2, 5, 160, 0, 1), painted())});
  // Both members end at 1 s, so at 2 s the level has nothing on screen to paint behind.
  EXPECT_EQ(qm_core::logic::frame_background_clips(p, secs(2)), std::nullopt);
  qm_core::model::timeline::LaneState hidden;
  hidden.hidden = true;
  // Both member lanes are hidden, since one visible member would leave the level on screen. At 0.5
  // s the clips themselves are still running.
  for (std::uint16_t lane : {3, 5}) {
    hidden.key = {TrackKind::Shapes, lane};
    p.timeline.lanes.push_back(hidden);
  }
  EXPECT_EQ(qm_core::logic::frame_background_clips(p, secs(0.5)), std::nullopt);
}

TEST(FrameBackgrounds, ASubGroupsPaintMovesAndIsCutWithItsLevels) {
  Clip a = grouped(dot(1, 3, 100), std::nullopt, painted("#ffffff"));
  Clip b = grouped(dot(2, 4, 160), std::nullopt, painted("#ffffff"));
  // The mask and the motion belong to the outer group 1, while the paint belongs to the sub-group
  // 2. Both members carry the same records, and the rectangle must take them over to be cut and
  // moved along with them.
  qm_core::model::clip::GroupMask mask;
  mask.group = gid(1);
  mask.width = 0.5f;
  qm_core::model::clip::GroupMotion motion;
  motion.group = gid(1);
  for (Clip* c : {&a, &b}) {
    c->group_masks = {mask};
    c->group_motions = {motion};
  }
  const auto copy = qm_core::logic::frame_background_clips(project({a, b}), secs(1));
  ASSERT_TRUE(copy);
  const Clip* paint = paint_of(*copy);
  ASSERT_NE(paint, nullptr);
  ASSERT_TRUE(paint->group);
  EXPECT_EQ(paint->group->id, gid(1));
  ASSERT_EQ(paint->group->parts.size(), 1u);
  EXPECT_EQ(paint->group->parts[0].id, gid(2));
  EXPECT_EQ(paint->group_masks, a.group_masks);
  EXPECT_EQ(paint->group_motions, a.group_motions);
  // Here a stroke colour is set, so the width of 5 is kept, unlike in the first test.
  EXPECT_EQ(std::get<ShapeContent>(*paint->content).stroke_width, 5);
}

}  // namespace layout_frames_test
