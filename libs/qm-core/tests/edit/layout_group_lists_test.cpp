// The list questions and clean-ups the group commands share.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "logic/group_lists.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "support/clip_fixtures.hpp"

namespace layout_group_lists_test {

using namespace qm_test::clips;
namespace logic = qm_core::logic;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupMotion;
using qm_core::model::clip::GroupPart;

// Each member sits in the same outer group 1, and parts lists its sub-groups below that from the
// outside in. The clips run from 0 to 1 s.
Clip member(int n, TrackKind track, std::vector<GroupPart> parts = {}) {
  Clip c = clip(n, track, 0, 1);
  ClipGroup g;
  g.id = gid(1);
  g.name = "G";
  g.parts = std::move(parts);
  c.group = g;
  return c;
}

GroupPart part(int id, bool inner = false) { return GroupPart{gid(id), "P", std::nullopt, inner}; }

TEST(GroupLists, MembersLevelsAndLanes) {
  const std::vector<Clip> clips{member(1, TrackKind::Screen), member(2, TrackKind::Music),
                                member(3, TrackKind::Titles, {part(5)})};
  // The second argument is the number of the first clip in the list, so places 0 and 2 come back
  // as 10 and 12. The music clip is sound and is left out, but it still counts in the numbering.
  const auto visual = logic::visual_members_indexed(clips, 10, gid(1));
  ASSERT_EQ(visual.size(), 2u);
  EXPECT_EQ(visual[0].first, 10u);
  EXPECT_EQ(visual[1].first, 12u);
  // A sub-group's id works as well as the outer group's: the third clip alone has part 5.
  EXPECT_EQ(logic::visual_members_indexed(clips, 0, gid(5)).size(), 1u);

  const Clip deep = member(4, TrackKind::Titles, {part(6, true), part(7), part(8)});
  const Clip shallow = member(5, TrackKind::Titles, {part(7)});
  const std::vector<const Clip*> refs{&deep, &shallow};
  const std::vector<qm_core::GroupId> handled{gid(7)};
  // At place 0 both members are held back by the handled group 7. The first part of deep is the
  // inner 6, which isn't in the handled list, so an inner part doesn't stand for the level: the
  // next one does.
  EXPECT_EQ(logic::members_open_at_level(refs, 0, 0, handled, gid(1)),
            (std::vector<std::size_t>{}));
  // Neither member has a part as deep as place 9, so there is nothing handled to hold them back.
  EXPECT_EQ(logic::members_open_at_level(refs, 0, 9, handled, gid(1)),
            (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(logic::members_open_at_level(refs, 0, 0, {}, gid(1)), (std::vector<std::size_t>{0, 1}));

  const std::vector<GroupPart> parts{part(1, true), part(2), part(3)};
  // The numbers count the inner part too and run one ahead of the list: part 2 stands at place 1
  // and gets 2, part 3 stands at place 2 and gets 3.
  const auto indexed = logic::non_inner_part_ids_indexed(std::nullopt, parts, 0);
  ASSERT_EQ(indexed.size(), 2u);
  EXPECT_EQ(indexed[0], std::make_pair(gid(2), std::size_t{2}));
  EXPECT_EQ(indexed[1], std::make_pair(gid(3), std::size_t{3}));

  const std::vector<qm_core::model::timeline::LaneKey> keys{{TrackKind::Screen, 0},
                                                            {TrackKind::Titles, 0}};
  const std::vector<qm_core::ClipId> ids{cid(3), cid(99), cid(1)};
  // The answer follows the order of the ids, not that of the lanes: clip 3 is on the second key,
  // clip 1 on the first. The unknown id 99 is skipped without leaving a gap.
  EXPECT_EQ(logic::lane_indices_of_clips(ids, clips, keys), (std::vector<std::size_t>{1, 0}));

  // One side that is too small is enough to leave a member out: edge is 0.001 wide but has the
  // full height.
  const logic::FlexMember edge{{}, false, {0, 0, 0.001f, 1}}, fine{{}, false, {0, 0, 0.5f, 0.5f}};
  EXPECT_EQ(logic::members_with_natural_size(std::vector{edge, fine}).size(), 1u);
}

TEST(GroupLists, GroupRecordsOnMembers) {
  const auto motion = [](float z, std::vector<qm_core::model::animation::AnimProp> keyed) {
    GroupMotion m;
    m.z = z;
    for (auto p : keyed) m.keyframes.push_back(key(p, 0));
    return m;
  };
  using qm_core::model::animation::AnimProp;
  // Depth is what keeps a motion: a z other than 0, or a key that turns it out of the plane. A
  // sideways X key doesn't count. In float comparisons -0.0f equals 0, while NaN differs from it.
  std::vector<GroupMotion> motions{motion(0.5f, {}), motion(0, {AnimProp::RotateY}),
                                   motion(0, {AnimProp::X}), motion(-0.0f, {}),
                                   motion(std::numeric_limits<float>::quiet_NaN(), {})};
  logic::drop_flat_group_motions(motions);
  ASSERT_EQ(motions.size(), 3u);
  EXPECT_EQ(motions[0].z, 0.5f);
  EXPECT_EQ(motions[1].keyframes[0].property, AnimProp::RotateY);

  std::vector<Clip> clips{member(1, TrackKind::Titles, {part(5), part(6)}),
                          member(2, TrackKind::Titles, {part(5), part(7, true), part(8)}),
                          member(3, TrackKind::Titles)};
  const std::vector<qm_core::GroupId> drop{gid(6), gid(8)};
  // The call removes clips from the list it is given, so depth 2 works on a copy and depth 1 still
  // starts with the three clips.
  std::vector<Clip> two_deep = clips;
  // Clip 2 has group 8 as its third part, at place 2, and goes. Clip 1 has parts at places 0 and
  // 1, so its group 6 isn't looked at from here.
  logic::drop_clips_by_item_at_depth(two_deep, 2, drop);
  EXPECT_EQ(two_deep.size(), 2u) << "a clip with exactly two parts stays at depth 2";
  // From place 1, clip 1 is found by group 6. Clip 2 has the inner 7 there, so it goes by the next
  // part, 8. Clip 3 has no parts and stays.
  logic::drop_clips_by_item_at_depth(clips, 1, drop);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].id, cid(3));
}

// The records a member carries, dropped for one group or kept for the clip's own path: every
// list keeps the order of what stays.
TEST(GroupLists, AMembersRecordsDroppedForAGroupOrKeptForItsPath) {
  namespace mc = qm_core::model::clip;
  // Works for the three record types alike, as each names its group in a field called group.
  const auto groups_of = [](const auto& list) {
    std::vector<qm_core::GroupId> out;
    for (const auto& e : list) out.push_back(e.group);
    return out;
  };
  // Builds a motion, a multicam and a drawn mask list with the same ids in the same order, so that
  // one row of the table checks the three kinds together.
  const auto lists = [](std::vector<int> ids) {
    std::tuple<std::vector<GroupMotion>, std::vector<mc::GroupMulticam>,
               std::vector<mc::GroupDrawnMasks>>
        out;
    for (int n : ids) {
      GroupMotion m;
      m.group = gid(n);
      std::get<0>(out).push_back(m);
      std::get<1>(out).push_back(mc::GroupMulticam{.group = gid(n)});
      std::get<2>(out).push_back(mc::GroupDrawnMasks{.group = gid(n)});
    }
    return out;
  };
  // The clip's own path is group 1, then part 5, then the inner part 6. Group 9 in the test lists
  // is foreign to it.
  const Clip grouped = member(1, TrackKind::Titles, {part(5), part(6, true)});
  const struct {
    const char* what;
    std::function<void(decltype(lists({}))&)> change;
    // The ids that must be left of 1, 5, 9, 6, 5, 1. Dropping 5 takes both of its records; keeping
    // the path takes out 9 and leaves the repeated 1 and 5 alone.
    std::vector<int> left;
  } cases[] = {
      {"dropping one group",
       [](auto& l) {
         mc::drop_group_motion(std::get<0>(l), gid(5));
         mc::drop_group_multicam(std::get<1>(l), gid(5));
         mc::drop_group_drawn_masks(std::get<2>(l), gid(5));
       },
       {1, 9, 6, 1}},
      {"keeping the group and its parts, inner ones too",
       [&](auto& l) {
         mc::keep_own_group_motions(std::get<0>(l), &*grouped.group);
         mc::keep_own_group_multicams(std::get<1>(l), &*grouped.group);
         mc::keep_own_group_drawn_masks(std::get<2>(l), &*grouped.group);
       },
       {1, 5, 6, 5, 1}},
      {"keeping for a clip without a group",
       [](auto& l) {
         // A null group means the clip has no path at all, so no record can belong to it and the
         // lists end up empty.
         mc::keep_own_group_motions(std::get<0>(l), nullptr);
         mc::keep_own_group_multicams(std::get<1>(l), nullptr);
         mc::keep_own_group_drawn_masks(std::get<2>(l), nullptr);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The lists are built afresh for each row because the change is made in place.
    auto l = lists({1, 5, 9, 6, 5, 1});
    c.change(l);
    std::vector<qm_core::GroupId> want;
    for (int n : c.left) want.push_back(gid(n));
    EXPECT_EQ(groups_of(std::get<0>(l)), want);
    EXPECT_EQ(groups_of(std::get<1>(l)), want);
    EXPECT_EQ(groups_of(std::get<2>(l)), want);
  }
  std::vector<GroupPart> parts{part(5), part(6), part(5, true)};
  // Both parts with id 5 go, the inner one as well as the ordinary one.
  mc::drop_group_part(parts, gid(5));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].id, gid(6));

  // In & Outs go by their kind and their name byte for byte; the rest keep their order.
  const std::vector<mc::GroupInOut> in_out{{"entrance", "fade", {}, {}},  {"exit", "Fade", {}, {}},
                                           {"emphasis", "pulse", {}, {}}, {"exit", "fade", {}, {}},
                                           {"exit", "fade ", {}, {}},     {"exit", "fade", {}, {}}};
  struct InOutCase {
    const char* kind;
    const char* name;
    std::vector<std::string> left;
  };
  // Kind and name must both match. Dropping exit "fade" takes both such entries but leaves the
  // entrance of that name, the capital "Fade" and "fade " with its space. No emphasis is called
  // "fade", so that row loses nothing.
  const InOutCase in_out_cases[] = {
      {"exit", "fade", {"entrance:fade", "exit:Fade", "emphasis:pulse", "exit:fade "}},
      {"entrance", "fade", {"exit:Fade", "emphasis:pulse", "exit:fade", "exit:fade ", "exit:fade"}},
      {"emphasis",
       "fade",
       {"entrance:fade", "exit:Fade", "emphasis:pulse", "exit:fade", "exit:fade ", "exit:fade"}},
      {"exit", "Fade", {"entrance:fade", "emphasis:pulse", "exit:fade", "exit:fade ", "exit:fade"}},
  };
  for (const InOutCase& c : in_out_cases) {
    SCOPED_TRACE(std::string(c.kind) + ":" + c.name);
    std::vector<mc::GroupInOut> list = in_out;
    mc::drop_group_in_outs_named(list, c.kind, c.name);
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.kind + ":" + e.name);
    EXPECT_EQ(names, c.left);
  }
}

TEST(GroupLists, ClippingLayoutsBoxesAndDepths) {
  qm_core::model::clip::GroupLayout cut;
  cut.clip = true;
  Clip a = member(1, TrackKind::Titles, {part(5)});
  // The first clip cuts at its sub-group and the second at the outer group. Looking for group 1
  // must therefore pass over the first clip, though it is a member of that group too.
  a.group->parts[0].layout = cut;
  Clip b = member(2, TrackKind::Titles);
  b.group->layout = cut;
  const std::vector<Clip> clips{a, b};
  // The result points into the searched list, which is why addresses are compared and why clips
  // has to stay alive and unchanged while it is used.
  EXPECT_EQ(logic::find_clipping_layout(clips, gid(1))->clip, &clips[1]);
  EXPECT_EQ(logic::find_clipping_layout(clips, gid(5))->clip, &clips[0]);
  EXPECT_FALSE(logic::find_clipping_layout(clips, gid(9)));

  // The copy keeps the id of clip 1, and by that id it is measured in place of the listed clip:
  // 0.5 of a canvas 1000 wide puts its left edge at 500.
  Clip moved = a;
  moved.transform.x = 0.5f;
  moved.transform.width = 0.1f;
  const logic::CanvasSettings canvas{{}, 1000, 1000};
  const logic::LayoutBox none{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
  const auto box = logic::member_clips_box(clips, {cid(1)}, std::vector{moved}, canvas, none);
  EXPECT_FLOAT_EQ(box[0], 500);
  // With no ids there is nothing to measure, and the start box comes back.
  EXPECT_EQ(logic::member_clips_box(clips, {}, {}, canvas, none)[1], 0);

  // Ids of the first list, then of each group's, then of the last, into a set that already
  // holds some.
  std::set<qm_core::ClipId> ids{cid(9)};
  const std::vector<std::vector<Clip>> groups{
      {member(3, TrackKind::Titles)}, {}, {member(4, TrackKind::Titles), b}};
  // Clip 2 is in the first list and again in the last group, and the set holds it once. The 9 that
  // was there before is kept.
  logic::collect_clip_ids(clips, groups, std::vector{member(5, TrackKind::Titles)}, ids);
  EXPECT_EQ(ids, (std::set{cid(1), cid(2), cid(3), cid(4), cid(5), cid(9)}));

  Project p = project({title(1, 0, 1), title(2, 0, 1), title(3, 0, 1)});
  p.timeline.clips[1].lane_index = 2;
  p.timeline.clips[2].lane_index = 2;
  // Levels rank the lanes that the clips use, counted from the front, so the empty lane 1 takes up
  // no level: lane 2 is 0 and lane 0 is 1. An id without a clip gets no entry.
  const auto levels = logic::clip_depth_levels(p, std::vector{cid(1), cid(2), cid(3), cid(9)});
  // Lane 0 comes first in the stacking order (furthest back): the highest level.
  EXPECT_EQ(levels.at(cid(1)), 1u);
  EXPECT_EQ(levels.at(cid(2)), 0u);
  EXPECT_EQ(levels.at(cid(3)), 0u);
  EXPECT_FALSE(levels.contains(cid(9)));
}

// The box of a group's items but one: stored boxes as they are, items of clips by their clips'
// estimated boxes with changed copies measured instead; a not-a-number edge of the start box
// gives way to the first real one.
TEST(GroupLists, TheBoxOfAGroupsItemsButOne) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  const auto placed = [](int n, float x, float y, float w, float h) {
    Clip c = member(n, TrackKind::Titles);
    c.transform.x = x;
    c.transform.y = y;
    c.transform.width = w;
    c.transform.height = h;
    return c;
  };
  // On the 1000 by 500 canvas, left covers 100 to 200 across and 100 to 150 down, and right covers
  // 600 to 800 and 250 to 300. Their common box is 100, 100, 800, 300.
  const Clip left = placed(1, 0.1f, 0.2f, 0.1f, 0.1f), right = placed(2, 0.6f, 0.5f, 0.2f, 0.1f);
  // It has the id of right, so it takes that clip's place: 700 to 900 across and 250 to 400 down,
  // which moves the expected right and bottom edges to 900 and 400.
  const Clip right_moved = placed(2, 0.7f, 0.5f, 0.2f, 0.3f);
  const logic::CanvasSettings canvas{{}, 1000, 500};
  const logic::LayoutBox none{nan, nan, nan, nan};
  // The clip item holds pointers to left and right, which must outlive the list. The last item has
  // no clips and adds nothing to the box.
  const std::vector<logic::GroupItem> items{
      logic::LayoutBox{50, 60, 70, 80}, std::vector<const Clip*>{&left, &right},
      logic::LayoutBox{900, 10, 950, 20}, std::vector<const Clip*>{}};
  const struct {
    const char* what;
    std::size_t except;
    std::vector<Clip> changed;
    logic::LayoutBox start;
    logic::LayoutBox want;
  } cases[] = {
      {"all but the first", 0, {}, none, {100, 10, 950, 300}},
      {"all but the clips", 1, {}, none, {50, 10, 950, 80}},
      {"all but the last stored box", 2, {}, none, {50, 60, 800, 300}},
      {"a changed copy measured", 2, {right_moved}, none, {50, 60, 900, 400}},
      {"a start box kept where it reaches further", 2, {}, {0, 0, 40, 40}, {0, 0, 800, 300}},
      {"an index past the end leaves none out", 9, {}, none, {50, 10, 950, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto box = logic::group_items_box_except(items, c.except, c.changed, canvas, c.start);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(box[i], c.want[i]) << i;
  }
  // The one item is the one left out, so no real edge replaces the start box's NaN.
  const auto alone = logic::group_items_box_except(std::span(items).first(1), 0, {}, canvas, none);
  EXPECT_TRUE(std::isnan(alone[0]) && std::isnan(alone[3])) << "nothing but the start box";
}

// The last step on its own: lanes at stacking places 2, 5 and 7 rank 2, 1 and 0; a lane off the
// order, a place not listed and an unknown id get nothing, and no places add nothing.
TEST(GroupLists, LaneLevelsRankTheGivenPlaces) {
  Project p = project({title(1, 0, 1), title(2, 0, 1), title(3, 0, 1), title(4, 0, 1),
                       title(5, 0, 1), title(6, 0, 1)});
  const std::uint16_t lanes[] = {2, 5, 5, 7, 3, 40};
  for (std::size_t i = 0; i < 6; ++i) p.timeline.clips[i].lane_index = lanes[i];
  std::vector<qm_core::model::timeline::LaneKey> order;
  // The order lists lanes 0 to 7, so a lane's place equals its number, and lane 40 of clip 6 has
  // no place.
  for (std::uint16_t l = 0; l < 8; ++l)
    order.push_back(qm_core::model::timeline::LaneKey{TrackKind::Titles, l});
  const std::vector<std::size_t> positions{2, 5, 7};
  const std::vector ids{cid(1), cid(2), cid(3), cid(4), cid(5), cid(6), cid(9), cid(1)};
  std::map<ClipId, std::size_t> levels;
  // The 2 is the level of the first place, and each later place gets one less. Lane 3 of clip 5 is
  // in the order but not among the places. Clip 1 is asked for twice and gets the same level.
  logic::clip_lane_levels(ids, p.timeline, order, positions, 2, levels);
  EXPECT_EQ(levels,
            (std::map<ClipId, std::size_t>{{cid(1), 2}, {cid(2), 1}, {cid(3), 1}, {cid(4), 0}}));
  std::map<ClipId, std::size_t> none;
  logic::clip_lane_levels(ids, p.timeline, order, {}, 0, none);
  logic::clip_lane_levels(ids, p.timeline, {}, positions, 2, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace layout_group_lists_test
