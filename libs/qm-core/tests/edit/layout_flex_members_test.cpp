// Flex members of a group (boxes, the median scale), the sizes a level gives its members, and
// the frames of linked clips.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "logic/group_layout.hpp"
#include "logic/group_lists.hpp"
#include "qm/core/flex/measure.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "support/clip_fixtures.hpp"

namespace layout_flex_members_test {

using namespace qm_test::clips;
namespace logic = qm_core::logic;
namespace mflex = qm_core::model::flex;
using qm_core::model::clip::LayerSize;
using qm_core::model::clip::LayerSizing;
using qm_core::model::clip::TextContent;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

Clip flexed(int n, float x, float y, float w, float h, std::array<float, 4> own) {
  Clip c = clip(n, TrackKind::Shapes, 0, 4, qm_core::model::clip::ClipKind::Shape);
  c.transform.x = x;
  c.transform.y = y;
  c.transform.width = w;
  c.transform.height = h;
  mflex::ClipFlex f;
  f.own = own;
  c.flex = f;
  return c;
}

Clip as_text(Clip c) {
  TextContent t;
  t.text = "Words";
  t.size = 40;
  t.weight = 400;
  c.content = qm_core::model::clip::ClipContent(t);
  return c;
}

TEST(FlexMembers, BoxesLeaveOutSizeKeyedClipsAndReadTheLatestPositionKeys) {
  Clip keyed_x = flexed(1, 0.1f, 0.2f, 0.3f, 0.4f, {0.1f, 0.2f, 0.3f, 0.4f});
  keyed_x.keyframes = {key(AnimProp::X, 0, 0.5f), key(AnimProp::X, 900, 0.6f),
                       key(AnimProp::X, 900, 0.7f), key(AnimProp::X, 100, 0.9f)};
  Clip keyed_h = flexed(2, 0, 0, 1, 1, {});
  keyed_h.keyframes = {key(AnimProp::Height, 0, 0.5f)};
  Clip plain = flexed(3, 0.2f, 0.3f, 0.1f, 0.1f, {});
  Clip no_flex = flexed(4, 0, 0, 1, 1, {});
  no_flex.flex.reset();
  const std::vector<Clip> clips{keyed_x, keyed_h, plain, no_flex};

  const auto boxes = logic::flex_member_boxes(clips);
  ASSERT_EQ(boxes.size(), 2u);
  // The latest x key (of two at 900 ms, the later one); y from the transform.
  EXPECT_EQ(boxes[0].box, (std::array<float, 4>{0.7f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(boxes[1].box, (std::array<float, 4>{0.2f, 0.3f, 0.1f, 0.1f}));

  // A member without area or with a box that isn't a number can't be sized from.
  Clip flat = flexed(5, 0, 0, 0, 0.1f, {});
  Clip broken = flexed(6, nan, 0, 0.1f, 0.1f, {});
  const std::vector<Clip> more{plain, flat, broken, keyed_h};
  EXPECT_EQ(logic::sizeable_flex_members(more).size(), 1u);
}

TEST(FlexMembers, MedianScalePrefersMembersThatAreNotText) {
  using M = logic::FlexMember;
  const M shape_2x{{0, 0, 0.4f, 0.2f}, false, {0, 0, 0.2f, 0.1f}};
  const M shape_3x{{0, 0, 0.6f, 0.3f}, false, {0, 0, 0.2f, 0.1f}};
  const M shape_4x{{0, 0, 0.8f, 0.4f}, false, {0, 0, 0.2f, 0.1f}};
  const M text_9x{{0, 0, 0.9f, 0.9f}, true, {0, 0, 0.1f, 0.1f}};
  const M no_size{{0, 0, 0.5f, 0.5f}, false, {0, 0, 0.001f, 0.1f}};
  struct Row {
    std::vector<M> members;
    std::optional<std::array<float, 2>> scale;
  };
  const Row rows[] = {
      {{shape_2x, shape_4x, shape_3x, text_9x}, std::array<float, 2>{3, 3}},
      {{shape_2x, shape_4x}, std::array<float, 2>{3, 3}},  // an even count: the middle two
      {{text_9x}, std::array<float, 2>{9, 9}},             // all text: the texts count
      {{no_size, text_9x}, std::array<float, 2>{9, 9}},    // no natural size: left out
      {{no_size}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Row& row : rows) {
    const auto got = logic::median_member_scale(row.members);
    ASSERT_EQ(got.has_value(), row.scale.has_value());
    if (got) {
      EXPECT_NEAR((*got)[0], (*row.scale)[0], 1e-5);
      EXPECT_NEAR((*got)[1], (*row.scale)[1], 1e-5);
    }
  }
}

TEST(FlexMembers, MemberSizesMeasureEveryMemberWithTheSameSettings) {
  Clip text = as_text(flexed(1, 0, 0, 0.5f, 0.1f, {}));
  Clip limited = text;
  LayerSizing s;
  s.width = LayerSize::hug;
  s.max_width = 50;
  limited.sizing = s;
  Clip shape = flexed(3, 0, 0, 0.1f, 0.1f, {});
  Clip filled = shape;
  LayerSizing f;
  f.height = LayerSize::fill;
  f.min_width = 300;
  filled.sizing = f;
  const logic::LayoutBox frame{10, 20, 110, 70};
  logic::MemberMeasure m;
  m.canvas_w = 1920;
  m.canvas_h = 1080;
  m.scale = 1;
  m.row = true;
  m.texts_hug = true;
  m.cross_room = 200;
  const std::vector<logic::GroupMember> members{
      {&text, frame}, {&limited, frame}, {&shape, frame}, {&filled, frame}};
  const auto sizes = logic::member_sizes(members, m);
  ASSERT_EQ(sizes.size(), 4u);

  // A hugging text is as wide as its words (and 2 px), one line of 1.2 times its size high.
  qm_core::flex::measure::TextRun run;
  run.text = "Words";
  run.size = 40;
  run.weight = 400;
  run.line_height = 1.2f;
  const float words = qm_core::flex::measure::measure_text(run, false, 0).width + 2;
  ASSERT_TRUE(sizes[0]);
  EXPECT_NEAR((*sizes[0])[0], words, 1e-3);
  EXPECT_NEAR((*sizes[0])[1], 48, 1e-3);
  ASSERT_TRUE(sizes[1]);
  EXPECT_EQ((*sizes[1])[0], 50) << "held to its greatest width";
  EXPECT_FALSE(sizes[2]) << "a shape without sizing has no size of its own";
  ASSERT_TRUE(sizes[3]);
  EXPECT_EQ(*sizes[3], (std::array<float, 2>{300, 200})) << "fills the room across, min width";
  for (std::size_t i = 0; i < members.size(); ++i)
    EXPECT_EQ(sizes[i], logic::group_member_size(*members[i].clip, frame, m));
}

TEST(LinkedFrames, FramesFollowTheLayersTheyAreLinkedTo) {
  constexpr float W = 1000, H = 500;
  Clip parent = flexed(1, 0.4f, 0.4f, 0.2f, 0.2f, {});  // centre (500, 250)
  parent.keyframes = {key(AnimProp::X, 0, 0.5f), key(AnimProp::Rotation, 0, 90)};
  Clip child = flexed(2, 0.7f, 0.5f, 0.1f, 0.1f, {});  // centre (750, 275)
  child.parent = cid(1);
  Clip loner = flexed(3, 0.1f, 0.1f, 0.1f, 0.1f, {});
  Clip pivoted = loner;
  pivoted.id = cid(4);
  pivoted.pivot = std::array<float, 2>{0, 0};
  Clip looped = flexed(5, 0, 0, 0.1f, 0.1f, {});
  looped.parent = cid(6);
  Clip looped2 = flexed(6, 0, 0, 0.1f, 0.1f, {});
  looped2.parent = cid(5);
  const std::vector<Clip> clips{parent, child, loner, pivoted, looped, looped2};

  const auto p = logic::clip_frame_at(parent, clips, Time{}, W, H);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->x, 500, 1e-3);
  EXPECT_NEAR(p->rotation, 90, 1e-4);
  // The parent moved 100 px right and turned a quarter: the child's centre, 250 px right of the
  // parent's and 25 below, turns about the parent's centre and moves with it.
  const auto c = logic::clip_frame_at(child, clips, Time{}, W, H);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->pivot_x, 600 - 25, 1e-2);
  EXPECT_NEAR(c->pivot_y, 250 + 250, 1e-2);
  EXPECT_NEAR(c->rotation, 90, 1e-4);
  EXPECT_NEAR(c->width, 100, 1e-3);
  EXPECT_FALSE(logic::clip_frame_at(looped, clips, Time{}, W, H)) << "links that loop";

  // Linked and pivoted clips and the members of listed groups, in list order.
  const auto linked = logic::linked_clip_frames(clips, {}, Time{}, W, H);
  ASSERT_EQ(linked.size(), 2u);
  EXPECT_EQ(linked[0].id, cid(2));
  EXPECT_EQ(linked[1].id, cid(4));
  Clip grouped = loner;
  grouped.group = qm_core::model::clip::ClipGroup{};
  grouped.group->id = gid(8);
  const std::vector<Clip> with_group{grouped, child, parent};
  const std::vector<qm_core::GroupId> groups{gid(8)};
  const auto listed = logic::linked_clip_frames(with_group, groups, Time{}, W, H);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, cid(3));
  EXPECT_EQ(listed[1].id, cid(2));
}

}  // namespace layout_flex_members_test
