// The explainer's packets: which clips are packets and tiles, and packets laid again through
// the tiles' centres once a layout has moved them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qm/core/flex/apply.hpp"
#include "qm/core/flex/explainer_packets.hpp"
#include "support/clip_fixtures.hpp"

namespace edit_flex_packets_test {

using namespace qm_test::clips;
namespace ex = qm_core::flex::explainer;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::MotionPath;
using qm_core::model::clip::PathPoint;

// Builds a shape clip at a known place. x and y are the top left corner, which is why the tests
// get a tile's centre as x + width / 2. Without a group number c.group stays empty, and an empty
// group matters: step_tile_boxes treats ungrouped tiles as a scope of their own.
Clip labelled(int n, std::string label, float x, float y, float w, float h,
              std::optional<int> group = std::nullopt) {
  Clip c = clip(n, TrackKind::Shapes, 0, 4, qm_core::model::clip::ClipKind::Shape);
  c.label = std::move(label);
  c.transform.x = x;
  c.transform.y = y;
  c.transform.width = w;
  c.transform.height = h;
  if (group) {
    c.group = ClipGroup{};
    c.group->id = gid(*group);
  }
  return c;
}

// A clip needs both the exact label and a motion path to count as a packet. The path from (0, 0)
// to (1, 1) passes through none of the tile centres used below as its end points, so a path that
// was laid again can be told from one left alone.
Clip packet(int n, std::optional<int> group = std::nullopt) {
  Clip c = labelled(n, "Packet", 0, 0, 0.05f, 0.05f, group);
  MotionPath path;
  path.points = {PathPoint{0, 0, std::nullopt}, PathPoint{1, 1, std::nullopt}};
  c.motion_path = path;
  return c;
}

TEST(ExplainerPackets, PacketsAndTilesInScope) {
  Clip no_path = packet(2);
  // Keeps the label and loses the path, to show that the label alone does not make a packet.
  no_path.motion_path.reset();
  Clip spaced = packet(3);
  // The trailing space shows that labels are compared exactly, without trimming.
  spaced.label = "Packet ";
  const std::vector<Clip> clips{packet(1), no_path, spaced, packet(4, 7),
                                labelled(5, "step tile", 0, 0, 0.1f, 0.1f)};
  EXPECT_EQ(ex::packet_clip_indices(clips, 0, clips.size()), (std::vector<std::size_t>{0, 3}));
  // The range starts at 1 and its end, 99, lies past the five clips, so the end has to be clamped.
  // The result is 3, an index into the whole list and not one counted from the start of the range.
  EXPECT_EQ(ex::packet_clip_indices(clips, 1, 99), (std::vector<std::size_t>{3}));

  // The last tile spells its label with a capital T and so appears in no row below, not even with
  // `all` set.
  const std::vector<Clip> tiles{labelled(1, "Step tile", 0.2f, 0.4f, 0.2f, 0.1f),
                                labelled(2, "Step tile", 0.5f, 0.5f, 0.2f, 0.2f, 7),
                                labelled(3, "Step tile", 0.6f, 0.1f, 0.2f, 0.2f, 8),
                                labelled(4, "Step Tile", 0.6f, 0.1f, 0.2f, 0.2f)};
  struct Row {
    bool all;
    std::optional<int> group;
    std::vector<std::size_t> tiles;  // indices into `tiles`
  };
  // With `all` set the group is ignored. Without it an empty group means the ungrouped tiles, here
  // index 0, and not tiles of any group. Group 9 has no tiles and gives an empty list.
  const Row rows[] = {{true, std::nullopt, {0, 1, 2}},
                      {true, 7, {0, 1, 2}},
                      {false, std::nullopt, {0}},
                      {false, 7, {1}},
                      {false, 9, {}}};
  for (const Row& row : rows) {
    const auto boxes = ex::step_tile_boxes(
        tiles, row.all, row.group ? std::optional(gid(*row.group)) : std::nullopt);
    // Has to stop the test on a mismatch, since the loop indexes row.tiles by the position in
    // boxes.
    ASSERT_EQ(boxes.size(), row.tiles.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const auto& t = tiles[row.tiles[i]].transform;
      EXPECT_EQ(boxes[i],
                (ex::TileBox{t.x + t.width / 2, t.y + t.height / 2, t.width / 2, t.height / 2}));
    }
  }
  // The loop repeats the centre and half size formula; this one is checked against plain numbers.
  // The tile at (0.2, 0.4) of 0.2 × 0.1 has its centre at (0.3, 0.45) and half sizes 0.1 and 0.05.
  const auto first = ex::step_tile_boxes(tiles, false, std::nullopt);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(first[0][0], 0.3f, 1e-6);
  EXPECT_NEAR(first[0][1], 0.45f, 1e-6);
  EXPECT_NEAR(first[0][2], 0.1f, 1e-6);
  EXPECT_NEAR(first[0][3], 0.05f, 1e-6);
}

TEST(ExplainerPackets, ALayoutRoutesEachPacketThroughItsTilesAsTheyLieNow) {
  // The packet of group 7 has two tiles of its own, with a tile of group 8 between them in the
  // list that must be skipped. The ungrouped packet at index 4 has one ungrouped tile.
  std::vector<Clip> clips{packet(1, 7),
                          labelled(2, "Step tile", 0.1f, 0.1f, 0.2f, 0.2f, 7),
                          labelled(3, "Step tile", 0.5f, 0.3f, 0.2f, 0.2f, 8),
                          labelled(4, "Step tile", 0.7f, 0.6f, 0.2f, 0.2f, 7),
                          packet(5),
                          labelled(6, "Step tile", 0.0f, 0.0f, 0.5f, 0.5f)};
  // A layout with no blocks moves nothing, and still lays the packets through the tiles.
  qm_core::model::flex::FlexLayout empty;
  qm_core::flex::apply_clip_layouts(clips, empty, {}, 1920, 1080);
  const auto& grouped = clips[0].motion_path->points;
  ASSERT_EQ(grouped.size(), 2u) << "the tiles of its own group, in list order";
  // Corner plus half the size: 0.1 + 0.1 = 0.2 both ways for the first tile, then 0.7 + 0.1 = 0.8
  // and 0.6 + 0.1 = 0.7 for the other.
  const float centres[2][2] = {{0.2f, 0.2f}, {0.8f, 0.7f}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(grouped[i].x, centres[i][0], 1e-6);
    EXPECT_NEAR(grouped[i].y, centres[i][1], 1e-6);
    EXPECT_FALSE(grouped[i].out);
  }
  // The path also takes the aspect of the canvas passed in.
  EXPECT_NEAR(clips[0].motion_path->aspect, 1920.0f / 1080.0f, 1e-6);
  // Only one ungrouped tile: a path needs two points, so it keeps its own.
  EXPECT_EQ(clips[4].motion_path->points, packet(5).motion_path->points);

  // Every tile with the switch on.
  ex::route_packets(clips, true, 1920, 1080);
  // All four tiles count now whatever their group, so the packet that kept its two points above
  // gets one point per tile.
  EXPECT_EQ(clips[4].motion_path->points.size(), 4u);
}

}  // namespace edit_flex_packets_test
