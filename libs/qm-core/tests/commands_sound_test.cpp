// How a clip sounds: mute, ducking, noise removal, pitch and voice sound; a video's extracted
// sound put back on it; J and L cuts made of extraction and trims on a trial copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_effects.hpp"
#include "qm/core/commands/clip/clip_extract_audio.hpp"
#include "qm/core/commands/clip/clip_set_motion_blur.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_merge_audio.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/edit_split_audio.hpp"
#include "logic/split_audio.hpp"
#include "qm/core/commands/command_call.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_sound_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace cc = qm_core::commands::clip;
namespace snd = qm_core::model::sound;
using cc::clip_extract_audio::ClipExtractAudio;
using cc::clip_merge_audio::ClipMergeAudio;
using cc::clip_set_audio::ClipSetDenoise;
using cc::clip_set_audio::ClipSetDuck;
using cc::clip_set_audio::ClipSetMuted;
using cc::clip_set_audio::ClipSetPitch;
using cc::clip_sound::ClipSetVoice;
using cc::edit_split_audio::EditSplitAudio;
using qm_core::commands::CommandCall;
using qm_core::model::clip::DuckUnder;

// Fed to the range checks because every ordered comparison with NaN is false: a check written as
// "below the minimum or above the maximum" would let it through, while the cases below expect a
// refusal that prints NaN.
const float nan = std::nanf("");

std::string not_found(int n) { return "clip " + cid(n).to_string() + " not found"; }

// Takes the project by value and locks the lane on that copy, so one base project can serve locked
// and unlocked cases alike.
Project locked(Project p, TrackKind track, std::uint16_t lane) {
  lock(p, track, lane);
  return p;
}

// Appends the clip directly, not through a command, then passes the project through applied with
// an empty change list, so that it has gone through the same step as a project a command's changes
// were applied to.
Project with_clip(Project p, Clip c) {
  p.timeline.clips.push_back(std::move(c));
  return applied(std::move(p), {});
}

// =====================================================================================
// Mute, ducking, noise removal, pitch, voice sound
// =====================================================================================

ClipSetDuck duck_args(std::vector<ClipId> ids, float duck,
                      std::optional<DuckUnder> under = std::nullopt,
                      std::optional<Time> dip = std::nullopt,
                      std::optional<Time> back = std::nullopt) {
  // An argument left out stays nullopt, which means "keep what the clip has": in duck_only, clip 3
  // keeps its Effects setting and its 1 s and 2 s times while only the duck amount moves.
  return ClipSetDuck{std::move(ids), duck, under, dip, back};
}

ClipSetPitch pitch_args(std::vector<ClipId> ids, std::optional<float> semitones = std::nullopt,
                        std::optional<bool> keep_pitch = std::nullopt) {
  // Both settings are optional and independent; with neither given the call is still valid, checks
  // its clips and produces no changes.
  return ClipSetPitch{std::move(ids), semitones, keep_pitch};
}

// Clip 1 a microphone clip 0–4 s, clip 2 a music clip 0–4 s on lane 1 of music.
Project mix_base() {
  return project({clip(1, TrackKind::Microphone, 0, 4, ClipKind::MicrophoneAudio),
                  clip(2, TrackKind::Music, 0, 4, ClipKind::Music, 1)});
}

TEST(ClipSoundSettings, RangeChecksComeBeforeTheEmptyListAndTheClips) {
  // The preset says Custom but the optional values are left unset, the one combination of the two
  // that the voice command is expected to refuse.
  snd::VoiceFx custom_without_values;
  custom_without_values.preset = snd::VoicePreset::Custom;
  struct Case {
    const char* name;
    CommandCall call;
    std::string refused;
  };
  // Several calls carry two faults at once, and the expected text tells which is checked first.
  // duck_above has both 1.2 and an empty list and must report the range; duck_below has both -0.01
  // and the unknown clip 9. The duck_empty, denoise_empty and pitch_empty calls sit exactly on a
  // limit (1, 0 and 12), so the range check must accept the limits for the empty list to be
  // reported.
  const std::vector<Case> cases = {
      {"duck_above", duck_args({}, 1.2f), "duck must be 0–1 (got 1.2)"},
      {"duck_below", duck_args({cid(9)}, -0.01f), "duck must be 0–1 (got -0.01)"},
      {"duck_nan", duck_args({cid(1)}, nan), "duck must be 0–1 (got NaN)"},
      {"duck_empty", duck_args({}, 1.0f), "clip_ids must list at least one item"},
      {"denoise_above", ClipSetDenoise{{}, 1.5f}, "amount must be 0–1 (got 1.5)"},
      {"denoise_nan", ClipSetDenoise{{cid(1)}, nan}, "amount must be 0–1 (got NaN)"},
      {"denoise_empty", ClipSetDenoise{{}, 0.0f}, "clip_ids must list at least one item"},
      {"pitch_above", pitch_args({}, 12.5f), "semitones must be -12–12 (got 12.5)"},
      {"pitch_below", pitch_args({cid(9)}, -13.0f), "semitones must be -12–12 (got -13)"},
      {"pitch_nan", pitch_args({cid(1)}, nan), "semitones must be -12–12 (got NaN)"},
      {"pitch_empty", pitch_args({}, 12.0f), "clip_ids must list at least one item"},
      {"voice_custom_without_values", ClipSetVoice{{}, custom_without_values},
       "a custom voice sound needs its values in `custom`"},
      {"voice_empty", ClipSetVoice{{}, snd::VoiceFx{}}, "clip_ids must list at least one item"},
      {"muted_empty", ClipSetMuted{{}, true}, "clip_ids must list at least one item"},
      {"muted_unknown", ClipSetMuted{{cid(1), cid(9)}, true}, not_found(9)},
      {"duck_unknown", duck_args({cid(9)}, 0.5f), not_found(9)},
      // Taken for editing even though nothing would change.
      {"pitch_nothing_given_unknown", pitch_args({cid(9)}), not_found(9)},
      {"voice_off_locked", ClipSetVoice{{cid(2)}},
       "lane Music #1 is locked: unlock it with lane_set_locked"},
  };
  // The lock covers the lane of clip 2 alone. Of the cases, only voice_off_locked names that clip,
  // so the lock can't disturb the other expected messages.
  const Project p = locked(mix_base(), TrackKind::Music, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.call.apply(p)), c.refused);
  }
}

TEST(ClipSoundSettings, WriteTheirFieldsOnEveryListedClip) {
  // Clip 3 runs 5–7 s, clear of clip 1 on the same microphone lane. It starts with its sound
  // fields already set, so a command that resets a field it wasn't asked to touch shows up as a
  // difference.
  Clip shaped = clip(3, TrackKind::Microphone, 5, 2, ClipKind::MicrophoneAudio);
  shaped.duck = 0.4f;
  shaped.duck_under = DuckUnder::Effects;
  shaped.duck_dip = secs(1);
  shaped.duck_back = secs(2);
  shaped.pitch = 3;
  shaped.keep_pitch = true;
  shaped.muted = true;
  shaped.voice = snd::VoiceFx{};
  const Project p = with_clip(mix_base(), shaped);

  // Custom voice values outside their ranges are stored at the nearest limit, not refused as a
  // duck amount would be: amount 1.5 becomes 1, high_cut 500 becomes 1000 and ratio 0 becomes 1.
  // The held copy is what the clip must end up with.
  snd::VoiceFx loud;
  loud.preset = snd::VoicePreset::Custom;
  loud.amount = 1.5f;
  loud.custom = snd::VoiceValues{};
  loud.custom->high_cut = 500;
  loud.custom->ratio = 0;
  snd::VoiceFx held = loud;
  held.amount = 1;
  held.custom->high_cut = 1000;
  held.custom->ratio = 1;

  struct Case {
    const char* name;
    CommandCall call;
    std::vector<int> ids;  // the clips listed, each changed by `want`
    std::function<void(Clip&)> want;
    // The clips expected in the result, in order. A listed clip that already has the wanted value
    // yields no change: mute lists 1 and 3, but 3 is muted from the start, so only 1 appears.
    std::vector<int> changed;
  };
  const std::vector<Case> cases = {
      {"duck_only", duck_args({cid(3)}, 0.65f), {3}, [](Clip& c) { c.duck = 0.65f; }, {3}},
      {"duck_already", duck_args({cid(3)}, 0.4f), {3}, [](Clip&) {}, {}},
      {"duck_under_dip_back",
       duck_args({cid(1), cid(3)}, 0.5f, DuckUnder::Both, secs(0.3), secs(0.6)),
       {1, 3},
       [](Clip& c) {
         c.duck = 0.5f;
         c.duck_under = DuckUnder::Both;
         c.duck_dip = secs(0.3);
         c.duck_back = secs(0.6);
       },
       {1, 3}},
      {"dip_back_zero_is_usual",
       duck_args({cid(3)}, 0.4f, std::nullopt, Time{}, Time{}),
       {3},
       [](Clip& c) {
         // A zero that is given is written as zero, unlike an argument left out, which would have
         // kept clip 3's 1 s and 2 s.
         c.duck_dip = Time{};
         c.duck_back = Time{};
       },
       {3}},
      {"denoise",
       ClipSetDenoise{{cid(1), cid(3)}, 0.8f},
       {1, 3},
       [](Clip& c) { c.denoise = 0.8f; },
       {1, 3}},
      {"pitch_at_the_limit",
       pitch_args({cid(1)}, -12.0f),
       {1},
       [](Clip& c) { c.pitch = -12; },
       {1}},
      {"keep_pitch_only_leaves_the_pitch",
       pitch_args({cid(3)}, std::nullopt, false),
       {3},
       [](Clip& c) { c.keep_pitch = false; },
       {3}},
      {"pitch_nothing_given", pitch_args({cid(1), cid(3)}), {1, 3}, [](Clip&) {}, {}},
      {"voice_off", ClipSetVoice{{cid(1), cid(3)}}, {1, 3}, [](Clip& c) { c.voice.reset(); }, {3}},
      {"voice_held_in_its_ranges",
       ClipSetVoice{{cid(1)}, loud},
       {1},
       [&](Clip& c) { c.voice = held; },
       {1}},
      {"mute", ClipSetMuted{{cid(1), cid(3)}, true}, {1, 3}, [](Clip& c) { c.muted = true; }, {1}},
      {"unmute", ClipSetMuted{{cid(3)}, false}, {3}, [](Clip& c) { c.muted = false; }, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = c.call.apply(p);
    // An empty list of changes is still success, so this passes for duck_already and
    // pitch_nothing_given; only a refusal stops the test here.
    ASSERT_TRUE(r) << refusal(r);
    std::vector<int> got;
    for (const Change& e : *r) {
      const ch::ClipChanged& d = changed(e);
      // Reads the clip's number back from the last byte of its id, where the fixture ids hold it;
      // the find below confirms that the number leads to the same clip. This works only for
      // numbers that fit in one byte.
      const int n = d.before.id.uuid.bytes[15];
      got.push_back(n);
      EXPECT_EQ(d.before, find(p, cid(n)));
      // The expected clip is the old one with just the case's edit on top. Comparing whole clips
      // therefore also catches a command that writes some other field.
      Clip want = d.before;
      c.want(want);
      EXPECT_EQ(d.after, want);
    }
    // Checked after the loop, because an empty result would otherwise pass without comparing
    // anything.
    EXPECT_EQ(got, c.changed);
  }
}

// Each time is held within its own range: zero or less is stored as 0, anything from 1 µs up to 50
// ms becomes 50 ms, and the top is 2 s for the dip but 3 s for the way back. So 2.5 s given to
// both is stored as 2 s and 2.5 s. The smallest and largest 64-bit values check that nothing wraps
// around on the way.
TEST(ClipSetDuck, DipAndBackAreBroughtIntoTheirRanges) {
  struct Case {
    std::int64_t given;
    std::int64_t dip;   // stored
    std::int64_t back;  // stored
  };
  const Case cases[] = {
      {-3, 0, 0},
      {std::numeric_limits<std::int64_t>::min(), 0, 0},
      {1, 50000, 50000},
      {10000, 50000, 50000},
      {50000, 50000, 50000},
      {2000000, 2000000, 2000000},
      {2500000, 2000000, 2500000},
      {5000000, 2000000, 3000000},
      {std::numeric_limits<std::int64_t>::max(), 2000000, 3000000},
  };
  const Project p = mix_base();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // The same time goes in as dip and as back, so one row shows both upper limits.
    const Result r = run(p, duck_args({cid(1)}, 0.5f, std::nullopt, Time{c.given}, Time{c.given}));
    ASSERT_TRUE(r && r->size() == 1u) << refusal(r);
    EXPECT_EQ(changed(r->front()).after.duck_dip.us, c.dip);
    EXPECT_EQ(changed(r->front()).after.duck_back.us, c.back);
    // No duck_under was given, so the clip keeps the value it had, which is Voice for a fixture
    // clip.
    EXPECT_EQ(changed(r->front()).after.duck_under, DuckUnder::Voice);
  }
}

// =====================================================================================
// Putting extracted sound back
// =====================================================================================

Clip muted_video(int n, double start, double length, int media_n) {
  // A video must be muted for its sound to be put back: the merge command takes muted as the sign
  // that the sound was extracted, and refuses clip 5, which isn't.
  Clip c = with_media(clip(n, TrackKind::Screen, start, length), media_n);
  c.muted = true;
  return c;
}

// The lane is a parameter because sounds that overlap in time are placed on separate lanes in
// these projects.
Clip sound(int n, double start, double length, int media_n, std::uint16_t lane = 0,
           float volume = 1) {
  Clip c = with_media(clip(n, TrackKind::SystemAudio, start, length, ClipKind::SystemAudio, lane),
                      media_n);
  c.volume = volume;
  return c;
}

// Videos 1 (0–10 s) and 2 (10–20 s) of media 1 side by side, both muted, each with its sound
// under it (11: 0–10 s at volume 0.4, 12: 10–20 s at 1.5); 13 a sound of media 2 under video 1;
// 5 a camera video of media 1 that still has its sound.
Project merge_base() {
  // Sounds 11 and 12 come from the same file, so the file alone can't decide between them; the
  // overlap does. Video 1 shares 10 s with 11 and nothing with 12, which starts where the video
  // ends. Their differing volumes, 0.4 and 1.5, show on the video which one was taken. Sound 13
  // overlaps video 1 just as much as 11 but belongs to another file.
  return project(
      {muted_video(1, 0, 10, 1), muted_video(2, 10, 10, 1),
       with_media(clip(5, TrackKind::Camera, 0, 5, ClipKind::CameraVideo), 1),
       sound(11, 0, 10, 1, 0, 0.4f), sound(12, 10, 10, 1, 0, 1.5f), sound(13, 0, 10, 2, 1)},
      {media(1, MediaKind::video, 60), media(2, MediaKind::video, 60)});
}

TEST(ClipMergeAudio, EachVideoTakesTheSoundItOverlapsMost) {
  struct Case {
    const char* name;
    Project project;
    std::vector<int> videos;
    std::vector<int> sounds;  // the sound removed for each video, in order
  };
  Clip wide = sound(15, 2, 10, 1, 2);  // overlaps video 1 by 8 s, video 2 by 2 s
  // A video and a sound that both lack media count as belonging together: this one, at 30–35 s,
  // takes music clip 17 over the same span. A sound on a music track can thus be put back too.
  Clip no_media_video = clip(6, TrackKind::Screen, 30, 5);
  no_media_video.muted = true;
  // In equal_overlap_later_wins, sounds 11 and 16 each share 10 s with video 1, and 16, which was
  // added after 11, is the one taken. A comparison that kept the first of two equals would remove
  // 11 instead.
  const std::vector<Case> cases = {
      {"side_by_side", merge_base(), {1, 2}, {11, 12}},
      {"listed_the_other_way", merge_base(), {2, 1}, {12, 11}},
      // Listed twice: its own sound first, then the next widest, never its own again.
      {"one_sound_is_never_taken_twice", with_clip(merge_base(), wide), {1, 1}, {11, 15}},
      {"equal_overlap_later_wins", with_clip(merge_base(), sound(16, 0, 10, 1, 3)), {1}, {16}},
      {"both_without_media",
       with_clip(with_clip(merge_base(), no_media_video),
                 clip(17, TrackKind::Music, 30, 5, ClipKind::Music)),
       {6},
       {17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.project, ClipMergeAudio{[&] {
                           // Keeps the order of the list, since the result is checked in that
                           // order, two changes at a time.
                           std::vector<ClipId> ids;
                           for (int n : c.videos) ids.push_back(cid(n));
                           return ids;
                         }()});
    ASSERT_TRUE(r) << refusal(r);
    // Each listed video gives exactly two changes, its own at an even index and the removal of its
    // sound right after it. The indexing below relies on this.
    ASSERT_EQ(r->size(), 2 * c.videos.size());
    for (std::size_t i = 0; i < c.videos.size(); ++i) {
      const Clip& video = find(c.project, cid(c.videos[i]));
      const Clip& gone = find(c.project, cid(c.sounds[i]));
      const ch::ClipChanged& back = changed((*r)[2 * i]);
      // The old state is the one in the project as passed in, even when a video is listed twice:
      // the second change for video 1 starts again from the muted clip, not from what the first
      // change made of it.
      EXPECT_EQ(back.before, video);
      Clip want = video;
      want.muted = false;
      // The video takes over the volume of the removed sound, so level changes made while the two
      // were apart aren't lost. Video 1 ends at 0.4.
      want.volume = gone.volume;
      EXPECT_EQ(back.after, want);
      const auto* removed = std::get_if<ch::ClipRemoved>(&(*r)[2 * i + 1]);
      ASSERT_NE(removed, nullptr);
      EXPECT_EQ(removed->clip, gone);
    }
  }
}

TEST(ClipMergeAudio, Refusals) {
  const std::string none_for_3 =
      "clip " + cid(3).to_string() + " has no extracted sound to put back";
  struct Case {
    const char* name;
    Project project;
    std::vector<ClipId> ids;
    std::string refused;
  };
  // One failing clip refuses the whole call: in sound_already_taken the first listing of video 1
  // finds sound 11, yet no changes come back, because the second finds nothing. Sound 12 is of the
  // same file but starts at 10 s, where the video ends, so their overlap is 0. The two lock cases
  // show that both lanes must be open, the video's because it changes and the sound's because the
  // sound is removed.
  const std::vector<Case> cases = {
      {"empty", merge_base(), {}, "clip_ids must list at least one item"},
      {"unknown", merge_base(), {cid(1), cid(9)}, not_found(9)},
      {"not_muted",
       merge_base(),
       {cid(5)},
       "clip " + cid(5).to_string() + "'s sound isn't extracted"},
      // Sounds of its file only touch it end to end (12 and 18); 19 is another file's.
      {"no_candidate",
       with_clip(with_clip(with_clip(merge_base(), muted_video(3, 20, 5, 1)), sound(18, 25, 5, 1)),
                 sound(19, 20, 5, 2)),
       {cid(3)},
       none_for_3},
      {"video_lane_locked",
       locked(merge_base(), TrackKind::Screen, 0),
       {cid(1)},
       "lane Screen #0 is locked: unlock it with lane_set_locked"},
      {"sound_lane_locked",
       locked(merge_base(), TrackKind::SystemAudio, 0),
       {cid(1)},
       "lane SystemAudio #0 is locked: unlock it with lane_set_locked"},
      // The only sound of the file was taken by the first video.
      {"sound_already_taken",
       merge_base(),
       {cid(1), cid(1)},
       "clip " + cid(1).to_string() + " has no extracted sound to put back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(c.project, ClipMergeAudio{c.ids})), c.refused);
  }
  // The cases above compare text only; this compares the error value itself.
  const Result r = run(locked(merge_base(), TrackKind::SystemAudio, 0), ClipMergeAudio{{cid(1)}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::lane_locked(TrackKind::SystemAudio, 0));
}

TEST(ClipMergeAudio, UndoesAnExtraction) {
  Project p = project({with_media(clip(1, TrackKind::Camera, 2, 6, ClipKind::CameraVideo), 1)},
                      {media(1, MediaKind::video, 60)});
  // A fixture media file counts as silent until this is set, and this test needs sound to extract.
  p.media[0].has_audio = true;
  p.timeline.clips[0].volume = 0.8f;
  // The sound of a camera clip goes to the microphone track, which is why the loop below looks for
  // its clip there.
  const Project extracted = applied(p, *run(p, ClipExtractAudio{{cid(1)}}));
  // Changes the sound's level between extraction and merge. The final 1.25 can then come only from
  // the sound clip, not from the 0.8 the video had at first.
  Project louder = extracted;
  for (Clip& c : louder.timeline.clips)
    if (c.track == TrackKind::Microphone) c.volume = 1.25f;
  const Result r = CommandCall(ClipMergeAudio{{cid(1)}}).apply(louder);
  ASSERT_TRUE(r) << refusal(r);
  // The expected project is the one from before the extraction with only the volume differing, so
  // the muting and the added sound clip must both be gone without a trace.
  Project want = p;
  want.timeline.clips[0].volume = 1.25f;
  EXPECT_TRUE(applied(louder, *r) == want);
}

// =====================================================================================
// J and L cuts
// =====================================================================================

// Screen clips 1 (0–10 s, media 1 from 5 s) and 2 (10–20 s, media 2 from 2 s); both files
// 60 s long with sound. Media 3 has no sound.
Project cut_base() {
  // Clip 1 uses its file from 5 to 15 s, which leaves 45 s of later sound for an L cut. Clip 2
  // begins 2 s into its file, so a J cut can bring in at most 2 s of earlier sound. The cases
  // below change these two reserves to reach the limits.
  Project p = project({with_media(clip(1, TrackKind::Screen, 0, 10), 1, 5),
                       with_media(clip(2, TrackKind::Screen, 10, 10), 2, 2)},
                      {media(1, MediaKind::video, 60), media(2, MediaKind::video, 60),
                       media(3, MediaKind::video, 60)});
  p.media[0].has_audio = true;
  p.media[1].has_audio = true;
  return p;
}

Project edited(Project p, int n, std::function<void(Clip&)> fn) {
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(n)) fn(c);
  return applied(std::move(p), {});
}

// The lead is given in seconds here. Without one, the command's own default applies, which
// j_default_lead shows to be 0.5 s.
EditSplitAudio cut_args(int n, std::string kind, std::optional<double> lead = std::nullopt) {
  EditSplitAudio a;
  a.clip_id = cid(n);
  a.kind = std::move(kind);
  if (lead) a.lead = secs(*lead);
  return a;
}

// The sound clips the result adds, in its order.
std::vector<Clip> added_clips(const Result& r) {
  // A refused result gives an empty list, so a caller's size check fails cleanly before anything
  // is indexed.
  std::vector<Clip> out;
  if (r)
    for (const Change& c : *r)
      if (const auto* a = std::get_if<ch::ClipAdded>(&c)) out.push_back(a->clip);
  return out;
}

TEST(EditSplitAudio, RefusalsInTheirOrder) {
  const std::string need_sound = "both clips need sound for a J or L cut";
  const std::string no_next =
      "no clip starts right after this one on its row: a J or L cut needs a cut";
  const std::string no_earlier =
      "the next clip's file starts right at its cut: there's no earlier sound to bring in";
  const std::string no_later =
      "this clip's file ends right at its cut: there's no more sound to run on";
  // Points a clip at another media file: 7 isn't in the project, and 3 is there but has no sound.
  // Both end in the same refusal as a clip with no media at all.
  auto showing = [](int m) { return [m](Clip& c) { c.media_id = mid(m); }; };
  Project short_file = cut_base();
  short_file.media[0].duration = secs(15.09);  // 90 ms left after clip 1's out-point
  struct Case {
    const char* name;
    Project project;
    EditSplitAudio args;
    std::string refused;
  };
  // Cases with two faults fix the order of the first checks: kind before lead ("x" with 9 s), then
  // lead before clip (5 s on the unknown clip 9). The reserve of sound must reach 0.1 s, the
  // shortest lead, whatever lead was asked for: 99,999 µs before the next clip's in-point is
  // refused, and so are 90 ms after this clip's out-point. A source_in of 50 s plus 10 s of clip
  // lands exactly on the file's end at 60 s and leaves nothing.
  const std::vector<Case> cases = {
      {"kind_jl", cut_base(), cut_args(1, "jl"), "kind is j or l"},
      {"kind_space", cut_base(), cut_args(1, " j"), "kind is j or l"},
      {"kind_empty", cut_base(), cut_args(1, ""), "kind is j or l"},
      {"kind_before_lead", cut_base(), cut_args(1, "x", 9), "kind is j or l"},
      {"lead_short", cut_base(), cut_args(1, "j", 0.099999), "lead is 0.1 to 3 s"},
      {"lead_long", cut_base(), cut_args(1, "j", 3.000001), "lead is 0.1 to 3 s"},
      {"lead_negative", cut_base(), cut_args(1, "l", -1), "lead is 0.1 to 3 s"},
      {"lead_before_clip", cut_base(), cut_args(9, "j", 5), "lead is 0.1 to 3 s"},
      {"unknown_clip", cut_base(), cut_args(9, "j"), not_found(9)},
      {"nothing_after", cut_base(), cut_args(2, "l"), no_next},
      {"next_20ms_late", edited(cut_base(), 2, [](Clip& c) { c.start = Time{10020000}; }),
       cut_args(1, "j"), no_next},
      {"next_20ms_early", edited(cut_base(), 2, [](Clip& c) { c.start = Time{9980000}; }),
       cut_args(1, "j"), no_next},
      {"next_on_another_lane", edited(cut_base(), 2, [](Clip& c) { c.lane_index = 1; }),
       cut_args(1, "j"), no_next},
      {"first_without_media", edited(cut_base(), 1, [](Clip& c) { c.media_id.reset(); }),
       cut_args(1, "j"), need_sound},
      {"first_media_missing", edited(cut_base(), 1, showing(7)), cut_args(1, "j"), need_sound},
      {"second_media_silent", edited(cut_base(), 2, showing(3)), cut_args(1, "l"), need_sound},
      {"next_file_starts_at_its_cut", edited(cut_base(), 2, [](Clip& c) { c.source_in = {}; }),
       cut_args(1, "j"), no_earlier},
      {"next_file_starts_99ms_before",
       edited(cut_base(), 2, [](Clip& c) { c.source_in = Time{99999}; }), cut_args(1, "j"),
       no_earlier},
      {"this_file_ends_90ms_after", short_file, cut_args(1, "l"), no_later},
      {"this_file_ends_at_its_cut", edited(cut_base(), 1, [](Clip& c) { c.source_in = secs(50); }),
       cut_args(1, "l"), no_later},
      // The extraction's own refusals pass through unchanged.
      {"sound_lane_locked", locked(cut_base(), TrackKind::SystemAudio, 0), cut_args(1, "j"),
       "lane SystemAudio #0 is locked: unlock it with lane_set_locked"},
      {"screen_lane_locked", locked(cut_base(), TrackKind::Screen, 0), cut_args(1, "j"),
       "lane Screen #0 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(c.project, c.args)), c.refused);
  }
}

// Both sound clips already extracted, on a lane that is then locked: the trim refuses.
TEST(EditSplitAudio, ATrimsRefusalEndsTheCut) {
  Project p = cut_base();
  // Extraction has to come before the lock. On a lane already locked the extraction itself would
  // be refused, and the trim would never be reached.
  p = applied(p, *run(p, ClipExtractAudio{{cid(1), cid(2)}}));
  lock(p, TrackKind::SystemAudio, 0);
  const Result r = run(p, cut_args(1, "j"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::lane_locked(TrackKind::SystemAudio, 0));
}

// A J cut moves the meeting point before the picture cut at 10 s, an L cut after it, by the lead
// or by the sound the file still has there, whichever is shorter. The reserve is measured in
// timeline time: 2 s of file at double speed fills only 1 s, so a 3 s lead ends up at 9 s. In
// next_19_999_ms_late the result is still 9.5 s, so the lead counts from the end of the first
// clip, not from the start of the second.
TEST(EditSplitAudio, SoundsMeetBeforeOrAfterThePictureCut) {
  struct Case {
    const char* name;
    Project project;
    EditSplitAudio args;
    std::int64_t meet;  // where the first sound ends and the second starts
  };
  const std::vector<Case> cases = {
      {"j_default_lead", cut_base(), cut_args(1, "j"), 9500000},
      {"j_upper_case", cut_base(), cut_args(1, "J", 0.1), 9900000},
      {"j_longest_lead", cut_base(), cut_args(1, "j", 3), 8000000},  // 2 s of earlier sound
      {"j_in_point_0_3_s", edited(cut_base(), 2, [](Clip& c) { c.source_in = secs(0.3); }),
       cut_args(1, "j", 0.5), 9700000},
      {"j_double_speed", edited(cut_base(), 2, [](Clip& c) { c.speed = 2; }), cut_args(1, "j", 3),
       9000000},
      {"j_speed_taken_as_at_least_0_01",
       edited(cut_base(), 2,
              [](Clip& c) {
                // A speed of 0 would divide by zero; it is taken as 0.01 instead, so 1,000 µs of
                // file become 100,000 µs of timeline. That is just enough for the shortest lead,
                // and the meeting point is 9.9 s.
                c.source_in = Time{1000};
                c.speed = 0;
              }),
       cut_args(1, "j"), 9900000},
      {"l_default_lead", cut_base(), cut_args(1, "l"), 10500000},
      {"L_upper_case", cut_base(), cut_args(1, "L", 3), 13000000},
      {"l_file_ends_0_3_s_after",
       [] {
         Project p = cut_base();
         // The out-point is at 15 s in the file, so 0.3 s remain and cut the default 0.5 s lead
         // short.
         p.media[0].duration = secs(15.3);
         return p;
       }(),
       cut_args(1, "l"), 10300000},
      {"l_length_unknown",
       [] {
         Project p = cut_base();
         // With no known length there is nothing to limit the lead, and the full 2 s are used.
         p.media[0].duration.reset();
         return p;
       }(),
       cut_args(1, "l", 2), 12000000},
      {"l_half_speed", edited(cut_base(), 1, [](Clip& c) { c.speed = 0.5f; }), cut_args(1, "l", 3),
       13000000},
      {"next_19_999_ms_late", edited(cut_base(), 2, [](Clip& c) { c.start = Time{10019999}; }),
       cut_args(1, "j"), 9500000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.project, c.args);
    ASSERT_TRUE(r) << refusal(r);
    const std::vector<Clip> sounds = added_clips(r);
    ASSERT_EQ(sounds.size(), 2u);
    const Clip& a = find(c.project, cid(1));
    const Clip& b = find(c.project, cid(2));
    // The two sounds are told apart by their media, so the test doesn't depend on the order in
    // which they were added.
    const Clip& first = sounds[0].media_id == a.media_id ? sounds[0] : sounds[1];
    const Clip& second = sounds[0].media_id == a.media_id ? sounds[1] : sounds[0];
    EXPECT_EQ(first.start, a.start);
    EXPECT_EQ(first.start.us + first.duration.us, c.meet);
    EXPECT_EQ(second.start.us, c.meet);
    // Only the meeting point moves: the first sound still starts with its picture, and the second
    // still ends with its own.
    EXPECT_EQ(second.start.us + second.duration.us, b.start.us + b.duration.us);
  }
}

TEST(EditSplitAudio, OfTwoNextClipsTheEarlierStartIsTaken) {
  // Clip 3 covers 10.005–10.010 s and clip 2 now starts at 10.015 s, so both lie within 20 ms of
  // the cut. Clip 3 was added last and must still win because it starts earlier.
  Clip early = with_media(clip(3, TrackKind::Screen, 10.005, 0.005), 2, 2);
  const Project p =
      with_clip(edited(cut_base(), 2, [](Clip& c) { c.start = Time{10015000}; }), early);
  const Result r = run(p, cut_args(1, "j"));
  ASSERT_TRUE(r) << refusal(r);
  // Extraction mutes the pictures whose sound it takes, so the screen clips changed in the result
  // reveal which next clip was chosen.
  std::vector<ClipId> pictures;
  for (const Change& c : *r)
    if (const auto* d = std::get_if<ch::ClipChanged>(&c); d && d->after.track == TrackKind::Screen)
      pictures.push_back(d->after.id);
  EXPECT_EQ(pictures, (std::vector<ClipId>{cid(1), cid(3)}));
}

// The whole result of a J cut on two clips that still carry their sound: both pictures muted,
// both sounds added with their trimmed times, nothing else; read from its JSON form.
TEST(EditSplitAudio, ExtractsBothSoundsAndTrimsThemAsOneEdit) {
  const Project p = cut_base();
  // In JSON the lead is a whole number of microseconds, so 400000 is 0.4 s.
  auto call = CommandCall::from_value(
      nlohmann::json::parse(R"({"command": "edit_split_audio", "args": {"clip_id": ")" +
                            cid(1).to_string() + R"(", "kind": "j", "lead": 400000}})"));
  ASSERT_TRUE(call) << call.error().message;
  const Result r = call->apply(p);
  ASSERT_TRUE(r) << refusal(r);
  // Two muted pictures and two added sounds. The trims don't appear as changes of their own: the
  // added clips already carry the trimmed times, so one undo step covers everything.
  ASSERT_EQ(r->size(), 4u);

  for (int i = 0; i < 2; ++i) {
    const ch::ClipChanged& picture = changed((*r)[i]);
    const Clip& before = find(p, cid(i + 1));
    EXPECT_EQ(picture.before, before);
    Clip want = before;
    want.muted = true;
    EXPECT_EQ(picture.after, want);
  }

  const std::vector<Clip> sounds = added_clips(r);
  ASSERT_EQ(sounds.size(), 2u);
  struct Want {
    int media;
    std::int64_t start, duration, source_in;
  };
  // Both sounds meet at 10 − 0.4 = 9.6 s. The first keeps its in-point of 5 s and loses 0.4 s of
  // length; the second grows to 10.4 s, and its in-point moves back from 2 s to 1.6 s, so the
  // sound stays in step with its picture.
  const Want wants[] = {{1, 0, 9600000, 5000000}, {2, 9600000, 10400000, 1600000}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Clip& s = sounds[i];
    EXPECT_EQ(s.track, TrackKind::SystemAudio);
    EXPECT_EQ(s.kind, ClipKind::SystemAudio);
    // One lane is enough for both, since the first ends exactly where the second starts.
    EXPECT_EQ(s.lane_index, 0);
    EXPECT_EQ(s.media_id, mid(wants[i].media));
    EXPECT_EQ(s.start.us, wants[i].start);
    EXPECT_EQ(s.duration.us, wants[i].duration);
    EXPECT_EQ(s.source_in.us, wants[i].source_in);
    EXPECT_FALSE(s.muted);
  }
  EXPECT_NE(sounds[0].id, sounds[1].id);
  EXPECT_NE(sounds[0].id, cid(1));
  EXPECT_NE(sounds[1].id, cid(2));
}

TEST(EditSplitAudio, SoundsExtractedEarlierAreTrimmedNotExtractedAgain) {
  Project p = cut_base();
  // Extracts the sound of clip 1 alone, so the cut finds one sound clip ready and has to make the
  // other.
  p = applied(p, *run(p, ClipExtractAudio{{cid(1)}}));
  // Moved by 19.999 ms, it still counts as clip 1's sound.
  for (Clip& c : p.timeline.clips)
    if (c.track == TrackKind::SystemAudio) c.start = Time{19999};
  p = applied(std::move(p), {});
  // Copied out before the cut, because the extraction chose its id and the later checks need that
  // id to find the clip again.
  const Clip old_sound = [&] {
    for (const Clip& c : p.timeline.clips)
      if (c.track == TrackKind::SystemAudio) return c;
    return Clip{};
  }();

  const Result r = run(p, cut_args(1, "l"));
  ASSERT_TRUE(r) << refusal(r);
  const std::vector<Clip> added = added_clips(r);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].media_id, mid(2));
  EXPECT_EQ(added[0].start.us, 10500000);

  std::vector<ClipId> changed_ids;
  for (const Change& c : *r)
    if (const auto* d = std::get_if<ch::ClipChanged>(&c)) changed_ids.push_back(d->after.id);
  // Clip 1 was muted already: only clip 2 and the old sound change.
  EXPECT_EQ(changed_ids, (std::vector<ClipId>{cid(2), old_sound.id}));
  const Project after = applied(p, *r);
  const Clip& trimmed = find(after, old_sound.id);
  // The start stays where it was moved to and only the end changes, from 10.019999 s to 10.5 s.
  // The trim goes to the meeting point itself; adding the 0.5 s lead to the old end would
  // overshoot by 19,999 µs.
  EXPECT_EQ(trimmed.start.us, 19999);
  EXPECT_EQ(trimmed.start.us + trimmed.duration.us, 10500000);
}

// A picture cut in a valid project has no clip starting before it on the row; the search
// itself looks both ways.
TEST(SplitAudioParts, TheClipAfterACutStartsWithin20Ms) {
  struct Case {
    const char* name;
    std::vector<Clip> others;
    int found;  // 0: none
  };
  // Takes the start in microseconds, so that a case can sit exactly on the 20 ms limit or one
  // microsecond inside it.
  auto at = [](int n, std::int64_t start, std::uint16_t lane = 0) {
    Clip c = clip(n, TrackKind::Screen, 0, 1, ClipKind::ScreenVideo, lane);
    c.start = Time{start};
    return c;
  };
  // The cut is at 10 s, and a distance of exactly 20,000 µs is already too far on either side.
  // Among the clips in reach, the smallest start wins, not the nearest: in the_smaller_start, 9.99
  // s is chosen although another clip starts exactly at the cut.
  const std::vector<Case> cases = {
      {"exactly_at_the_cut", {at(2, 10000000)}, 2},
      {"19_999_after", {at(2, 10019999)}, 2},
      {"19_999_before", {at(2, 9980001)}, 2},
      {"20_000_after", {at(2, 10020000)}, 0},
      {"20_000_before", {at(2, 9980000)}, 0},
      {"another_lane", {at(2, 10000000, 1)}, 0},
      {"the_smaller_start", {at(2, 10010000), at(3, 9990000), at(4, 10000000)}, 3},
      {"equal_starts_first_listed", {at(4, 10010000), at(2, 10010000)}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Clip> clips = {clip(1, TrackKind::Screen, 0, 10)};
    clips.insert(clips.end(), c.others.begin(), c.others.end());
    const Clip* next = qm_core::logic::clip_after_cut(clips, clips[0]);
    if (c.found == 0)
      EXPECT_EQ(next, nullptr);
    else
      EXPECT_TRUE(next && next->id == cid(c.found));
  }
  // The clip itself never counts, though a zero-length clip starts at its own end.
  const std::vector<Clip> alone = {clip(1, TrackKind::Screen, 10, 0)};
  EXPECT_EQ(qm_core::logic::clip_after_cut(alone, alone[0]), nullptr);
}

TEST(SplitAudioParts, TheSoundClipOfAClip) {
  // The picture: 10–20 s of media 1.
  const Clip picture = with_media(clip(1, TrackKind::Screen, 10, 10), 1);
  auto heard = [](int n, TrackKind track, std::int64_t start, std::int64_t length, int media_n) {
    // The kind is SystemAudio even on the microphone and music tracks. The cases differ in track
    // alone, so it is the track that decides whether the clip counts.
    Clip c = with_media(clip(n, track, 0, 0, ClipKind::SystemAudio), media_n);
    c.start = Time{start};
    c.duration = Time{length};
    return c;
  };
  constexpr auto sys = TrackKind::SystemAudio;
  struct Case {
    const char* name;
    std::vector<Clip> clips;
    int found;  // 0: none
  };
  // Start and length are each compared with the picture's and must each differ by less than 20 ms;
  // being right in one doesn't make up for the other. In within_19_999 both are off by 19,999 µs
  // and the clip still matches. The first match in the list is taken even if a later one fits
  // exactly.
  const std::vector<Case> cases = {
      {"same_span", {heard(2, sys, 10000000, 10000000, 1)}, 2},
      {"microphone", {heard(2, TrackKind::Microphone, 10000000, 10000000, 1)}, 2},
      {"within_19_999", {heard(2, sys, 10019999, 9980001, 1)}, 2},
      {"start_20_000_off", {heard(2, sys, 9980000, 10000000, 1)}, 0},
      {"length_20_000_off", {heard(2, sys, 10000000, 10020000, 1)}, 0},
      {"another_file", {heard(2, sys, 10000000, 10000000, 2)}, 0},
      {"music_track", {heard(2, TrackKind::Music, 10000000, 10000000, 1)}, 0},
      {"first_listed",
       {heard(3, sys, 10010000, 10000000, 1), heard(2, sys, 10000000, 10000000, 1)},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip* found = qm_core::logic::sound_clip_of(c.clips, picture);
    if (c.found == 0)
      EXPECT_EQ(found, nullptr);
    else
      EXPECT_TRUE(found && found->id == cid(c.found));
  }
}

// The sound before the in-point is source_in divided by speed; the sound after the out-point is
// the rest of the file, also divided by speed. At double speed, 10 s of clip use 20 s of file, so
// (60 − 2 − 20) / 2 = 19 s remain.
TEST(SplitAudioParts, SoundLeftBeyondTheClipsEdges) {
  struct Case {
    const char* name;
    std::int64_t source_in, duration;
    float speed;
    std::optional<std::int64_t> media_length;
    std::int64_t before, after;
  };
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // The odd inputs have fixed answers: a speed below 0.01 counts as 0.01 (1 µs becomes 100 µs), a
  // NaN speed gives 0 on both sides, and a file of unknown length gives the largest value, which
  // works as "no limit". A quotient too large for 64 bits stops at that same value. A clip that
  // runs past its file gives a negative rest, −7 s here, not 0.
  const Case cases[] = {
      {"plain", 2000000, 10000000, 1, 60000000, 2000000, 48000000},
      {"double_speed", 2000000, 10000000, 2, 60000000, 1000000, 19000000},
      {"past_the_end_is_negative", 2000000, 10000000, 1, 5000000, 2000000, -7000000},
      {"slowest_speed", 1, 0, 0.001f, 1, 100, 0},
      {"nan_speed", 1000, 1000, nan, 1000000, 0, 0},
      {"unknown_length", 0, 0, 1, std::nullopt, 0, top},
      {"huge_source_in", top, 0, 0.01f, top, top, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Inside this loop the local name hides the fixture function clip().
    Clip clip;
    clip.source_in = Time{c.source_in};
    clip.duration = Time{c.duration};
    clip.speed = c.speed;
    std::optional<Time> length;
    if (c.media_length) length = Time{*c.media_length};
    EXPECT_EQ(qm_core::logic::sound_before_in_point(clip), c.before);
    EXPECT_EQ(qm_core::logic::sound_after_out_point(clip, length), c.after);
  }
}

// =====================================================================================
// Apply, undo, redo
// =====================================================================================

const std::vector<qm_test::round_trip::Row>& rows() {
  using qm_test::round_trip::command;
  // Built on the first call and kept for the whole run, so the returned reference stays valid and
  // nothing depends on the order in which globals are set up. Each row names a command and gives
  // two functions, one that makes the starting project and one that makes the commands to run on
  // it.
  static const std::vector<qm_test::round_trip::Row> r = {
      {"clip_set_muted", mix_base,
       [] { return std::vector{command(ClipSetMuted{{cid(1), cid(2)}, true})}; }},
      {"clip_set_duck", mix_base,
       [] {
         return std::vector{
             command(duck_args({cid(1)}, 0.65f, DuckUnder::Effects, secs(0.5), secs(1)))};
       }},
      {"clip_set_denoise", mix_base,
       [] { return std::vector{command(ClipSetDenoise{{cid(2)}, 0.8f})}; }},
      {"clip_set_pitch", mix_base,
       [] { return std::vector{command(pitch_args({cid(1)}, 5.0f, true))}; }},
      {"clip_set_voice", mix_base,
       [] { return std::vector{command(ClipSetVoice{{cid(1), cid(2)}, snd::VoiceFx{}})}; }},
      {"clip_merge_audio", merge_base,
       [] { return std::vector{command(ClipMergeAudio{{cid(2), cid(1)}})}; }},
      {"edit_split_audio_j", cut_base, [] { return std::vector{command(cut_args(1, "j"))}; }},
      {"edit_split_audio_l", cut_base, [] { return std::vector{command(cut_args(1, "l", 2))}; }},
  };
  return r;
}

// Hands the table over as a function, not as a finished list, so the rows are built when they are
// first asked for.
QM_ROUND_TRIP_ROWS(CommandsSound, rows);

}  // namespace commands_sound_test
