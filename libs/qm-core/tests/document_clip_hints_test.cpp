// A lookup of a clip by id through the hints the edit document keeps finds the clip a walk of the
// list finds, through every kind of edit, and the document's length is the walked one.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/check.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"

namespace document_clip_hints_test {

using namespace qm_test::clips;
using qm_core::edit::Document;
using qm_core::edit::EditCall;

// The first clip with the id, walked.
const Clip* walked(const Project& p, const ClipId& id) {
  for (const Clip& c : p.timeline.clips)
    if (c.id == id) return &c;
  return nullptr;
}

// Every id the project holds, and some it doesn't, looked up as a command would after each edit
// of the table: the hinted lookup (on while the project is known to pass the check) is the
// walked one, and the kept length is the walked length.
TEST(ClipHints, FindTheWalkedClipThroughEveryKindOfEdit) {
  std::vector<Clip> clips;
  for (int n = 1; n <= 240; ++n) clips.push_back(title(n, 2.0 * n, 1.5));
  Project start = project(std::move(clips));
  ASSERT_TRUE(qm_core::edit::patch::apply({}, start));
  const auto valid = qm_core::model::project::check_after_edit(start);
  ASSERT_TRUE(valid) << valid.error().message();
  Document d(std::move(start));
  d.prepare({});
  ASSERT_TRUE(d.project().timeline.clip_hints.on);

  const auto id_at = [&](std::size_t k) { return d.project().timeline.clips.at(k).id; };
  struct Step {
    const char* what;
    std::function<bool()> run;
  };
  const Step steps[] = {
      {"a label changed",
       [&] { return d.apply(change_clip(id_at(10), [](Clip& c) { c.label = "x"; })).has_value(); }},
      {"the last trimmed",
       [&] {
         return d
             .apply(change_clip(id_at(d.project().timeline.clips.size() - 1),
                                [](Clip& c) { c.duration = secs(0.5); }))
             .has_value();
       }},
      {"one moved past many, then to a lane of its own",
       [&] {
         return d.apply(change_clip(
                            id_at(20), [](Clip& c) { c.start = secs(1000.5); }, "Move"))
                    .has_value() &&
                d.apply(change_clip(
                            id_at(30), [](Clip& c) { c.lane_index = 3; }, "Lane"))
                    .has_value();
       }},
      {"one added at the start",
       [&] { return d.apply(adding_clip(title(250, 0.0, 0.4))).has_value(); }},
      {"one added past the end",
       [&] { return d.apply(adding_clip(title(251, 5000.0, 1.0))).has_value(); }},
      {"one removed", [&] { return d.apply(removing_clip(id_at(50))).has_value(); }},
      {"undone", [&] { return d.undo().has_value(); }},
      {"undone twice more", [&] { return d.undo().has_value() && d.undo().has_value(); }},
      {"redone", [&] { return d.redo().has_value(); }},
      {"a refused edit (an id used twice)",
       [&] { return !d.apply(adding_clip(title(5, 4000.0, 1.0))).has_value(); }},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(step.run()) << step.what;
    // A command's first lookups come before its writes, with the hints as the last edit left them.
    (void)d.apply(change_clip(id_at(0), [](Clip& c) { c.label = "looked at"; }));
    const Project& p = d.project();
    for (const Clip& c : p.timeline.clips)
      ASSERT_EQ(p.timeline.find_clip(c.id), walked(p, c.id)) << step.what;
    for (const int missing : {0, 245, 252})
      ASSERT_EQ(p.timeline.find_clip(cid(missing)), nullptr) << step.what;
    ASSERT_EQ(d.length(), p.timeline.duration()) << step.what;
    // A copy of the timeline keeps no hints and finds the same clips by walking.
    const auto copy = p.timeline;
    EXPECT_FALSE(copy.clip_hints.on);
    ASSERT_EQ(copy.find_clip(id_at(7))->id, id_at(7)) << step.what;
  }
}

// A project opened with an id used twice never passes the check, so its hints stay off and a
// lookup finds the first clip with the id, as the walk does.
TEST(ClipHints, StayOffWhileAnIdRepeats) {
  Document d(project({title(1, 0, 1), title(2, 2, 1), title(1, 4, 1)}));
  d.prepare({});
  const Project& p = d.project();
  EXPECT_FALSE(p.timeline.clip_hints.on);
  EXPECT_EQ(p.timeline.find_clip(cid(1)), &p.timeline.clips.front());
}

}  // namespace document_clip_hints_test
