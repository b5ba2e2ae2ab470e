// The prop_lock command: locked values kept on the clips, locked aspects in the project's
// protections, and what the document then does with an agent's edit.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/commands/clip/prop_lock.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"

namespace edit_prop_lock_test {

using namespace qm_test::clips;
namespace edit = qm_core::edit;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using model::motion_tools::LockProp;
using model::presentation::Protection;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::prop_lock::PropLock;
using A = qm_core::model::project::EditAspect;

// Clip 1 runs from 3 to 5 seconds and clip 2 from 6 to 8. Only clip 1 starts with a lock, so a
// test can tell adding to the set from replacing it.
Project project() {
  Clip first = title(1, 3, 2);
  first.locked_props = {LockProp::Size};
  return qm_test::clips::project({first, title(2, 6, 2)});
}

// The project comes in as const and the result is only a list of changes, so several runs in one
// test all start from the same state.
std::expected<edit::ChangeList, CoreError> run(const Project& p, PropLock args) {
  return CommandCall(std::move(args)).apply(p);
}

TEST(PropLockCommand, PropsAreASortedSetOnTheClip) {
  const Project p = project();
  // Opacity is passed twice and ahead of Position, and Size is already locked. The expected list
  // holds the union of old and new, without the duplicate and not in the order of the call.
  const auto r = run(p, {{cid(1)}, {}, {LockProp::Opacity, LockProp::Position, LockProp::Opacity}});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(std::get<ch::ClipChanged>((*r)[0]).after.locked_props,
            (std::vector{LockProp::Position, LockProp::Size, LockProp::Opacity}));

  // Asking for what already holds gives an empty list, not an error and not a change with equal
  // sides.
  EXPECT_TRUE(run(p, {{cid(1)}, {}, {LockProp::Size}})->empty()) << "already locked";
  const auto off = run(p, {{cid(1)}, {}, {LockProp::Size}, false});
  ASSERT_EQ(off->size(), 1u) << "unlocking props leaves the protections alone";
  EXPECT_TRUE(std::get<ch::ClipChanged>((*off)[0]).after.locked_props.empty());
}

TEST(PropLockCommand, AspectsMergeAndNotesStay) {
  Project p = project();
  p.presentation.protections = {{cid(1), {A::style}, "client"}};
  // Clip 2 is named first but has no protection yet, so its entry is appended after clip 1's. Clip
  // 1 keeps its style lock and, since no note is passed, its "client" note.
  const auto lock =
      run(p, {{cid(2), cid(1)}, {A::text, A::timing, A::text}, {}, true, std::nullopt});
  ASSERT_TRUE(lock);
  ASSERT_EQ(lock->size(), 1u);
  const auto& after = *std::get<ch::PresentationChanged>((*lock)[0]).after;
  EXPECT_EQ(after.protections,
            (std::vector<Protection>{{cid(1), {A::text, A::timing, A::style}, "client"},
                                     {cid(2), {A::text, A::timing}, std::nullopt}}));

  // Style is already locked on clip 1, so the note is all that differs, and that alone is enough
  // to produce a change.
  const auto renoted = run(p, {{cid(1)}, {A::style}, {}, true, "final"});
  EXPECT_EQ(std::get<ch::PresentationChanged>((*renoted)[0]).after->protections.front().note,
            "final");

  // Unlocking with neither aspects nor props named removes the whole protection entry. This run
  // starts from p again, where only clip 1 has one; clip 2 having none is no error.
  const auto unlock_all = run(p, {{cid(1), cid(2)}, {}, {}, false, std::nullopt});
  ASSERT_EQ(unlock_all->size(), 1u) << "the clip's own locked props stay";
  EXPECT_TRUE(std::get<ch::PresentationChanged>((*unlock_all)[0]).after->protections.empty());
}

TEST(PropLockCommand, RefusalsInOrder) {
  const Project p = project();
  EXPECT_EQ(run(p, {{}, {}, {LockProp::Position}}).error(),
            CoreError::invalid("clip_ids must list at least one item"));
  // Leaving both lists empty is refused when locking, though it means everything when unlocking.
  EXPECT_EQ(run(p, {{cid(1)}}).error(), CoreError::invalid("aspects must list at least one item"));
  // The known clip listed before the unknown one doesn't lead to a partial result.
  EXPECT_EQ(run(p, {{cid(1), cid(9)}, {}, {LockProp::Blend}}).error(),
            CoreError::not_found("clip", cid(9)));
  EXPECT_EQ(run(p, {{cid(1), cid(9)}, {A::text}}).error(), CoreError::not_found("clip", cid(9)));
  EXPECT_TRUE(run(p, {{cid(2)}, {A::text}, {}, false, std::nullopt})->empty())
      << "unlocking what is not locked";
}

TEST(PropLockCommand, AnAgentCanNoLongerMoveALockedClip) {
  edit::Document doc(project());
  // This lock goes in before a context is set, so it isn't held against the agent's rules.
  ASSERT_TRUE(doc.apply(CommandCall(PropLock{{cid(2)}, {A::timing}, {}, true, "placed"})));
  doc.set_context(edit::EditContext{.owner = 1});
  // Nothing but the lock stands in the way: clip 1 ends at 5 seconds, so 9 is free on the lane.
  const auto moved = doc.apply(change_clip(cid(2), [](Clip& c) { c.start = secs(9); }, "Move"));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message(),
            "clip " + cid(2).to_string() +
                " is locked: its timing stay as they are (placed). Change something else, or ask "
                "the person before unlocking it with prop_lock {locked: false}.");
}

}  // namespace edit_prop_lock_test
