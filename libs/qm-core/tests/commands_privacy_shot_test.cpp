// Settings that tie a layer to a picture: what it follows in a video, the privacy blur of a
// video and media shots. The refusal texts are what people and agents read, so they are
// pinned exactly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_media_shot.hpp"
#include "qm/core/commands/clip/clip_set_focus.hpp"
#include "qm/core/commands/clip/clip_set_follow.hpp"
#include "qm/core/commands/clip/clip_set_privacy.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_privacy_shot_test {

using namespace qm_test::clips;
namespace mc = qm_core::model::clip;
namespace rec = qm_core::rec;
using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_media_shot::ClipMediaShot;
using qm_core::commands::clip::clip_set_follow::ClipSetFollow;
using qm_core::commands::clip::clip_set_privacy::ClipSetPrivacy;
using qm_core::model::follow::Follow;

// NaN compares false with everything, itself included, so a range check written as "refuse when
// below or above" would let it through. The tables pass it to each kind of setting to pin that it
// is refused.
const float kNan = std::nanf("");

// A 10 s video on the screen track (media 1), a title over it, a picture (media 2), a sound
// (media 3) and a picture clip whose file the project doesn't hold.
Clip video(int n = 1) { return with_media(clip(n, TrackKind::Screen, 0, 10), 1); }
Clip picture(int n) { return with_media(clip(n, TrackKind::Images, 0, 10, ClipKind::Image), 2); }
Clip sound(int n) { return with_media(clip(n, TrackKind::Music, 0, 10, ClipKind::Music), 3); }
Clip lost(int n) { return with_media(clip(n, TrackKind::Images, 0, 10, ClipKind::Image, 1), 9); }

// The media list is the same for each scene: 1 is a video, 2 a picture without a length, 3 a
// sound. A clip that points at any other number, as lost() does with 9, has no file here.
Project scene(std::vector<Clip> clips) {
  return project(std::move(clips), {media(1, MediaKind::video, 60), media(2, MediaKind::image, {}),
                                    media(3, MediaKind::audio, 60)});
}

// The tables below name these clips by bare number: 1 is the video, 2 the title, 3 the picture, 4
// the sound and 5 the picture without a file. Renumbering one changes what many rows test.
Project standard() { return scene({video(1), title(2, 0, 5), picture(3), sound(4), lost(5)}); }

// Gives the clip as it stands after change i. A gtest ASSERT can't be used in a function that
// returns a value, so a refusal or a list that is too short is recorded as a failure and a default
// Clip comes back; the caller then fails its comparisons rather than reading past the list.
Clip after_of(const Result& r, std::size_t i = 0) {
  if (!r || r->size() <= i) {
    // The error is read just when there is one; a successful but short list adds no message.
    ADD_FAILURE() << "no change " << i << (r ? "" : ": " + r.error().message());
    return Clip{};
  }
  return changed((*r)[i]).after;
}

// ---- clip_set_follow ----

Follow follow_of(int target, std::array<float, 4> region = {0.25f, 0.25f, 0.5f, 0.5f},
                 std::int64_t at_us = 0, float smooth = 0.2f) {
  Follow f;
  f.target = cid(target);
  f.region = region;
  // `at` is in microseconds, so the table's 10000000 is 10 s, the full length of video(1).
  f.at = Time::from_us(at_us);
  f.smooth = smooth;
  return f;
}

// A row with two faults shows which check speaks first: an empty region with `at` -1 is refused
// for the region, and `at` -1 with smooth 3 is refused for the time. Swapping those checks in the
// command breaks these rows even though each check is still there.
TEST(ClipSetFollow, ChecksInOrder) {
  struct Case {
    const char* name;
    ClipSetFollow args;
    std::optional<CoreError> error;  // none when it passes
  };
  // One text covers each way a region can be wrong. The rows place its limits half a picture
  // outside the frame: x 0.95 with width 0.5 ends at 1.45 and passes, x and y of 1 with size 0.5
  // end at exactly 1.5 and pass, while y 1.2 with height 0.31 ends at 1.51 and is refused. On the
  // other side -0.5 passes and -0.51 does not.
  constexpr const char* kRegion =
      "region is x, y, width, height in the target's picture (0–1), at least 1% each way";
  auto bad = [](const char* reason) { return CoreError::invalid(reason); };
  // The end of the target counts as inside it: the video lasts 10 s, so `at` 10000000 passes and
  // one microsecond more is refused. Sizes work the same way, with 0.01 allowed and 0.009 too
  // small.
  const Case cases[] = {
      {"a title follows the video", {cid(2), follow_of(1)}, std::nullopt},
      {"no such layer", {cid(9), follow_of(1)}, CoreError::not_found("clip", cid(9))},
      {"itself, before the target is looked at",
       {cid(1), follow_of(1)},
       bad("a layer can't follow itself")},
      {"no such target", {cid(2), follow_of(8)}, CoreError::not_found("clip", cid(8))},
      {"an audio target", {cid(2), follow_of(4)}, bad("the target must be a video clip")},
      {"a picture target", {cid(2), follow_of(3)}, bad("the target must be a video clip")},
      {"a title target", {cid(3), follow_of(2)}, bad("the target must be a video clip")},
      {"a target whose file is gone",
       {cid(2), follow_of(5)},
       bad("the target must be a video clip")},
      {"half a picture past the right edge",
       {cid(2), follow_of(1, {0.95f, 0, 0.5f, 0.2f})},
       std::nullopt},
      {"half a picture past the top left",
       {cid(2), follow_of(1, {-0.5f, -0.5f, 0.01f, 0.01f})},
       std::nullopt},
      {"right to the far corner", {cid(2), follow_of(1, {1, 1, 0.5f, 0.5f})}, std::nullopt},
      {"too narrow", {cid(2), follow_of(1, {0.1f, 0.1f, 0.009f, 0.5f})}, bad(kRegion)},
      {"too low", {cid(2), follow_of(1, {0.1f, 0.1f, 0.5f, 0.009f})}, bad(kRegion)},
      {"too far left", {cid(2), follow_of(1, {-0.6f, 0, 0.5f, 0.5f})}, bad(kRegion)},
      {"too far up", {cid(2), follow_of(1, {0, -0.51f, 0.5f, 0.5f})}, bad(kRegion)},
      {"past the bottom", {cid(2), follow_of(1, {0, 1.2f, 0.5f, 0.31f})}, bad(kRegion)},
      {"not a number", {cid(2), follow_of(1, {0, 0, kNan, 0.5f})}, bad(kRegion)},
      {"infinitely wide",
       {cid(2), follow_of(1, {0, 0, std::numeric_limits<float>::infinity(), 0.5f})},
       bad(kRegion)},
      {"the region before the time", {cid(2), follow_of(1, {0, 0, 0, 0}, -1)}, bad(kRegion)},
      {"drawn at the target's end",
       {cid(2), follow_of(1, {0, 0, 0.5f, 0.5f}, 10000000)},
       std::nullopt},
      {"drawn after the target's end",
       {cid(2), follow_of(1, {0, 0, 0.5f, 0.5f}, 10000001)},
       bad("`at` must be inside the target clip")},
      {"drawn before its start",
       {cid(2), follow_of(1, {0, 0, 0.5f, 0.5f}, -1)},
       bad("`at` must be inside the target clip")},
      {"the time before the smoothing",
       {cid(2), follow_of(1, {0, 0, 0.5f, 0.5f}, -1, 3)},
       bad("`at` must be inside the target clip")},
      {"smooth 1", {cid(2), follow_of(1, {0, 0, 0.5f, 0.5f}, 0, 1)}, std::nullopt},
      {"smooth above 1",
       {cid(2), follow_of(1, {0, 0, 0.5f, 0.5f}, 0, 1.5f)},
       CoreError::out_of_range("smooth", 0, 1, 1.5f)},
      {"smooth not a number",
       {cid(2), follow_of(1, {0, 0, 0.5f, 0.5f}, 0, kNan)},
       CoreError::out_of_range("smooth", 0, 1, kNan)},
  };
  // The project is const and shared by the rows, so a row can't see what an earlier one did.
  const Project p = standard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, c.args);
    if (c.error) {
      // This has to stop the test, since the next line reads an error that exists only on a
      // refusal. The trace above names the row that stopped it.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      // The follow must come back exactly as given. A region that hangs over the edge is stored as
      // it is, not clamped to the picture.
      EXPECT_EQ(after_of(r).follow, c.args.follow);
    }
  }
}

TEST(ClipSetFollow, StoppingKeepsTheKeysAndAlwaysGivesAChange) {
  Clip following = title(2, 0, 5);
  following.follow = follow_of(1);
  // Position keys are there to show that they outlive the follow: `want` below is this clip with
  // nothing but the follow removed.
  following.keyframes = {key(AnimProp::X, 0, 0.3f), key(AnimProp::X, 500, 0.6f)};
  Clip still = title(3, 0, 5);
  // Both titles cover the same five seconds, so the second one gets a lane of its own.
  still.lane_index = 1;
  const Project p = scene({video(1), following, still});
  const Result stop = run(p, ClipSetFollow{cid(2), std::nullopt});
  ASSERT_TRUE(stop);
  ASSERT_EQ(stop->size(), 1u);
  // Comparing the whole clip, rather than just the follow, catches a stop that also alters keys,
  // trims or text.
  Clip want = following;
  want.follow.reset();
  EXPECT_EQ(changed((*stop)[0]).after, want);
  // Stopping a layer that follows nothing still answers its one change, before equal to after.
  const Result idle = run(p, ClipSetFollow{cid(3), std::nullopt});
  ASSERT_TRUE(idle);
  ASSERT_EQ(idle->size(), 1u);
  EXPECT_EQ(changed((*idle)[0]).before, changed((*idle)[0]).after);
  // The document takes such a change as it is.
  qm_core::edit::Document doc(p);
  EXPECT_TRUE(doc.apply(CommandCall(ClipSetFollow{cid(3), std::nullopt})));
  EXPECT_EQ(doc.project(), p);

  // Stopping is an edit like any other and is refused on a locked lane. The lock goes on a copy,
  // so `p` stays usable.
  Project locked = p;
  lock(locked, TrackKind::Titles, 0);
  EXPECT_EQ(run(locked, ClipSetFollow{cid(2), std::nullopt}).error(),
            CoreError::lane_locked(TrackKind::Titles, 0));
}

// ---- clip_set_privacy ----

mc::PrivacyKey box(std::int64_t t_us = 0, float x = 0.1f, float y = 0.1f, float w = 0.2f,
                   float h = 0.1f) {
  return mc::PrivacyKey{Time::from_us(t_us), x, y, w, h};
}

// Builds a find whose id depends on n alone, so equal numbers give equal ids and different ones
// differ, up to 65535.
mc::PrivacyFind find_with(int n, std::vector<mc::PrivacyKey> keys) {
  mc::PrivacyFind f;
  f.id.bytes = {};
  f.id.bytes[15] = static_cast<std::uint8_t>(n);
  // The id needs a second byte because the tables go past 255 finds. With n = 500 the last two
  // bytes are 1 and 244; with one byte, 256 would repeat the id of 0 and the row of 500 finds
  // would be refused for a duplicate.
  f.id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  f.label = "a•••@•••.com";
  f.keys = std::move(keys);
  return f;
}

// Ids run from 0 to count - 1, with one valid key each. Two calls with the same count build equal
// lists, which lets expected values be written as finds(2) again.
std::vector<mc::PrivacyFind> finds(int count) {
  std::vector<mc::PrivacyFind> out;
  for (int i = 0; i < count; ++i) out.push_back(find_with(i, {box()}));
  return out;
}

// The two optionals mean "leave as it is" when absent. An empty list of finds is different from no
// list: it clears the finds.
ClipSetPrivacy privacy(std::vector<ClipId> ids, std::optional<std::vector<mc::PrivacyFind>> f,
                       std::optional<mc::Privacy> style = std::nullopt) {
  return ClipSetPrivacy{std::move(ids), std::move(f), style};
}

// Rows with two faults pin the order here too: the kind of clip comes before the style, and the
// style before the number of finds. Among bad finds the first in the list gives the message.
TEST(ClipSetPrivacy, Refusals) {
  struct Case {
    const char* name;
    ClipSetPrivacy args;
    std::string refused;  // "" when it passes
  };
  const std::string video_only = "Privacy finds go on a video";
  const std::string bad_box = "a key's box must be finite and not empty";
  // The keys are copies of one box at time 0, so the row that passes with 5000 of them also shows
  // that keys may share a time.
  std::vector<mc::PrivacyKey> many_keys(5000, box());
  std::vector<mc::PrivacyKey> too_many_keys(5001, box());
  // The box text stands for several rules: corners and sizes must be finite, width and height
  // above zero, and the time not negative. One bad clip refuses the whole call, even when a good
  // video comes before it.
  const Case cases[] = {
      {"a video", privacy({cid(1)}, finds(1)), ""},
      {"no clips at all", privacy({}, finds(1)), ""},
      {"a picture", privacy({cid(3)}, finds(1)), video_only},
      {"a title after a video", privacy({cid(1), cid(2)}, std::nullopt), video_only},
      {"a missing file", privacy({cid(5)}, std::nullopt), video_only},
      {"the clip before the style", privacy({cid(3)}, std::nullopt, mc::Privacy{0, false}),
       video_only},
      {"amount 1 and 200 pass", privacy({cid(1)}, std::nullopt, mc::Privacy{200, true}), ""},
      {"amount 0.5", privacy({cid(1)}, std::nullopt, mc::Privacy{0.5f, false}),
       "style.amount must be 1–200"},
      {"amount 250", privacy({cid(1)}, std::nullopt, mc::Privacy{250, false}),
       "style.amount must be 1–200"},
      {"amount NaN", privacy({cid(1)}, std::nullopt, mc::Privacy{kNan, false}),
       "style.amount must be 1–200"},
      {"the style before the finds", privacy({cid(1)}, finds(501), mc::Privacy{0, false}),
       "style.amount must be 1–200"},
      {"500 finds", privacy({cid(1)}, finds(500)), ""},
      {"501 finds", privacy({cid(1)}, finds(501)), "at most 500 finds"},
      {"5000 keys", privacy({cid(1)}, std::vector{find_with(1, many_keys)}), ""},
      {"5001 keys", privacy({cid(1)}, std::vector{find_with(1, too_many_keys)}),
       "at most 5000 keys a find"},
      {"one id twice", privacy({cid(1)}, std::vector{find_with(1, {box()}), find_with(1, {box()})}),
       "two finds have the same id"},
      {"an empty box", privacy({cid(1)}, std::vector{find_with(1, {box(0, 0, 0, 0, 0.1f)})}),
       bad_box},
      {"no height", privacy({cid(1)}, std::vector{find_with(1, {box(0, 0, 0, 0.1f, -0.1f)})}),
       bad_box},
      {"a NaN corner", privacy({cid(1)}, std::vector{find_with(1, {box(0, kNan)})}), bad_box},
      {"an infinite edge",
       privacy({cid(1)},
               std::vector{find_with(1, {box(0, 0, std::numeric_limits<float>::infinity())})}),
       bad_box},
      {"before the source starts", privacy({cid(1)}, std::vector{find_with(1, {box(-1)})}),
       bad_box},
      {"no keys", privacy({cid(1)}, std::vector{find_with(1, {})}),
       "a find needs at least one key"},
      {"the first bad find speaks",
       privacy({cid(1)}, std::vector{find_with(1, {}), find_with(2, {box(-1)})}),
       "a find needs at least one key"},
  };
  const Project p = standard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // refusal() gives an empty text for a result that went through, so one comparison serves both
    // passing and refused rows.
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
  EXPECT_EQ(run(p, privacy({cid(9)}, std::nullopt)).error(), CoreError::not_found("clip", cid(9)));
  Project locked = p;
  lock(locked, TrackKind::Screen, 0);
  EXPECT_EQ(run(locked, privacy({cid(1)}, finds(1))).error(),
            CoreError::lane_locked(TrackKind::Screen, 0));
  // Checks of the arguments come before the lane's lock.
  EXPECT_EQ(refusal(run(locked, privacy({cid(1)}, finds(501)))), "at most 500 finds");
}

TEST(ClipSetPrivacy, FindsReplaceTheListAndTheStyleCarriesOver) {
  Clip blurred = video(1);
  // Clip 1 starts with two finds and a style of its own, clip 2 with no privacy at all. Each row
  // relies on that difference to tell "kept" from "filled in by default".
  blurred.privacy_finds = mc::ClipPrivacy{finds(2), mc::Privacy{12, true}};
  Clip other = video(2);
  other.lane_index = 1;
  const Project p = scene({blurred, other});
  struct Case {
    const char* name;
    ClipSetPrivacy args;
    std::optional<mc::ClipPrivacy> clip1;
    std::optional<mc::ClipPrivacy> clip2;
  };
  // The second key is half a second after the first and moved right, from x 0.1 to 0.3.
  const std::vector<mc::PrivacyFind> one = {find_with(7, {box(0), box(500000, 0.3f)})};
  // For one call over both clips, clip 1 keeps its pixelated 12 while clip 2 gets 28 without
  // pixelation. Clearing leaves clip 1 with an empty list and its style, not without privacy, and
  // clip 2 stays unset because its id isn't in that call.
  const Case cases[] = {
      {"new finds keep each clip's style, else a blur of 28", privacy({cid(1), cid(2)}, one),
       mc::ClipPrivacy{one, {12, true}}, mc::ClipPrivacy{one, {28, false}}},
      {"an empty list clears the finds", privacy({cid(1)}, std::vector<mc::PrivacyFind>{}),
       mc::ClipPrivacy{{}, {12, true}}, std::nullopt},
      {"a style alone keeps the finds",
       privacy({cid(1), cid(2)}, std::nullopt, mc::Privacy{40, false}),
       mc::ClipPrivacy{finds(2), {40, false}}, mc::ClipPrivacy{{}, {40, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, c.args);
    ASSERT_TRUE(r) << r.error().message();
    // The changes are applied and both clips looked up, rather than read from the change list, so
    // a clip the call should not touch is checked as well.
    const Project after = applied(p, *r);
    EXPECT_EQ(find(after, cid(1)).privacy_finds, c.clip1);
    EXPECT_EQ(find(after, cid(2)).privacy_finds, c.clip2);
  }
  // A call that changes nothing, and one over no clips, answer an empty list.
  EXPECT_EQ(run(p, privacy({cid(1)}, std::nullopt)), Result(ChangeList{}));
  // The finds are valid here, but there is no clip to put them on.
  EXPECT_EQ(run(p, privacy({}, one)), Result(ChangeList{}));
}

// ---- clip_media_shot ----

ClipMediaShot shot(int clip, std::optional<std::string> kind, float strength = 1) {
  // A kind begins or replaces a shot; no kind ends the one that is there.
  return ClipMediaShot{cid(clip), std::move(kind), strength};
}

TEST(ClipMediaShot, Refusals) {
  struct Case {
    const char* name;
    ClipMediaShot args;
    std::string refused;  // "" when it passes
  };
  const std::string needs_picture = "select a picture or video for a media shot";
  const std::string strength = "media shot strength must be 0.1–2";
  // The order pinned is layer, then strength, then kind: a sound with strength 9 is told about the
  // layer, and "Orbit" with 2.5 about the strength. Both ends of the range, 0.1 and 2, are
  // allowed.
  const Case cases[] = {
      {"a video", shot(1, "orbit"), ""},
      {"a picture", shot(3, "ken_burns"), ""},
      {"a sound", shot(4, "orbit"), needs_picture},
      {"a title", shot(2, "orbit"), needs_picture},
      {"a missing file", shot(5, "orbit"), needs_picture},
      {"the layer before the strength", shot(4, "orbit", 9), needs_picture},
      {"strength 0.1", shot(1, "orbit", 0.1f), ""},
      {"strength 2", shot(1, "orbit", 2), ""},
      {"strength 0.09", shot(1, "orbit", 0.09f), strength},
      {"strength NaN", shot(1, "orbit", kNan), strength},
      {"strength 2.5 before the kind", shot(1, "Orbit", 2.5f), strength},
      {"strength checked when ending too", shot(1, std::nullopt, 0), strength},
      {"a kind in other case", shot(1, "Orbit"), "unknown media shot"},
      {"an unknown kind", shot(1, "zoom"), "unknown media shot"},
      {"an empty kind", shot(1, ""), "unknown media shot"},
  };
  const Project p = standard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
  // The kinds are matched as exact lower-case text, so renaming one breaks calls that use the old
  // name.
  for (const char* kind : {"graze_tour", "dolly_push", "crash_zoom", "float_card", "orbit",
                           "tilt_up", "tilt_in", "spin_in", "drop_in", "pan_left", "pan_right",
                           "handheld", "slow_push", "pull_back", "ken_burns"})
    EXPECT_EQ(refusal(run(p, shot(1, kind))), "") << kind;
  EXPECT_EQ(run(p, shot(9, "orbit")).error(), CoreError::not_found("clip", cid(9)));
  Project locked = p;
  lock(locked, TrackKind::Screen, 0);
  EXPECT_EQ(run(locked, shot(1, "orbit")).error(), CoreError::lane_locked(TrackKind::Screen, 0));
}

// A picture whose look a first shot then changed (as the shot's own commands would).
Clip shot_once() {
  Clip c = picture(3);
  c.transform.width = 0.5f;
  c.keyframes = {key(AnimProp::Scale, 0, 1)};
  c.label = "Logo";
  // The look is captured at this point, with width 0.5, one scale key and no crop. The lines after
  // it change all three; capturing later would store the shot's own look as the one to return to.
  c.media_shot = mc::MediaShot{"orbit", 1, mc::media_shot_settings_of(c)};
  c.transform.width = 0.9f;
  c.keyframes = {key(AnimProp::Scale, 0, 1.2f), key(AnimProp::Scale, 2000, 1.5f)};
  c.crop = mc::Crop{0.1f, 0, 0, 0};
  return c;
}

TEST(ClipMediaShot, BeginRestoreAndEnd) {
  const Clip first = shot_once();
  // A copy, so it stays valid when `want` below drops its media shot.
  const mc::MediaShotSettings original = first.media_shot->before;
  const Project p = scene({first});

  // A second shot starts from the look before the first and keeps that as its `before`.
  Clip again = after_of(run(p, shot(3, "pan_left", 0.5f)));
  ASSERT_TRUE(again.media_shot);
  EXPECT_EQ(again.media_shot->kind, "pan_left");
  EXPECT_EQ(again.media_shot->strength, 0.5f);
  // If the second shot had taken the current look instead, this would hold width 0.9, and ending
  // it would bring back the first shot's framing rather than the user's.
  EXPECT_EQ(again.media_shot->before, original);
  EXPECT_EQ(again.transform.width, 0.5f);
  EXPECT_FALSE(again.crop);

  // Ending it restores the look and keeps the rest: the label, the trims, the media.
  Clip ended = after_of(run(p, shot(3, std::nullopt)));
  // The expected clip is the first one with just the captured settings put back and the shot
  // removed, so the comparison fails if ending touches anything else.
  Clip want = first;
  mc::apply_media_shot_settings(want, original);
  want.media_shot.reset();
  EXPECT_EQ(ended, want);
  EXPECT_EQ(ended.label, "Logo");

  // A first shot takes the layer as it is; ending where there is none changes nothing.
  const Project plain = standard();
  Clip begun = after_of(run(plain, shot(1, "crash_zoom", 2)));
  EXPECT_EQ(begun.media_shot,
            (mc::MediaShot{"crash_zoom", 2, mc::media_shot_settings_of(find(plain, cid(1)))}));
  EXPECT_EQ(run(plain, shot(1, std::nullopt)), Result(ChangeList{}));
  // The same shot again on an untouched layer changes nothing either.
  const Project once = applied(plain, *run(plain, shot(1, "crash_zoom", 2)));
  // The repeat has the same kind, strength and starting look, so the clip would come out equal and
  // no change is listed.
  EXPECT_EQ(run(once, shot(1, "crash_zoom", 2)), Result(ChangeList{}));
}

// ---- the argument records ----

TEST(PrivacyShotArgs, RequiredKeysAndDefaults) {
  json shot_schema = rec::root_schema<ClipMediaShot>();
  EXPECT_EQ(shot_schema["required"], json::array({"clip_id"}));
  EXPECT_EQ(shot_schema["properties"]["strength"]["default"], 1.0);
  // The JSON library treats 1 and 1.0 as equal, so the line above would accept an integer default.
  // This one pins the type.
  EXPECT_TRUE(shot_schema["properties"]["strength"]["default"].is_number_float());
  json privacy_schema = rec::root_schema<ClipSetPrivacy>();
  EXPECT_EQ(privacy_schema["required"], json::array({"clip_ids"}));

  const std::string id = cid(1).to_string();
  const auto only_id = rec::from_text<ClipMediaShot>(R"({"clip_id": ")" + id + R"("})");
  ASSERT_TRUE(only_id);
  EXPECT_EQ(*only_id, (ClipMediaShot{cid(1), std::nullopt, 1}));
  // A null follow is read as no follow, which is how a caller asks to stop.
  const auto stop =
      rec::from_text<ClipSetFollow>(R"({"clip_id": ")" + id + R"(", "follow": null})");
  ASSERT_TRUE(stop);
  EXPECT_FALSE(stop->follow);
}

// ---- through the command envelope ----

CommandCall call_of(const std::string& text) {
  // Malformed JSON throws in parse, while a call the envelope can't read is recorded as a failure
  // and replaced by a default one, as this function must return a value.
  auto call = CommandCall::from_value(json::parse(text));
  EXPECT_TRUE(call) << text;
  return call ? *call : CommandCall();
}

TEST(PrivacyShotCommands, AppliedAsJsonCalls) {
  const Project p = standard();
  const std::string video_id = cid(1).to_string();
  const std::string title_id = cid(2).to_string();
  const auto follow = call_of(R"({"command": "clip_set_follow", "args": {"clip_id": ")" + title_id +
                              R"(", "follow": {"target": ")" + video_id +
                              R"(", "region": [0.1, 0.2, 0.3, 0.4], "at": 250000, "size": true,
                              "turn": true, "smooth": 0.5}}})");
  const Clip followed = after_of(follow.apply(p));
  ASSERT_TRUE(followed.follow);
  EXPECT_EQ(followed.follow->region, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_TRUE(followed.follow->turn);

  // The find is sent without an id or a label, so a caller may leave both out.
  const auto blur =
      call_of(R"({"command": "clip_set_privacy", "args": {"clip_ids": [")" + video_id +
              R"("], "finds": [{"kind": "email", "keys": [{"t": 0, "x": 0.1,
                            "y": 0.1, "w": 0.3, "h": 0.05}]}], "style": {"amount": 12,
                            "pixelate": true}}})");
  const Clip blurred = after_of(blur.apply(p));
  ASSERT_TRUE(blurred.privacy_finds);
  EXPECT_EQ(blurred.privacy_finds->finds.size(), 1u);
  EXPECT_EQ(blurred.privacy_finds->style, (mc::Privacy{12, true}));

  const auto bad_shot = call_of(R"({"command": "clip_media_shot", "args": {"clip_id": ")" +
                                video_id + R"(", "kind": "Orbit"}})");
  // call_of has already accepted this call, so an unknown kind gets through reading and is refused
  // only when the command is applied.
  EXPECT_EQ(bad_shot.apply(p).error().message(), "unknown media shot");
}

// ---- apply, undo, redo ----

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// The numbers differ from standard(): clip 4 is a second video here, not a sound, so it can be
// followed, blurred and given a shot. It sits on lane 1 because both videos cover the same ten
// seconds.
Project rig() {
  Clip following = title(2, 0, 5);
  following.follow = follow_of(1);
  Clip blurred = video(1);
  blurred.privacy_finds = mc::ClipPrivacy{finds(1), mc::Privacy{}};
  Clip second = video(4);
  second.lane_index = 1;
  return scene({blurred, following, shot_once(), second});
}

// Each row has a name, a function that builds the starting project and one that builds the
// commands to run on it. The static list is built once, which keeps the returned reference valid.
const std::vector<Row>& rows() {
  static const std::vector<Row> list = {
      {"clip_set_follow_new_target", rig,
       [] {
         // Moves the follow from clip 1 to clip 4, drawn at 9 s of its 10 s over the full picture.
         return std::vector{command(ClipSetFollow{cid(2), follow_of(4, {0, 0, 1, 1}, 9000000)})};
       }},
      {"clip_set_follow_stop", rig,
       [] { return std::vector{command(ClipSetFollow{cid(2), std::nullopt})}; }},
      {"clip_set_privacy_two_videos", rig,
       [] {
         // One command over two clips, where clip 1 already has finds and clip 4 has none, so undo
         // must bring back an old value on one and nothing on the other.
         return std::vector{command(privacy({cid(1), cid(4)}, finds(3), mc::Privacy{60, true}))};
       }},
      {"clip_set_privacy_clear", rig,
       [] { return std::vector{command(privacy({cid(1)}, std::vector<mc::PrivacyFind>{}))}; }},
      {"clip_media_shot_begin", rig, [] { return std::vector{command(shot(4, "dolly_push"))}; }},
      {"clip_media_shot_replace", rig,
       [] { return std::vector{command(shot(3, "tilt_up", 1.5f))}; }},
      {"clip_media_shot_end", rig, [] { return std::vector{command(shot(3, std::nullopt))}; }},
  };
  return list;
}

QM_ROUND_TRIP_ROWS(PrivacyShotCommands, rows);

}  // namespace commands_privacy_shot_test
