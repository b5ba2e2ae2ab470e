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

namespace edit_prop_lock_test {

namespace edit = qm_core::edit;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using edit::CoreError;
using model::clip::Clip;
using model::motion_tools::LockProp;
using model::presentation::Protection;
using model::project::Project;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::prop_lock::PropLock;
using A = qm_core::protect::EditAspect;

ClipId clip_id(int n) {
  ClipId id{};
  id.uuid.bytes[0] = 0xA7;
  id.uuid.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}

Project project() {
  Project p = model::project::new_project("Lock");
  p.id = {};
  for (int n = 1; n <= 2; ++n) {
    Clip c = Clip::make(model::clip::ClipKind::Title, model::clip::TrackKind::Titles,
                        Time::from_secs(3 * n), Time::from_secs(2));
    c.id = clip_id(n);
    p.timeline.clips.push_back(c);
  }
  p.timeline.clips[0].locked_props = {LockProp::Size};
  return p;
}

std::expected<edit::ChangeList, CoreError> run(const Project& p, PropLock args) { return CommandCall(std::move(args)).apply(p); }

TEST(PropLockCommand, PropsAreASortedSetOnTheClip) {
  const Project p = project();
  const auto r = run(p, {{clip_id(1)}, {}, {LockProp::Opacity, LockProp::Position, LockProp::Opacity}});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(std::get<ch::ClipChanged>((*r)[0]).after.locked_props,
            (std::vector{LockProp::Position, LockProp::Size, LockProp::Opacity}));

  EXPECT_TRUE(run(p, {{clip_id(1)}, {}, {LockProp::Size}})->empty()) << "already locked";
  const auto off = run(p, {{clip_id(1)}, {}, {LockProp::Size}, false});
  ASSERT_EQ(off->size(), 1u) << "unlocking props leaves the protections alone";
  EXPECT_TRUE(std::get<ch::ClipChanged>((*off)[0]).after.locked_props.empty());
}

TEST(PropLockCommand, AspectsMergeAndNotesStay) {
  Project p = project();
  p.presentation.protections = {{clip_id(1), {A::style}, "client"}};
  const auto lock = run(p, {{clip_id(2), clip_id(1)}, {A::text, A::timing, A::text}, {}, true, std::nullopt});
  ASSERT_TRUE(lock);
  ASSERT_EQ(lock->size(), 1u);
  const auto& after = *std::get<ch::PresentationChanged>((*lock)[0]).after;
  EXPECT_EQ(after.protections,
            (std::vector<Protection>{{clip_id(1), {A::text, A::timing, A::style}, "client"},
                                     {clip_id(2), {A::text, A::timing}, std::nullopt}}));

  const auto renoted = run(p, {{clip_id(1)}, {A::style}, {}, true, "final"});
  EXPECT_EQ(std::get<ch::PresentationChanged>((*renoted)[0]).after->protections.front().note, "final");

  const auto unlock_all = run(p, {{clip_id(1), clip_id(2)}, {}, {}, false, std::nullopt});
  ASSERT_EQ(unlock_all->size(), 1u) << "the clip's own locked props stay";
  EXPECT_TRUE(std::get<ch::PresentationChanged>((*unlock_all)[0]).after->protections.empty());
}

TEST(PropLockCommand, RefusalsInOrder) {
  const Project p = project();
  EXPECT_EQ(run(p, {{}, {}, {LockProp::Position}}).error(),
            CoreError::invalid("clip_ids must list at least one item"));
  EXPECT_EQ(run(p, {{clip_id(1)}}).error(), CoreError::invalid("aspects must list at least one item"));
  EXPECT_EQ(run(p, {{clip_id(1), clip_id(9)}, {}, {LockProp::Blend}}).error(),
            CoreError::not_found("clip", clip_id(9)));
  EXPECT_EQ(run(p, {{clip_id(1), clip_id(9)}, {A::text}}).error(),
            CoreError::not_found("clip", clip_id(9)));
  EXPECT_TRUE(run(p, {{clip_id(2)}, {A::text}, {}, false, std::nullopt})->empty())
      << "unlocking what is not locked";
}

TEST(PropLockCommand, AnAgentCanNoLongerMoveALockedClip) {
  edit::Document doc(project());
  ASSERT_TRUE(doc.apply(CommandCall(PropLock{{clip_id(2)}, {A::timing}, {}, true, "placed"})));
  doc.set_context(edit::EditContext{.owner = 1});
  const auto moved = doc.apply(edit::EditCall{"Move", [](const Project& p) {
    Clip after = p.timeline.clips[1];
    after.start = Time::from_secs(9);
    edit::ChangeList l;
    edit::push_clip_changed(l, p.timeline.clips[1], after);
    return std::expected<edit::ChangeList, CoreError>(l);
  }});
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message(),
            "clip " + clip_id(2).to_string() +
                " is locked: its timing stay as they are (placed). Change something else, or ask "
                "the person before unlocking it with prop_lock {locked: false}.");
}

}  // namespace edit_prop_lock_test
