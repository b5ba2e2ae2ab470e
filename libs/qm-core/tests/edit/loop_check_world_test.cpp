// The loop check compares layers where their groups and parents put them, not where they
// would stand alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm/core/logic/loop_check.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "support/clip_fixtures.hpp"

namespace loop_check_world_test {

using namespace qm_core;
using namespace qm_core::model;
using animation::AnimProp;

using qm_test::clips::key;  // times in ms; the loop's ends sit on the keys

// The shape itself holds still: its transform is fixed and it has no keys. The group alone moves,
// through a GroupMotion carrying the case's keys, so whatever the check reports must have come by
// way of the group.
TEST(LoopCheckWorld, AGroupsMotionCountsAtTheJoin) {
  const auto group = *GroupId::parse("6f1c2d3e-4a5b-4c6d-8e7f-101112131415");
  struct Case {
    std::string name;
    std::vector<animation::Keyframe> keys;
    std::vector<std::string> whats;
    std::string note;
  };
  // Moving 0.1 across is a tenth of the canvas, hence "10.0%". Rotation from 0 to 360 ends in the
  // orientation it began with, so different key values still join and nothing is reported.
  const Case cases[] = {
      {"moved 0.1 across over the loop",
       {key(AnimProp::X, 0, 0), key(AnimProp::X, 10'000, 0.1f)},
       {"position"},
       "jumps 10.0% of the canvas at the join: end where it starts (same x and y in its last key "
       "as its first)."},
      {"a whole turn joins",
       {key(AnimProp::Rotation, 0, 0), key(AnimProp::Rotation, 10'000, 360)},
       {},
       ""},
      {"faded out",
       {key(AnimProp::Opacity, 0, 1), key(AnimProp::Opacity, 10'000, 0.5f)},
       {"opacity"},
       "opacity is 1.00 at the start and 0.50 at the end: make them the same."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 10'000'000 µs is the 10'000 ms of the last key, so clip, loop and keys all end together.
    auto clip =
        clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, Time{0}, Time{10'000'000});
    clip.transform = {0.2f, 0.2f, 0.2f, 0.2f};
    clip::ClipGroup g;
    g.id = group;
    g.name = "Badge";
    clip.group = g;
    clip::GroupMotion m;
    m.group = group;
    // Motion and clip are tied by the group id alone: m.group has to equal the id in clip.group.
    m.keyframes = c.keys;
    clip.group_motions = {m};
    auto p = project::new_project("Loop");
    p.timeline.clips = {clip};
    const auto issues = logic::loop_check_issues(p, Time{0}, Time{10'000'000});
    std::vector<std::string> whats;
    for (const auto& i : issues) whats.push_back(i.what);
    EXPECT_EQ(whats, c.whats);
    // The joining case has no first issue to read; the comparison of whats has already covered it.
    if (!issues.empty()) {
      EXPECT_EQ(issues[0].note, c.note);
    }
  }
}

}  // namespace loop_check_world_test
