// Layer stacking, layer animations and clip duplicates: the stack change each stacking edit
// answers, the preset checks, and where every copy lands with which ids.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"
#include "qm/core/commands/clip/clip_duplicate.hpp"
#include "qm/core/commands/clip/clip_set_animation.hpp"
#include "qm/core/commands/clip/clip_set_device.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_arrange_test {

using namespace qm_test::clips;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_arrange::ArrangeTo;
using qm_core::commands::clip::clip_arrange::ClipArrange;
using qm_core::commands::clip::clip_arrange::LaneStackSet;
using qm_core::commands::clip::clip_duplicate::ClipDuplicate;
using qm_core::commands::clip::clip_set_animation::ClipSetAnimation;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupMotion;
using qm_core::model::clip::GroupPart;
using qm_core::model::layer_anim::LayerAnim;
using qm_core::model::timeline::LaneKey;
namespace ch = qm_core::edit::change;

// Looks at the last change alone, so a test that uses it also requires the stack change to come
// after the clip changes. Returns null for a refusal, an empty change list or a last change of
// another kind. The pointer points into r, so the Result has to outlive it.
const ch::StackChanged* stack_change(const Result& r) {
  if (!r || r->empty()) return nullptr;
  return std::get_if<ch::StackChanged>(&r->back());
}

// Screen 0, images 0, titles 0 and titles 1: four layers.
Project layers() {
  // Clips 1 to 5, each running from 0 to 4 s on a lane of its own. The music clip is there as the
  // one that has no layer, so a lane order built from this project has four entries, not five.
  return project({clip(1, TrackKind::Screen, 0, 4),
                  clip(2, TrackKind::Images, 0, 4, ClipKind::Image),
                  clip(3, TrackKind::Titles, 0, 4, ClipKind::Title),
                  clip(4, TrackKind::Titles, 0, 4, ClipKind::Title, 1),
                  clip(5, TrackKind::Music, 0, 4, ClipKind::Music)});
}

TEST(ClipArrange, MovesTheLaneThroughTheWholeOrder) {
  const Project p = layers();
  // The project stores no stack of its own, so this is the default order. It runs from back to
  // front: index 0 is the backmost lane and index 3 the frontmost.
  const std::vector<LaneKey> start =
      qm_core::model::timeline::lane_stack_order(p.timeline, p.timeline.stack);
  ASSERT_EQ(start.size(), 4u);
  const LaneKey images{TrackKind::Images, 0};
  const auto pos = std::find(start.begin(), start.end(), images) - start.begin();
  // The images lane has to start somewhere in the middle. At either end, forward or backward would
  // change nothing, and moved(pos - 1) or moved(pos + 1) would insert outside the list.
  ASSERT_GT(pos, 0);
  ASSERT_LT(pos, 3);

  // Builds the expected order by taking the images lane out and putting it back at index to. The
  // index counts in the shortened list of three, so 3 means the very end and 0 the very back.
  auto moved = [&](std::ptrdiff_t to) {
    std::vector<LaneKey> o = start;
    o.erase(o.begin() + pos);
    o.insert(o.begin() + to, images);
    return o;
  };
  struct Case {
    ArrangeTo to;
    std::vector<LaneKey> want;
  };
  const Case cases[] = {{ArrangeTo::front, moved(3)},
                        {ArrangeTo::forward, moved(pos + 1)},
                        {ArrangeTo::backward, moved(pos - 1)},
                        {ArrangeTo::back, moved(0)}};
  for (const Case& c : cases) {
    const Result r = run(p, ClipArrange{{cid(2)}, c.to});
    const ch::StackChanged* s = stack_change(r);
    ASSERT_NE(s, nullptr) << refusal(r);
    EXPECT_EQ(r->size(), 1u);
    // before is the stored stack, which is empty here, while after spells out all four lanes. Undo
    // can therefore return to having no stored stack instead of a written-out default.
    EXPECT_TRUE(s->before.empty());
    EXPECT_EQ(s->after, c.want) << static_cast<int>(c.to);
  }

  // Listed twice, "forward" moves the lane twice; the second move sees the first.
  const Result twice = run(p, ClipArrange{{cid(2), cid(2)}, ArrangeTo::forward});
  ASSERT_NE(stack_change(twice), nullptr);
  // The cap covers both middle positions: from index 1 two steps reach 3, while from index 2 the
  // first step reaches 3 and the second has nowhere left to go.
  EXPECT_EQ(stack_change(twice)->after, moved(std::min<std::ptrdiff_t>(pos + 2, 3)));
}

TEST(ClipArrange, NoChangeAtTheEndsAndRefusals) {
  const Project p = layers();
  const std::vector<LaneKey> start =
      qm_core::model::timeline::lane_stack_order(p.timeline, p.timeline.stack);
  // Finds the clip on the frontmost lane by searching, so the test doesn't depend on which track
  // is on top by default. Each layered lane holds one clip, so the match is unique.
  const ClipId front = [&] {
    for (const Clip& c : p.timeline.clips)
      if (LaneKey{c.track, c.lane_index} == start.back()) return c.id;
    return ClipId{};
  }();
  const Result same = run(p, ClipArrange{{front}, ArrangeTo::front});
  ASSERT_TRUE(same) << refusal(same);
  // A move that changes nothing is a success with an empty change list, not a refusal.
  EXPECT_TRUE(same->empty());

  Project locked = p;
  lock(locked, TrackKind::Titles, 1);
  struct Case {
    const char* name;
    const Project* project;
    ClipArrange args;
    std::string refused;
  };
  // One bad id refuses the whole command, even after a good one. Clip 4 is the one on titles lane
  // 1, the lane locked above, so the last case is refused for its lane and not for its id.
  const Case cases[] = {
      {"no ids", &p, {{}, ArrangeTo::front}, "clip_ids must list at least one item"},
      {"sound clip", &p, {{cid(5)}, ArrangeTo::back}, "only pictures and graphics have layers"},
      {"unknown id after a good one",
       &p,
       {{cid(2), cid(9)}, ArrangeTo::back},
       CoreError::not_found("clip", cid(9)).message()},
      {"locked lane",
       &locked,
       {{cid(4)}, ArrangeTo::back},
       CoreError::lane_locked(TrackKind::Titles, 1).message()},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(run(*c.project, c.args)), c.refused) << c.name;
}

TEST(LaneStackSet, AudioRefusedNeighbourRepeatsCollapse) {
  Project p = layers();
  const LaneKey a{TrackKind::Titles, 0}, b{TrackKind::Images, 3};
  // Only neighbouring repeats collapse: a, a, b, a, a becomes a, b, a, and the second a stays
  // because b stands between. Images lane 3 holds no clip in this project and is accepted all the
  // same.
  const Result r = run(p, LaneStackSet{{a, a, b, a, a}});
  ASSERT_NE(stack_change(r), nullptr) << refusal(r);
  EXPECT_EQ(stack_change(r)->after, (std::vector<LaneKey>{a, b, a}));

  p.timeline.stack = {a, b, a};
  // The collapse happens before the comparison with the stored stack. a, b, b, a shrinks to the
  // stored a, b, a, so no change is answered.
  const Result same = run(p, LaneStackSet{{a, b, b, a}});
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());

  struct Case {
    TrackKind track;
    const char* refused;
  };
  const Case cases[] = {
      {TrackKind::Microphone, "Microphone has no layer (audio tracks don't stack)"},
      {TrackKind::SystemAudio, "SystemAudio has no layer (audio tracks don't stack)"},
      {TrackKind::InteractionSounds, "InteractionSounds has no layer (audio tracks don't stack)"},
      {TrackKind::Group, "Group has no layer (audio tracks don't stack)"},
  };
  // A valid lane comes first and a music lane last, so the expected text shows that the refusal
  // names the first lane without a layer, in the order given. Group lanes get the same wording as
  // the audio tracks.
  for (const Case& c : cases)
    EXPECT_EQ(refusal(run(p, LaneStackSet{{a, LaneKey{c.track, 0}, LaneKey{TrackKind::Music, 0}}})),
              c.refused);
}

TEST(LaneStackSet, ReadFromJson) {
  auto call = CommandCall::from_value(nlohmann::json::parse(
      R"({"command":"lane_stack_set","args":{"order":[{"track":"titles","lane_index":2}]}})"));
  ASSERT_TRUE(call) << call.error().message;
  // The order read from JSON replaces the whole stack: one lane goes in and one lane comes out,
  // although the project has four layers and no clip on titles lane 2.
  const Result r = call->apply(layers());
  ASSERT_NE(stack_change(r), nullptr) << refusal(r);
  EXPECT_EQ(stack_change(r)->after, (std::vector<LaneKey>{{TrackKind::Titles, 2}}));
}

// --- layer animations

const char* const in_out_names =
    "fade, flash, flash_zoom, pop, punch, spring, glass_pop, slide_left, slide_right, slide_up, "
    "slide_down, whip_left, whip_right, drop, rise, bounce, zoom_in, zoom_out, zoom_blur, grow, "
    "swirl, shake, unfold, rock, strobe, spin, tilt, flip, blur, wipe, iris, blinds, doors, "
    "diamond, glitch";
// Both lists are compared word for word with the refusal text, so adding, renaming or reordering a
// preset means changing them here too. shake, strobe, rock and bounce stand in both lists.
const char* const combo_names =
    "pulse, breathe, float, swing, wobble, shake, vibrate, flicker, strobe, heartbeat, beat_zoom, "
    "beat_flash, rock, bounce, jello";

// The default of half a second lies well inside the allowed 0.1 to 10 s, so tests about preset
// names or slots don't run into the duration check.
LayerAnim anim(std::string preset, std::int64_t us = 500000) {
  return LayerAnim{std::move(preset), Time::from_us(us)};
}

TEST(ClipSetAnimation, PresetAndDurationChecks) {
  const Project p = layers();
  using Slot = qm_core::commands::clip::clip_set_animation::AnimSlot;
  struct Case {
    const char* name;
    // Each slot has three states: left out, which is {} in the cases below, present but null, and
    // present with an animation. An empty refused text means the command has to pass.
    Slot in, out, combo;
    std::string refused;
  };
  // A named empty value is needed to express null, because a bare {} in a case would make the slot
  // left out instead.
  const std::optional<LayerAnim> cleared;
  // The limits are inclusive: 100000 and 10000000 µs pass, one microsecond less or more is
  // refused. Cases with two faults fix the order of checks: anim("nope", 1) has a bad name and a
  // bad duration and gets the name message, and a bad in preset is reported before a bad out
  // preset.
  const Case cases[] = {
      {"shortest", anim("fade", 100000), {}, {}, ""},
      {"longest", {}, anim("fade", 10000000), {}, ""},
      {"too short", anim("fade", 99999), {}, {}, "in.duration is 0.1–10 s"},
      {"too long", {}, {}, anim("pulse", 10000001), "combo.duration is 0.1–10 s"},
      {"letter case",
       anim("Fade"),
       {},
       {},
       std::string("unknown in preset \"Fade\" (one of ") + in_out_names + ")"},
      {"combo name as in",
       anim("pulse"),
       {},
       {},
       std::string("unknown in preset \"pulse\" (one of ") + in_out_names + ")"},
      {"in name as combo",
       {},
       {},
       anim("fade"),
       std::string("unknown combo preset \"fade\" (one of ") + combo_names + ")"},
      {"preset before duration",
       {},
       anim("nope", 1),
       {},
       std::string("unknown out preset \"nope\" (one of ") + in_out_names + ")"},
      {"in checked before out",
       anim("x"),
       anim("y"),
       {},
       std::string("unknown in preset \"x\" (one of ") + in_out_names + ")"},
      {"shared names", anim("rock"), anim("strobe"), anim("bounce"), ""},
      {"null passes unread", {}, cleared, {}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(run(p, ClipSetAnimation{{cid(2)}, c.in, c.out, c.combo})), c.refused)
        << c.name;
  EXPECT_EQ(refusal(run(p, ClipSetAnimation{{cid(5)}, anim("fade"), {}, {}})),
            "sound clips don't animate");
  EXPECT_EQ(refusal(run(p, ClipSetAnimation{{}, anim("fade"), {}, {}})),
            "clip_ids must list at least one item");
  // All three slots are left out, so there is nothing to set, yet the unknown id is still refused.
  EXPECT_EQ(refusal(run(p, ClipSetAnimation{{cid(9)}, {}, {}, {}})),
            CoreError::not_found("clip", cid(9)).message());
}

TEST(ClipSetAnimation, LeftOutKeepsNullClearsValueSets) {
  Clip c = clip(2, TrackKind::Images, 0, 4, ClipKind::Image);
  c.anim.in = anim("pop");
  c.anim.out = anim("drop");
  const Project p = project({c});
  // One call covers the three states: in is left out and keeps pop, out is null and loses drop,
  // and combo gets pulse where there was nothing.
  const Result r =
      run(p, ClipSetAnimation{{cid(2)}, {}, std::optional<LayerAnim>{}, anim("pulse")});
  ASSERT_TRUE(r && r->size() == 1) << refusal(r);
  const Clip& after = changed(r->front()).after;
  EXPECT_EQ(after.anim.in, anim("pop"));
  EXPECT_FALSE(after.anim.out);
  EXPECT_EQ(after.anim.combo, anim("pulse"));

  // The preset and the duration both equal what the clip already has, since both come from anim's
  // default, so no change is answered.
  const Result same = run(p, ClipSetAnimation{{cid(2)}, anim("pop"), {}, {}});
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
}

// --- device frames

using qm_core::commands::clip::clip_set_device::ClipSetDevice;
using qm_core::commands::clip::clip_set_device::DeviceEntrance;
using qm_core::commands::clip::clip_set_device::DeviceTilt;
using qm_core::model::clip::DeviceKind;

// device stays unset, and an unset device means taking the frame off. A test that wants a frame
// has to set device itself.
ClipSetDevice dev(std::vector<ClipId> ids) {
  ClipSetDevice args;
  args.clip_ids = std::move(ids);
  return args;
}

// Clip 1 is a real video with a non-zero y and two keyframes, so a test can see what an entrance
// keeps or replaces. Clip 3 is a B-roll clip whose media is sound, so its clip kind alone doesn't
// show that it has no picture. Media 2 is the one picture and serves as the logo.
Project videos() {
  Clip v = with_media(clip(1, TrackKind::Screen, 0, 4), 1);
  v.transform.y = 0.25f;
  v.keyframes = {key(AnimProp::X, 0, 0.5f), key(AnimProp::Opacity, 100, 0.2f)};
  return project({v, with_media(clip(2, TrackKind::Images, 0, 4, ClipKind::Image), 2),
                  with_media(clip(3, TrackKind::Broll, 0, 4, ClipKind::Broll), 3)},
                 {media(1, MediaKind::video, 10), media(2, MediaKind::image, {}),
                  media(3, MediaKind::audio, 10)});
}

TEST(ClipSetDevice, ChecksComeFirst) {
  const Project p = videos();
  struct Case {
    const char* name;
    ClipSetDevice args;
    std::string refused;
  };
  ClipSetDevice on_image = dev({cid(1), cid(2)});
  on_image.device = DeviceKind::phone;
  ClipSetDevice removal_on_audio_media = dev({cid(3)});
  ClipSetDevice sound_logo = dev({});
  sound_logo.logo = mid(3);
  ClipSetDevice missing_logo = dev({cid(1)});
  missing_logo.device = DeviceKind::laptop;
  missing_logo.logo = mid(7);
  // The order of checks shows in the cases with two faults: a bad logo is reported even when no
  // clips are listed. An unknown id isn't taken for a non-video; it gets through that check and is
  // refused later as not found. Taking a frame off is checked as strictly as putting one on.
  const Case cases[] = {
      {"an image clip", on_image, "device frames go on videos"},
      {"removal checks too", removal_on_audio_media, "device frames go on videos"},
      {"unknown ids pass the check", dev({cid(9)}), CoreError::not_found("clip", cid(9)).message()},
      {"logo of sound, no clips", sound_logo, "the logo must be a picture in the project"},
      {"logo not in the project", missing_logo, "the logo must be a picture in the project"},
      {"no clips, no logo", dev({}), "clip_ids must list at least one item"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(run(p, c.args)), c.refused) << c.name;
}

TEST(ClipSetDevice, FrameTiltAndEntrance) {
  const Project p = videos();
  ClipSetDevice args = dev({cid(1)});
  args.device = DeviceKind::laptop;
  // Above the largest opening angle on purpose: 200 is not refused but stored as 180.
  args.open = 200;
  args.logo = mid(2);
  args.tilt = DeviceTilt::back;
  args.entrance = DeviceEntrance::rise;
  const Result r = run(p, args);
  ASSERT_TRUE(r && r->size() == 1) << refusal(r);
  const Clip& after = changed(r->front()).after;
  ASSERT_TRUE(after.frame && after.frame->device);
  EXPECT_EQ(after.frame->device->kind, DeviceKind::laptop);
  EXPECT_EQ(after.frame->device->open, 180.0f);
  EXPECT_EQ(after.frame->device->logo, mid(2));
  EXPECT_EQ(after.transform.rotate_x, 14.0f);
  EXPECT_EQ(after.transform.rotate_y, 0.0f);
  // The old opacity key goes; x stays; the fade and the rise arrive, sorted by time.
  std::vector<std::pair<AnimProp, std::int64_t>> keys;
  for (const Keyframe& k : after.keyframes) keys.emplace_back(k.property, k.time.us);
  // Three keys share time 0, so the list also fixes their order: the kept x key, then opacity,
  // then y. The fade ends at 0.22 s and the rise at 0.55 s. The value checks below use indexes 2
  // and 4 of this order, the two y keys.
  EXPECT_EQ(keys, (std::vector<std::pair<AnimProp, std::int64_t>>{{AnimProp::X, 0},
                                                                  {AnimProp::Opacity, 0},
                                                                  {AnimProp::Y, 0},
                                                                  {AnimProp::Opacity, 220000},
                                                                  {AnimProp::Y, 550000}}));
  // The rise starts 0.12 away from the clip's own y and ends on it: 0.25 + 0.12 = 0.37 at time 0,
  // then 0.25 at 0.55 s. An entrance therefore leaves the clip where the user had placed it.
  EXPECT_FLOAT_EQ(after.keyframes[2].value, 0.37f);
  EXPECT_FLOAT_EQ(after.keyframes[4].value, 0.25f);

  // null takes the frame off again; left-out settings keep theirs.
  const Project framed = applied(p, *r);
  ClipSetDevice off = dev({cid(1)});
  const Result removed = run(framed, off);
  ASSERT_TRUE(removed && removed->size() == 1) << refusal(removed);
  // Only the device inside frame is cleared. The frame value itself stays, and this line relies on
  // that when it dereferences it.
  EXPECT_FALSE(changed(removed->front()).after.frame->device);
  ClipSetDevice finish = dev({cid(1)});
  finish.device = DeviceKind::laptop;
  // Leaving logo unset keeps the old one, so removing it needs a flag of its own.
  finish.remove_logo = true;
  const Result kept = run(framed, finish);
  ASSERT_TRUE(kept && kept->size() == 1) << refusal(kept);
  EXPECT_EQ(changed(kept->front()).after.frame->device->open, 180.0f);
  EXPECT_FALSE(changed(kept->front()).after.frame->device->logo);
}

// --- duplicates

std::vector<Clip> added(const Result& r) {
  // Collects the copies in the order they were added and skips other changes, such as a stack
  // change. A refusal gives an empty list, which the size checks in the tests then catch. The
  // clips are returned by value, so the Result may be a temporary.
  std::vector<Clip> out;
  if (!r) return out;
  for (const auto& c : *r)
    if (const auto* a = std::get_if<ch::ClipAdded>(&c)) out.push_back(a->clip);
  return out;
}

TEST(ClipDuplicate, AfterTheOriginalOnTheFirstFreeLane) {
  Clip a = clip(1, TrackKind::Titles, 0, 2, ClipKind::Title);
  a.transition_in = qm_core::model::clip::ClipTransition{};
  Clip b = clip(2, TrackKind::Titles, 0, 2, ClipKind::Title);
  b.transition_in = qm_core::model::clip::ClipTransition{};
  b.lane_index = 1;
  // Runs from 2.5 to 3.5 s on lane 1, inside the 2 to 4 s that the second copy would take there.
  const Clip blocker = clip(3, TrackKind::Titles, 2.5, 1, ClipKind::Title, 1);
  const Project p = project({a, b, blocker});

  const Result r = run(p, ClipDuplicate{{cid(1), cid(2)}, {}, {}, false});
  const auto copies = added(r);
  ASSERT_EQ(copies.size(), 2u) << refusal(r);
  // Exactly two changes, so no stack change is answered here although lane 2 is new.
  EXPECT_EQ(r->size(), 2u);
  // Each copy starts at its own original's end.
  EXPECT_EQ(copies[0].start, secs(2));
  EXPECT_EQ(copies[0].lane_index, 0);
  // The copy that stays on its original's lane keeps its transition; the one below, which had to
  // change lanes, loses it.
  EXPECT_TRUE(copies[0].transition_in);
  // The lowest free lane there is 0; the first copy holds it and lane 1 has a clip, so the
  // second copy goes up to lane 2.
  EXPECT_EQ(copies[1].start, secs(2));
  EXPECT_EQ(copies[1].lane_index, 2);
  EXPECT_FALSE(copies[1].transition_in);
  EXPECT_NE(copies[0].id, cid(1));
  EXPECT_NE(copies[0].id, copies[1].id);
  EXPECT_EQ(copies[0].id.uuid.bytes[6] >> 4, 4);  // version 4
}

TEST(ClipDuplicate, AtKeepsRowsOrMovesTheBlockUp) {
  // Two stacked titles; at 10 s their own rows are free, at 0 they are not.
  const Clip a = clip(1, TrackKind::Titles, 1, 2, ClipKind::Title);
  const Clip b = clip(2, TrackKind::Titles, 2, 2, ClipKind::Title, 1);
  const Clip c = clip(3, TrackKind::Titles, 0, 1, ClipKind::Title, 3);
  const Project p = project({a, b, c});

  // The earliest start in the selection goes to the given time and the others keep their distance:
  // 1 s becomes 10 s, a shift of 9, so the second title goes from 2 s to 11 s.
  const auto free_rows = added(run(p, ClipDuplicate{{cid(1), cid(2)}, secs(10), {}, false}));
  ASSERT_EQ(free_rows.size(), 2u);
  EXPECT_EQ(free_rows[0].start, secs(10));
  EXPECT_EQ(free_rows[1].start, secs(11));  // spacing kept
  EXPECT_EQ(free_rows[0].lane_index, 0);
  EXPECT_EQ(free_rows[1].lane_index, 1);

  // At 0.5 s the copies sit over the originals; two rows up (the block's height) is clear.
  const auto moved = added(run(p, ClipDuplicate{{cid(1), cid(2)}, secs(0.5), {}, false}));
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].lane_index, 2);
  EXPECT_EQ(moved[1].lane_index, 3);

  // At -0.5 s two rows up meets clip 3 with the second copy, three rows up with the first.
  const auto higher = added(run(p, ClipDuplicate{{cid(1), cid(2)}, secs(-0.5), {}, false}));
  ASSERT_EQ(higher.size(), 2u);
  EXPECT_EQ(higher[0].start, secs(-0.5));
  EXPECT_EQ(higher[0].lane_index, 4);
  EXPECT_EQ(higher[1].lane_index, 5);
}

TEST(ClipDuplicate, GroupedSelectionMovesByItsWholeSpan) {
  Clip a = clip(1, TrackKind::Titles, 0, 2, ClipKind::Title);
  Clip b = clip(2, TrackKind::Images, 1, 4, ClipKind::Image);
  ClipGroup g;
  g.id = gid(1);
  g.name = "Card";
  a.group = g;
  b.group = g;
  GroupMotion motion;
  // A motion refers to its group by id, so the copies' motions have to be switched to the new
  // group's id or they would still belong to the old one.
  motion.group = gid(1);
  a.group_motions = {motion};
  b.group_motions = {motion};
  const Project p = project({a, b});

  // Both members of the group are selected, so the copies form a group of their own. They move
  // together by 5 s; if each went to its own original's end, they would start at 2 and 5 s and
  // lose their spacing of 1 s.
  const auto copies = added(run(p, ClipDuplicate{{cid(1), cid(2)}, {}, {}, false}));
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].start, secs(5));  // latest end 5 − earliest start 0
  EXPECT_EQ(copies[1].start, secs(6));
  ASSERT_TRUE(copies[0].group && copies[1].group);
  EXPECT_NE(copies[0].group->id, gid(1));
  EXPECT_EQ(copies[0].group->id, copies[1].group->id);
  EXPECT_EQ(copies[0].group->copy_of, gid(1).to_string());
  EXPECT_EQ(copies[0].group->name, "Card");
  EXPECT_EQ(copies[0].group_motions.at(0).group, copies[0].group->id);

  // The old group's own copy_of carries over.
  Project again = p;
  // Gives the group a source of its own, so the copy has to pass that on and not name the group it
  // was copied from.
  for (Clip& c : again.timeline.clips) c.group->copy_of = "preset:card";
  const auto from_copy = added(run(again, ClipDuplicate{{cid(1), cid(2)}, {}, {}, false}));
  ASSERT_EQ(from_copy.size(), 2u);
  EXPECT_EQ(from_copy[1].group->copy_of, "preset:card");
}

TEST(ClipDuplicate, PartOfAGroupStaysOrLeaves) {
  ClipGroup g;
  g.id = gid(1);
  g.name = "Outer";
  g.parts = {GroupPart{gid(2), "Inner", {}, false}, GroupPart{gid(3), "Deep", {}, false}};
  Clip a = clip(1, TrackKind::Titles, 0, 2, ClipKind::Title);
  Clip b = clip(2, TrackKind::Titles, 0, 2, ClipKind::Title, 1);
  Clip c = clip(3, TrackKind::Titles, 0, 2, ClipKind::Title, 2);
  a.group = b.group = c.group = g;
  // Clips 1 and 2 lie in Inner and Deep, clip 3 in Inner only. The leaving cases below depend on
  // how many leading parts the selected clips share.
  c.group->parts.pop_back();
  a.sizing = qm_core::model::clip::LayerSizing{};
  const Project p = project({a, b, c});

  // Staying: the copy keeps the group unchanged but loses its sizing.
  const auto stays = added(run(p, ClipDuplicate{{cid(1)}, {}, {}, false}));
  ASSERT_EQ(stays.size(), 1u);
  EXPECT_EQ(stays[0].group, g);
  EXPECT_FALSE(stays[0].sizing);
  EXPECT_EQ(stays[0].start, secs(2));  // grouped: shifted by the selection's span

  // Leaving alone: no group, a new row above lane 2, and the stack gains that row.
  const Result alone = run(p, ClipDuplicate{{cid(1)}, {}, {}, true});
  const auto one = added(alone);
  ASSERT_EQ(one.size(), 1u) << refusal(alone);
  EXPECT_FALSE(one[0].group);
  EXPECT_EQ(one[0].lane_index, 3);
  const ch::StackChanged* s = stack_change(alone);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->after.back(), (LaneKey{TrackKind::Titles, 3}));

  // Leaving together: a new group named after the last shared part, keeping the rest.
  const auto two = added(run(p, ClipDuplicate{{cid(1), cid(2)}, {}, {}, true}));
  ASSERT_EQ(two.size(), 2u);
  ASSERT_TRUE(two[0].group && two[1].group);
  EXPECT_EQ(two[0].group->id, two[1].group->id);
  EXPECT_NE(two[0].group->id, gid(1));
  EXPECT_EQ(two[0].group->name, "Deep");  // a and b share both parts
  // The shared part becomes the group itself, and only parts nested below it stay in parts. Deep
  // is the innermost, so nothing is left.
  EXPECT_TRUE(two[0].group->parts.empty());
  EXPECT_FALSE(two[0].group->copy_of);

  const auto mixed = added(run(p, ClipDuplicate{{cid(1), cid(3)}, {}, {}, true}));
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[0].group->name, "Inner");  // only the first part is shared
  ASSERT_EQ(mixed[0].group->parts.size(), 1u);
  EXPECT_EQ(mixed[0].group->parts[0].name, "Deep");
  // Parts that are kept get new ids as well, so the copy's Deep isn't mistaken for the original's.
  EXPECT_NE(mixed[0].group->parts[0].id, gid(3));
  EXPECT_TRUE(mixed[1].group->parts.empty());
  EXPECT_EQ(mixed[0].lane_index, 3);
  EXPECT_EQ(mixed[1].lane_index, 4);  // same new row and span: bumped off the first copy
  // Runs the command a second time. The copies get other ids, but the lanes come out the same, and
  // the highest new row ends up frontmost in the stack.
  EXPECT_EQ(stack_change(run(p, ClipDuplicate{{cid(1), cid(3)}, {}, {}, true}))->after.back(),
            (LaneKey{TrackKind::Titles, 4}));
}

TEST(ClipDuplicate, LinksParentsAndTheScreenTrack) {
  Clip cam = linked(clip(1, TrackKind::Camera, 0, 2, ClipKind::CameraVideo), 1);
  Clip mic = linked(clip(2, TrackKind::Microphone, 0, 2, ClipKind::MicrophoneAudio), 1);
  Clip solo = linked(clip(3, TrackKind::Titles, 0, 2, ClipKind::Title), 2);
  Clip child = clip(4, TrackKind::Images, 0, 2, ClipKind::Image);
  child.parent = cid(3);
  Clip orphan = clip(5, TrackKind::Images, 0, 2, ClipKind::Image, 1);
  // Clip 5 hangs on clip 1 and is later copied without it, while clip 4 is copied together with
  // its parent, clip 3. The two cover both outcomes for a parent reference.
  orphan.parent = cid(1);
  const Project p = project({cam, mic, solo, child, orphan});

  const auto copies = added(run(p, ClipDuplicate{{cid(1), cid(2), cid(3), cid(4)}, {}, {}, false}));
  ASSERT_EQ(copies.size(), 4u);
  ASSERT_TRUE(copies[0].link && copies[1].link);
  EXPECT_EQ(copies[0].link, copies[1].link);
  EXPECT_NE(copies[0].link, lid(1));
  EXPECT_FALSE(copies[2].link);  // its link partner was not copied
  // The parent is translated to the copy of clip 3, so moving the copied parent carries the copied
  // child and leaves the originals alone.
  EXPECT_EQ(copies[3].parent, copies[2].id);

  const auto kept_parent = added(run(p, ClipDuplicate{{cid(5)}, {}, {}, false}));
  ASSERT_EQ(kept_parent.size(), 1u);
  // The parent wasn't copied, so the copy stays attached to the original one.
  EXPECT_EQ(kept_parent[0].parent, cid(1));

  // A screen recording copied where lane 0 is taken goes to B-roll as b-roll.
  const Clip screen = clip(6, TrackKind::Screen, 0, 4);
  // Takes the screen lane from 4 to 8 s, just where a copy of the first recording would go. The
  // kind has to change along with the track.
  const Clip after = clip(7, TrackKind::Screen, 4, 4);
  const auto to_broll =
      added(run(project({screen, after}), ClipDuplicate{{cid(6)}, {}, {}, false}));
  ASSERT_EQ(to_broll.size(), 1u);
  EXPECT_EQ(to_broll[0].track, TrackKind::Broll);
  EXPECT_EQ(to_broll[0].kind, ClipKind::Broll);
  EXPECT_EQ(to_broll[0].lane_index, 0);
  EXPECT_EQ(to_broll[0].start, secs(4));
}

TEST(ClipDuplicate, CutClipsAndRefusals) {
  const Clip a = clip(1, TrackKind::Titles, 0, 2, ClipKind::Title);
  Project p = project({a});

  // Pasting a cut clip whose id is also on the timeline, and naming one id twice: every copy
  // has an id of its own.
  const auto pasted = added(run(p, ClipDuplicate{{cid(1), cid(1)}, secs(10), {a}, false}));
  ASSERT_EQ(pasted.size(), 3u);
  EXPECT_NE(pasted[0].id, pasted[1].id);
  EXPECT_NE(pasted[1].id, pasted[2].id);
  EXPECT_NE(pasted[0].id, pasted[2].id);
  EXPECT_EQ(pasted[0].lane_index, 0);
  EXPECT_EQ(pasted[1].lane_index, 1);  // bumped off the first copy
  EXPECT_EQ(pasted[2].lane_index, 2);

  // An empty id list is fine as long as there are cut clips; the refusal for listing nothing needs
  // both to be empty.
  const auto only_cut = added(run(project({}), ClipDuplicate{{}, secs(3), {a}, false}));
  ASSERT_EQ(only_cut.size(), 1u);
  EXPECT_EQ(only_cut[0].start, secs(3));
  EXPECT_NE(only_cut[0].id, cid(1));

  Project locked = p;
  lock(locked, TrackKind::Titles, 0);
  // Its end, INT64_MAX - 10 + 20, doesn't fit in 64 bits and is held at INT64_MAX. A copy placed
  // after it starts at that value and ends there too, which leaves an empty range and gives the
  // refusal.
  Clip huge = clip(2, TrackKind::Titles, 0, 1, ClipKind::Title, 1);
  huge.start = Time::from_us(INT64_MAX - 10);
  huge.duration = Time::from_us(20);
  struct Case {
    const char* name;
    Project project;
    ClipDuplicate args;
    std::string refused;
  };
  // A locked lane refuses the paste even though the lane is free at 5 s; the copy isn't moved up
  // to an unlocked one. Pasting at INT64_MAX fails like the huge clip: start plus 2 s is held at
  // the limit, so start and end are equal.
  const Case cases[] = {
      {"nothing", p, {{}, {}, {}, false}, "clip_ids must list at least one item"},
      {"unknown",
       p,
       {{cid(1), cid(8)}, {}, {}, false},
       CoreError::not_found("clip", cid(8)).message()},
      {"locked lane at the paste",
       locked,
       {{}, secs(5), {a}, false},
       CoreError::lane_locked(TrackKind::Titles, 0).message()},
      {"paste at the time limit",
       p,
       {{cid(1)}, Time::from_us(INT64_MAX), {}, false},
       "range end (9223372036854775807) must be after start (9223372036854775807)"},
      {"copy past the time limit",
       p,
       {{}, {}, {huge}, false},
       "range end (9223372036854775807) must be after start (9223372036854775807)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(run(c.project, c.args)), c.refused) << c.name;
}

TEST(ClipDuplicate, ReadFromJson) {
  const Project p = project({clip(1, TrackKind::Titles, 0, 2, ClipKind::Title)});
  // In JSON, at is a plain count of microseconds, so 7000000 stands for 7 s, and ids are given as
  // strings.
  auto call = CommandCall::from_value(
      nlohmann::json::parse(R"({"command":"clip_duplicate","args":{"clip_ids":[")" +
                            cid(1).to_string() + R"("],"at":7000000}})"));
  ASSERT_TRUE(call) << call.error().message;
  const auto copies = added(call->apply(p));
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].start, secs(7));
}

// --- undo and redo

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Two stacked titles that make up a whole group, plus an image outside it. Selecting clips 1 and 2
// duplicates the entire group, selecting clip 1 alone only a part of it.
Project grouped() {
  ClipGroup g;
  g.id = gid(1);
  g.name = "Card";
  Clip a = clip(1, TrackKind::Titles, 0, 2, ClipKind::Title);
  Clip b = clip(2, TrackKind::Titles, 0, 2, ClipKind::Title, 1);
  a.group = b.group = g;
  return project({a, b, clip(3, TrackKind::Images, 0, 2, ClipKind::Image)});
}

// Each row gives a name, a function that builds the starting project and one that builds the
// commands to run on it. Put a new stacking, animation, device or duplicate command here to have
// it go through undo and redo. The table is a function static, built on the first call, so the
// returned reference stays valid.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"clip_arrange_back", layers,
       [] { return std::vector{command(CommandCall{ClipArrange{{cid(3)}, ArrangeTo::back}})}; }},
      {"lane_stack_set", layers,
       [] {
         return std::vector{
             command(CommandCall{LaneStackSet{{{TrackKind::Titles, 1}, {TrackKind::Screen, 0}}}})};
       }},
      {"clip_set_animation", layers,
       [] {
         // Two clips in one command, with out left out, so the round trip covers one change per
         // clip.
         return std::vector{command(
             CommandCall{ClipSetAnimation{{cid(2), cid(3)}, anim("pop"), {}, anim("pulse")}})};
       }},
      {"clip_set_device", videos,
       [] {
         ClipSetDevice args = dev({cid(1)});
         args.device = DeviceKind::phone;
         args.entrance = DeviceEntrance::swing;
         return std::vector{command(CommandCall{args})};
       }},
      {"clip_duplicate_after", layers,
       [] {
         return std::vector{command(CommandCall{ClipDuplicate{{cid(3), cid(4)}, {}, {}, false}})};
       }},
      {"clip_duplicate_whole_group", grouped,
       [] {
         return std::vector{command(CommandCall{ClipDuplicate{{cid(1), cid(2)}, {}, {}, false}})};
       }},
      {"clip_duplicate_leaving_group", grouped,
       [] { return std::vector{command(CommandCall{ClipDuplicate{{cid(1)}, {}, {}, true}})}; }},
      {"clip_duplicate_paste_cut", grouped,
       [] {
         // Mixes both sources in one paste: clip 3 is on the timeline, while clip 9 exists only in
         // the cut list.
         return std::vector{command(CommandCall{ClipDuplicate{
             {cid(3)}, secs(6), {clip(9, TrackKind::Images, 1, 1, ClipKind::Image)}, false}})};
       }},
  };
  return table;
}

QM_ROUND_TRIP_ROWS(ArrangeCommands, rows);

}  // namespace commands_arrange_test
