// Lane commands: the mixer strip, the lock and the lane flags and names. Each answers one lane
// change (before, after) or nothing; a lane without settings starts from the defaults.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/lane/lane_set_flags.hpp"
#include "qm/core/commands/lane/lane_set_locked.hpp"
#include "qm/core/commands/lane/lane_set_mix.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/edit/document.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_lane_test {

using namespace qm_test::clips;
using qm_core::commands::lane::lane_set_flags::LaneRename;
using qm_core::commands::lane::lane_set_flags::LaneSetHidden;
using qm_core::commands::lane::lane_set_flags::LaneSetMuted;
using qm_core::commands::lane::lane_set_flags::LaneSetSolo;
using qm_core::commands::lane::lane_set_locked::LaneSetLocked;
using qm_core::commands::lane::lane_set_mix::LaneSetMix;
using qm_core::model::sound::VoiceFx;
using qm_core::model::sound::VoicePreset;
using qm_core::model::timeline::LaneState;
namespace ch = qm_core::edit::change;

// Lane commands are run on small in-memory projects, as bare calls through run and, in one test,
// through a Document that also keeps undo steps. A command answers a list of changes instead of
// editing the project, so a test that needs the new state pushes it into the lanes or goes through
// applied before its next call. lane_change unpacks an answer that must hold exactly one
// LaneChanged. On any other answer it records a failure and returns an empty change, so the
// caller's checks still run without touching a missing value.
ch::LaneChanged lane_change(const Result& r) {
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  if (!r || r->size() != 1) return {};
  const auto* e = std::get_if<ch::LaneChanged>(&r->front());
  EXPECT_NE(e, nullptr);
  return e ? *e : ch::LaneChanged{};
}

// Only the key is set and the other fields keep their member defaults. Comparing a whole before
// state with this shows that the command filled in a lane the project has no entry for.
LaneState default_state(TrackKind track, std::uint16_t lane) {
  LaneState s;
  s.key = {track, lane};
  return s;
}

TEST(LaneSetMix, RangesAndWhatChanges) {
  struct Case {
    const char* name;
    LaneSetMix args;
    std::string refused;  // "" when accepted
    bool changes;
  };
  VoiceFx custom_without_values;
  custom_without_values.preset = VoicePreset::Custom;
  // After the track and lane number the values are volume, balance, voice, the flag that clears
  // the voice, and room tone; {} leaves one unset. The limits themselves are accepted: 2 passes
  // and 2.01 is refused.
  const Case cases[] = {
      {"only the lane", {TrackKind::Microphone, 1}, "", false},
      {"volume 2", {TrackKind::Microphone, 1, 2.0f}, "", true},
      {"volume above 2", {TrackKind::Microphone, 1, 2.01f}, "volume must be 0–2 (got 2.01)", false},
      {"volume below 0",
       {TrackKind::Microphone, 1, -0.01f},
       "volume must be 0–2 (got -0.01)",
       false},
      {"volume NaN",
       {TrackKind::Microphone, 1, std::nanf("")},
       "volume must be 0–2 (got NaN)",
       false},
      {"balance -1", {TrackKind::Microphone, 1, {}, -1.0f}, "", true},
      {"balance 1", {TrackKind::Microphone, 1, {}, 1.0f}, "", true},
      {"balance 1.5",
       {TrackKind::Microphone, 1, {}, 1.5f},
       "balance must be -1–1 (got 1.5)",
       false},
      {"room tone off, already off",
       {TrackKind::Microphone, 1, {}, {}, {}, false, false},
       "",
       false},
      {"room tone on", {TrackKind::Microphone, 1, {}, {}, {}, false, true}, "", true},
      // The voice is checked even when it is being cleared.
      {"custom voice without values, cleared",
       {TrackKind::Microphone, 1, {}, {}, custom_without_values, true},
       "a custom voice sound needs its values in `custom`",
       false},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, c.args);
    EXPECT_EQ(refusal(r), c.refused);
    if (r) {
      // An accepted call that alters nothing answers an empty list, not a change with equal sides.
      // Room tone off matches the default, so it gives 0 changes, while room tone on gives 1.
      EXPECT_EQ(r->size(), c.changes ? 1u : 0u);
    }
  }
}

TEST(LaneSetMix, ClearVoiceWinsAndVoiceIsClamped) {
  Project p = project({});
  VoiceFx loud;
  // Voice amounts outside 0–1 are clamped, not refused as volume and balance are: 3 is stored as 1
  // and -1 as 0.
  loud.amount = 3;
  loud.enhance = -1;
  LaneSetMix set{TrackKind::Microphone, 0, 0.5f, {}, loud};
  const auto on = lane_change(run(p, set));
  EXPECT_EQ(on.before, default_state(TrackKind::Microphone, 0));
  ASSERT_TRUE(on.after.mix.voice);
  EXPECT_EQ(on.after.mix.voice->amount, 1.0f);
  EXPECT_EQ(on.after.mix.voice->enhance, 0.0f);
  EXPECT_EQ(on.after.mix.volume, 0.5f);

  p.timeline.lanes.push_back(on.after);
  // A voice and the clear flag come together here. The flag has to win although the lane already
  // stores a voice from the first call.
  LaneSetMix clear{TrackKind::Microphone, 0, {}, {}, loud, true};
  const auto off = lane_change(run(p, clear));
  EXPECT_FALSE(off.after.mix.voice);
  EXPECT_EQ(off.after.mix.volume, 0.5f) << "what is left out stays";
}

TEST(LaneSetLocked, LocksOnceAndTheLockRefusesClipEdits) {
  Project p = project({clip(1, TrackKind::Titles, 0, 2, ClipKind::Title, 1)});
  const auto c = lane_change(run(p, LaneSetLocked{TrackKind::Titles, 1, true}));
  EXPECT_EQ(c.before, default_state(TrackKind::Titles, 1));
  EXPECT_TRUE(c.after.locked);

  // The lock has to be in the project before the second call, which then finds nothing to change
  // and answers an empty list.
  p = applied(p, {Change(c)});
  const Result again = run(p, LaneSetLocked{TrackKind::Titles, 1, true});
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());

  // The lock takes hold where a clip is fetched for editing: an error comes back in place of the
  // clip. The message shows the lane index as it is, so index 1 reads as #1.
  auto edit = p.timeline.clip_for_edit(cid(1));
  ASSERT_FALSE(edit);
  EXPECT_EQ(edit.error().message(), "lane Titles #1 is locked: unlock it with lane_set_locked");
  // A locked lane can be unlocked.
  EXPECT_FALSE(lane_change(run(p, LaneSetLocked{TrackKind::Titles, 1, false})).after.locked);
}

// Through the document: the lock is one undo step, and a clip edit on the locked lane is
// refused with nothing written.
TEST(LaneSetLocked, DocumentRefusesEditsOnTheLockedLane) {
  using qm_core::commands::CommandCall;
  qm_core::edit::Document doc(project({clip(1, TrackKind::Titles, 0, 2, ClipKind::Title)}));
  ASSERT_TRUE(doc.apply(CommandCall(LaneSetLocked{TrackKind::Titles, 0, true})));
  EXPECT_EQ(doc.undo_steps().back().label, "Lock lane");
  // This copy is taken after the lock, so comparing it later covers the whole project and not just
  // the clip that was to move.
  const Project locked = doc.project();

  qm_core::commands::clip::clip_move::ClipMove move;
  move.clip_ids = {cid(1)};
  move.delta = secs(1);
  const auto refused = doc.apply(CommandCall(move));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "lane Titles #0 is locked: unlock it with lane_set_locked");
  EXPECT_EQ(doc.project(), locked);
  EXPECT_EQ(doc.undo_steps().size(), 1u);

  // The very same move goes through once the lane is unlocked, which shows that the lock alone
  // caused the refusal.
  ASSERT_TRUE(doc.apply(CommandCall(LaneSetLocked{TrackKind::Titles, 0, false})));
  EXPECT_TRUE(doc.apply(CommandCall(move)));
}

TEST(LaneFlags, EachSetsItsOwnField) {
  Project p = project({});
  lock(p, TrackKind::Music, 0);
  const auto muted = lane_change(run(p, LaneSetMuted{TrackKind::Music, 0, true}));
  EXPECT_TRUE(muted.after.muted) << "a locked lane can be muted";
  EXPECT_TRUE(muted.after.locked);

  const auto solo = lane_change(run(p, LaneSetSolo{TrackKind::Music, 2, true}));
  EXPECT_EQ(solo.before, default_state(TrackKind::Music, 2));
  EXPECT_TRUE(solo.after.solo);
  EXPECT_TRUE(lane_change(run(p, LaneSetHidden{TrackKind::Titles, 0, true})).after.hidden);

  // Each call asks for what the lane already has. A name of spaces trims to no name, which is the
  // same as the unnamed default.
  for (const Result& nothing : {run(p, LaneSetMuted{TrackKind::Music, 5, false}),
                                run(p, LaneSetHidden{TrackKind::Titles, 0, false}),
                                run(p, LaneRename{TrackKind::Titles, 0, "   "})}) {
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->empty());
  }
}

TEST(LaneRename, TrimsAndCutsToSixtyCharacters) {
  Project p = project({});
  LaneState named = default_state(TrackKind::Titles, 0);
  // The lane starts with a name so that the blank case is a real change, from "Old" to no name;
  // lane_change needs exactly one change.
  named.name = "Old";
  p.timeline.lanes.push_back(named);
  struct Case {
    std::string given;
    std::optional<std::string> stored;
  };
  std::string accents;  // 80 characters of two bytes each
  for (int i = 0; i < 80; ++i) accents += "é";
  // Trimming covers the no-break space and the ideographic space too. The limit counts characters,
  // not bytes: 80 two-byte letters are cut to 60, which is 120 bytes, so no letter is split.
  const Case cases[] = {
      {"  Voice over \t", "Voice over"},
      {"\u00A0\u3000", std::nullopt},
      {std::string(80, 'x'), std::string(60, 'x')},
      {accents, accents.substr(0, 120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(lane_change(run(p, LaneRename{TrackKind::Titles, 0, c.given})).after.name, c.stored);
  }
}

}  // namespace commands_lane_test
