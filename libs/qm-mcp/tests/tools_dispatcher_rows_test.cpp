// The rows the dispatcher and the speaker tools write into answers and edit calls: the groups an
// edit made, and face boxes as media_set_faces takes them.
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/ai/vision/faces.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "tools/shared/timeline_facts.hpp"
#include "tools/speaker/speaker_steps.hpp"

namespace {

using nlohmann::json;
using qm_mcp::dispatch::GroupName;

// Identity goes by id alone: renamed is a copy of kept with the same id, so its new name doesn't
// make it new. The first argument is the list to report from, the second the list to compare with,
// and swapping them changes the answer.
TEST(DispatcherRows, OnlyGroupsThatWereNotThereBeforeAreNew) {
  const GroupName kept{qm_core::GroupId::random(), "Intro"};
  GroupName renamed = kept;
  renamed.name = "Opening";
  const GroupName added{qm_core::GroupId::random(), "Outro"};
  // An empty name is still written as "name": "" in the row, so a reader of the rows finds the key
  // there for an unnamed group too.
  const GroupName second{qm_core::GroupId::random(), ""};

  // A renamed group is the same group; a new one is reported with its name, in the after order.
  const std::vector<GroupName> before = {kept};
  const std::vector<GroupName> after = {second, renamed, added};
  EXPECT_EQ(qm_mcp::dispatch::new_group_rows(after, before),
            (json::array({{{"id", second.id.to_string()}, {"name", ""}},
                          {{"id", added.id.to_string()}, {"name", "Outro"}}})));
  // With the lists swapped, the two groups missing from the first list are not reported: the
  // function tells what was added, not what was removed.
  EXPECT_EQ(qm_mcp::dispatch::new_group_rows(before, after), json::array());
  EXPECT_EQ(qm_mcp::dispatch::new_group_rows({}, before), json::array());
}

TEST(DispatcherRows, ClipIdsJoinASetOfTextsOnce) {
  using qm_core::model::clip::Clip;
  using qm_core::model::clip::ClipKind;
  using qm_core::model::clip::TrackKind;
  const Clip a = Clip::make(ClipKind::Shape, TrackKind::Shapes, {}, qm_core::Time{1000});
  const Clip b = Clip::make(ClipKind::Shape, TrackKind::Shapes, {}, qm_core::Time{1000});
  // The first clip stands in the list twice, so the sets below also show that a repeated id is
  // taken once.
  const std::vector<Clip> clips = {a, b, a};

  // The set starts with a text that is no clip id, which must survive: ids are added to what the
  // caller already holds.
  std::set<std::string> ordered = {"kept"};
  qm_mcp::dispatch::extend_with_clip_ids(ordered, clips);
  EXPECT_EQ(ordered, (std::set<std::string>{"kept", a.id.to_string(), b.id.to_string()}));
  std::unordered_set<std::string> loose;
  // An empty span leaves the set as it was. Both set types go through the same call, ordered and
  // unordered.
  qm_mcp::dispatch::extend_with_clip_ids(loose, std::span<const Clip>{});
  EXPECT_TRUE(loose.empty());
  qm_mcp::dispatch::extend_with_clip_ids(loose, clips);
  EXPECT_EQ(loose, (std::unordered_set<std::string>{a.id.to_string(), b.id.to_string()}));
}

TEST(DispatcherRows, IdTextsKeepThePairsOrderAndRepeats) {
  const qm_core::ClipId a = qm_core::ClipId::random();
  const qm_core::ClipId b = qm_core::ClipId::random();
  // The floats are deliberately out of step with the ids. The result follows the list, b, a, b,
  // and isn't sorted by the float or stripped of the second b.
  const std::vector<std::pair<qm_core::ClipId, float>> pairs = {{b, 0.5f}, {a, 0.1f}, {b, 2.0f}};
  EXPECT_EQ(qm_mcp::dispatch::id_texts(pairs),
            (std::vector<std::string>{b.to_string(), a.to_string(), b.to_string()}));
  EXPECT_TRUE(qm_mcp::dispatch::id_texts({}).empty());
}

TEST(DispatcherRows, FaceBoxesBecomeRowsInTheirOrder) {
  const std::vector<qm_ai::vision::FaceSample> faces = {{0.25, 0.5f, 0.4f, 0.2f, 0.3f},
                                                        {0.0, 0.1f, 0.9f, 1.0f, 0.05f}};
  // The expected values below are written as floats on purpose: JSON holds them widened to double,
  // and 0.4f widened is not the double 0.4, so a plain 0.4 would not compare equal.
  const json rows = qm_mcp::speaker::face_box_rows(faces);
  // The size has to hold before the rows are indexed, since reading past the end of a const JSON
  // array is undefined.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (json{{"t", 0.25}, {"x", 0.5f}, {"y", 0.4f}, {"w", 0.2f}, {"h", 0.3f}}));
  EXPECT_EQ(rows[1], (json{{"t", 0.0}, {"x", 0.1f}, {"y", 0.9f}, {"w", 1.0f}, {"h", 0.05f}}));
  EXPECT_EQ(qm_mcp::speaker::face_box_rows({}), json::array());
}

}  // namespace
