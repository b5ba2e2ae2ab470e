/*
 * Tests the helpers that work on the group records of clips: looking clips up by group or part,
 * following a clip's path of nested parts, re-rooting clips at a sub-group, and copying a group
 * under fresh ids. Most cases build their clips from one small fixture, whose clips sit in an
 * outer group with two nested parts, and then change single fields to set clips apart. Two cases
 * need no group: cuts dropped around a new cut, and texts applied to slots. Ids are random in each
 * run, so the checks compare against the fixture's fields instead of fixed values.
 */
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/group_lists.hpp"

namespace model_group_lists_test {

namespace clip = qm_core::model::clip;
using clip::Clip;
using clip::ClipGroup;
using clip::GroupPart;
using qm_core::ClipId;
using qm_core::GroupId;
using qm_core::Time;

// One set of ids per test. Clips built from the same instance share their group and parts, which
// is what makes them members of one group.
struct Groups {
  GroupId g1 = GroupId::random(), p1 = GroupId::random(), p2 = GroupId::random(),
          other = GroupId::random();

  // Each call draws a new clip id but reuses the group ids. Parts run from outer to inner, so the
  // full path is g1, p1, p2. The flag only marks the last part as inner.
  Clip member(bool p2_inner = false) const {
    Clip c;
    c.id = ClipId::random();
    ClipGroup g;
    g.id = g1;
    g.name = "card";
    g.copy_of = "preset:card";
    g.scale_contents = true;
    g.parts = {GroupPart{p1, "row", std::nullopt, false},
               GroupPart{p2, "cell", std::nullopt, p2_inner}};
    c.group = g;
    return c;
  }
};

TEST(GroupLists, MembershipPathsAndItems) {
  const Groups g;
  std::vector<Clip> clips{g.member(), Clip{}, g.member(true)};
  clips[1].id = ClipId::random();
  // Lookups by part now match clips 0 and 2, while a lookup by g1 matches clip 0 alone.
  clips[2].group->id = g.other;  // p1 and p2 as parts of another group

  for (const GroupId& id : {g.p1, g.p2})
    EXPECT_EQ(clip::clip_ids_in_group_or_part(clips, id),
              (std::vector<ClipId>{clips[0].id, clips[2].id}));
  EXPECT_EQ(clip::clip_ids_in_group_or_part(clips, g.g1), (std::vector<ClipId>{clips[0].id}));
  EXPECT_EQ(clip::clips_of_group(clips, g.g1).size(), 1u);
  // This lookup compares the outer group's id only, so a part's id finds nothing.
  EXPECT_TRUE(clip::clips_of_group(clips, g.p1).empty());
  EXPECT_EQ(clip::group_path_ids(clips[0]), (std::vector<GroupId>{g.g1, g.p1, g.p2}));
  EXPECT_TRUE(clip::group_path_ids(clips[1]).empty());

  const std::vector<const Clip*> refs{&clips[0], &clips[1], &clips[2]};
  EXPECT_EQ(clip::items_at_depth(refs, 1),
            (std::vector<GroupId>{g.p2}));  // the inner cell gives nothing
  // Depth counts into the parts, with 0 being p1 and not g1. The result has one entry per clip, so
  // an id shared by two clips appears twice.
  EXPECT_EQ(clip::items_at_depth(refs, 0), (std::vector<GroupId>{g.p1, g.p1}));
  EXPECT_TRUE(clip::items_at_depth(refs, 3).empty());
  EXPECT_TRUE(clip::preset_items_at_depth(clips, 0).empty());  // none comes from a preset

  // The ids are passed with g.other first, yet its clip comes back second: the copies follow the
  // order of the clips, not of the ids.
  const auto copies =
      clip::clips_in_any_group_or_part_cloned(clips, std::vector<GroupId>{g.other, g.g1});
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[1], clips[2]);
  EXPECT_EQ(clip::clips_of_group_cloned(clips, g.other).size(), 1u);
  // No clip sets a track, so the track rules none out. Clip 0 is in g1 and clip 1 has no group,
  // which leaves clip 2.
  EXPECT_EQ(clip::grouped_clips_on_track_outside(clips, clips[0].track, g.g1).size(), 1u);

  // Clip 0 is in p1 but has no value and is skipped; clip 1 has a value but is not in p1. Only the
  // 7 of clip 2 remains.
  const std::map<ClipId, int> values{{clips[2].id, 7}, {clips[1].id, 3}};
  EXPECT_EQ(clip::map_values_for_group_clips(clips, g.p1, values), (std::vector<int>{7}));
}

TEST(GroupLists, PartsPathsEntriesAndRerootedCopies) {
  const Groups g;
  const Clip c = g.member();
  const GroupId p3 = GroupId::random(), q = GroupId::random();
  std::vector<GroupPart> parts = c.group->parts;
  parts.push_back(GroupPart{p3, "leaf", std::nullopt, false});
  // The path stops at p2, and the given part takes its place: p1, p2, p3 becomes p1, q.
  const auto path = clip::parts_path_to(parts, g.p2, GroupPart{q, "new", std::nullopt, false});
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0].id, g.p1);
  EXPECT_EQ(path[1].id, q);
  // An id that is not among the parts, with no part to put in, leaves the whole list of three.
  EXPECT_EQ(clip::parts_path_to(parts, GroupId::random(), std::nullopt).size(), 3u);

  // The masks are deliberately out of path order, so that a helper keeping the input order can be
  // told from one that sorts by path.
  std::vector<clip::GroupMask> masks(4);
  masks[0].group = g.p2;
  masks[1].group = g.other;
  masks[2].group = g.g1;
  masks[3].group = g.p1;
  const auto kept = clip::group_masks_of_group(masks, *c.group, g.p1);  // a part left out
  // g.other is foreign to the group and p1 is the part left out; the other two keep their input
  // order, p2 before g1.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].group, g.p2);
  EXPECT_EQ(kept[1].group, g.g1);
  std::vector<clip::GroupMotion> motions(2);
  motions[0].group = g.other;
  motions[1].group = g.p1;
  EXPECT_EQ(clip::group_motions_of_group(motions, *c.group).size(), 1u);

  // Entries along the path keep the path's order, the first entry of a level counting.
  const auto along = clip::group_entries_along_path(
      c, std::span<const clip::GroupMask>(masks), [](const clip::GroupMask& m) { return m.group; });
  ASSERT_EQ(along.size(), 3u);
  // The entries are pointers into masks, not copies, so the vector must outlive them and must not
  // reallocate while they are in use.
  EXPECT_EQ(along[0], &masks[2]);
  EXPECT_EQ(along[1], &masks[3]);
  EXPECT_EQ(along[2], &masks[0]);

  const std::vector<Clip> clips{c, Clip{}};
  const auto rerooted = clip::clips_of_subgroup_rerooted(clips, g.p1.to_string());
  ASSERT_EQ(rerooted.size(), 1u);
  // The part p1 becomes the group itself, taking its own id and name, and only the parts below it
  // remain. What belonged to the outer group, such as copy_of and scale_contents, is not carried
  // over.
  EXPECT_EQ(rerooted[0].group->id, g.p1);
  EXPECT_EQ(rerooted[0].group->name, "row");
  ASSERT_EQ(rerooted[0].group->parts.size(), 1u);
  EXPECT_EQ(rerooted[0].group->parts[0].id, g.p2);
  EXPECT_FALSE(rerooted[0].group->copy_of);
  EXPECT_FALSE(rerooted[0].group->scale_contents);
  const auto same = clip::clips_of_subgroup_rerooted(clips, g.g1.to_string());
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0], c);
}

TEST(GroupLists, APresetOfASubGroupKeepsItsClipsRootedThere) {
  const Groups g;
  Clip cell = g.member();
  cell.preset_vars.emplace_back().name = "title";
  Clip sibling = g.member();
  // Still a member of g1, but its path no longer passes through p1, so re-rooting at p1 must drop
  // it.
  sibling.group->parts = {GroupPart{g.other, "other row", std::nullopt, false}};
  const Clip loose;

  const std::vector<Clip> clips{cell, sibling, loose};

  // From the sub-group: only its clips, each rooted at the sub-group with the deeper parts.
  const auto kept = clip::clips_of_subgroup_rerooted(clips, g.p1.to_string());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].id, cell.id);
  // Comparing the whole record also checks that fields not named here are at their defaults.
  EXPECT_EQ(kept[0].group, (ClipGroup{.id = g.p1, .name = "row", .parts = {cell.group->parts[1]}}));

  // From the outer group: every member, its record unchanged.
  const auto whole = clip::clips_of_subgroup_rerooted(clips, g.g1.to_string());
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[0].group, cell.group);
  EXPECT_EQ(whole[1].group, sibling.group);

  // Ids are compared as their lowercase text, exactly.
  std::string upper = g.p1.to_string();
  // The cast is needed because std::toupper is undefined for negative char values other than EOF.
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(clip::clips_of_subgroup_rerooted(clips, upper).empty());
}

TEST(GroupLists, CutsWithinOneFrameOfANewCutGo) {
  // The angles serve as labels. Distances from 20000 are 20000, 10000, 20000, 16666 and 16666, so
  // the last two sit exactly on the tolerance, one on each side, and are dropped.
  const std::vector<clip::MulticamCut> cuts{
      {Time{0}, 0}, {Time{10000}, 1}, {Time{40000}, 2}, {Time{36666}, 3}, {Time{3334}, 4}};
  const auto kept = clip::cuts_away_from(cuts, Time{20000}, 16666);
  ASSERT_EQ(kept.size(), 2u);  // only cuts more than the tolerance away stay
  EXPECT_EQ(kept[0].angle, 0u);
  EXPECT_EQ(kept[1].angle, 2u);
}

TEST(GroupLists, CopiesOfAGroupsLayersRenewTheirIds) {
  const Groups g;
  Clip a = g.member(), b = g.member();
  const ClipId lost = ClipId::random();
  const qm_core::MediaId media = qm_core::MediaId::random(), moved = qm_core::MediaId::random(),
                         kept = qm_core::MediaId::random();
  // The parent is neither among the saved clips nor in the id map, so the copy must end up without
  // one.
  a.parent = lost;
  a.media_id = kept;
  a.start = Time{5'000'000};
  b.media_id = media;
  b.start = Time{6'000'000};
  b.preset_ref = clip::PresetRef{"cards",
                                 {{"photo", nlohmann::json(media.to_string())},
                                  {"list", nlohmann::json::array({1, media.to_string()})},
                                  {"deep", nlohmann::json{{"m", media.to_string()}}}}};
  b.group_masks.resize(2);
  b.group_masks[0].group = g.g1;
  b.group_masks[1].group = g.p2;

  ClipGroup fresh;
  fresh.id = GroupId::random();
  // Only b has a mapped id and only one media id is mapped, so a covers the fallbacks: a newly
  // drawn clip id and an unchanged media id.
  const clip::IdPairs<ClipId> clip_ids{{b.id, ClipId::random()}};
  const clip::IdPairs<qm_core::MediaId> media_ids{{media, moved}};
  // Starts empty and is filled by the call with pairs of old and new part ids, which is how both
  // copies get the same new parts.
  clip::IdPairs<GroupId> parts;
  const std::vector<Clip> saved{a, b};
  // Starts move so that 5'000'000 lands on 0: a goes to 0 and b from 6'000'000 to 1'000'000,
  // keeping the gap between them.
  const auto copies =
      clip::group_copy_clips(saved, clip_ids, media_ids, parts, fresh, Time{0}, Time{5'000'000});
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[0].id, a.id);  // a fresh id where the map has none
  EXPECT_FALSE(copies[0].parent);
  EXPECT_EQ(copies[0].media_id, kept);
  EXPECT_EQ(copies[0].start, Time{0});
  EXPECT_EQ(copies[1].id, clip_ids[0].second);
  EXPECT_EQ(copies[1].media_id, moved);
  EXPECT_EQ(copies[1].start, Time{1'000'000});
  const auto& values = copies[1].preset_ref->values;
  // Preset values that hold a mapped media id as text are rewritten, both directly and as elements
  // of an array.
  EXPECT_EQ(values.at("photo").get(), moved.to_string());
  EXPECT_EQ(values.at("list").get()[1], moved.to_string());
  EXPECT_EQ(values.at("deep").get()["m"], media.to_string());  // objects are left alone

  // The two layers share their parts: one fresh id each, the same in both, and the entries
  // naming the old group and part follow them.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(copies[0].group->id, fresh.id);
  EXPECT_EQ(copies[0].group->parts[1].id, copies[1].group->parts[1].id);
  EXPECT_NE(copies[1].group->parts[1].id, g.p2);
  EXPECT_EQ(copies[1].group_masks[0].group, fresh.id);
  EXPECT_EQ(copies[1].group_masks[1].group, copies[1].group->parts[1].id);
}

TEST(GroupLists, RerootingDepthMotionsAndSlotTexts) {
  const Groups g;
  Clip c = g.member();
  const GroupId p3 = GroupId::random();
  c.group->parts.push_back(GroupPart{p3, "leaf", std::nullopt, false});
  c.group->parts[1].layout = clip::GroupLayout{};
  const std::vector<Clip> clips{c, Clip{}};

  // Depth here counts from 1 within the parts: depth 2 makes parts[1] the root, with its layout,
  // and leaves only p3 below it.
  const auto two = clip::clips_rerooted_at_depth(clips, true, 2);
  EXPECT_EQ(two[0].group->layout, c.group->parts[1].layout);
  ASSERT_EQ(two[0].group->parts.size(), 1u);
  EXPECT_EQ(two[0].group->parts[0].id, p3);
  // Past the last of the three parts there is nothing to root at, so the record has neither layout
  // nor parts.
  const auto five = clip::clips_rerooted_at_depth(clips, true, 5);
  EXPECT_FALSE(five[0].group->layout);
  EXPECT_TRUE(five[0].group->parts.empty());
  EXPECT_EQ(clip::clips_rerooted_at_depth(clips, false, 2), clips);

  EXPECT_EQ(clip::id_by_text(c.group->parts, g.p2.to_string()), g.p2);
  // g1 is the id of the group and not of a part, so searching the parts does not find it.
  EXPECT_FALSE(clip::id_by_text(c.group->parts, g.g1.to_string()));

  clip::GroupMotion flat, turned;
  turned.rotate_y = 20;
  const std::vector<std::pair<clip::GroupMotion, GroupId>> motions{
      {flat, g.g1}, {turned, g.g1}, {turned, g.p2}};
  EXPECT_TRUE(clip::uses_depth_any(&*c.group, motions));  // p2's motion; g1's first entry is flat
  // The first two entries are both for g1, and only the flat one counts, so the turned one after
  // it changes nothing.
  EXPECT_FALSE(clip::uses_depth_any(&*c.group, std::span(motions).first(2)));
  EXPECT_FALSE(clip::uses_depth_any(nullptr, motions));

  Clip title, picture;
  title.content = clip::ClipContent{clip::TextContent{}};
  title.flex = qm_core::model::flex::ClipFlex{};
  title.flex->slot = 2;
  picture.content = clip::ClipContent{clip::ImageContent{}};
  picture.flex = qm_core::model::flex::ClipFlex{};
  picture.flex->slot = 2;
  // Both texts name slot 2, and the first one wins. The picture has the same slot, to show that
  // the slot alone is not enough.
  const std::vector<std::pair<std::uint32_t, std::string>> texts{{2, "Hello"}, {2, "Later"}};
  const auto applied = clip::slot_texts_applied(std::vector{title, picture}, texts);
  EXPECT_EQ(std::get<clip::TextContent>(*applied[0].content).text, "Hello");
  EXPECT_EQ(applied[1], picture);  // not a text: left as it was
}

}  // namespace model_group_lists_test
