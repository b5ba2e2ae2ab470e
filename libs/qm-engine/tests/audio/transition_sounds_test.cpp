/*
 * Checks how clip transitions become sounds in the mix, one stage at a time. transition_cues turns
 * a project's transitions into cues, each with a source, a hit time, half the transition's length,
 * an offset and a volume in percent. shape_transition_sound trims and places samples so that their
 * loudest moment lands on the hit, and transition_one_shots loads or synthesizes the sounds for
 * the mixer. Most expected values are worked out by hand from 48 kHz stereo frames and times in
 * microseconds.
 */
#include "qm/engine/audio/transition_sounds.hpp"

#include <gtest/gtest.h>

#include "audio/audio_test_media.hpp"
#include "audio/sfx_synth.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_engine::audio {
namespace {
namespace media = qm_engine::audio::test_media;
using qm_core::MediaId;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::ClipTransition;
using qm_core::model::clip::TrackKind;
using qm_core::model::clip::TransitionKind;
using qm_core::model::clip::TransitionSound;

// Time counts microseconds, so multiplying by this turns milliseconds into its unit.
constexpr std::int64_t kMs = 1000;

// Stereo frames of 0.1 with one loud 10 ms chunk (0.9) at `loud_frame`.
std::vector<float> sound_with_peak(std::size_t frames, std::size_t loud_frame) {
  std::vector<float> s(2 * frames, 0.1f);
  // 480 frames are 10 ms at 48 kHz; the second condition keeps a chunk near the end inside the
  // buffer.
  for (std::size_t i = loud_frame; i < loud_frame + 480 && i < frames; ++i)
    s[2 * i] = s[2 * i + 1] = 0.9f;
  return s;
}

TEST(TransitionSound, ShapingPutsTheLoudestMomentOnTheHit) {
  // 2 s whose loudest chunk is centred at 1.495 s on a 400 ms transition: cut 450 ms each side.
  const auto sound = sound_with_peak(96000, 71520);
  // The loud chunk's centre is frame 71520 + 240 = 71760. Keeping 21600 frames on each side starts
  // the cut at frame 50160 of the sound and puts the centre at frame 21600 of the result.
  const TransitionSoundCue cue{
      BuiltinSoundName{"fx-swipe"}, Time{5000 * kMs}, Time{200 * kMs}, {}, 100};
  const auto [start, kept] = shape_transition_sound(cue, sound);
  EXPECT_EQ(start.us, 5000 * kMs - 450 * kMs);
  // 900 ms at 48 kHz is 43200 frames.
  ASSERT_EQ(kept.size(), 2u * 43200);
  EXPECT_EQ(kept[0], 0.0f);                                // fades in from 0 ...
  EXPECT_NEAR(kept[2 * 1200], 0.05f, 1e-6f);               // ... over 50 ms (2,400 frames)
  EXPECT_FLOAT_EQ(kept[2 * 2400], 0.1f);
  // Frame 33599 is the last at full level. From there the gain falls by 1 / 9600 a frame, reaching
  // one half at frame 38399 and 0 at the very last frame.
  EXPECT_FLOAT_EQ(kept[2 * (43200 - 9601)], 0.1f);         // fades out over the last 200 ms
  EXPECT_NEAR(kept[2 * (43200 - 4801)], 0.05f, 1e-6f);
  EXPECT_EQ(kept[2 * 43199], 0.0f);
  EXPECT_FLOAT_EQ(kept[2 * (21600)], 0.9f);                // the hit sits 450 ms in

  // Offsets move the hit; a sound inside the window plays whole and unchanged.
  const auto short_sound = sound_with_peak(4800, 1920);
  const TransitionSoundCue later{SoundFile{"x.wav"}, Time{1000 * kMs}, Time{300 * kMs},
                                 Time{100 * kMs}, 100};
  // The loudest chunk is centred at frame 2160, which is 45 ms in, so the sound starts that much
  // before the shifted hit at 1100 ms.
  const auto [s2, whole] = shape_transition_sound(later, short_sound);
  EXPECT_EQ(s2.us, 1100 * kMs - 45 * kMs);
  EXPECT_EQ(whole, short_sound);

  // Near time 0 the window cannot start before 0; no samples place the peak at 240 frames.
  const auto [s3, none] = shape_transition_sound(cue, {});
  EXPECT_EQ(s3.us, 5000 * kMs - 5 * kMs);
  EXPECT_TRUE(none.empty());
}

// Builds a small project clip by clip. Use a returned reference before adding another clip,
// because the list may move its elements as it grows.
struct Timeline {
  qm_core::model::project::Project project = qm_core::model::project::new_project("cues");
  Clip& clip(TrackKind track, std::int64_t start_ms, std::int64_t length_ms) {
    const ClipKind kind = track == TrackKind::Broll ? ClipKind::Image : ClipKind::ScreenVideo;
    project.timeline.clips.push_back(
        Clip::make(kind, track, Time{start_ms * kMs}, Time{length_ms * kMs}));
    return project.timeline.clips.back();
  }
  ClipTransition& transition(Clip& c, TransitionKind kind, std::int64_t length_ms) {
    ClipTransition t;
    t.kind = kind;
    t.duration = Time{length_ms * kMs};
    t.sound = true;
    c.transition_in = t;
    // Returns the stored transition rather than the local one, so that a test's later changes
    // reach the project.
    return *c.transition_in;
  }
};

TEST(TransitionSound, CuesFollowTheCutsAndTheLooks) {
  Timeline f;
  f.clip(TrackKind::Screen, 0, 2000);
  auto& dissolve =
      f.transition(f.clip(TrackKind::Screen, 2020, 2000), TransitionKind::dissolve, 500);
  // A volume of 3 comes out as 200 percent below, so the cue's volume is capped; an untouched
  // volume gives 100.
  dissolve.sound_volume = 3;
  f.transition(f.clip(TrackKind::Camera, 9000, 1000), TransitionKind::flash,
               400);  // touches nothing
  f.transition(f.clip(TrackKind::Broll, 12000, 300), TransitionKind::whip_pan, 800);  // from below
  const auto cues = transition_cues(f.project);
  ASSERT_EQ(cues.size(), 2u);
  // The 20 ms gap after the first clip doesn't stop the two from counting as a cut. The hit is at
  // the second clip's start, and 250 ms is half of the 500 ms dissolve.
  EXPECT_EQ(cues[0], (TransitionSoundCue{BuiltinSoundName{"fx-air-swell"}, Time{2020 * kMs},
                                         Time{250 * kMs}, Time{0}, 200}));
  // An edge transition is no longer than its clip.
  EXPECT_EQ(cues[1], (TransitionSoundCue{BuiltinSoundName{"fx-strap-whip"}, Time{12000 * kMs},
                                         Time{150 * kMs}, Time{0}, 100}));

  struct Look {
    TransitionKind kind;
    std::string_view sound;
  };
  for (const auto [kind, sound] :
       {Look{TransitionKind::push_up, "fx-swipe"}, Look{TransitionKind::iris, "fx-rope-spin"},
        Look{TransitionKind::film_roll, "fx-projector"},
        Look{TransitionKind::ink, "fx-brush-stroke"},
        Look{TransitionKind::lens_flare, "fx-cymbal-swell"},
        Look{TransitionKind::speed_ramp, "fx-zoom-hit"},
        Look{TransitionKind::cross_burn, "fx-paper-burn"},
        Look{TransitionKind::blur, "fx-air-swell"}})
    EXPECT_EQ(automatic_transition_sound(kind), sound);
}

TEST(TransitionSound, PickedSoundsMutedLanesAndMissingMedia) {
  Timeline f;
  qm_core::model::media::MediaRef m;
  m.id = MediaId::random();
  m.path = "/sounds/whoosh.wav";
  f.project.media.push_back(m);
  f.clip(TrackKind::Screen, 0, 1000);
  f.transition(f.clip(TrackKind::Screen, 1000, 1000), TransitionKind::dissolve, 400).sound_with =
      TransitionSound::media(m.id);
  f.transition(f.clip(TrackKind::Screen, 2000, 1000), TransitionKind::dissolve, 400).sound_with =
      TransitionSound::media(MediaId::random());  // not in the project: no cue
  // Switching the sound off must drop the cue even though the cut itself is valid.
  auto& off = f.transition(f.clip(TrackKind::Screen, 3000, 1000), TransitionKind::dissolve, 400);
  off.sound = false;
  off.sound_offset = Time{0};
  f.clip(TrackKind::Screen, 0, 1000).lane_index = 1;
  auto& muted = f.clip(TrackKind::Screen, 1000, 1000);
  muted.lane_index = 1;
  f.transition(muted, TransitionKind::dissolve, 400);
  // The lane is matched by track and index together, so muting lane 1 silences its transition but
  // leaves lane 0 of the same track alone.
  qm_core::model::timeline::LaneState lane;
  lane.key = {TrackKind::Screen, 1};
  lane.muted = true;
  f.project.timeline.lanes.push_back(lane);
  const auto cues = transition_cues(f.project);
  // Of the four transitions only the one at 1000 ms on lane 0 is left, with its media id resolved
  // to the file's path.
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0].source, SoundSource(SoundFile{"/sounds/whoosh.wav"}));
}

// A media sound becomes a one-shot at gain_percent × 0.8 %; a built-in sound the program does not
// ship leaves the transition silent and says so once.
TEST(TransitionSound, OneShotsFromMediaPresetsAndUnshippedBuiltIns) {
  const auto wav = media::fresh_work_dir() / "hit.wav";
  std::string err;
  ASSERT_TRUE(
      media::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=0.2",
                     "-ac", "2", "-c:a", "pcm_f32le", wav.string()},
                    &err))
      << err;
  // Only the first and fourth cues can give a sound; the others must be skipped without stopping
  // the rest.
  const std::vector<TransitionSoundCue> cues{
      {SoundFile{wav.string()}, Time{3000 * kMs}, Time{200 * kMs}, {}, 200},
      {BuiltinSoundName{"fx-test-unshipped"}, Time{3000 * kMs}, Time{200 * kMs}, {}, 100},
      {BuiltinSoundName{"fx-test-unshipped"}, Time{4000 * kMs}, Time{200 * kMs}, {}, 100},
      {BuiltinSoundName{"soft_tap"}, Time{4000 * kMs}, Time{200 * kMs}, {}, 100},
      {SoundFile{"/nonexistent/sound.wav"}, Time{0}, Time{0}, {}, 100},
  };
  // The message goes to stderr, so capturing has to begin before the call.
  testing::internal::CaptureStderr();
  const auto shots = transition_one_shots(cues);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_FLOAT_EQ(shots[0].gain, 1.6f);
  ASSERT_TRUE(shots[0].samples);
  // 0.2 s is 9600 frames, short enough to be kept whole.
  EXPECT_EQ(shots[0].samples->size(), 2u * 9600);
  // A preset name is synthesized with seed 1; short enough to play whole.
  EXPECT_FLOAT_EQ(shots[1].gain, 0.8f);
  ASSERT_TRUE(shots[1].samples);
  EXPECT_EQ(*shots[1].samples, sfx::synthesize(sfx::find_preset("soft_tap")->request(1)));
  // Two cues name the same sound, so a second match after the first would mean the message was
  // repeated.
  const auto first = said.find("fx-test-unshipped");
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find("fx-test-unshipped", first + 1), std::string::npos) << said;
  EXPECT_TRUE(said.starts_with("[audio] ")) << said;
}

}  // namespace
}  // namespace qm_engine::audio
