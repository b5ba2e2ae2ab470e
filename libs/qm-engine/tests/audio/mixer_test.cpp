/*
 * Builds small projects, lets AudioMixer::make turn their clips into sources, and reads the sound
 * back through mix, which gives the plain sum, or render, which adds mastering and metering. Test
 * files have samples that carry their own answer: a constant level shows a gain, a level that
 * rises with time shows a position, a lone click shows an exact frame. Several tests remove
 * entries from the mixer's source list to hear one source by itself. Consecutive calls share
 * state, namely open readers, the limiter's look-ahead and the expected next position, so the
 * order and spacing of calls matter.
 */
#include "qm/engine/audio/mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "audio/audio_test_media.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/engine/audio/source_reader.hpp"

namespace qm_engine::audio {
namespace mixer_test {
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;
using qm_core::MediaId;
using qm_core::model::animation::AnimProp;
using qm_core::model::animation::Keyframe;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;

// Timeline and source times are in microseconds; at 48 kHz, 480 frames are 10,000 of them.
constexpr std::int64_t kSec = 1000000;

// Constant 0.5 left and right (or left only), 48 kHz float WAV: gains read straight off it.
fs::path dc_file(const fs::path& dir, const std::string& name, const std::string& expr,
                 int seconds) {
  // The expression holds one formula per channel, separated by a bar: "0.5|0" is sound on the left
  // and silence on the right. Float samples avoid the rounding of 16-bit audio, which would be
  // coarser than the gain table's tolerance of 2e-6.
  const auto path = dir / name;
  std::string err;
  EXPECT_TRUE(media::ffmpeg(
      {"-f", "lavfi", "-i", "aevalsrc=" + expr + ":c=stereo:s=48000:d=" + std::to_string(seconds),
       "-c:a", "pcm_f32le", path.string()},
      &err))
      << err;
  return path;
}

// Collects media and clips into a project. A test finishes its changes before calling
// AudioMixer::make, because the sources are derived from the project at that moment.
struct Fixture {
  Project project = qm_core::model::project::new_project("mix");
  // The duration is taken on the caller's word and not measured from the file. One test uses this
  // to pass a 2 s file off as ten minutes long.
  MediaId add_media(const fs::path& path, std::int64_t duration_us) {
    qm_core::model::media::MediaRef m;
    m.id = MediaId::random();
    m.path = path.string();
    m.kind = qm_core::model::media::MediaKind::audio;
    m.duration = Time{duration_us};
    m.has_audio = true;
    project.media.push_back(m);
    return m.id;
  }
  Clip& add_clip(MediaId media, TrackKind track, std::int64_t start, std::int64_t duration,
                 std::uint16_t lane = 0) {
    // The kind follows from the track, with SoundEffect for tracks not named here, so a test that
    // wants screen video sets the kind itself afterwards.
    const ClipKind kind = track == TrackKind::Music        ? ClipKind::Music
                          : track == TrackKind::Microphone ? ClipKind::MicrophoneAudio
                                                           : ClipKind::SoundEffect;
    auto c = Clip::make(kind, track, Time{start}, Time{duration});
    c.media_id = media;
    c.lane_index = lane;
    project.timeline.clips.push_back(c);
    // The reference is good until the next add_clip, which may move the vector's elements. Finish
    // changing one clip before adding another.
    return project.timeline.clips.back();
  }
};

// A lane state of the fixture's project, added for the row to change.
qm_core::model::timeline::LaneState& lane(Fixture& f, TrackKind track, std::uint16_t index) {
  // A lane state applies to the clips whose track and lane index match its key.
  qm_core::model::timeline::LaneState state;
  state.key = {track, index};
  f.project.timeline.lanes.push_back(state);
  return f.project.timeline.lanes.back();
}

std::pair<float, float> frame_at(AudioMixer& mixer, std::int64_t t) {
  // One frame is two floats, left then right. Reading through mix leaves out the mastering that
  // render does.
  const auto s = mixer.mix(Time{t}, 1);
  return {s[0], s[1]};
}

Keyframe key(AnimProp prop, std::int64_t t, float v) {
  Keyframe k;
  k.property = prop;
  k.time = Time{t};
  k.value = v;
  return k;
}

// The mixer's gains as one table: each row sets up a project around a 0.5 DC music clip at
// 0..20 s on lane 0 and reads one frame.
TEST(AudioMixer, GainTable) {
  // Rows share the sound files, but each has its own project and mixer, so no gain or open reader
  // carries over from one row to the next.
  const auto dir = media::fresh_work_dir();
  const auto dc = dc_file(dir, "dc.wav", "0.5|0.5", 20);
  const auto left_only = dc_file(dir, "left.wav", "0.5|0", 20);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    std::string name;
    std::function<void(Fixture&, Clip&)> setup;
    std::int64_t t;
    float left, right;
  };
  // The cosine of 45 degrees, about 0.707. Balance turns down the side it moves away from by the
  // cosine of balance × 90 degrees and leaves the other at full level, so 0.5 gives 0.354 on the
  // left and 0.5 on the right.
  const float c45 = std::cos(1.5707964f * 0.5f);
  // Music ducked by 0.65 under a voice from 10 s to 12 s.
  const auto duck_under_voice = [&](Fixture& f, Clip& c) {
    // Set before add_clip, which may move the clips and leave c dangling. A duck of 0.65 leaves
    // 0.35 of the level, 0.175, while the voice lasts. The attack takes 250 ms and finishes as the
    // voice starts, so 9.875 s is its middle, with half the reduction: 0.5 × (1 - 0.325) = 0.3375.
    // The release is over 500 ms after the voice ends, at 12.5 s.
    c.duck = 0.65f;
    f.add_clip(f.add_media(dir / "silent.wav", 20 * kSec), TrackKind::Microphone, 10 * kSec,
               2 * kSec);
  };
  const std::vector<Row> rows = {
      {"plain", [](Fixture&, Clip&) {}, 5 * kSec, 0.5f, 0.5f},
      {"volume 0.5", [](Fixture&, Clip& c) { c.volume = 0.5f; }, 5 * kSec, 0.25f, 0.25f},
      {"volume key 3 plays at 2",
       [](Fixture&, Clip& c) { c.keyframes = {key(AnimProp::Volume, 0, 3)}; }, 5 * kSec, 1.0f,
       1.0f},
      {"volume key 1e30 plays at 2",
       [](Fixture&, Clip& c) { c.keyframes = {key(AnimProp::Volume, 0, 1e30f)}; }, 5 * kSec, 1.0f,
       1.0f},
      {"volume key NaN keeps the volume",
       [=](Fixture&, Clip& c) {
         // A NaN key is passed over and the clip's own volume counts. A NaN in that volume itself,
         // tested further down, silences the clip.
         c.volume = 0.5f;
         c.keyframes = {key(AnimProp::Volume, 0, nan)};
       },
       5 * kSec, 0.25f, 0.25f},
      {"balance 0.5", [](Fixture&, Clip& c) { c.balance = 0.5f; }, 5 * kSec, 0.5f * c45, 0.5f},
      {"balance -0.5", [](Fixture&, Clip& c) { c.balance = -0.5f; }, 5 * kSec, 0.5f, 0.5f * c45},
      {"balance key 0.5",
       [](Fixture&, Clip& c) { c.keyframes = {key(AnimProp::Balance, 0, 0.5f)}; }, 5 * kSec,
       0.5f * c45, 0.5f},
      {"balance 0.8 with lane 0.5",
       [](Fixture& f, Clip& c) {
         // The two balances add up to 1.3 and act as 1, fully right, so the left is 0. Multiplying
         // two separate balance gains would still leave about 0.11 there.
         c.balance = 0.8f;
         lane(f, TrackKind::Music, 0).mix.balance = 0.5f;
       },
       5 * kSec, 0.0f, 0.5f},
      {"lane volume 0.5", [](Fixture& f, Clip&) { lane(f, TrackKind::Music, 0).mix.volume = 0.5f; },
       5 * kSec, 0.25f, 0.25f},
      {"fade in smooth at its middle", [](Fixture&, Clip& c) { c.fade_in = Time{kSec}; }, kSec / 2,
       0.5f * std::sin(1.5707964f * 0.5f), 0.5f * std::sin(1.5707964f * 0.5f)},
      {"fade in even at its middle",
       [](Fixture&, Clip& c) {
         // Half way through, the even shape has a gain of 0.5, the smooth one sin 45° = 0.707 and
         // the fast one 0.75. The level of 0.5 in the file halves these again.
         c.fade_in = Time{kSec};
         c.fade_shape = sound::FadeShape::Even;
       },
       kSec / 2, 0.25f, 0.25f},
      {"fade in fast at its middle",
       [](Fixture&, Clip& c) {
         c.fade_in = Time{kSec};
         c.fade_shape = sound::FadeShape::Fast;
       },
       kSec / 2, 0.375f, 0.375f},
      {"fade out even at its middle",
       [](Fixture&, Clip& c) {
         // A 2 s fade at the end of a 20 s clip runs from 18 s to 20 s, which makes 19 s its
         // middle.
         c.fade_out = Time{2 * kSec};
         c.fade_shape = sound::FadeShape::Even;
       },
       19 * kSec, 0.25f, 0.25f},
      {"ducked: attack half way", duck_under_voice, 9875000, 0.5f * (1 - 0.5f * 0.65f),
       0.5f * (1 - 0.5f * 0.65f)},
      {"ducked: under the voice", duck_under_voice, 11 * kSec, 0.5f * 0.35f, 0.5f * 0.35f},
      {"ducked: released", duck_under_voice, 12500000, 0.5f, 0.5f},
      {"muted", [](Fixture&, Clip& c) { c.muted = true; }, 5 * kSec, 0, 0},
      {"volume NaN is silent", [=](Fixture&, Clip& c) { c.volume = nan; }, 5 * kSec, 0, 0},
      {"reversed makes no sound", [](Fixture&, Clip& c) { c.reverse = true; }, 5 * kSec, 0, 0},
      {"muted lane", [](Fixture& f, Clip&) { lane(f, TrackKind::Music, 0).muted = true; }, 5 * kSec,
       0, 0},
      {"another lane solos", [](Fixture& f, Clip&) { lane(f, TrackKind::Music, 1).solo = true; },
       5 * kSec, 0, 0},
      {"a titles lane solo does not count",
       [](Fixture& f, Clip&) { lane(f, TrackKind::Titles, 0).solo = true; }, 5 * kSec, 0.5f, 0.5f},
      {"its own lane solos", [](Fixture& f, Clip&) { lane(f, TrackKind::Music, 0).solo = true; },
       5 * kSec, 0.5f, 0.5f},
      {"left-only as mono",
       [&](Fixture& f, Clip& c) {
         // Mono averages the channels, (0.5 + 0) / 2 = 0.25, and puts the result on both sides.
         // Adding media grows another vector, so c stays valid here.
         c.media_id = f.add_media(left_only, 20 * kSec);
         c.channels = sound::ChannelMode::Mono;
       },
       5 * kSec, 0.25f, 0.25f},
      {"left-only swapped",
       [&](Fixture& f, Clip& c) {
         c.media_id = f.add_media(left_only, 20 * kSec);
         c.channels = sound::ChannelMode::Swap;
       },
       5 * kSec, 0.0f, 0.5f},
      {"left-only as left",
       [&](Fixture& f, Clip& c) {
         // Left copies the left channel to both sides at full level, with no halving as in mono.
         c.media_id = f.add_media(left_only, 20 * kSec);
         c.channels = sound::ChannelMode::Left;
       },
       5 * kSec, 0.5f, 0.5f},
      {"before the clip", [](Fixture&, Clip& c) { c.start = Time{kSec}; }, kSec / 2, 0, 0},
      {"zero-length clip", [](Fixture&, Clip& c) { c.duration = Time{0}; }, 0, 0, 0},
  };
  // The ducking rows only name this file when their setup runs, so it has to exist before the loop
  // starts.
  dc_file(dir, "silent.wav", "0|0", 20);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.project.presentation.mix.limit = false;
    const auto id = f.add_media(dc, 20 * kSec);
    f.add_clip(id, TrackKind::Music, 0, 20 * kSec);
    // Setup must run between adding the clip and making the mixer; a change to the project after
    // make would not reach the row's source.
    row.setup(f, f.project.timeline.clips.front());
    auto mixer = AudioMixer::make(f.project);
    const auto [l, r] = frame_at(mixer, row.t);
    EXPECT_NEAR(l, row.left, 2e-6f);
    EXPECT_NEAR(r, row.right, 2e-6f);
    // A further 100 ms through the full render path checks that rows with NaN or huge values leave
    // nothing non-finite in the output.
    const auto rendered = mixer.render(Time{row.t}, 4800);
    for (float v : rendered) ASSERT_TRUE(std::isfinite(v));
  }
}

// Checks which clips become sources, which of them are held in memory, and when readers open and
// close. The voice clip is reversed, so it yields a voice span for ducking but no source, leaving
// three sources for four clips.
TEST(AudioMixer, SpansSourcesAndPreloading) {
  const auto dir = media::fresh_work_dir();
  const auto dc = dc_file(dir, "dc.wav", "0.5|0.5", 2);
  Fixture f;
  const auto short_media = f.add_media(dc, 2 * kSec);
  // Both media entries name the same 2 s file. Only the stated length differs, and that decides
  // whether the looped clip is preloaded or streamed.
  const auto long_media = f.add_media(dc, 600 * kSec);  // said to be ten minutes
  auto& voice = f.add_clip(short_media, TrackKind::Microphone, 3 * kSec, kSec);
  voice.reverse = true;
  f.add_clip(short_media, TrackKind::Music, 0, 5 * kSec).looped = true;
  f.add_clip(long_media, TrackKind::Music, 0, 5 * kSec, 1).looped = true;
  f.add_clip(short_media, TrackKind::Music, 0, 5 * kSec, 2);  // not looped
  auto mixer = AudioMixer::make(f.project);
  // The reversed clip is silent but still makes the music duck.
  ASSERT_EQ(mixer.voice_spans.size(), 1u);
  EXPECT_EQ(mixer.voice_spans[0], (std::pair<Time, Time>{Time{3 * kSec}, Time{4 * kSec}}));
  ASSERT_EQ(mixer.sources.size(), 3u);
  // Source order follows clip order. Of the three, just the looped clip with a short stated length
  // is preloaded; the looped ten-minute one and the unlooped one are streamed.
  EXPECT_TRUE(mixer.sources[0].preloaded);
  EXPECT_FALSE(mixer.sources[1].preloaded);
  EXPECT_FALSE(mixer.sources[2].preloaded);
  ASSERT_TRUE(mixer.limiter);
  // This project leaves the limiter at its defaults: a ceiling of -1.5 dB, or 0.841 linear.
  EXPECT_NEAR(mixer.limiter->ceiling(), std::pow(10.0f, -1.5f / 20), 1e-6f);

  // The looped preloaded clip wraps past its 2 s of samples; the streamed ones end there.
  const auto wrapped = mixer.mix(Time{3500000}, 1);
  // At 3.5 s the preloaded clip is at 1.5 s of its second pass and gives 0.5. The two streamed
  // clips have run out of samples at 2 s and add nothing.
  EXPECT_NEAR(wrapped[0], 0.5f, 1e-6f);
  AudioMixer looped_only = AudioMixer::make(f.project);
  // Fresh mixers with entries erased separate the two halves of that sum. Erasing before the first
  // mix means no reader has been opened yet.
  looped_only.sources.erase(looped_only.sources.begin() + 1, looped_only.sources.end());
  EXPECT_NEAR(looped_only.mix(Time{3500000}, 1)[0], 0.5f, 1e-6f);
  AudioMixer streamed_only = AudioMixer::make(f.project);
  streamed_only.sources.erase(streamed_only.sources.begin());
  EXPECT_EQ(streamed_only.mix(Time{3500000}, 1)[0], 0.0f);
  // Going back to 1.5 s sounds both streamed clips again, 0.5 + 0.5. The plain sum may reach or
  // pass 1.0, since clipping belongs to render.
  EXPECT_NEAR(streamed_only.mix(Time{1500000}, 1)[0], 1.0f, 1e-6f);  // two streamed clips
  EXPECT_EQ(streamed_only.open_readers(), 2u);
  // A block after the sources' end closes their readers.
  streamed_only.mix(Time{6 * kSec}, 10);
  EXPECT_EQ(streamed_only.open_readers(), 0u);

  // Missing file: silence, no reader kept.
  Fixture missing;
  // Making a mixer does not need the file to exist. The failure to open shows up while rendering,
  // as zeros and no open reader.
  missing.add_clip(missing.add_media(dir / "gone.wav", 2 * kSec), TrackKind::Music, 0, 2 * kSec);
  auto quiet = AudioMixer::make(missing.project);
  for (float v : quiet.render(Time{0}, 4800)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(quiet.open_readers(), 0u);
}

// A built-in sound clip is made from its path and heard like a preloaded file.
TEST(AudioMixer, BuiltInSoundsAreHeard) {
  // The path comes from a name by way of a request, and the same path is then decoded directly to
  // learn its length for the media entry.
  const auto request = qm_engine::builtin::sfx_request_from_name("mouse_click", 0);
  ASSERT_TRUE(request.has_value());
  const std::string path = qm_engine::builtin::sfx_sound_and_length(*request);
  const auto samples = qm_engine::builtin::builtin_audio(path);
  ASSERT_TRUE(samples.has_value());
  Fixture f;
  // Two floats per frame and 48,000 frames per second. Multiplying before dividing keeps the
  // fraction of a second that integer division would drop.
  const auto id = f.add_media(path, std::int64_t(samples->size() / 2) * kSec / 48000);
  f.add_clip(id, TrackKind::SoundEffects, kSec, kSec);
  auto mixer = AudioMixer::make(f.project);
  ASSERT_EQ(mixer.sources.size(), 1u);
  // Unlike a file, a built-in sound is held in memory even though its clip is not looped.
  ASSERT_TRUE(mixer.sources[0].preloaded);
  float peak = 0;
  for (float v : mixer.render(Time{kSec}, 4800)) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.05f);
  for (float v : mixer.render(Time{0}, 4800)) ASSERT_EQ(v, 0.0f);  // before the clip
}

// Two touching clips on one lane: the later one's crossfade centres an overlap on the cut, and
// the two sine gains keep constant power across it, also when the later clip fades in itself.
TEST(AudioMixer, CrossfadeKeepsConstantPower) {
  const auto dir = media::fresh_work_dir();
  const auto dc = dc_file(dir, "dc.wav", "0.5|0.5", 20);
  struct Case {
    std::int64_t own_fade_in, touch_gap;
    float tolerance;  // a gap within the 1 ms touch leaves the two curves that far apart
  };
  // The first row is a plain cut, the second adds a 300 ms fade-in on the later clip, and the
  // third leaves a 0.5 ms gap that still counts as touching.
  for (const auto [own_fade_in, touch_gap, tolerance] :
       {Case{0, 0, 1e-4f}, Case{300000, 0, 1e-4f}, Case{0, 500, 3e-3f}}) {
    SCOPED_TRACE(own_fade_in + touch_gap);
    Fixture f;
    f.project.presentation.mix.limit = false;
    const auto id = f.add_media(dc, 20 * kSec);
    auto& a = f.add_clip(id, TrackKind::Music, 0, 5 * kSec);
    a.source_in = Time{kSec};
    auto& b = f.add_clip(id, TrackKind::Music, 5 * kSec + touch_gap, 5 * kSec);
    // The later clip has to start some way into its file: half of the 400 ms crossfade is taken
    // from before its in-point, so it is read from 7.8 s instead of 8 s. The earlier clip needs
    // the same 200 ms after its out-point, and has it, since 6 s is far from the end at 20 s.
    b.source_in = Time{8 * kSec};
    b.crossfade = Time{400000};
    b.fade_in = Time{own_fade_in};
    auto mixer = AudioMixer::make(f.project);
    ASSERT_EQ(mixer.sources.size(), 2u);
    // Both sides stretch by half the crossfade. With no gap, the earlier clip ends at 5.2 s and
    // the later one starts at 4.8 s, so the overlap is the full 400 ms.
    const auto& e = mixer.sources[0];
    const auto& l = mixer.sources[1];
    EXPECT_EQ(e.end.us, 5 * kSec + 200000);
    EXPECT_EQ(e.crossfade_out.us, 400000);
    EXPECT_EQ(l.start.us, 5 * kSec + touch_gap - 200000);
    EXPECT_EQ(l.source_in.us, 8 * kSec - 200000);
    EXPECT_EQ(l.crossfade_in.us, 400000);
    // Power of the two gains, read one source at a time.
    AudioMixer only_e = AudioMixer::make(f.project), only_l = AudioMixer::make(f.project);
    // One mixer keeps the earlier source and the other the later one, so each gain can be read
    // without the other added to it.
    only_e.sources.pop_back();
    only_l.sources.erase(only_l.sources.begin());
    // Samples every 20 ms, staying 10 ms clear of both ends of the overlap.
    for (std::int64_t t = l.start.us + 10000; t < e.end.us - 10000; t += 20000) {
      // Dividing by the file's level of 0.5 leaves the bare gain. If one gain is the sine and the
      // other the cosine of the same angle, their squares add up to 1; at the cut both are near
      // 0.707.
      const float ge = frame_at(only_e, t).first / 0.5f;
      const float gl = frame_at(only_l, t).first / 0.5f;
      ASSERT_NEAR(ge * ge + gl * gl, 1.0f, tolerance) << t;
    }
  }
  // No handle after the first clip's out-point: no crossfade at all.
  Fixture f;
  const auto id = f.add_media(dc, 20 * kSec);
  // This clip uses all 20 s of its file, so nothing is left to play past the cut. The crossfade is
  // dropped on both sides and the later clip keeps its own start.
  f.add_clip(id, TrackKind::Music, 0, 20 * kSec);
  auto& b = f.add_clip(id, TrackKind::Music, 20 * kSec, 5 * kSec);
  b.source_in = Time{kSec};
  b.crossfade = Time{400000};
  auto mixer = AudioMixer::make(f.project);
  EXPECT_EQ(mixer.sources[0].crossfade_out.us, 0);
  EXPECT_EQ(mixer.sources[1].start.us, 20 * kSec);
}

TEST(AudioMixer, EdgeRampAndFadeFromTransitions) {
  const auto dir = media::fresh_work_dir();
  const auto dc = dc_file(dir, "dc.wav", "0.5|0.5", 4);
  Fixture f;
  f.project.presentation.mix.limit = false;
  const auto id = f.add_media(dc, 4 * kSec);
  // Frames are 20.83 µs apart, so frame 1 at 20.8 µs is still before the clip and frame 2 at 41.7
  // µs is the first inside it.
  f.add_clip(id, TrackKind::Music, 35, 2 * kSec);
  auto mixer = AudioMixer::make(f.project);
  const auto block = mixer.mix(Time{0}, 400);
  EXPECT_EQ(block[0], 0.0f);
  EXPECT_EQ(block[2], 0.0f);  // frame 2: the source's first frame, ramp 0
  // A clip without fades still ramps up from zero. Frame 100 is part of the way up; full level is
  // there by frame 194, which is 192 frames or 4 ms after the start.
  EXPECT_LT(block[2 * 100], 0.5f);
  EXPECT_NEAR(block[2 * 194], 0.5f, 1e-6f);
  EXPECT_NEAR(block[2 * 300], 0.5f, 1e-6f);
}

// The sample map has one position more than the frames asked for, the last being where the next
// block starts. At double speed four frames give 0, 2, 4, 6 and 8, and zero frames still give the
// start.
TEST(SourceReader, SampleMapAndFallback) {
  const auto dir = media::fresh_work_dir();
  const auto dc = dc_file(dir, "dc.wav", "0.5|0.5", 1);
  MixSource s;
  s.speed = 2;
  s.timing.speed = 2;
  s.timing.duration = Time{kSec};
  EXPECT_EQ(speed_ramp_sample_map(s, Time{0}, 4), (std::vector<double>{0, 2, 4, 6, 8}));
  EXPECT_EQ(speed_ramp_sample_map(s, Time{0}, 0), (std::vector<double>{0}));
  s.path = (dir / "missing.wav").string();
  // Without a fallback a missing file yields no reader. Once a fallback path is set, the same call
  // opens that file instead.
  EXPECT_FALSE(open_source_reader(s, Time{0}, false));
  s.fallback_path = dc.string();
  auto reader = open_source_reader(s, Time{0}, false);
  ASSERT_TRUE(reader);
  EXPECT_NEAR(reader->read(10)[4], 0.5f, 1e-7f);
}

// Blocks of one export frame each (25 fps: 1,920 frames, 40 ms) against one render of the same
// ten seconds: bit for bit, with the limiter running.
TEST(AudioMixer, BlocksAreBitIdenticalToOneRender) {
  const auto dir = media::fresh_work_dir();
  const auto noise = dir / "noise.m4a";
  std::string err;
  // Compressed 44.1 kHz noise brings decoding and rate conversion into play. Noise also has no
  // repeats, so a shift by even one sample would show up as a difference.
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=20:c=pink:r=44100:a=0.7", "-ac", "2",
                             "-c:a", "aac", "-b:a", "128k", noise.string()},
                            &err))
      << err;
  struct Case {
    std::string name;
    std::function<void(Clip&)> setup;
  };
  const std::vector<Case> cases = {
      {"speed 1", [](Clip&) {}},
      {"speed 1.5", [](Clip& c) { c.speed = 1.5f; }},
      {"speed curve",
       [](Clip& c) {
         qm_core::model::speed_curve::SpeedCurve curve;
         // The speed rises from 0.5 to 1.8 and falls back to 0.8, so positions in the source are
         // not a fixed multiple of timeline time.
         curve.points = {{0.0f, 0.5f, {}}, {0.4f, 1.8f, {}}, {1.0f, 0.8f, {}}};
         c.speed_curve = curve;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const auto id = f.add_media(noise, 20 * kSec);
    // The clip runs from 0.3 s to 9.3 s, which puts silence, both fades and the clip's edges
    // inside the ten seconds compared.
    auto& clip = f.add_clip(id, TrackKind::Music, 300000, 9 * kSec);
    clip.source_in = Time{500000};
    clip.fade_in = Time{200000};
    clip.fade_out = Time{300000};
    clip.volume = 1.6f;  // drives the limiter
    c.setup(clip);
    auto whole_mixer = AudioMixer::make(f.project);
    ASSERT_EQ(whole_mixer.sources.size(), 1u);
    // Only the curve row may count as varying; a constant speed of 1.5 must not.
    EXPECT_EQ(qm_core::model::timing::varies(whole_mixer.sources[0].timing),
              c.name == "speed curve");
    const auto whole = whole_mixer.render(Time{0}, 10 * 48000);
    // A second mixer, so that no reader position or limiter state from the whole render helps the
    // blocks along.
    auto block_mixer = AudioMixer::make(f.project);
    std::vector<float> joined;
    for (int j = 0; j < 250; ++j) {
      // 250 blocks of 1,920 frames make the same 480,000 frames. Each starts exactly where the
      // last one ended, so readers and limiter carry on without a restart.
      const auto part = block_mixer.render(Time{j * 40000}, 1920);
      joined.insert(joined.end(), part.begin(), part.end());
    }
    ASSERT_EQ(joined.size(), whole.size());
    std::size_t differing = 0;
    // Adds 1 for a sample that differs at all; there is no tolerance.
    for (std::size_t i = 0; i < whole.size(); ++i) differing += whole[i] != joined[i];
    EXPECT_EQ(differing, 0u);
    // Two silent renders would match as well, so the sum of squares shows that there was sound to
    // compare.
    double energy = 0;
    for (float v : whole) energy += v * v;
    EXPECT_GT(energy, 1000.0);  // it really played
  }
}

// A click in the file is heard at its own sample once the limiter has primed.
TEST(AudioMixer, ClickLandsOnItsSampleThroughTheLimiter) {
  const auto dir = media::fresh_work_dir();
  // The file is zero but for frame 24,000, which is 0.9 on both channels. The commas inside the
  // formulas are escaped because ffmpeg's filter syntax would otherwise end the filter at them.
  const auto click =
      dc_file(dir, "click.wav", "if(eq(n\\,24000)\\,0.9\\,0)|if(eq(n\\,24000)\\,0.9\\,0)", 2);
  Fixture f;
  const auto id = f.add_media(click, 2 * kSec);
  f.add_clip(id, TrackKind::Music, 100000, 2 * kSec);
  auto mixer = AudioMixer::make(f.project);
  ASSERT_TRUE(mixer.limiter);
  std::vector<float> all;
  // Twenty 40 ms blocks cover 0.8 s, enough to reach the click at 0.6 s, frame 28,800. A limiter
  // delay left in the output would shift it by 240 frames, far outside the tolerance of one.
  for (int j = 0; j < 20; ++j) {
    const auto part = mixer.render(Time{j * 40000}, 1920);
    all.insert(all.end(), part.begin(), part.end());
  }
  std::size_t loudest = 0;
  for (std::size_t k = 0; k < all.size() / 2; ++k)
    if (std::abs(all[2 * k]) > std::abs(all[2 * loudest])) loudest = k;
  // 0.1 s of timeline before the clip, then 0.5 s into the file.
  EXPECT_NEAR(static_cast<double>(loudest), 0.6 * 48000, 1.0);
  // The click of 0.9 is above the default ceiling of 0.841, so it has to be turned down, yet must
  // stay clearly audible.
  EXPECT_LE(std::abs(all[2 * loudest]), mixer.limiter->ceiling());
  EXPECT_GT(std::abs(all[2 * loudest]), 0.5f);
}

// Checks what render adds to mix: clipping, meter snapshots and the phone check. The limiter is
// off, so an overload reaches the final clip.
TEST(AudioMixer, RenderMastersAndMeters) {
  const auto dir = media::fresh_work_dir();
  const auto dc = dc_file(dir, "left.wav", "0.8|0", 4);
  Fixture f;
  f.project.presentation.mix.limit = false;
  const auto id = f.add_media(dc, 4 * kSec);
  f.add_clip(id, TrackKind::Music, 0, 4 * kSec).volume = 2.0f;  // 1.6: clipped to 1
  auto mixer = AudioMixer::make(f.project);
  EXPECT_EQ(mixer.render(Time{kSec}, 10)[0], 1.0f);
  EXPECT_TRUE(mixer.render(Time{kSec}, 0).empty());

  mixer.level_queue = std::make_shared<LevelQueue>();
  // A snapshot covers 1,200 frames, or 25 ms. 3,000 frames make two full ones and a last one of
  // 600 frames, which is recorded too.
  mixer.render(Time{2 * kSec}, 3000);
  auto snaps = mixer.level_queue->snapshots();
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(snaps[0].time, 2 * kSec);
  EXPECT_EQ(snaps[1].time, 2 * kSec + 25000);
  EXPECT_EQ(snaps[2].time, 2 * kSec + 50000);
  // The output peak is taken after clipping and reads 1.0, while the lane level below is taken
  // before it and shows the true 0.8 × 2 = 1.6.
  EXPECT_EQ(snaps[0].peak_left, 1.0f);
  EXPECT_EQ(snaps[0].peak_right, 0.0f);
  ASSERT_EQ(snaps[0].lane_levels.size(), 1u);
  EXPECT_NEAR(snaps[0].lane_levels[0].peak, 1.6f, 1e-5f);
  EXPECT_EQ(snaps[0].limiter_reduction_db, 0.0f);
  mixer.render(Time{kSec}, 1200);  // jumped back: the queue starts again
  EXPECT_EQ(mixer.level_queue->snapshots().size(), 1u);

  // Phone check: a left-only signal comes out on both channels at half level.
  mixer.phone_check = true;
  const auto phone = mixer.render(Time{3 * kSec}, 4800);
  EXPECT_NEAR(phone[2 * 4000], phone[2 * 4000 + 1], 1e-7f);
}

// Even an empty project has a limiter to prime. 480 frames from 0 move the expected next position
// to 10,000 µs, and a call for zero frames still sets it to that call's own time.
TEST(AudioMixer, LimiterPrimesOnlyOnAJump) {
  Fixture f;
  auto mixer = AudioMixer::make(f.project);
  ASSERT_TRUE(mixer.limiter);
  mixer.render(Time{0}, 480);
  EXPECT_TRUE(mixer.primed);
  EXPECT_EQ(mixer.next_position.us, 10000);
  mixer.render(Time{0}, 0);
  EXPECT_EQ(mixer.next_position.us, 0);
}

// There is no reading before the first samples arrive, and one second of them is enough for one.
// The value is the -0.691 offset of the loudness formula plus 10 log10(1e-12) = -120, a floor that
// keeps digital silence from becoming minus infinity.
TEST(LoudnessMeter, SilenceIsBelowTheGate) {
  LoudnessMeter meter;
  EXPECT_FALSE(meter.short_term_lufs());
  std::vector<float> silence(2 * 48000, 0.0f);
  meter.feed(silence);
  ASSERT_TRUE(meter.short_term_lufs());
  EXPECT_NEAR(*meter.short_term_lufs(), -120.691, 1e-9);
}

}  // namespace mixer_test
}  // namespace qm_engine::audio

namespace qm_engine::audio {
namespace mixer_test {

// Clips of 0.3 and 0.5 share lane 0, and a clip of 0.5 at half volume sits on lane 1.
TEST(AudioMixer, LanePeaksOneShotsAndEmptyMixes) {
  const auto dir = media::fresh_work_dir();
  const auto quiet = dc_file(dir, "quiet.wav", "0.3|0.3", 2);
  const auto loud = dc_file(dir, "loud.wav", "0.5|0.5", 2);
  Fixture f;
  f.project.presentation.mix.limit = false;
  f.add_clip(f.add_media(quiet, 2 * kSec), TrackKind::Music, 0, 2 * kSec);
  f.add_clip(f.add_media(loud, 2 * kSec), TrackKind::Music, 0, 2 * kSec);
  f.add_clip(f.add_media(loud, 2 * kSec), TrackKind::Music, 0, 2 * kSec, 1).volume = 0.5f;
  auto mixer = AudioMixer::make(f.project);
  mixer.mix(Time{kSec}, 1200);
  EXPECT_TRUE(mixer.lane_peaks.empty());  // only while a level queue listens
  mixer.level_queue = std::make_shared<LevelQueue>();
  mixer.mix(Time{kSec}, 2400);
  const auto music = static_cast<std::uint8_t>(TrackKind::Music);
  // Entries hold the 1,200-frame slot, the lane, the track and the peak. Lane 0 reports 0.5, its
  // loudest source, and not the sum of 0.8.
  EXPECT_EQ(
      mixer.lane_peaks,
      (std::vector<LanePeak>{
          {0, 0, music, 0.5f}, {1, 0, music, 0.5f}, {0, 1, music, 0.25f}, {1, 1, music, 0.25f}}));
  // An empty mix also clears the peaks of the previous call, so stale levels are not left behind.
  EXPECT_TRUE(mixer.mix(Time{kSec}, 0).empty());
  EXPECT_TRUE(mixer.lane_peaks.empty());

  // A one-shot that started 1,000 frames before the block plays from its 1,001st frame.
  AudioMixer shots;
  // Sample values equal their frame number, negated on the right, so the output tells which frame
  // is playing.
  auto ramp = std::make_shared<std::vector<float>>();
  for (int i = 0; i < 3000; ++i) {
    ramp->push_back(static_cast<float>(i));
    ramp->push_back(static_cast<float>(-i));
  }
  // A frame lasts 125/6 µs, so 1,000 frames are 20,833 µs after integer division. The block opens
  // on ramp frame 1000 at gain 0.5, which is 500. The 2,000 frames left end at block frame 1999,
  // and silence follows.
  shots.one_shots.push_back({ramp, Time{kSec - 1000 * 125 / 6}, 0.5f});
  shots.one_shots.push_back({ramp, Time{5 * kSec}, 1.0f});  // after the block
  const auto block = shots.mix(Time{kSec}, 2500);
  EXPECT_EQ(block[0], 500.0f);
  EXPECT_EQ(block[1], -500.0f);
  EXPECT_EQ(block[2 * 1999], 0.5f * 2999);
  EXPECT_EQ(block[2 * 2000], 0.0f);
  for (float v : AudioMixer().render(Time{0}, 512)) ASSERT_EQ(v, 0.0f);
}

// Within 25 ms of where the last block left it a reader goes on; further away it reopens.
TEST(AudioMixer, ReaderContinuesAcrossSmallJumpsAndReopensOnLargeOnes) {
  const auto dir = media::fresh_work_dir();
  const auto clock = dc_file(dir, "clock.wav", "t/10|t/10", 4);  // the sample tells its time
  Fixture f;
  f.project.presentation.mix.limit = false;
  f.add_clip(f.add_media(clock, 4 * kSec), TrackKind::Music, 0, 4 * kSec);
  struct Case {
    std::int64_t jump_us;
    double heard_source_s;
  };
  // After the first block the reader stands at 1.010 s. A jump of 20 ms asks for 1.030 s, but the
  // reader goes on and 1.010 s is heard; a jump of 30 ms reopens it, and the 1.040 s asked for is
  // heard.
  for (const auto [jump_us, heard] : {Case{20000, 1.010}, Case{30000, 1.040}}) {
    auto mixer = AudioMixer::make(f.project);
    mixer.mix(Time{kSec}, 480);  // 1.000 to 1.010 s
    const auto next = mixer.mix(Time{kSec + 10000 + jump_us}, 480);
    EXPECT_NEAR(next[0] * 10.0, heard, 0.0005) << jump_us;
  }
}

TEST(AudioMixer, TransitionsGiveFiveMillisecondFades) {
  const auto dir = media::fresh_work_dir();
  const auto dc = dc_file(dir, "dc.wav", "0.5|0.5", 4);
  Fixture f;
  const auto id = f.add_media(dc, 4 * kSec);
  auto& first = f.add_clip(id, TrackKind::Screen, 0, kSec);
  // add_clip gives a clip on the screen track the SoundEffect kind, so the kind is corrected here
  // and for the next two clips.
  first.kind = ClipKind::ScreenVideo;
  auto& second = f.add_clip(id, TrackKind::Screen, kSec, kSec);
  second.kind = ClipKind::ScreenVideo;
  second.transition_in = qm_core::model::clip::ClipTransition{};
  auto& third = f.add_clip(id, TrackKind::Screen, 2 * kSec, kSec);
  third.kind = ClipKind::ScreenVideo;
  // The third clip has a fade-in but no transition. Its own 100 ms must survive, and the second
  // clip before it must not gain a fade-out.
  third.fade_in = Time{kSec / 10};
  auto mixer = AudioMixer::make(f.project);
  ASSERT_EQ(mixer.sources.size(), 3u);
  EXPECT_EQ(mixer.sources[0].fade_in.us, 0);
  EXPECT_EQ(mixer.sources[0].fade_out.us, 5000);  // the next clip comes in with a transition
  EXPECT_EQ(mixer.sources[1].fade_in.us, 5000);
  EXPECT_EQ(mixer.sources[1].fade_out.us, 0);
  EXPECT_EQ(mixer.sources[2].fade_in.us, kSec / 10);
  EXPECT_EQ(mixer.sources[0].duck_attack.us, 250000);
  EXPECT_EQ(mixer.sources[0].duck_release.us, 500000);
}

// Limits are applied while the source is made, without the file being there. A pitch of 24
// semitones would be a ratio of 4 and is held at 2; speed 0 is raised to 0.01. The rate is the
// product of the two, 0.02.
TEST(AudioMixer, PitchAndSpeedAreClamped) {
  Fixture f;
  const auto id = f.add_media("/nonexistent.wav", kSec);
  auto& c = f.add_clip(id, TrackKind::Music, 0, kSec);
  c.pitch = 24;
  c.speed = 0;
  auto mixer = AudioMixer::make(f.project);
  ASSERT_EQ(mixer.sources.size(), 1u);
  EXPECT_DOUBLE_EQ(mixer.sources[0].pitch_ratio, 2.0);
  EXPECT_DOUBLE_EQ(mixer.sources[0].speed, 0.01);
  EXPECT_DOUBLE_EQ(mixer.sources[0].rate, 0.02);
}

}  // namespace mixer_test
}  // namespace qm_engine::audio

namespace qm_engine::audio {
namespace mixer_test {

// The limiter's look-ahead carries over when the next call is within 2 ms of the last one's
// end; further away it is filled again at the new position.
TEST(AudioMixer, LimiterContinuesWithinTwoMillisecondsAndRePrimesBeyond) {
  const auto dir = media::fresh_work_dir();
  const auto clock = dc_file(dir, "clock.wav", "t/10|t/10", 2);
  Fixture f;
  f.add_clip(f.add_media(clock, 2 * kSec), TrackKind::Music, 0, 2 * kSec);
  struct Case {
    std::int64_t off_us;
    bool continues;
  };
  // The limiter holds the sound of 10 to 15 ms after the first call. Starting 2 ms late still
  // counts as going on, so the held 10 ms sample comes out first: 0.010 / 10 = 0.0010. At 3 ms the
  // look-ahead is refilled and the output starts from 13 ms, or 0.0013.
  for (const auto [off_us, continues] : {Case{2000, true}, Case{3000, false}}) {
    SCOPED_TRACE(off_us);
    auto mixer = AudioMixer::make(f.project);
    mixer.render(Time{0}, 480);  // 0 to 10 ms; the look-ahead now holds 10 to 15 ms
    const auto next = mixer.render(Time{10000 + off_us}, 480);
    if (continues) {
      EXPECT_NEAR(next[0], 0.0010f, 2e-5f);
    } else {
      EXPECT_GT(next[0], 0.00125f);
    }
  }
}

TEST(AudioMixer, SnapshotTimesAreTruncatedProducts) {
  AudioMixer mixer;
  mixer.level_queue = std::make_shared<LevelQueue>();
  mixer.render(Time{0}, 42 * 1200);
  const auto snaps = mixer.level_queue->snapshots();
  ASSERT_EQ(snaps.size(), 42u);
  // Slot 41 starts at 41 × 25 ms, exactly 1,025,000 µs. The floating-point product lands just
  // below that, and truncation makes it one less; rounding would break this value.
  EXPECT_EQ(snaps[41].time, 1024999);
  // After 1.05 s the loudness is still marked as not valid, though the field already carries the
  // floor value for silence.
  EXPECT_EQ(snaps[41].loudness_valid, 0u);
  EXPECT_NEAR(snaps[41].short_term_lufs, -120.691f, 1e-3f);
}

}  // namespace mixer_test
}  // namespace qm_engine::audio
