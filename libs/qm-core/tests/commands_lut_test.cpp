// A clip's LUT, clips' and lanes' effects switched off, and lanes collapsed. The refusal texts
// are what people and agents read, so they are pinned exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_replace_media.hpp"
#include "qm/core/commands/clip/clip_set_effects_off.hpp"
#include "qm/core/commands/clip/clip_set_lut.hpp"
#include "qm/core/commands/lane/lane_set_flags.hpp"
#include "qm/core/commands/lane/lane_set_locked.hpp"
#include "qm/core/commands/lane/lane_set_mix.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_lut_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace mc = qm_core::model::clip;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_set_effects_off::ClipSetEffectsOff;
using qm_core::commands::clip::clip_set_effects_off::EffectIndex;
using qm_core::commands::clip::clip_set_lut::ClipSetLut;
using qm_core::commands::lane::lane_set_flags::LaneSetCollapsed;
using qm_core::commands::lane::lane_set_flags::LaneSetEffectsOff;
using qm_core::model::timeline::LaneState;

// Compared as a whole text by the table of clip kinds and by the test of refusal order, so a new
// wording in the command has to be copied here.
constexpr const char* kLutRefused =
    "LUTs go on video, picture and color layers. To grade a title, put a color layer above it";

// The defaults lie inside the limits the check enforces (intensity 0–100, size 2–129), so a test
// passes only the argument it is about. Two calls with the same arguments build equal values,
// which lets tests compare a stored LUT with a fresh lut().
mc::LutRef lut(std::string path = "luts/teal.cube", float intensity = 80, std::uint16_t size = 33) {
  return mc::LutRef{std::move(path), "Teal", size, intensity, false};
}

// Works on a copy, and nothing ties the number to a media record: the id resolves only when the
// project is built with a medium of that number. Number 9 in the table below has none, which gives
// the missing file.
Clip with_media(Clip c, int media) {
  c.media_id = mid(media);
  return c;
}

Clip with_content(Clip c, mc::ClipContent content) {
  c.content = std::move(content);
  return c;
}

// Gives each added effect its own id, 40 for the first, 41 for the second, so a test can tell
// which one a change touched. The effects keep the default flags, which the tests below expect to
// be switched on.
Clip with_effects(Clip c, int count) {
  for (int i = 0; i < count; ++i) {
    qm_core::model::clip_effect::ClipEffect e;
    e.effect = id_of<qm_core::EffectId>(40 + i);
    c.effects.push_back(e);
  }
  return c;
}

// Records a failure and hands back an empty call when the JSON is not a valid command, because an
// ASSERT can't be used in a function that returns a value. Only for calls that should read well; a
// test of a bad call has to use from_value itself.
CommandCall call_of(const std::string& json) {
  auto call = CommandCall::from_value(nlohmann::json::parse(json));
  EXPECT_TRUE(call) << json;
  return call ? *call : CommandCall();
}

// ---- the LUT check ----

TEST(LutRefCheck, PathIntensityAndSizeInThatOrder) {
  struct Case {
    const char* name;
    mc::LutRef lut;
    std::string refused;  // "" when it passes
  };
  // NaN compares false with both bounds, so a check written only as "below 0 or above 100" would
  // let it through.
  const float nan = std::nanf("");
  // Rows with several faults fix the order: the blank path comes with a NaN intensity and size 0
  // and is still refused for the path, and the NaN intensity comes with size 1 and is refused for
  // the intensity. A no-break space counts as blank. 100.5 and -0.5 are exact in a float, so their
  // printed text is exact too.
  const Case cases[] = {
      {"a usual LUT", lut(), ""},
      {"blank path, whatever else", lut(" \t\u00A0", nan, 0),
       "give the path lut_import returned for this LUT"},
      {"empty path", lut("", 100, 33), "give the path lut_import returned for this LUT"},
      {"intensity 0", lut("a.cube", 0), ""},
      {"intensity 100", lut("a.cube", 100), ""},
      {"intensity 100.5", lut("a.cube", 100.5f), "intensity must be 0–100 (got 100.5)"},
      {"intensity below 0", lut("a.cube", -0.5f), "intensity must be 0–100 (got -0.5)"},
      {"intensity NaN, before the size", lut("a.cube", nan, 1),
       "intensity must be 0–100 (got NaN)"},
      {"size 2", lut("a.cube", 50, 2), ""},
      {"size 129", lut("a.cube", 50, 129), ""},
      {"size 1", lut("a.cube", 50, 1), "size must be 2–129 (got 1)"},
      {"size 130", lut("a.cube", 50, 130), "size must be 2–129 (got 130)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ok = c.lut.check();
    // A passing check becomes the empty string, so one comparison covers both outcomes and a
    // failure shows the message that was not expected.
    EXPECT_EQ(ok ? std::string() : ok.error().message(), c.refused);
  }
  // The range errors carry their field and bounds, not only a sentence.
  const auto size = lut("a.cube", 50, 130).check();
  // The error may be read only from a failed check, so the test has to stop here if the size is
  // let through.
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error(), CoreError::out_of_range("size", 2, 129, 130));
}

// ---- clip_set_lut ----

TEST(ClipSetLut, WhichClipsTakeALut) {
  struct Case {
    const char* name;
    Clip clip;
    bool takes;
  };
  // The rows name these by number: 1 is the picture, 2 the video, 3 the sound. The picture has no
  // duration.
  const auto image_media = media(1, MediaKind::image, std::nullopt);
  const auto video_media = media(2, MediaKind::video, 10);
  const auto sound_media = media(3, MediaKind::audio, 10);
  // Video clips and freeze frames take a LUT without any media record. An image clip needs a
  // medium that exists and is a picture or a video. An overlay takes one over a video, but over a
  // picture only when it has image content. An effect clip takes one as a color layer. Image
  // content does not help a shape clip: the clip's kind counts as well.
  const Case cases[] = {
      {"screen video", clip(1, TrackKind::Screen, 0, 2), true},
      {"camera video", clip(1, TrackKind::Camera, 0, 2, ClipKind::CameraVideo), true},
      {"b-roll", clip(1, TrackKind::Broll, 0, 2, ClipKind::Broll), true},
      {"freeze frame", clip(1, TrackKind::Screen, 0, 2, ClipKind::FreezeFrame), true},
      {"title", title(1, 0, 2), false},
      {"picture of a picture", with_media(clip(1, TrackKind::Images, 0, 2, ClipKind::Image), 1),
       true},
      {"picture of a video", with_media(clip(1, TrackKind::Images, 0, 2, ClipKind::Image), 2),
       true},
      {"picture of a sound", with_media(clip(1, TrackKind::Images, 0, 2, ClipKind::Image), 3),
       false},
      {"picture without media", clip(1, TrackKind::Images, 0, 2, ClipKind::Image), false},
      {"picture of a missing file",
       with_media(clip(1, TrackKind::Images, 0, 2, ClipKind::Image), 9), false},
      {"overlay of a video", with_media(clip(1, TrackKind::Images, 0, 2, ClipKind::Overlay), 2),
       true},
      {"overlay of a picture without image content",
       with_media(clip(1, TrackKind::Images, 0, 2, ClipKind::Overlay), 1), false},
      {"overlay of a picture showing it as an image",
       with_content(with_media(clip(1, TrackKind::Images, 0, 2, ClipKind::Overlay), 1),
                    mc::ImageContent{}),
       true},
      {"color layer",
       with_content(clip(1, TrackKind::Effects, 0, 2, ClipKind::Effect), mc::ColorLayerContent{}),
       true},
      {"shape", with_content(clip(1, TrackKind::Shapes, 0, 2, ClipKind::Shape), mc::ShapeContent{}),
       false},
      {"image content on a shape clip",
       with_content(with_media(clip(1, TrackKind::Shapes, 0, 2, ClipKind::Shape), 1),
                    mc::ImageContent{}),
       false},
      {"music", with_media(clip(1, TrackKind::Music, 0, 2, ClipKind::Music), 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row uses clip id 1 and the same three media, so only the clip itself can change the
    // outcome.
    const Project p = project({c.clip}, {image_media, video_media, sound_media});
    const Result r = run(p, ClipSetLut{{cid(1)}, lut()});
    EXPECT_EQ(refusal(r), c.takes ? "" : kLutRefused);
    // A refused result has no list of changes to read, so the LUT is looked at only for the rows
    // that take one.
    if (c.takes) {
      ASSERT_EQ(r->size(), 1u);
      ASSERT_TRUE(changed(r->front()).after.grade);
      EXPECT_EQ(changed(r->front()).after.grade->lut, lut());
    }
  }
}

TEST(ClipSetLut, RefusalsComeInOrder) {
  // Clip 1 is fine, clip 2 is a title and so the wrong kind, clip 3 sits alone on Screen lane 1.
  // No clip 9 exists.
  Project p = project({clip(1, TrackKind::Screen, 0, 2), title(2, 0, 2),
                       clip(3, TrackKind::Screen, 0, 2, ClipKind::ScreenVideo, 1)});
  // Locks lane 1 only. Clip 1 on lane 0 stays editable, so it can stand in front of a failing clip
  // without causing a refusal itself.
  lock(p, TrackKind::Screen, 1);
  struct Case {
    const char* name;
    ClipSetLut args;
    std::string refused;
  };
  // The LUT's own values are checked first, then the empty list, then the clips in the order
  // given. Each clip gets its checks before the next is looked up: with clips 2 and 9 the title is
  // refused for its kind and the missing clip 9 is never reported.
  const Case cases[] = {
      {"a bad LUT before any clip",
       {{cid(9)}, lut("  ")},
       "give the path lut_import returned for this LUT"},
      {"a bad LUT with no clips", {{}, lut("a.cube", 50, 1)}, "size must be 2–129 (got 1)"},
      {"no clips with a good LUT", {{}, lut()}, "clip_ids must list at least one item"},
      {"no clips, clearing", {{}, std::nullopt}, "clip_ids must list at least one item"},
      {"missing clip", {{cid(1), cid(9)}, lut()}, "clip " + cid(9).to_string() + " not found"},
      {"locked lane",
       {{cid(3)}, lut()},
       "lane Screen #1 is locked: unlock it with lane_set_locked"},
      {"the first failing clip decides", {{cid(2), cid(9)}, lut()}, kLutRefused},
      {"clearing still checks the kind", {{cid(1), cid(2)}, std::nullopt}, kLutRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

TEST(ClipSetLut, SetsOrClearsTheLutAndKeepsTheRestOfTheGrade) {
  // Three starting points: clip 1 has a LUT and another grade setting, clip 2 a grade with nothing
  // but a LUT, clip 3 no grade at all. Clearing treats each of them differently.
  Clip graded = clip(1, TrackKind::Screen, 0, 2);
  graded.grade = mc::ColorGrade{};
  graded.grade->brightness = 20;
  graded.grade->lut = lut("old.cube");
  Clip only_lut = clip(2, TrackKind::Screen, 2, 2);
  only_lut.grade = mc::ColorGrade{};
  only_lut.grade->lut = lut("old.cube");
  const Clip plain = clip(3, TrackKind::Screen, 4, 2);
  const Project p = project({graded, only_lut, plain});

  const Result set = run(p, ClipSetLut{{cid(1), cid(3)}, lut()});
  ASSERT_TRUE(set) << refusal(set);
  ASSERT_EQ(set->size(), 2u);
  EXPECT_EQ(changed((*set)[0]).after.grade->brightness, 20.0f) << "the rest of the grade stays";
  EXPECT_EQ(changed((*set)[0]).after.grade->lut, lut());
  // A default grade plus the LUT. Comparing whole grades shows that the command wrote no other
  // setting into the new one.
  mc::ColorGrade just_lut;
  just_lut.lut = lut();
  EXPECT_EQ(changed((*set)[1]).after.grade, just_lut) << "a clip without a grade gets one";

  // Clip 1 keeps its grade without the LUT, clip 2 loses the grade, clip 3 is skipped. That makes
  // two changes for three ids, in the order the ids were given.
  const Result cleared = run(p, ClipSetLut{{cid(1), cid(2), cid(3)}, std::nullopt});
  ASSERT_TRUE(cleared) << refusal(cleared);
  ASSERT_EQ(cleared->size(), 2u) << "the clip without a grade has nothing to clear";
  EXPECT_EQ(changed((*cleared)[0]).after.id, cid(1));
  ASSERT_TRUE(changed((*cleared)[0]).after.grade);
  EXPECT_FALSE(changed((*cleared)[0]).after.grade->lut);
  EXPECT_EQ(changed((*cleared)[1]).after.id, cid(2));
  EXPECT_FALSE(changed((*cleared)[1]).after.grade) << "a grade of only a LUT goes altogether";

  // Setting the LUT a clip already has is accepted but yields no change. That is an empty list,
  // not a refusal.
  const Result same = run(p, ClipSetLut{{cid(2)}, lut("old.cube")});
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
}

// `lut` null or left out clears; through the call as agents send it.
TEST(ClipSetLut, NullLutClearsThroughTheCall) {
  Clip c = clip(1, TrackKind::Screen, 0, 2);
  c.grade = mc::ColorGrade{};
  c.grade->lut = lut();
  const Project p = project({c});
  const std::string id = cid(1).to_string();
  // The two forms must mean the same: the first sends an explicit null, the second has no lut
  // field at all.
  for (const std::string& args :
       {R"({"clip_ids":[")" + id + R"("],"lut":null})", R"({"clip_ids":[")" + id + R"("]})"}) {
    SCOPED_TRACE(args);
    const Result r = call_of(R"({"command":"clip_set_lut","args":)" + args + "}").apply(p);
    ASSERT_TRUE(r) << refusal(r);
    ASSERT_EQ(r->size(), 1u);
    // The grade held only the LUT, so clearing removes the whole grade and not just the LUT inside
    // it.
    EXPECT_FALSE(changed(r->front()).after.grade);
  }
  // The range check applies to a LUT read from JSON as well. The call itself reads without
  // complaint; the refusal comes from applying it.
  const Result bad = call_of(R"({"command":"clip_set_lut","args":{"clip_ids":[")" + id +
                             R"("],"lut":{"path":"a.cube","name":"A","size":17,"intensity":101}}})")
                         .apply(p);
  EXPECT_EQ(refusal(bad), "intensity must be 0–100 (got 101)");
}

// ---- clip_set_effects_off ----

TEST(ClipSetEffectsOff, WholeClipOrOneEffect) {
  // Clip 2 starts switched off, so switching it off again gives no change, and it is the one that
  // can be switched back on at the end.
  Clip off_already = with_effects(clip(2, TrackKind::Screen, 2, 2), 1);
  off_already.effects_off = true;
  const Project p = project({with_effects(clip(1, TrackKind::Screen, 0, 2), 2), off_already});

  const Result whole = run(p, ClipSetEffectsOff{{cid(1), cid(2)}, true, std::nullopt});
  ASSERT_TRUE(whole) << refusal(whole);
  ASSERT_EQ(whole->size(), 1u) << "a clip already off gives no change";
  const Clip& after = changed(whole->front()).after;
  EXPECT_TRUE(after.effects_off);
  EXPECT_FALSE(after.effects[0].off) << "the effects themselves keep their flags";
  EXPECT_FALSE(after.effects[1].off);

  // Indexes count from 0, so 1 is the second of the clip's two effects. With an index the clip's
  // own flag must stay as it was.
  const Result second = run(p, ClipSetEffectsOff{{cid(1)}, true, EffectIndex{1}});
  ASSERT_TRUE(second) << refusal(second);
  ASSERT_EQ(second->size(), 1u);
  const Clip& one = changed(second->front()).after;
  EXPECT_FALSE(one.effects_off);
  EXPECT_FALSE(one.effects[0].off);
  EXPECT_TRUE(one.effects[1].off);
  // The second effect has id 41 and the first 40, so this would also notice effects that changed
  // places.
  EXPECT_EQ(one.effects[1].effect, p.timeline.clips[0].effects[1].effect) << "settings stay";

  const Result back_on = run(p, ClipSetEffectsOff{{cid(2)}, false, std::nullopt});
  ASSERT_TRUE(back_on);
  ASSERT_EQ(back_on->size(), 1u);
  EXPECT_FALSE(changed(back_on->front()).after.effects_off);
}

TEST(ClipSetEffectsOff, IndexesAreCheckedBeforeLaneLocks) {
  Project p =
      project({with_effects(clip(1, TrackKind::Screen, 0, 2), 2),
               with_effects(clip(2, TrackKind::Screen, 0, 2, ClipKind::ScreenVideo, 1), 1)});
  // Clip 1 has effects 0 and 1 on the open lane 0; clip 2 has only effect 0 on lane 1, which is
  // now locked. Index 1 is therefore bad for clip 2 and index 0 is good.
  lock(p, TrackKind::Screen, 1);
  const std::string locked = "lane Screen #1 is locked: unlock it with lane_set_locked";
  struct Case {
    const char* name;
    ClipSetEffectsOff args;
    std::string refused;
  };
  // A check written as index + 1 against the count would wrap round to 0 here and accept the
  // index. The message has to print the number in full as well.
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  // For clip 2 the lock shows only once the index is good: index 1 is refused as a missing effect,
  // while index 0 and the whole clip reach the locked lane. An empty list is refused even when an
  // index is given.
  const Case cases[] = {
      {"one past the last effect", {{cid(1)}, true, EffectIndex{2}}, "that clip has no effect 2"},
      {"the largest index",
       {{cid(1)}, true, EffectIndex{huge}},
       "that clip has no effect 18446744073709551615"},
      {"a bad index on a locked lane",
       {{cid(2)}, true, EffectIndex{1}},
       "that clip has no effect 1"},
      {"a bad index after a locked clip",
       {{cid(2), cid(1)}, true, EffectIndex{1}},
       "that clip has no effect 1"},
      {"a good index on a locked lane", {{cid(2)}, true, EffectIndex{0}}, locked},
      {"the whole clip on a locked lane", {{cid(2)}, true, std::nullopt}, locked},
      {"missing clip with an index",
       {{cid(1), cid(9)}, true, EffectIndex{0}},
       "clip " + cid(9).to_string() + " not found"},
      {"missing clip", {{cid(9)}, true, std::nullopt}, "clip " + cid(9).to_string() + " not found"},
      {"no clips", {{}, true, EffectIndex{0}}, "clip_ids must list at least one item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

TEST(ClipSetEffectsOff, ReadsFromTheCallAndNeedsOff) {
  const Project p = project({with_effects(clip(1, TrackKind::Screen, 0, 2), 1)});
  const std::string id = cid(1).to_string();
  // The index is a plain number in the JSON. 0 has to mean the first effect and must not be taken
  // for "no effect given".
  const Result r = call_of(R"({"command":"clip_set_effects_off","args":{"clip_ids":[")" + id +
                           R"("],"off":true,"effect":0}})")
                       .apply(p);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_TRUE(changed(r->front()).after.effects[0].off);

  // Uses from_value directly since reading is what should fail here, before there is any call to
  // apply.
  auto missing = CommandCall::from_value(nlohmann::json::parse(
      R"({"command":"clip_set_effects_off","args":{"clip_ids":[")" + id + R"("]}})"));
  ASSERT_FALSE(missing);
  // Looks for the phrase inside the message, so the text around it is free to differ.
  EXPECT_NE(missing.error().message.find("missing field `off`"), std::string::npos)
      << missing.error().message;
}

// ---- lane_set_effects_off, lane_set_collapsed ----

ch::LaneChanged lane_change(const Result& r) {
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  // The EXPECT above only records the failure and goes on, so this return keeps front() from being
  // read on a refusal or an empty list.
  if (!r || r->size() != 1) return {};
  const auto* e = std::get_if<ch::LaneChanged>(&r->front());
  EXPECT_NE(e, nullptr);
  return e ? *e : ch::LaneChanged{};
}

TEST(LaneFlagsOffAndCollapsed, SetOneFlagFromTheDefaultState) {
  Project p = project({});
  // The project has no record for this lane, so the command has to start from a default state that
  // carries only the lane's key. That same state must appear as the "before" of the change.
  LaneState defaults;
  defaults.key = {TrackKind::Images, 2};

  const auto off = lane_change(run(p, LaneSetEffectsOff{TrackKind::Images, 2, true}));
  EXPECT_EQ(off.before, defaults);
  LaneState want = defaults;
  want.effects_off = true;
  EXPECT_EQ(off.after, want) << "only effects off differs";

  const auto collapsed = lane_change(run(p, LaneSetCollapsed{TrackKind::Music, 0, true}));
  EXPECT_TRUE(collapsed.after.collapsed);
  EXPECT_FALSE(collapsed.after.effects_off);

  // A locked lane can be collapsed and have its effects switched off.
  lock(p, TrackKind::Titles, 1);
  const auto locked = lane_change(run(p, LaneSetCollapsed{TrackKind::Titles, 1, true}));
  EXPECT_TRUE(locked.after.locked);
  EXPECT_TRUE(locked.after.collapsed);
  EXPECT_TRUE(lane_change(run(p, LaneSetEffectsOff{TrackKind::Titles, 1, true})).after.effects_off);

  // The runs above only returned changes and left p as it was, so the flag is set here by hand on
  // the Titles lane that was locked.
  p.timeline.lanes.back().collapsed = true;
  // Three ways to change nothing: the lane is already collapsed, lane 7 has no record and is asked
  // for the default, and the effects of lane 1 are already on. None of them may yield an entry.
  for (const Result& nothing : {run(p, LaneSetCollapsed{TrackKind::Titles, 1, true}),
                                run(p, LaneSetCollapsed{TrackKind::Titles, 7, false}),
                                run(p, LaneSetEffectsOff{TrackKind::Titles, 1, false})}) {
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->empty());
  }
}

// A lane switched off draws none of its clips' effects; the clip's own flag stays unset.
TEST(LaneFlagsOffAndCollapsed, LaneEffectsOffReachesItsClips) {
  // Goes through a document and not just a run, because the undo label and the question to the
  // timeline both need the change applied.
  qm_core::edit::Document doc(project({with_effects(clip(1, TrackKind::Screen, 0, 2), 1)}));
  ASSERT_TRUE(doc.apply(CommandCall(LaneSetEffectsOff{TrackKind::Screen, 0, true})));
  EXPECT_EQ(doc.undo_steps().back().label, "Effects off");
  const Clip& c = doc.project().timeline.clips.front();
  EXPECT_FALSE(c.effects_off);
  // The timeline answers for lane and clip together: true here although the clip's own flag is
  // false, so code that draws has to ask this and not the flag.
  EXPECT_TRUE(doc.project().timeline.clip_effects_off(c));
}

// ---- apply, undo, redo ----

Project graded_project() {
  // Serves all the rows below: the grade holds only a LUT, so clearing drops it whole; two effects
  // make index 1 valid; the picture has its medium, so it takes a LUT.
  Clip c = with_effects(clip(1, TrackKind::Screen, 0, 2), 2);
  c.grade = mc::ColorGrade{};
  c.grade->lut = lut("old.cube");
  Clip picture = with_media(clip(2, TrackKind::Images, 0, 2, ClipKind::Image), 1);
  return project({c, picture}, {media(1, MediaKind::image, std::nullopt)});
}

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// The list is built at the first call and lives until the program ends, so the reference stays
// valid. Each row holds functions for its project and commands, not the finished values, and Music
// lane 3 covers a lane that has no record yet.
const std::vector<Row>& rows() {
  static const std::vector<Row> list = {
      {"clip_set_lut_sets", graded_project,
       [] { return std::vector{command(ClipSetLut{{cid(1), cid(2)}, lut()})}; }},
      {"clip_set_lut_clears_the_grade", graded_project,
       [] { return std::vector{command(ClipSetLut{{cid(1)}, std::nullopt})}; }},
      {"clip_set_effects_off_whole_clip", graded_project,
       [] { return std::vector{command(ClipSetEffectsOff{{cid(1)}, true, std::nullopt})}; }},
      {"clip_set_effects_off_one_effect", graded_project,
       [] { return std::vector{command(ClipSetEffectsOff{{cid(1)}, true, EffectIndex{1}})}; }},
      {"lane_set_effects_off", graded_project,
       [] { return std::vector{command(LaneSetEffectsOff{TrackKind::Screen, 0, true})}; }},
      {"lane_set_collapsed_new_lane", graded_project,
       [] { return std::vector{command(LaneSetCollapsed{TrackKind::Music, 3, true})}; }},
  };
  return list;
}

QM_ROUND_TRIP_ROWS(LutAndEffectsOff, rows);

}  // namespace commands_lut_test
