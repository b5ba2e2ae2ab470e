// Locked properties and keyframes: what an edit changed of them, putting them back, the
// change-list rewrite of the person's edits and the refusal of an agent's, and the
// project-part labels of a change list.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/edit/locks.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/prop_lock.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"

namespace edit_locks_test {

using namespace qm_test::clips;
namespace edit = qm_core::edit;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
namespace prop_lock = qm_core::prop_lock;
using model::motion_tools::LockProp;

// A title with position, opacity and scale keys, 4 s long.
Clip keyed_title(int n = 1) {
  Clip c = title(n, 1, 4);
  c.transform.x = 0.1f;
  c.transform.y = 0.2f;
  // The tests address these keys by index: 0 is x, 1 opacity at 500 ms, 2 y, 3 opacity at 1500 ms,
  // 4 scale. Index 3 is the only locked key, so inserting or reordering keys here breaks them.
  c.keyframes = {key(AnimProp::X, 0, 0.1f), key(AnimProp::Opacity, 500, 1),
                 key(AnimProp::Y, 1000, 0.2f), key(AnimProp::Opacity, 1500, 0, true),
                 key(AnimProp::Scale, 2000, 1)};
  return c;
}

// An empty list still leaves one lock in the clip, because the opacity key at 1500 ms from
// keyed_title carries its own flag. Cases without locked properties test key locks alone that way.
Clip locked(std::vector<LockProp> props) {
  Clip c = keyed_title();
  c.locked_props = std::move(props);
  return c;
}

// ---- what an edit changed ----

TEST(PropLockChangedParts, LabelsInLockOrderThenLockedKeys) {
  // The whole label list is compared, so an extra label or a different order fails just as a
  // missing one does.
  struct Case {
    const char* name;
    std::vector<LockProp> props;
    std::function<void(Clip&)> edit;
    std::vector<std::string> want;
  };
  const auto drop_locked_key = [](Clip& c) { c.keyframes.erase(c.keyframes.begin() + 3); };
  const std::vector<Case> cases = {
      {"moved position", {LockProp::Position}, [](Clip& c) { c.transform.x = 0.5f; }, {"position"}},
      {"position key retimed",
       {LockProp::Position},
       [](Clip& c) { c.keyframes[2].time = Time::from_ms(1200); },
       {"position"}},
      {"scale compares keys only", {LockProp::Scale}, [](Clip& c) { c.transform.x = 0.5f; }, {}},
      {"scale key changed",
       {LockProp::Scale},
       [](Clip& c) { c.keyframes[4].value = 2; },
       {"scale"}},
      {"blend",
       {LockProp::Blend},
       [](Clip& c) { c.blend = model::clip::BlendMode::Screen; },
       {"blend"}},
      {"other values pass",
       {LockProp::Position, LockProp::Blend},
       [](Clip& c) {
         c.label = "Hello";
         c.transform.opacity = 0.5f;
       },
       {}},
      {"locked key deleted", {}, drop_locked_key, {"keyframe opacity at 1.50s"}},
      {"locked key deleted while the clip got longer",
       {},
       [&](Clip& c) {
         // The deletion that is reported at a length of 4 s gives no label once the length becomes
         // 5 s: a locked key is held only while the clip keeps its duration.
         drop_locked_key(c);
         c.duration = Time::from_secs(5);
       },
       {}},
      {"locked key deleted while the speed changed",
       {},
       [&](Clip& c) {
         // A changed speed lifts the key check in the same way, even though the duration field
         // stays at 4 s.
         drop_locked_key(c);
         c.speed = 2;
       },
       {}},
      {"lock flag alone does not count", {}, [](Clip& c) { c.keyframes[3].locked = false; }, {}},
      {"order: lock list, then keys",
       {LockProp::Opacity, LockProp::Position},
       [&](Clip& c) {
         // The deletion alone gives two labels: the keys of the locked opacity now differ, and the
         // missing key is named itself. Opacity stands before position because the lock list names
         // it first, although x is edited first.
         c.transform.x = 0.3f;
         drop_locked_key(c);
       },
       {"opacity", "position", "keyframe opacity at 1.50s"}},
  };
  for (const Case& c : cases) {
    const Clip before = locked(c.props);
    Clip after = before;
    c.edit(after);
    EXPECT_EQ(prop_lock::changed_parts(before, after), c.want) << c.name;
  }
}

TEST(PropLockKeys, EqualityIgnoresTheLockFlagAndOtherProperties) {
  const Clip c = keyed_title();
  Clip d = c;
  // The x key now differs only in its flag and the opacity key in its value, so a comparison
  // limited to x and y must still find the lists equal.
  d.keyframes[0].locked = true;
  d.keyframes[1].value = 0.5f;  // opacity
  const AnimProp xy[] = {AnimProp::X, AnimProp::Y};
  EXPECT_TRUE(prop_lock::keys_equal(c.keyframes, d.keyframes, xy));
  EXPECT_TRUE(prop_lock::keys_equal(c.keyframes, d.keyframes, {}));
  const AnimProp opacity[] = {AnimProp::Opacity};
  EXPECT_FALSE(prop_lock::keys_equal(c.keyframes, d.keyframes, opacity));
  // One scale key against none counts as a difference, though no remaining key has changed.
  d.keyframes.pop_back();  // a scale key fewer
  const AnimProp scale[] = {AnimProp::Scale};
  EXPECT_FALSE(prop_lock::keys_equal(c.keyframes, d.keyframes, scale));

  Keyframe nan_key = key(AnimProp::X, 0, std::nanf(""));
  EXPECT_FALSE(prop_lock::has_key(std::vector{nan_key}, nan_key)) << "NaN is never equal";
  EXPECT_TRUE(prop_lock::has_key(c.keyframes, key(AnimProp::Y, 1000, 0.2f, true)));
}

// ---- putting them back ----

TEST(PropLockKeepLocked, PutsLockedValuesAndKeysBackAndKeepsTheRest) {
  const Clip before = locked({LockProp::Position});
  Clip after = before;
  after.transform.x = 0.9f;
  after.label = "Moved";
  after.keyframes[0].time = Time::from_ms(2500);  // the x key retimed past the others
  // Sorting puts the x key, now at 2500 ms, behind scale at 2000 ms. keep_locked therefore has to
  // restore its place in the list as well as its time.
  std::stable_sort(after.keyframes.begin(), after.keyframes.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });

  const Clip kept = prop_lock::keep_locked(before, after);
  EXPECT_EQ(kept.transform.x, 0.1f);
  EXPECT_EQ(kept.label, "Moved");
  EXPECT_EQ(kept.keyframes, before.keyframes) << "x and y keys back, sorted with the others";
  EXPECT_TRUE(prop_lock::changed_parts(before, kept).empty());

  // Both kinds of lock must be absent here: no property is listed, and the flag of the one locked
  // key is cleared.
  Clip plain = keyed_title();
  plain.keyframes[3].locked = false;
  Clip edited = plain;
  edited.transform.x = 0.9f;
  EXPECT_EQ(prop_lock::keep_locked(plain, edited), edited) << "nothing locked";
}

TEST(PropLockKeepLocked, MissingLockedKeyBringsBackItsPropertysKeys) {
  const Clip before = keyed_title();
  Clip after = before;
  after.keyframes.erase(after.keyframes.begin() + 3);  // the locked opacity key
  after.keyframes[1].value = 0.25f;                    // the other opacity key
  after.keyframes[0].value = 0.7f;                     // an x key: not locked
  const Clip kept = prop_lock::keep_locked(before, after);
  // Losing the locked key at 1500 ms brings back the opacity keys together, so the one at 500 ms
  // also returns from 0.25 to 1. The x edit to 0.7 stays.
  std::vector<Keyframe> want = before.keyframes;
  want[0].value = 0.7f;
  EXPECT_EQ(kept.keyframes, want);

  Clip longer = after;
  longer.duration = Time::from_secs(6);
  EXPECT_EQ(prop_lock::keep_locked(before, longer), longer)
      << "a clip that changed length keeps its keys as edited";
}

// ---- the change-list rewrite ----

TEST(EnforcePropLocks, ListsWithoutLocksStayAsTheyAre) {
  Clip a = keyed_title();
  a.keyframes[3].locked = false;
  Clip moved = a;
  moved.transform.x = 0.7f;
  ChangeList list;
  // This entry has no effect from the start, yet it must survive. A rewrite that dropped entries
  // merely because before equals after would shorten this list.
  edit::push_clip_changed(list, a, a);  // a no-op entry
  edit::push_clip_changed(list, a, moved);
  list.push_back(ch::BackgroundChanged{std::nullopt, "#000000"});
  const ChangeList start = list;
  edit::enforce_prop_locks(list);
  EXPECT_EQ(list, start);
}

TEST(EnforcePropLocks, LockedChangesVanishAndTheRestGoesThrough) {
  const Clip before = locked({LockProp::Opacity});
  Clip only_locked = before;
  only_locked.transform.opacity = 0.2f;
  Clip both = only_locked;
  both.label = "Named";

  ChangeList first;
  // With the locked opacity put back, this entry has no effect left and leaves the list, so the
  // background change moves up to index 0.
  edit::push_clip_changed(first, before, only_locked);
  first.push_back(ch::BackgroundChanged{std::nullopt, "#000000"});
  edit::enforce_prop_locks(first);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ch::BackgroundChanged>(first[0]));

  ChangeList second;
  edit::push_clip_changed(second, before, both);
  edit::enforce_prop_locks(second);
  ASSERT_EQ(second.size(), 1u);
  Clip want = before;
  want.label = "Named";
  EXPECT_EQ(second[0], Change(ch::ClipChanged{before, want}));
}

TEST(EnforcePropLocks, LaterChangesOfTheSameClipChainFromTheRewrittenOne) {
  const Clip before = locked({LockProp::Position});
  Clip step1 = before;
  step1.transform.x = 0.5f;
  step1.label = "One";
  // Being built on step1, this clip still carries the locked x of 0.5 beside its own y of 0.6, so
  // the second entry would bring the first locked change back if only y were reset.
  Clip step2 = step1;
  step2.transform.y = 0.6f;
  step2.volume = 0.5f;

  ChangeList list;
  edit::push_clip_changed(list, before, step1);
  edit::push_clip_changed(list, step1, step2);
  edit::enforce_prop_locks(list);
  ASSERT_EQ(list.size(), 2u);
  const auto& e1 = std::get<ch::ClipChanged>(list[0]);
  const auto& e2 = std::get<ch::ClipChanged>(list[1]);
  EXPECT_EQ(e1.after.transform.x, 0.1f);
  EXPECT_EQ(e1.after.label, "One");
  // The second entry must start from the rewritten clip and not from step1, or the list would
  // describe a state that was never written.
  EXPECT_EQ(e2.before, e1.after);
  EXPECT_EQ(e2.after.transform.y, 0.2f) << "locks come from the first before";
  EXPECT_EQ(e2.after.volume, 0.5f);
}

// ---- project-part labels ----

TEST(ProjectPartLabels, EachPartOnceInFirstSeenOrder) {
  model::zoom::ZoomBlock z;
  model::presentation::Presentation pres;
  auto protected_only = pres;
  // A change of protections alone gives no label: the first list below holds one, and presentation
  // is absent from its result.
  protected_only.protections.push_back({cid(1), {qm_core::model::project::EditAspect::text}, {}});
  auto cursor_too = protected_only;
  cursor_too.cursor.size = 3;

  ChangeList list;
  list.push_back(ch::ZoomAdded{z});
  edit::push_presentation_changed(list, pres, protected_only);
  list.push_back(ch::BackdropChanged{std::nullopt, model::project::Backdrop{}});
  // Zooms already have their label from the first entry, so this adds none. Of the three entries
  // after it, only the aspect change is labelled, as canvas shape.
  list.push_back(ch::ZoomChanged{z, z});
  list.push_back(ch::MarkerAdded{});
  list.push_back(ch::AspectChanged{});
  list.push_back(ch::FoldersChanged{});
  EXPECT_EQ(edit::project_part_labels(list),
            (std::vector<std::string>{"zooms", "backdrop", "canvas shape"}));

  ChangeList with_cursor;
  edit::push_presentation_changed(with_cursor, pres, cursor_too);
  with_cursor.push_back(ch::BackgroundChanged{std::nullopt, "#FFFFFF"});
  EXPECT_EQ(edit::project_part_labels(with_cursor),
            (std::vector<std::string>{"presentation (cursor, mix, brand, cover, watermark)",
                                      "background"}));
}

// ---- the document ----

TEST(DocumentLocks, AgentRefusedPersonKeepsTheLockedValue) {
  const Clip start = locked({LockProp::Position});
  const auto move_and_name = change_clip(start.id, [](Clip& c) {
    c.transform.x = 0.8f;
    c.label = "Moved";
  });

  edit::Document agent(project({start}));
  // The owner in the context is what leads to a refusal. The person's document below gets no
  // context, and there the locked part is taken out of the edit instead.
  agent.set_context(edit::EditContext{.owner = 3});
  // The refusal covers the whole edit: the label is not locked, yet it is not written either, and
  // no undo step remains.
  const auto refused = agent.apply(move_and_name);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), CoreError::property_locked("position"));
  EXPECT_EQ(refused.error().message(),
            "position is locked: unlock it in the inspector or with prop_lock");
  EXPECT_EQ(agent.project(), project({start}));
  EXPECT_TRUE(agent.undo_steps().empty());

  edit::Document person(project({start}));
  ASSERT_TRUE(person.apply(move_and_name));
  const Clip& now = person.project().timeline.clips.front();
  EXPECT_EQ(now.transform.x, 0.1f);
  EXPECT_EQ(now.label, "Moved");
  ASSERT_TRUE(person.undo());
  EXPECT_EQ(person.project(), project({start}));
}

TEST(DocumentLocks, AgentDeletingALockedKeyNamesIt) {
  // No property is locked here; the flag on the key at 1500 ms is enough to stop the edit, and the
  // message gives that time in seconds.
  edit::Document agent(project({keyed_title()}));
  agent.set_context(edit::EditContext{.owner = 3});
  const auto refused =
      agent.apply(change_clip(cid(1), [](Clip& c) { c.keyframes.erase(c.keyframes.begin() + 3); }));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "keyframe opacity at 1.50s is locked: unlock it in the inspector or with prop_lock");
}

}  // namespace edit_locks_test
