// Click and key-press sounds: the synthesized click family measured by ffmpeg (levels, pitch
// by zero crossings), where each click and key of a recording's input log plays, and the
// mixed program sound read back through ffmpeg's silence detector and level statistics.

#include "audio/interaction_sounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <regex>

#include "audio/audio_test_media.hpp"
#include "audio/sfx_synth.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_engine::audio {
namespace interaction_sounds_test {
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
// Project times are 64-bit microsecond counts, so one second is 1,000,000 of them.
constexpr std::int64_t kSec = 1000000;

// One statistic of ffmpeg's astats: of the whole file, or of its first channel.
double astat(const fs::path& wav, const std::string& key, bool overall = true) {
  // astats prints its figures to ffmpeg's log and the null muxer throws the audio away, so the
  // captured error text is the whole result.
  std::string err;
  EXPECT_EQ(media::run_program({"ffmpeg", "-hide_banner", "-nostats", "-i", wav.string(), "-af",
                                "astats", "-f", "null", "-"},
                               {}, &err),
            0);
  // The channel sections and the overall one use the same labels, and the search below stops at
  // its first match. Cutting the log at the wanted heading keeps a figure of channel 1 from being
  // taken for the whole file. Without the heading the full log is searched.
  const auto from = overall ? err.find("Overall") : err.find("Channel: 1");
  const std::string part = from == std::string::npos ? err : err.substr(from);
  std::smatch m;
  const std::regex re(key + ": ([-0-9.]+)");
  EXPECT_TRUE(std::regex_search(part, m, re)) << key << " in\n" << err;
  // The expectation above records a miss but does not return, so a value is still needed. NAN
  // makes the callers' comparisons fail too.
  return m.empty() ? NAN : std::stod(m[1]);
}

// Expected lengths are frames at 48 kHz: 2,880 is 0.06 s and 2,400 is 0.05 s. A requested 0.01 s
// is raised to 0.02 s (960 frames), 45 s is cut to 30 s (1,440,000 frames), and a NaN length
// yields no samples at all.
TEST(SfxSynth, LengthsPitchesAndSeeds) {
  using sfx::SynthVoice;
  // The request's fields run voice, pitch, seed, length; an empty length asks for the voice's own.
  const struct {
    const char* what;
    sfx::SynthRequest request;
    std::size_t frames;
  } cases[] = {
      {"click at its own length", {SynthVoice::click, 1, 0, std::nullopt}, 2880},
      {"tick at its own length", {SynthVoice::tick, 1, 0, std::nullopt}, 2400},
      {"too short: 0.02 s", {SynthVoice::click, 1, 0, 0.01f}, 960},
      {"too long: 30 s", {SynthVoice::tick, 1, 3, 45.0f}, 1440000},
      {"a length that is no number", {SynthVoice::click, 1, 0, NAN}, 0},
  };
  for (const auto& c : cases) {
    const auto s = sfx::synthesize(c.request);
    ASSERT_EQ(s.size(), 2 * c.frames) << c.what;
    // The NaN row ends here. On an empty vector the index size() - 1 below would wrap around to a
    // huge number.
    if (s.empty()) continue;
    EXPECT_EQ(s[s.size() - 1], 0.0f) << c.what << ": ends in silence";
    EXPECT_EQ(s[s.size() - 2], 0.0f) << c.what;
    float peak = 0;
    for (const float v : s) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 0.5f) << c.what;
    EXPECT_GT(peak, 0.05f) << c.what;
    // The right room's lines are longer: once the first echoes arrive the sides differ.
    bool sides_differ = false;
    // Frame 1300 is about 27 ms in. The 960-frame click never enters the loop, so its flag stays
    // false, which is what the expectation after it asks of sounds that short.
    for (std::size_t i = 1300; i < c.frames && !sides_differ; ++i)
      sides_differ = s[2 * i] != s[2 * i + 1];
    EXPECT_EQ(sides_differ, c.frames > 1300) << c.what;
  }
  auto click = [](float pitch, std::uint32_t seed) {
    return sfx::synthesize({sfx::SynthVoice::click, pitch, seed, std::nullopt});
  };
  // The same pitch and seed must repeat sample for sample, while another seed must change the
  // sound. The three lines after that pin the pitch range through equal output: 0.1 acts as 0.25,
  // 10 acts as 4, and NaN acts as 1.
  EXPECT_EQ(click(1, 5), click(1, 5));
  EXPECT_NE(click(1, 0), click(1, 1));
  EXPECT_EQ(click(0.1f, 2), click(0.25f, 2));
  EXPECT_EQ(click(10, 2), click(4, 2));
  EXPECT_EQ(click(NAN, 2), click(1, 2));
}

// Lookup ignores case and blanks at the ends, and takes a single space or hyphen for an
// underscore. Runs of spaces are not merged and an inner tab is not converted, so both of those
// miss, as do empty and all-blank names.
TEST(SfxSynth, PresetLookup) {
  const struct {
    const char* name;
    const char* found;  // nullptr: none
  } cases[] = {
      {"soft_tap", "soft_tap"}, {"  Soft Tap\n", "soft_tap"},   {"SOFT-TAP", "soft_tap"},
      {"soft  tap", nullptr},   {"soft\ttap", nullptr},         {"", nullptr},
      {" \t ", nullptr},        {"mouse_click", "mouse_click"}, {"Progress Tick", "progress_tick"}};
  for (const auto& c : cases) {
    const auto* p = sfx::find_preset(c.name);
    if (!c.found) {
      EXPECT_EQ(p, nullptr) << c.name;
    } else {
      ASSERT_NE(p, nullptr) << c.name;
      EXPECT_EQ(p->name, c.found);
    }
  }
  const auto* soft = sfx::find_preset("soft_tap");
  ASSERT_NE(soft, nullptr);
  EXPECT_EQ(soft->voice, sfx::SynthVoice::click);
  EXPECT_EQ(soft->pitch, 0.8f);
}

TEST(SfxSynth, LevelsAndPitchAsFfmpegMeasuresThem) {
  const auto dir = media::fresh_work_dir();
  // The loudness step sets an RMS of 0.1 (−20 dBFS) unless that would lift a peak above 0.5
  // (−6.02 dBFS); the 3 ms fade at the end barely moves either. A click's ping is F × pitch:
  // its zero-crossing rate is 2 F pitch / 48000.
  const struct {
    // The expected ping scales with the preset's pitch: 2000 Hz at pitch 1 becomes 1600 Hz for
    // soft_tap at 0.8.
    const char* preset;
    double hz;
  } cases[] = {{"mouse_click", 2000}, {"soft_tap", 1600}, {"tab_snap", 3060}};
  for (const auto& c : cases) {
    const auto* p = sfx::find_preset(c.preset);
    ASSERT_NE(p, nullptr);
    const auto wav = dir / (std::string(c.preset) + ".wav");
    ASSERT_TRUE(media::write_wav_f32(wav, sfx::synthesize(p->request(1))));
    const double peak = astat(wav, "Peak level dB");
    const double rms = astat(wav, "RMS level dB");
    EXPECT_LE(peak, -6.02 + 0.05) << c.preset;
    EXPECT_LE(rms, -20 + 0.05) << c.preset;
    // The two upper bounds alone would also pass for a sound that is far too quiet. Requiring the
    // nearer of the two limits to be within 0.3 dB shows that one of them really set the level.
    EXPECT_LT(std::min(std::abs(peak + 6.02), std::abs(rms + 20)), 0.3)
        << c.preset << ": " << peak << " " << rms;
    // Read from channel 1, not from the overall section. For 2000 Hz the rate is 2 × 2000 / 48000
    // = 0.083, and 15 % either way is allowed because the click is more than a pure sine.
    const double crossings = astat(wav, "Zero crossings rate", false);
    EXPECT_NEAR(crossings, 2 * c.hz / 48000, 0.15 * 2 * c.hz / 48000) << c.preset;
  }
}

// A project with a work directory of its own. Only the input log is written to disk; the media
// entry merely names a screen.mkv.
struct Recording {
  Project project = qm_core::model::project::new_project("clicks");
  fs::path dir = media::fresh_work_dir();
  // A silent 60 s recording whose log holds `log_json`, on the interaction sounds track.
  Clip& add(const std::string& log_json, std::int64_t start, std::int64_t source_in,
            std::int64_t duration) {
    // Numbering by the media count gives a second recording in the same project its own log file.
    const auto log = dir / ("input" + std::to_string(project.media.size()) + ".json");
    std::ofstream(log) << log_json;
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = (dir / "screen.mkv").string();
    m.kind = qm_core::model::media::MediaKind::video;
    m.duration = Time{60 * kSec};
    m.input = log.string();
    project.media.push_back(m);
    auto c = Clip::make(ClipKind::InteractionSound, TrackKind::InteractionSounds, Time{start},
                        Time{duration});
    c.media_id = m.id;
    c.source_in = Time{source_in};
    project.timeline.clips.push_back(c);
    // The clip was copied into the vector, so later changes must go through this reference.
    // Another add may move the vector's elements and leave it dangling.
    return project.timeline.clips.back();
  }
};

// A log time t lands at clip start + (t - source_in) / speed. With start 10 s and source_in 4 s,
// the click at 5 s plays at 11 s, while the click at 3.9 s and key 0 at 3 s fall before the source
// range and are dropped.
TEST(InteractionSounds, ClicksAndKeysLandThroughTheClipsTimeMap) {
  Recording r;
  // Clicks at 5 s and 3.9 s; keys 0 to 5, key 0 before the clip's source range.
  r.add(R"({"clicks":[[5000000,5100000,0.5,0.5,0],[3900000,3950000,0.5,0.5,0]],
            "keys":[{"label":"a","t":3000000},{"label":"b","t":4500000},
                    {"label":"c","t":5000000},{"label":"d","t":5500000},
                    {"label":"e","t":6000000},{"label":"f","t":6500000}]})",
        10 * kSec, 4 * kSec, 8 * kSec)
      .volume = 1.5f;
  const auto sounds = click_and_typing_sounds(r.project);
  ASSERT_TRUE(sounds.click);
  ASSERT_EQ(sounds.typing.size(), 4u);
  EXPECT_NE(*sounds.typing[0], *sounds.typing[1]) << "four different key sounds";

  // These pointers lead into the project's own clip vector, so the speed change further down is
  // seen through them. Adding a clip after this point could invalidate them.
  std::vector<const Clip*> audible;
  for (const auto& c : r.project.timeline.clips) audible.push_back(&c);
  const auto shots = interaction_one_shots(audible, r.project, sounds);
  // The clip's volume times the sounds volume gives 0.675; keys are a further 0.8 lower, at 0.54.
  const float gain = 1.5f * 0.45f;
  // Clicks come first, then keys in log order. Key n plays sound n % 4, counted over the whole log
  // and not just the keys that are heard: the first audible key is number 1 and plays typing[1],
  // and key 4 wraps to typing[0].
  const struct {
    std::int64_t at;
    const DecodedAudio* sound;
    float gain;
  } want[] = {{11 * kSec, &sounds.click, gain},
              {10500000, &sounds.typing[1], 0.8f * gain},
              {11 * kSec, &sounds.typing[2], 0.8f * gain},
              {11500000, &sounds.typing[3], 0.8f * gain},
              {12 * kSec, &sounds.typing[0], 0.8f * gain},
              {12500000, &sounds.typing[1], 0.8f * gain}};
  ASSERT_EQ(shots.size(), std::size(want));
  for (std::size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(shots[i].start.us, want[i].at) << i;
    EXPECT_EQ(shots[i].samples, *want[i].sound) << i;
    EXPECT_FLOAT_EQ(shots[i].gain, want[i].gain) << i;
  }

  // At double speed the recording's second 5 lands half a second after the clip starts.
  r.project.timeline.clips[0].speed = 2;
  const auto fast = interaction_one_shots(audible, r.project, sounds);
  ASSERT_FALSE(fast.empty());
  EXPECT_EQ(fast[0].start.us, 10500000);
}

// Each row changes a copy of the project, then counts the shots that remain. Switching off or
// misnaming one family must leave the other playing.
TEST(InteractionSounds, SwitchedOffUnknownOrUnreadableGiveNothing) {
  Recording r;
  r.add(R"({"clicks":[[5000000,5100000,0.5,0.5,0]],"keys":[{"label":"a","t":5000000}]})", 10 * kSec,
        4 * kSec, 8 * kSec);
  std::vector<const Clip*> audible{&r.project.timeline.clips[0]};
  const struct {
    const char* what;
    std::function<void(Project&)> change;
    std::size_t clicks, keys;
  } cases[] = {
      {"both on", [](Project&) {}, 1, 1},
      {"clicks off", [](Project& p) { p.presentation.sounds.clicks = false; }, 0, 1},
      {"typing off", [](Project& p) { p.presentation.sounds.typing = false; }, 1, 0},
      {"an unknown click sound", [](Project& p) { p.presentation.sounds.click_sound = "nope"; }, 0,
       1},
      {"an unknown key sound", [](Project& p) { p.presentation.sounds.typing_sound = ""; }, 1, 0},
      {"another track", [](Project& p) { p.timeline.clips[0].track = TrackKind::SoundEffects; }, 0,
       0},
      {"an unreadable log",
       [&](Project& p) {
         // The copies share one log file on disk, so this rewrite is not confined to the row's own
         // project. The row then moves on to a fresh path whose text does not parse at all, and
         // expects no shots rather than a failure.
         std::ofstream(*p.media[0].input) << "{\"clicks\": 3}";
         p.media[0].input = *p.media[0].input + ".other";  // not cached yet
         std::ofstream(*p.media[0].input) << "not json";
       },
       0, 0},
  };
  for (const auto& c : cases) {
    Project p = r.project;
    c.change(p);
    // Pointers must lead to the changed copy's clips; the original's would hide the row's change
    // of track.
    std::vector<const Clip*> heard{&p.timeline.clips[0]};
    const auto sounds = click_and_typing_sounds(p);
    const auto shots = interaction_one_shots(heard, p, sounds);
    std::size_t clicks = 0, keys = 0;
    for (const auto& s : shots) (s.samples == sounds.click ? clicks : keys) += 1;
    EXPECT_EQ(clicks, c.clicks) << c.what;
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

// With the limiter off and key sounds off, the block holds just the click at its plain gain. It
// lands at 11 s on the timeline and the block runs from 10.75 s to 11.25 s, which puts its onset
// at 0.25 s.
TEST(InteractionSounds, TheMixPlaysTheClickAtItsMoment) {
  Recording r;
  r.project.presentation.mix.limit = false;
  r.project.presentation.sounds.typing = false;
  r.add(R"({"clicks":[[5000000,5100000,0.5,0.5,0]]})", 10 * kSec, 4 * kSec, 8 * kSec);
  auto mixer = AudioMixer::make(r.project);
  ASSERT_EQ(mixer.one_shots.size(), 1u);
  // Half a second around the click, as the program sound.
  const auto block = mixer.render(Time{10750000}, 24000);
  const auto wav = r.dir / "mix.wav";
  ASSERT_TRUE(media::write_wav_f32(wav, block));
  std::string err;
  // Anything below -60 dB for at least 50 ms counts as silence, so the 250 ms lead-in is reported
  // and its end marks the onset.
  ASSERT_EQ(media::run_program({"ffmpeg", "-hide_banner", "-nostats", "-i", wav.string(), "-af",
                                "silencedetect=noise=-60dB:d=0.05", "-f", "null", "-"},
                               {}, &err),
            0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(err, m, std::regex("silence_end: ([0-9.]+)"))) << err;
  // The loudest the click gets is its own peak times the sounds volume of 0.45.
  EXPECT_NEAR(std::stod(m[1]), 0.25, 0.002) << "the click starts 250 ms into the block";
  const auto* preset = sfx::find_preset("mouse_click");
  const auto alone = sfx::synthesize(preset->request(1));
  float peak = 0;
  for (const float v : alone) peak = std::max(peak, std::abs(v));
  // A factor of 0.45 is about -6.9 dB, so a click peaking at 0.5 would read close to -13 dB here.
  EXPECT_NEAR(astat(wav, "Peak level dB"), 20 * std::log10(0.45 * peak), 0.1);
}

}  // namespace interaction_sounds_test
}  // namespace qm_engine::audio
