// Picture corrections of footage (stabilize, lens correction, enhance), a video's sound moved to
// a clip of its own, and a layer's own motion blur.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_effects.hpp"
#include "qm/core/commands/clip/clip_extract_audio.hpp"
#include "qm/core/commands/clip/clip_set_motion_blur.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "support/clip_fixtures.hpp"
#include "support/rec_test_support.hpp"
#include "support/round_trip.hpp"

namespace commands_quality_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace mc = qm_core::model::clip;
using mc::ClipMotionBlur;
using mc::Stabilize;
using mc::StabilizeMode;
using mc::StabilizeTarget;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_extract_audio::ClipExtractAudio;
using qm_core::commands::clip::clip_set_motion_blur::ClipSetMotionBlur;
using qm_core::commands::clip::clip_set_speed::ClipSetEnhance;
using qm_core::commands::clip::clip_set_speed::ClipSetLensCorrection;
using qm_core::commands::clip::clip_set_speed::ClipSetStabilize;

// Runs clip commands against small in-memory projects and checks either the refusal or the exact
// list of changes they return. The tests build on the fixture project from base(), adding clips,
// locks or stored values where a case needs them. A run leaves the project as it was, so a test
// that needs a follow-up state feeds the changes back through applied() before the next run.
// Table-driven cases compare refusal text, where an empty string means the command was accepted.
// The last part sends the same commands through their JSON form and through rows for apply, undo
// and redo.
const float nan = std::nanf("");
constexpr float inf = std::numeric_limits<float>::infinity();

MediaRef with_sound(MediaRef m) {
  m.has_audio = true;
  return m;
}

// Media: 1 video with sound, 2 a picture, 3 a sound file, 4 a video without sound.
// Clips: 1 screen video 0–10 s (media 1); 2 picture 0–5 s (media 2); 3 music 0–5 s (media 3);
// 4 title 0–4 s; 5 camera video 0–10 s (media 1); 6 screen video 10–20 s whose media 9 is not
// in the project; 7 screen video 20–30 s (media 4).
Project base() {
  // Tests depend on these overlaps and gaps: clips 1 and 5 share media 1 and the same ten seconds
  // on different tracks, and clip 6 points at media that is left out on purpose. Extra clips take
  // ids from 8 up, and 99 must stay unused because tests name it as the unknown clip.
  return project(
      {with_media(clip(1, TrackKind::Screen, 0, 10), 1),
       with_media(clip(2, TrackKind::Images, 0, 5, ClipKind::Image), 2),
       with_media(clip(3, TrackKind::Music, 0, 5, ClipKind::Music), 3), title(4, 0, 4),
       with_media(clip(5, TrackKind::Camera, 0, 10, ClipKind::CameraVideo), 1),
       with_media(clip(6, TrackKind::Screen, 10, 10), 9),
       with_media(clip(7, TrackKind::Screen, 20, 10), 4)},
      {with_sound(media(1, MediaKind::video, 60)), media(2, MediaKind::image, std::nullopt),
       with_sound(media(3, MediaKind::audio, 60)), media(4, MediaKind::video, 60)});
}

// The project comes in by value, so a case can add a clip without touching the one it was built
// from. The added clip passes through applied() with an empty change list rather than being used
// straight after the push.
Project with_clip(Project p, Clip c) {
  p.timeline.clips.push_back(std::move(c));
  return applied(std::move(p), {});
}

// Works on its own copy, so one case's lock cannot leak into the next.
Project locked(Project p, TrackKind track, std::uint16_t lane) {
  lock(p, track, lane);
  return p;
}

std::string not_found(int n) { return "clip " + cid(n).to_string() + " not found"; }

// The clip after one change per listed clip, in list order.
std::vector<Clip> afters(const Result& r) {
  // A refusal is reported with EXPECT, which does not stop the test, and an empty vector comes
  // back. Callers that index the result should therefore assert its size first.
  std::vector<Clip> out;
  EXPECT_TRUE(r) << refusal(r);
  if (r)
    for (const Change& c : *r) out.push_back(changed(c).after);
  return out;
}

// =====================================================================================
// Stabilize
// =====================================================================================

ClipSetStabilize stabilize(std::vector<ClipId> ids, std::optional<float> strength,
                           std::optional<StabilizeMode> mode = std::nullopt,
                           std::optional<StabilizeTarget> target = std::nullopt) {
  // A null strength means stabilize off, while a missing mode or target means "keep what the clip
  // has". The three optionals are thus not alike.
  return ClipSetStabilize{std::move(ids), strength, mode, target};
}

// The four numbers are x, y, width and height as fractions of the picture, not two corners. The
// time defaults to 2 s, so boxes that must compare equal need the same time as well as the same
// region.
StabilizeTarget box(float x, float y, float w, float h, double at = 2) {
  return StabilizeTarget{{x, y, w, h}, secs(at)};
}

TEST(ClipSetStabilize, FirstOnIsSmoothWithoutATargetAndLaterCallsKeepTheMode) {
  Project p = base();
  const Result first = run(p, stabilize({cid(1)}, 0.5f));
  // The size is asserted before indexing, since afters() returns nothing on a refusal.
  ASSERT_EQ(afters(first).size(), 1u);
  EXPECT_EQ(afters(first)[0].stabilize, (Stabilize{0.5f, StabilizeMode::Smooth, std::nullopt}));
  EXPECT_EQ(changed(first->front()).before, find(p, cid(1)));

  p = applied(p, *first);
  // Only the strength is passed here, so the expected Smooth has to come from what the first call
  // stored.
  const Result again = run(p, stabilize({cid(1)}, 0.8f));
  ASSERT_EQ(afters(again).size(), 1u);
  EXPECT_EQ(afters(again)[0].stabilize, (Stabilize{0.8f, StabilizeMode::Smooth, std::nullopt}));

  // The same value once more changes nothing.
  p = applied(p, *again);
  const Result same = run(p, stabilize({cid(1)}, 0.8f));
  // An accepted command with no changes differs from a refusal: the result holds a value, and that
  // value is an empty list.
  ASSERT_TRUE(same) << refusal(same);
  EXPECT_TRUE(same->empty());
}

TEST(ClipSetStabilize, ModeAndTargetStayWhenOnlyTheStrengthIsGiven) {
  Project p = base();
  const Result on =
      run(p, stabilize({cid(1)}, 0.4f, StabilizeMode::Target, box(0.1f, 0.2f, 0.3f, 0.4f)));
  // From here on p holds strength 0.4 in target mode with the box. The later runs in this test all
  // start from that state, because none of their results is applied.
  p = applied(p, *on);
  const Result stronger = run(p, stabilize({cid(1)}, 0.9f));
  ASSERT_EQ(afters(stronger).size(), 1u);
  EXPECT_EQ(afters(stronger)[0].stabilize,
            (Stabilize{0.9f, StabilizeMode::Target, box(0.1f, 0.2f, 0.3f, 0.4f)}));

  // Target mode again without a target is fine now: the clip has one.
  const Result target_again = run(p, stabilize({cid(1)}, 0.4f, StabilizeMode::Target));
  // The 0.9 result was never applied, so strength 0.4 in target mode is exactly what the clip
  // already holds. That is why the run must be accepted and also come back empty.
  ASSERT_TRUE(target_again) << refusal(target_again);
  EXPECT_TRUE(target_again->empty());

  // Locked keeps the stored target; null takes it all off even with a mode given.
  const Result locked_mode = run(p, stabilize({cid(1)}, 0.4f, StabilizeMode::Locked));
  EXPECT_EQ(afters(locked_mode)[0].stabilize,
            (Stabilize{0.4f, StabilizeMode::Locked, box(0.1f, 0.2f, 0.3f, 0.4f)}));
  // The mode passed along would be valid by itself, as the clip has a target. A null strength
  // still wins and the whole setting is cleared, not just its strength.
  const Result off = run(p, stabilize({cid(1)}, std::nullopt, StabilizeMode::Target));
  ASSERT_EQ(afters(off).size(), 1u);
  EXPECT_EQ(afters(off)[0].stabilize, std::nullopt);
}

TEST(ClipSetStabilize, OffOnClipsWithoutStabilizeChangesNothing) {
  const Result r = run(base(), stabilize({cid(1), cid(5)}, std::nullopt));
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_TRUE(r->empty());
}

TEST(ClipSetStabilize, RefusesBadArgumentsBeforeLookingAtClips) {
  struct Case {
    const char* name;
    // The project is the same base for each case, so only the arguments vary. A case that expects
    // "" needs a clip the command accepts, which is why those use clip 1.
    ClipSetStabilize args;
    std::string error;  // "" accepted
  };
  // Both messages are compared in full, so a change to their wording, including the dash between
  // the numbers, breaks these cases.
  const std::string strength = "strength must be 0–1";
  const std::string region = "target.region is x, y, width, height inside 0–1";
  // The limits allow a small slack for rounding: a left edge at −0.0005 passes, while −0.002 is
  // refused, and so is a bottom edge at 0.5 + 0.502 = 1.002. A width of exactly 0 is refused, but
  // a strength of 0 is a valid value and not the same as off. NaN needs its own cases because it
  // compares false with everything, so a check written as "below 0 or above 1" would let it
  // through.
  const std::vector<Case> cases = {
      {"strength_0", stabilize({cid(1)}, 0.0f), ""},
      {"strength_minus_0", stabilize({cid(1)}, -0.0f), ""},
      {"strength_1", stabilize({cid(1)}, 1.0f), ""},
      {"strength_above_1", stabilize({cid(1)}, 1.01f), strength},
      {"strength_negative", stabilize({cid(1)}, -0.1f), strength},
      {"strength_nan", stabilize({cid(1)}, nan), strength},
      {"strength_inf", stabilize({cid(1)}, inf), strength},
      // Argument errors come before the unknown clip.
      {"strength_before_clips", stabilize({cid(99)}, 2.0f), strength},
      {"region_within_slack",
       stabilize({cid(1)}, 0.5f, StabilizeMode::Target, box(-0.0005f, 0, 1.0005f, 1)), ""},
      {"region_width_0", stabilize({cid(1)}, 0.5f, std::nullopt, box(0, 0, 0, 1)), region},
      {"region_height_negative",
       stabilize({cid(1)}, 0.5f, std::nullopt, box(0.5f, 0.5f, 0.1f, -0.1f)), region},
      {"region_left_of_picture",
       stabilize({cid(1)}, 0.5f, std::nullopt, box(-0.002f, 0, 0.5f, 0.5f)), region},
      {"region_past_bottom", stabilize({cid(1)}, 0.5f, std::nullopt, box(0, 0.5f, 0.5f, 0.502f)),
       region},
      {"region_nan", stabilize({cid(1)}, 0.5f, std::nullopt, box(nan, 0, 0.5f, 0.5f)), region},
      {"region_inf", stabilize({cid(1)}, 0.5f, std::nullopt, box(0, 0, inf, 0.5f)), region},
      // Even with strength null the region is checked, and before the clips.
      {"region_checked_when_off", stabilize({cid(99)}, std::nullopt, std::nullopt, box(0, 0, 0, 0)),
       region},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(run(base(), c.args)), c.error) << c.name;
}

// The media of all listed clips are tested first, in list order, and lane locks come after. In
// media_before_lock clip 1 sits on the locked lane and is listed first, yet the refusal is about
// picture clip 2. Turning stabilize off is refused on a picture too, even though there is nothing
// to take off.
TEST(ClipSetStabilize, GoesOnVideosOnlyAndTestsClipsInListOrder) {
  const std::string video = "Stabilize goes on a video";
  const std::string needs = "Target mode needs a target: the box to hold still";
  struct Case {
    const char* name;
    Project project;
    ClipSetStabilize args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"picture", base(), stabilize({cid(2)}, 0.5f), video},
      {"sound", base(), stabilize({cid(3)}, 0.5f), video},
      {"title_without_media", base(), stabilize({cid(4)}, 0.5f), video},
      {"media_not_in_project", base(), stabilize({cid(6)}, 0.5f), video},
      {"off_on_a_picture", base(), stabilize({cid(2)}, std::nullopt), video},
      {"unknown_clip", base(), stabilize({cid(1), cid(99)}, 0.5f), not_found(99)},
      {"first_failure_wins", base(), stabilize({cid(2), cid(99)}, 0.5f), video},
      {"target_mode_without_target", base(), stabilize({cid(1)}, 0.5f, StabilizeMode::Target),
       needs},
      {"empty", base(), stabilize({}, 0.5f), "clip_ids must list at least one item"},
      // The clips' media come before the lane lock, which the per-clip routine finds.
      {"media_before_lock", locked(base(), TrackKind::Screen, 0), stabilize({cid(1), cid(2)}, 0.5f),
       video},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(run(c.project, c.args)), c.error) << c.name;

  // Clip 5 on the camera track is free and comes first, but the lock on clip 1's lane refuses the
  // whole command. There is no partial result with only clip 5 changed.
  const Result r = run(locked(base(), TrackKind::Screen, 0), stabilize({cid(5), cid(1)}, 0.5f));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::lane_locked(TrackKind::Screen, 0));
}

// A clip listed twice gives two changes. Both are worked out from the project as it was before the
// command: if the second saw the first, it would find its value already set and be dropped,
// leaving two changes instead of three.
TEST(ClipSetStabilize, ChangesEveryListedVideoInListOrder) {
  const Result r = run(base(), stabilize({cid(5), cid(1), cid(5)}, 0.3f, StabilizeMode::Locked));
  const std::vector<Clip> after = afters(r);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].id, cid(5));
  EXPECT_EQ(after[1].id, cid(1));
  EXPECT_EQ(after[2].id, cid(5));
  for (const Clip& c : after)
    EXPECT_EQ(c.stabilize, (Stabilize{0.3f, StabilizeMode::Locked, std::nullopt}));
}

// =====================================================================================
// Lens correction and enhance
// =====================================================================================

TEST(PictureAmounts, RangesAndWhatIsStored) {
  // One table serves both commands. The flag picks the command, and the stored value is what the
  // clip must hold afterwards, with an empty optional meaning that the field is cleared.
  struct Case {
    const char* name;
    bool lens;  // else enhance
    std::optional<float> amount;
    std::string error;
    std::optional<float> stored;
  };
  const std::string lens_range = "amount must be −1–1";
  const std::string enhance_range = "amount must be 0–1";
  // Unlike the stabilize strength, an amount of 0 is stored as none, and −0.0 counts as 0 as well.
  // The two ranges differ at the lower end: lens correction takes −1 to 1, enhance only 0 to 1.
  const std::vector<Case> cases = {
      {"lens_minus_1", true, -1.0f, "", -1.0f},
      {"lens_1", true, 1.0f, "", 1.0f},
      {"lens_half", true, -0.5f, "", -0.5f},
      {"lens_above", true, 1.01f, lens_range, {}},
      {"lens_below", true, -1.01f, lens_range, {}},
      {"lens_nan", true, nan, lens_range, {}},
      {"lens_inf", true, -inf, lens_range, {}},
      {"lens_0_is_off", true, 0.0f, "", {}},
      {"lens_minus_0_is_off", true, -0.0f, "", {}},
      {"lens_null_is_off", true, std::nullopt, "", {}},
      {"enhance_half", false, 0.5f, "", 0.5f},
      {"enhance_1", false, 1.0f, "", 1.0f},
      {"enhance_negative", false, -0.1f, enhance_range, {}},
      {"enhance_above", false, 1.5f, enhance_range, {}},
      {"enhance_nan", false, nan, enhance_range, {}},
      {"enhance_0_is_off", false, 0.0f, "", {}},
      {"enhance_null_is_off", false, std::nullopt, "", {}},
  };
  // Clip 1 starts with both set, so an "off" shows as a change to none.
  Project p = base();
  // The starting value 0.25 differs from each amount in the table, so an accepted case always
  // yields one change. Setting both fields also lets the test see whether a command touches the
  // one it should leave alone.
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(1)) c.lens_correction = c.enhance = 0.25f;
  for (const Case& c : cases) {
    const Result r = c.lens ? run(p, ClipSetLensCorrection{{cid(1)}, c.amount})
                            : run(p, ClipSetEnhance{{cid(1)}, c.amount});
    EXPECT_EQ(refusal(r), c.error) << c.name;
    // Refused cases have no change to read. The second condition also skips a case that should
    // have been refused but was accepted, which the comparison above has already reported.
    if (!r || !c.error.empty()) continue;
    ASSERT_EQ(r->size(), 1u) << c.name;
    // This refers into r, which lives until the end of the loop round.
    const Clip& after = changed(r->front()).after;
    EXPECT_EQ(c.lens ? after.lens_correction : after.enhance, c.stored) << c.name;
    // The other correction must keep its 0.25, which catches a command that writes the wrong field
    // or resets both.
    EXPECT_EQ(c.lens ? after.enhance : after.lens_correction, 0.25f) << c.name;
  }
}

// Pictures are accepted here, while stabilize takes videos only. In unknown_clip the missing clip
// 99 is listed before sound clip 3, so "not found" is the refusal that comes out.
TEST(PictureAmounts, GoOnVideosAndPicturesAndFailInListOrder) {
  const std::string lens = "Lens correction goes on a video or a picture";
  const std::string enhance = "Enhance goes on a video or a picture";
  struct Case {
    const char* name;
    Project project;
    std::vector<ClipId> ids;
    std::string lens_error, enhance_error;
  };
  const std::vector<Case> cases = {
      {"video_and_picture", base(), {cid(1), cid(2), cid(5)}, "", ""},
      {"sound", base(), {cid(1), cid(3)}, lens, enhance},
      {"text_layer", base(), {cid(4)}, lens, enhance},
      {"media_not_in_project", base(), {cid(6)}, lens, enhance},
      {"unknown_clip", base(), {cid(99), cid(3)}, not_found(99), not_found(99)},
      {"empty",
       base(),
       {},
       "clip_ids must list at least one item",
       "clip_ids must list at least one item"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(run(c.project, ClipSetLensCorrection{c.ids, 0.5f})), c.lens_error) << c.name;
    EXPECT_EQ(refusal(run(c.project, ClipSetEnhance{c.ids, 0.5f})), c.enhance_error) << c.name;
  }

  // The amount is checked before any clip is looked at.
  EXPECT_EQ(refusal(run(base(), ClipSetLensCorrection{{cid(99)}, 2.0f})), "amount must be −1–1");
  EXPECT_EQ(refusal(run(base(), ClipSetEnhance{{cid(99)}, 2.0f})), "amount must be 0–1");

  const Project locked_images = locked(base(), TrackKind::Images, 0);
  // Clip 1 lies on an unlocked lane and could be changed, but the locked picture lane of clip 2
  // refuses the command as a whole.
  const Result r = run(locked_images, ClipSetEnhance{{cid(1), cid(2)}, 0.5f});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::lane_locked(TrackKind::Images, 0));

  const Result both = run(base(), ClipSetLensCorrection{{cid(1), cid(2)}, 0.5f});
  const std::vector<Clip> after = afters(both);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].id, cid(1));
  EXPECT_EQ(after[1].id, cid(2));
  // Setting the same value again is no change.
  const Result again = run(applied(base(), *both), ClipSetLensCorrection{{cid(1), cid(2)}, 0.5f});
  ASSERT_TRUE(again) << refusal(again);
  EXPECT_TRUE(again->empty());
}

// =====================================================================================
// Extract audio
// =====================================================================================

const ch::ClipAdded& added_at(const Result& r, std::size_t i) {
  static const ch::ClipAdded none;
  const auto* a = r && i < r->size() ? std::get_if<ch::ClipAdded>(&(*r)[i]) : nullptr;
  EXPECT_NE(a, nullptr) << "no clip added at " << i;
  return a ? *a : none;
}

TEST(ClipExtractAudio, CameraSoundGoesToTheMicrophoneWithTheVideosTimingAndMix) {
  Project p = base();
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(5)) {
      // These fields are set away from their defaults so that a missed copy shows up. Those from
      // source_in to label must reach the sound clip, while the link, fade and placement set below
      // them must not.
      c.source_in = secs(3);
      c.speed = 1.5f;
      // The curve has no points, but it is present, which is enough to tell a copied curve from an
      // unset one.
      c.speed_curve = qm_core::model::speed_curve::SpeedCurve{{}, std::nullopt};
      c.volume = 0.7f;
      c.denoise = 0.4f;
      c.keep_pitch = true;
      c.label = std::string("Take 2");
      c.link = lid(3);
      c.fade_in = secs(1);
      c.transform.x = 0.25f;
    }
  const Clip& video = find(p, cid(5));
  const Result r = run(p, ClipExtractAudio{{cid(5)}});
  // Two changes are expected for one video: the muted video first, then the new sound clip. The
  // reads at index 0 and 1 rely on that order.
  ASSERT_TRUE(r && r->size() == 2u) << refusal(r);

  const ch::ClipChanged& muted = changed((*r)[0]);
  EXPECT_EQ(muted.before, video);
  // Starting from a copy of the video makes this a check on all other fields as well: muting is
  // the only difference allowed.
  Clip want_muted = video;
  want_muted.muted = true;
  EXPECT_EQ(muted.after, want_muted);

  const Clip& sound = added_at(r, 1).clip;
  // The expected clip starts from the defaults of a fresh microphone clip and takes over only the
  // listed fields. Anything else the command carried across would make the comparison fail.
  Clip want =
      Clip::make(ClipKind::MicrophoneAudio, TrackKind::Microphone, video.start, video.duration);
  // The id is made by the command and cannot be predicted, so it is taken from the result. That it
  // is a new one is checked separately.
  want.id = sound.id;
  want.media_id = video.media_id;
  want.source_in = video.source_in;
  want.speed = video.speed;
  want.speed_curve = video.speed_curve;
  want.volume = video.volume;
  want.denoise = video.denoise;
  want.keep_pitch = video.keep_pitch;
  want.label = video.label;
  EXPECT_EQ(sound, want);  // no link, fades or placement of the video
  EXPECT_NE(sound.id, video.id);
  EXPECT_EQ(sound.lane_index, 0);
}

// The lane is one above the highest clip on the target track that overlaps in time, or 0 if none
// does. Gaps below are not filled: a system audio clip on lane 3 at 9–10 s overlaps the video's
// 0–10 s, so the sound goes to lane 4 although lanes 0 to 2 are free there.
TEST(ClipExtractAudio, TheNewClipGoesOneLaneAboveWhatOverlapsIt) {
  struct Case {
    const char* name;
    Project project;
    std::vector<ClipId> ids;
    std::vector<std::pair<TrackKind, std::uint16_t>> lanes;  // of the new clips, in list order
  };
  // This clip runs from 5 to 15 s and overlaps the camera video. The next one runs from −5 to 0 s
  // and ends exactly where the video starts, which does not count as overlap.
  const Clip mic0 = clip(20, TrackKind::Microphone, 5, 10, ClipKind::MicrophoneAudio, 0);
  const Clip mic_before = clip(21, TrackKind::Microphone, -5, 5, ClipKind::MicrophoneAudio, 0);
  const Clip sys3 = clip(22, TrackKind::SystemAudio, 9, 1, ClipKind::SystemAudio, 3);
  const Clip other_track = clip(23, TrackKind::Music, 0, 10, ClipKind::Music, 4);
  const std::vector<Case> cases = {
      {"camera_alone", base(), {cid(5)}, {{TrackKind::Microphone, 0}}},
      {"camera_over_a_microphone_clip",
       with_clip(base(), mic0),
       {cid(5)},
       {{TrackKind::Microphone, 1}}},
      {"touching_is_not_overlapping",
       with_clip(base(), mic_before),
       {cid(5)},
       {{TrackKind::Microphone, 0}}},
      {"highest_overlap_decides", with_clip(base(), sys3), {cid(1)}, {{TrackKind::SystemAudio, 4}}},
      {"other_tracks_do_not_count",
       with_clip(base(), other_track),
       {cid(1)},
       {{TrackKind::SystemAudio, 0}}},
      // Clip 1 and camera clip 5 overlap, but their sound goes to different tracks.
      {"screen_and_camera",
       base(),
       {cid(1), cid(5)},
       {{TrackKind::SystemAudio, 0}, {TrackKind::Microphone, 0}}},
      // The second sees the first, though the project does not hold it yet.
      {"two_overlapping_screens",
       with_clip(base(),
                 with_media(clip(8, TrackKind::Screen, 5, 10, ClipKind::ScreenVideo, 1), 1)),
       {cid(1), cid(8)},
       {{TrackKind::SystemAudio, 0}, {TrackKind::SystemAudio, 1}}},
      {"listed_twice",
       base(),
       {cid(1), cid(1)},
       {{TrackKind::SystemAudio, 0}, {TrackKind::SystemAudio, 1}}},
  };
  for (const Case& c : cases) {
    const Result r = run(c.project, ClipExtractAudio{c.ids});
    ASSERT_TRUE(r) << c.name << ": " << refusal(r);
    // Each listed clip yields a pair: the muted video at 2i and its sound at 2i + 1. The loop
    // below reads the result by that layout.
    ASSERT_EQ(r->size(), 2 * c.ids.size()) << c.name;
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
      EXPECT_EQ(changed((*r)[2 * i]).after.id, c.ids[i]) << c.name;
      const Clip& s = added_at(r, 2 * i + 1).clip;
      EXPECT_EQ(std::pair(s.track, s.lane_index), c.lanes[i]) << c.name << " #" << i;
      // The kind follows the track: microphone audio for camera videos, system audio for screen
      // videos.
      EXPECT_EQ(s.kind, s.track == TrackKind::Microphone ? ClipKind::MicrophoneAudio
                                                         : ClipKind::SystemAudio)
          << c.name;
    }
  }

  // Extracting again from the same video: one lane above the first sound clip, and the video,
  // already muted, is still written.
  const Project once = applied(base(), *run(base(), ClipExtractAudio{{cid(1)}}));
  // The setting commands leave out a clip that would not change, but here the pair is kept even
  // though the video is already muted. The indexes therefore mean the same on a second extraction.
  const Result twice = run(once, ClipExtractAudio{{cid(1)}});
  ASSERT_TRUE(twice && twice->size() == 2u) << refusal(twice);
  EXPECT_TRUE(changed((*twice)[0]).before.muted);
  EXPECT_EQ(added_at(twice, 1).clip.lane_index, 1);
}

// A refusal for any listed clip refuses the whole command. In no_sound clip 1 could be extracted,
// but silent clip 7 after it stops both, so clip 1 is not muted either.
TEST(ClipExtractAudio, Refusals) {
  // Times in messages are whole microseconds, so the clip's start at 10 s reads as 10000000. With
  // a duration of 0 its end is the same number.
  const std::string zero_length = "range end (10000000) must be after start (10000000)";
  Clip empty = with_media(clip(8, TrackKind::Screen, 10, 0), 1);
  Clip at_limit = with_media(clip(9, TrackKind::Screen, 0, 10), 1);
  // Only 5 µs are left before the largest 64-bit value, while the clip lasts 10,000,000 µs, so
  // adding the two would overflow. The expected message is built from start and duration
  // separately and never computes that sum.
  at_limit.start = Time{std::numeric_limits<std::int64_t>::max() - 5};
  const std::string wrapped = "start (" + std::to_string(at_limit.start.us) +
                              ") + duration (10000000) is past the last time a clip can end (" +
                              std::to_string(std::numeric_limits<std::int64_t>::max()) + " µs)";
  // 65535 is the largest value a 16-bit lane index can hold. One more would wrap round to 0, so
  // the command has to refuse rather than place the sound there.
  Clip top = clip(24, TrackKind::SystemAudio, 0, 10, ClipKind::SystemAudio, 65535);
  struct Case {
    const char* name;
    Project project;
    std::vector<ClipId> ids;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"empty", base(), {}, "clip_ids must list at least one item"},
      {"unknown", base(), {cid(99)}, not_found(99)},
      {"no_media_id", base(), {cid(4)}, "clip " + cid(4).to_string() + " has no media"},
      {"media_not_in_project", base(), {cid(6)}, "clip " + cid(6).to_string() + " has no media"},
      // Nothing is muted for the clips listed before.
      {"no_sound",
       base(),
       {cid(1), cid(7)},
       "clip " + cid(7).to_string() + " has no sound to extract"},
      {"no_length", with_clip(base(), empty), {cid(8)}, zero_length},
      {"end_past_the_time_range", with_clip(base(), at_limit), {cid(9)}, wrapped},
      {"no_lane_above_the_last",
       with_clip(base(), top),
       {cid(1)},
       qm_core::model::timeline::no_free_lane_error(TrackKind::SystemAudio).message()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(run(c.project, ClipExtractAudio{c.ids})), c.error) << c.name;

  const Result video_locked =
      run(locked(base(), TrackKind::Camera, 0), ClipExtractAudio{{cid(1), cid(5)}});
  ASSERT_FALSE(video_locked);
  EXPECT_EQ(video_locked.error(), CoreError::lane_locked(TrackKind::Camera, 0));
  // The lane the sound would go to is locked: no moving past it.
  const Result target_locked =
      run(locked(base(), TrackKind::Microphone, 0), ClipExtractAudio{{cid(5)}});
  // No microphone clip overlaps, so lane 0 is the one chosen. The lock refuses the command instead
  // of pushing the sound up to lane 1.
  ASSERT_FALSE(target_locked);
  EXPECT_EQ(target_locked.error(), CoreError::lane_locked(TrackKind::Microphone, 0));
}

// =====================================================================================
// Motion blur
// =====================================================================================

ClipMotionBlur blur(bool on, std::optional<std::uint16_t> shutter = std::nullopt) {
  // Leaving out the shutter is a value of its own: on without a shutter is not equal to on with
  // 180.
  return ClipMotionBlur{on, shutter};
}

// The given value replaces the clip's blur as a whole and is not merged as stabilize does it.
// Setting "on" without a shutter on clip 1, which has 180, therefore drops the 180 and counts as a
// change, while clip 2 already holds just that and is left out.
TEST(ClipSetMotionBlur, SetsOnlyClipsWhoseBlurDiffers) {
  Project p = base();
  for (Clip& c : p.timeline.clips) {
    // Clip 1 has a blur with a shutter, clip 2 one without, and the others none of their own. The
    // table needs all three states.
    if (c.id == cid(1)) c.motion_blur = blur(true, 180);
    if (c.id == cid(2)) c.motion_blur = blur(true);
  }
  struct Case {
    const char* name;
    std::optional<ClipMotionBlur> value;
    std::vector<ClipId> ids;
    std::vector<ClipId> changed_ids;
  };
  // In follow_project clips 4 and 5 have no blur of their own to remove, so only 2 and 1 change,
  // in the order they were listed. The title clip 4 takes a blur too, so this command is not
  // limited to footage.
  const std::vector<Case> cases = {
      {"shutter_dropped", blur(true), {cid(1), cid(2), cid(4)}, {cid(1), cid(4)}},
      {"same_shutter", blur(true, 180), {cid(1), cid(2)}, {cid(2)}},
      {"shutter_360", blur(true, 360), {cid(1)}, {cid(1)}},
      {"sharp", blur(false), {cid(4), cid(1)}, {cid(4), cid(1)}},
      {"follow_project", std::nullopt, {cid(4), cid(2), cid(5), cid(1)}, {cid(2), cid(1)}},
      {"follow_project_without_own", std::nullopt, {cid(4), cid(5)}, {}},
  };
  for (const Case& c : cases) {
    const Result r = run(p, ClipSetMotionBlur{c.ids, c.value});
    ASSERT_TRUE(r) << c.name << ": " << refusal(r);
    std::vector<ClipId> got;
    for (const Change& change : *r) {
      const ch::ClipChanged& e = changed(change);
      // The before state must match the project clip, since undoing a change needs the value that
      // was there.
      EXPECT_EQ(e.before, find(p, e.after.id)) << c.name;
      EXPECT_EQ(e.after.motion_blur, c.value) << c.name;
      got.push_back(e.after.id);
    }
    EXPECT_EQ(got, c.changed_ids) << c.name;
  }
}

// The checks run in a fixed order: an empty list is reported before a bad shutter, and a bad
// shutter before an unknown clip. Here 361 is one past the limit, while 360 is accepted in the
// table above.
TEST(ClipSetMotionBlur, Refusals) {
  EXPECT_EQ(refusal(run(base(), ClipSetMotionBlur{{cid(99)}, blur(true, 361)})),
            "shutter_deg must be 0–360 (got 361)");
  const Result range = run(base(), ClipSetMotionBlur{{cid(1)}, blur(true, 65535)});
  ASSERT_FALSE(range);
  EXPECT_EQ(range.error(), CoreError::out_of_range("shutter_deg", 0, 360, 65535));
  EXPECT_EQ(refusal(run(base(), ClipSetMotionBlur{{}, blur(true, 361)})),
            "clip_ids must list at least one item");
  EXPECT_EQ(refusal(run(base(), ClipSetMotionBlur{{cid(1), cid(99)}, blur(false)})), not_found(99));
  // Clip 5 has no blur of its own, so following the project would change nothing on it. Its locked
  // lane still refuses the command, so a lock counts even where no change would result.
  const Result r =
      run(locked(base(), TrackKind::Camera, 0), ClipSetMotionBlur{{cid(1), cid(5)}, std::nullopt});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::lane_locked(TrackKind::Camera, 0));
}

// =====================================================================================
// As JSON through the command envelope, and the apply / undo / redo round trip
// =====================================================================================

CommandCall call(const std::string& text) { return qm_test::read_same<CommandCall>(text); }

TEST(QualityCommands, RunFromTheirJsonForms) {
  const Project p = base();
  // The id with its JSON quotes, ready to be put into the clip_ids arrays below.
  const std::string one = "\"" + cid(1).to_string() + "\"";
  struct Case {
    std::string json;
    const char* label;
    std::size_t changes;
  };
  // The null cases expect no changes because clip 1 in the base has neither stabilize, enhance nor
  // a blur to take off. They show that null is read as "off" rather than refused. Extract audio
  // gives two changes for its one clip.
  const std::vector<Case> cases = {
      {R"({"command":"clip_set_stabilize","args":{"clip_ids":[)" + one +
           R"(],"strength":0.5,"mode":"target","target":{"region":[0.1,0.1,0.5,0.5],"at":1000000}}})",
       "Stabilize", 1},
      {R"({"command":"clip_set_stabilize","args":{"clip_ids":[)" + one + R"(],"strength":null}})",
       "Stabilize", 0},
      {R"({"command":"clip_set_lens_correction","args":{"clip_ids":[)" + one +
           R"(],"amount":-0.3}})",
       "Lens correction", 1},
      {R"({"command":"clip_set_enhance","args":{"clip_ids":[)" + one + R"(],"amount":null}})",
       "Enhance", 0},
      {R"({"command":"clip_extract_audio","args":{"clip_ids":[)" + one + R"(]}})", "Extract audio",
       2},
      {R"({"command":"clip_set_motion_blur","args":{"clip_ids":[)" + one +
           R"(],"motion_blur":{"on":true,"shutter_deg":90}}})",
       "Motion blur", 1},
      {R"({"command":"clip_set_motion_blur","args":{"clip_ids":[)" + one +
           R"(],"motion_blur":null}})",
       "Motion blur", 0},
  };
  for (const Case& c : cases) {
    const CommandCall command = call(c.json);
    EXPECT_EQ(std::string(command.label()), c.label) << c.json;
    // Commands run on the same unchanged project, so the counts do not depend on the order of the
    // table.
    const Result r = command.apply(p);
    ASSERT_TRUE(r) << c.json << ": " << refusal(r);
    EXPECT_EQ(r->size(), c.changes) << c.json;
  }
  // A count of one would not show that the arguments were read correctly, so the first case is run
  // again and its value compared. The region array is x, y, width, height, and the time 1000000 is
  // in microseconds, which is the 1 s passed to box().
  const Result target = call(cases[0].json).apply(p);
  EXPECT_EQ(changed(target->front()).after.stabilize,
            (Stabilize{0.5f, StabilizeMode::Target, box(0.1f, 0.1f, 0.5f, 0.5f, 1)}));
}

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Wraps any of the argument structs in the envelope type that the rows take, so a row can be
// written with the plain struct.
template <class Args>
CommandCall as_call(Args args) {
  return CommandCall{std::move(args)};
}

// The base without clip 6, whose media the project check would miss.
Project checked() {
  Project p = base();
  std::erase_if(p.timeline.clips, [](const Clip& c) { return c.id == cid(6); });
  return p;
}

// Gives clip 1 a stabilize setting and a blur, so that the "off" and "follow" rows have something
// to remove. On the plain project both commands would return no changes and the round trip would
// prove nothing. It builds on checked(), so clip 6 is absent here too.
Project stabilized() {
  Project p = checked();
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(1)) {
      c.stabilize = Stabilize{0.5f, StabilizeMode::Target, box(0, 0, 1, 1)};
      c.motion_blur = blur(true, 90);
    }
  return p;
}

// The table is built on the first call and shared afterwards. Rows hold functions for the project
// and the commands rather than finished values, so both are made when a row asks for them.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"clip_set_stabilize_on", checked,
       [] { return std::vector{command(as_call(stabilize({cid(1), cid(5)}, 0.5f)))}; }},
      {"clip_set_stabilize_off", stabilized,
       [] { return std::vector{command(as_call(stabilize({cid(1)}, std::nullopt)))}; }},
      {"clip_set_lens_correction", checked,
       [] {
         // The braces make a vector with this one command as its only element. A row can hold
         // several commands, but here each has one.
         return std::vector{command(as_call(ClipSetLensCorrection{{cid(1), cid(2)}, -0.4f}))};
       }},
      {"clip_set_enhance", checked,
       [] { return std::vector{command(as_call(ClipSetEnhance{{cid(2)}, 0.5f}))}; }},
      {"clip_extract_audio_two", checked,
       [] { return std::vector{command(as_call(ClipExtractAudio{{cid(1), cid(5)}}))}; }},
      {"clip_set_motion_blur_on", checked,
       [] {
         return std::vector{command(as_call(ClipSetMotionBlur{{cid(1), cid(2)}, blur(false)}))};
       }},
      {"clip_set_motion_blur_follow", stabilized,
       [] { return std::vector{command(as_call(ClipSetMotionBlur{{cid(1)}, std::nullopt}))}; }},
  };
  return table;
}

// The table function is passed by name and not called here. A new row in the table needs no change
// to this line.
QM_ROUND_TRIP_ROWS(QualityCommands, rows);

}  // namespace commands_quality_test
