// Copies of one group: which groups are copies of which, and the key that pairs the layers of
// two copies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "logic/group_copies.hpp"
#include "support/clip_fixtures.hpp"

namespace logic_group_copies_test {

using namespace qm_test::clips;
using qm_core::logic::group_copy_ids;
using qm_core::logic::group_layer_key;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupPart;

Clip member(int n, int group, std::optional<std::string> copy_of,
            std::vector<std::string> parts = {}) {
  Clip c = title(n, n, 1);
  ClipGroup g;
  g.id = gid(group);
  g.name = "Card";
  g.copy_of = std::move(copy_of);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    GroupPart p;
    p.id = gid(900 + static_cast<int>(i));
    p.name = parts[i];
    g.parts.push_back(std::move(p));
  }
  c.group = std::move(g);
  return c;
}

TEST(GroupCopies, CopiesListEachOtherOnceInTimelineOrder) {
  const std::string original = gid(1).to_string();
  const std::vector<Clip> clips{
      member(1, 1, std::nullopt),        // the group a duplicate was made from
      member(2, 2, original),            // its duplicate
      member(3, 2, original),            // a second layer of the duplicate
      member(4, 3, "preset:Card"),       // two groups put in from one saved preset
      member(5, 4, "preset:Card"),
      member(6, 5, original),            // a later duplicate of the first
      title(7, 7, 1),                    // no group
  };
  struct Case {
    const char* name;
    int group;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"the original finds its duplicates", 1, {2, 5}},
      {"a duplicate finds the original and the other duplicate", 2, {1, 5}},
      {"preset copies find each other", 3, {4}},
      {"no clip carries the id", 99, {}},
  };
  for (const Case& c : cases) {
    std::vector<GroupId> want;
    for (const int g : c.want) want.push_back(gid(g));
    EXPECT_EQ(group_copy_ids(clips, gid(c.group)), want) << c.name;
  }
}

TEST(GroupCopies, LayerKeyNamesTrackKindContentAndParts) {
  Clip shape = clip(2, TrackKind::Shapes, 0, 1, ClipKind::Shape);
  shape.content = qm_core::model::clip::ClipContent{qm_core::model::clip::ShapeContent{}};
  shape.group = member(9, 1, std::nullopt, {"Badge", "Ring"}).group;
  Clip text = member(1, 1, std::nullopt);
  text.content = qm_core::model::clip::ClipContent{qm_core::model::clip::TextContent{}};
  Clip bare = clip(3, TrackKind::SystemAudio, 0, 1, ClipKind::SystemAudio);
  struct Case {
    const Clip* clip;
    const char* want;
  };
  const Case cases[] = {
      {&text, "Titles|Title|text|"},
      {&shape, "Shapes|Shape|shape|Badge/Ring"},
      {&bare, "SystemAudio|SystemAudio||"},
  };
  for (const Case& c : cases) EXPECT_EQ(group_layer_key(*c.clip), c.want);
}

}  // namespace logic_group_copies_test
