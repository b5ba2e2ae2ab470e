// The sound tools on sounds made by ffmpeg: loudness as heard alone, checked against ffmpeg's
// own BS.1770 meter; loudness matching and the automatic mix setting ordinary edit values as
// one undo step; and lining clips up by sound, checked against the offsets the fixtures were
// cut with.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/listen.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_mixing_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace listen = qm_engine::audio::listen;
using nlohmann::json;
using qm_core::ClipId;
using qm_core::MediaId;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Timeline times are whole microseconds, so 4 * kSecond places a clip at 4 s.
constexpr std::int64_t kSecond = 1'000'000;

// Stereo 48 kHz files made by ffmpeg, and what ffmpeg's meter hears in them.
class Sounds {
 public:
  // Runs ffmpeg on a generated source and writes `name`.wav into the temporary folder. The failure
  // check is an EXPECT because ASSERT can't be used in a function that returns a value, so a
  // failed run still returns the path.
  fs::path make(const std::string& name, const std::string& source,
                const std::string& filter = "") {
    const fs::path file = tmp_.path() / (name + ".wav");
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source};
    if (!filter.empty()) argv.insert(argv.end(), {"-af", filter});
    // Float samples keep quiet fixtures free of 16-bit rounding. With -y, a name used twice in one
    // test replaces the earlier file, so files needed together must have different names.
    argv.insert(argv.end(), {"-ar", "48000", "-ac", "2", "-c:a", "pcm_f32le", "-y", file.native()});
    const auto made = media_tools::run(argv);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }
  // A 1 kHz tone at `gain` (of ffmpeg's 1/8 full scale) for `seconds`.
  fs::path tone(const std::string& name, double gain, double seconds = 3) {
    // std::to_string writes six decimals, enough for the smallest gain used here: 0.5 / 16 becomes
    // 0.031250.
    return make(name, "sine=f=1000:r=48000:d=" + std::to_string(seconds),
                "volume=" + std::to_string(gain));
  }
  fs::path silence(const std::string& name) { return make(name, "anullsrc=r=48000:cl=stereo:d=2"); }
  // ffmpeg's integrated loudness of a file.
  static double ffmpeg_lufs(const fs::path& file) {
    // The ebur128 filter prints its summary to the log on stderr, which is why r.err is searched
    // below. Adding "-v error", as make() does, would hide that summary.
    const auto r = media_tools::run(
        {"ffmpeg", "-nostats", "-i", file.native(), "-af", "ebur128", "-f", "null", "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::smatch m;
    // The match starts at the summary's heading, because the filter also logs running "I:" values
    // while it measures and those aren't the final figure.
    const std::regex integrated(R"(Integrated loudness:\s*\n\s*I:\s*(-?[0-9.]+) LUFS)");
    EXPECT_TRUE(std::regex_search(r.err, m, integrated)) << r.err;
    // With no match the failure is already recorded, and 0.0 is returned rather than parsing an
    // empty string, on which std::stod would throw.
    return m.empty() ? 0.0 : std::stod(m[1].str());
  }

 private:
  // Holds the generated files, so the paths handed out are meant for use within the life of this
  // object.
  qm_mcp_test::TempDir tmp_;
};

// Clip::make wants a kind as well as a track, and this picks the one that goes with each track.
// Tracks without a case of their own fall to InteractionSound.
qm_core::model::clip::ClipKind kind_on(TrackKind track) {
  using K = qm_core::model::clip::ClipKind;
  switch (track) {
    case TrackKind::Screen:
      return K::ScreenVideo;
    case TrackKind::Camera:
      return K::CameraVideo;
    case TrackKind::Broll:
      return K::Broll;
    case TrackKind::Microphone:
      return K::MicrophoneAudio;
    case TrackKind::SystemAudio:
      return K::SystemAudio;
    case TrackKind::Music:
      return K::Music;
    case TrackKind::SoundEffects:
      return K::SoundEffect;
    default:
      return K::InteractionSound;
  }
}

// A project of sound clips, each on its own media entry; the host holds it.
class Mixing : public ::testing::Test {
 protected:
  // The project a test builds up before a host exists. The listen functions are called on it
  // directly, while the tools work on the host that open() makes from it.
  Project project_ = tools_support::project_with();

  // Adds a new media entry and a clip that points to it, even when the file was added before, so
  // two clips of one file have different media ids. Without a length the clip covers the whole
  // file. It returns the id rather than a reference, since a later push_back may move the clips.
  ClipId add(const fs::path& file, TrackKind track, std::int64_t start_us = 0,
             std::optional<std::int64_t> length_us = std::nullopt, std::uint16_t lane = 0) {
    qm_core::model::media::MediaRef media;
    media.id = MediaId::random();
    media.path = file.native();
    media.kind = qm_core::model::media::MediaKind::audio;
    media.has_audio = true;
    const auto probed = media_tools::probe(file);
    const double seconds = std::stod(probed.at("format").at("duration").get<std::string>());
    // Rounded rather than cut, so a product that lands just under a whole microsecond doesn't lose
    // one.
    media.duration = Time{static_cast<std::int64_t>(std::llround(seconds * 1e6))};
    project_.media.push_back(media);
    Clip c = Clip::make(kind_on(track), track, Time{start_us},
                        Time{length_us.value_or(media.duration->us)});
    c.media_id = media.id;
    c.lane_index = lane;
    project_.timeline.clips.push_back(c);
    return c.id;
  }
  // Finds a clip in project_ for changes made before the host is opened. The reference holds only
  // until the next add(), which may move the vector's contents.
  Clip& clip(const ClipId& id) {
    for (Clip& c : project_.timeline.clips)
      if (c.id == id) return c;
    throw std::runtime_error("no such clip");
  }

  // Builds the host from project_ as it stands, so clips and their settings must be in place
  // first.
  void open() { host_.emplace(project_); }
  // Opens the host on the first call if the test hasn't done so. Loops over cases depend on this:
  // after host_.reset(), the next call builds a new host from the new project_.
  json call(std::string_view name, json args = json::object()) {
    if (!host_) open();
    return qm_mcp::dispatch::call_tool(*host_, name, std::move(args));
  }
  // For calls that must succeed. On an error it records the failure and returns a null json, on
  // which a following at() throws and ends the test.
  json answer(std::string_view name, json args = json::object()) {
    const json result = call(name, std::move(args));
    EXPECT_FALSE(is_error(result)) << result.dump();
    return is_error(result) ? json() : first_json(result);
  }
  // For calls that must be refused. The text is returned in either case, so an unexpected success
  // shows up in the caller's comparison as well.
  std::string error(std::string_view name, json args = json::object()) {
    const json result = call(name, std::move(args));
    EXPECT_TRUE(is_error(result)) << result.dump();
    return first_text(result);
  }
  // Copies the project out of the host, so that states before and after a tool can be compared.
  // The host must be open already, as it isn't opened here. The optional is there because the copy
  // is made inside the callback, and value() throws if the callback never ran.
  Project now() {
    std::optional<Project> copy;
    (void)host_->with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    return copy.value();
  }
  // Collects the label of each undo step in the document's order. Tests use it to show that a tool
  // made one step, or none when it refused or only tried. Like now(), it needs an open host.
  std::vector<std::string> undo_labels() {
    std::vector<std::string> out;
    (void)host_->with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      for (const auto& step : d.undo_steps()) out.push_back(step.label);
      return json(nullptr);
    });
    return out;
  }
  // The id must be in `p`, since the lookup is dereferenced unchecked. The reference points into
  // `p`: with now_clip(now(), id) the project lasts only to the end of that expression, so a field
  // has to be read there and then.
  const Clip& now_clip(const Project& p, const ClipId& id) { return *p.timeline.find_clip(id); }

  Sounds sounds_;
  std::optional<qm_mcp::MemoryHost> host_;
};

// ---- Loudness heard alone, against ffmpeg's meter ----

TEST_F(Mixing, LoudnessOfAClipMatchesFfmpegsMeter) {
  struct Case {
    const char* name;
    std::string source;
    std::string filter;
  };
  // In the bursts row the level is full for the first 0.7 s of every 2 s and 0.003, about 50 dB
  // lower, for the rest.
  const std::vector<Case> cases = {
      {"quiet tone", "sine=f=1000:r=48000:d=3", "volume=0.3"},
      {"loud tone", "sine=f=440:r=48000:d=4", "volume=3"},
      {"pink noise", "anoisesrc=c=pink:a=0.1:r=48000:d=5:seed=7", ""},
      // Bursts over near-silence: the relative gate drops the quiet part.
      {"bursts", "anoisesrc=c=white:a=0.2:r=48000:d=6:seed=3",
       "volume=eval=frame:volume='if(lt(mod(t\\,2)\\,0.7)\\,1\\,0.003)'"},
      {"low hum", "sine=f=60:r=48000:d=3", "volume=4"},
  };
  // The project isn't reset between rows, so by the last one five clips lie on top of each other
  // from time 0. Each must still measure as if it were alone.
  for (const Case& c : cases) {
    const fs::path file = sounds_.make(c.name, c.source, c.filter);
    const ClipId id = add(file, TrackKind::Microphone);
    const auto ours = listen::clip_loudness(project_, id);
    ASSERT_TRUE(ours) << c.name;
    const double theirs = Sounds::ffmpeg_lufs(file);
    std::printf("[loudness] %s: %.3f LUFS, ffmpeg %.1f LUFS\n", c.name, *ours, theirs);
    // ffmpeg prints one decimal, so its rounding alone can account for 0.05 of this tolerance.
    EXPECT_NEAR(*ours, theirs, 0.15) << c.name;
  }
}

TEST_F(Mixing, LoudnessIgnoresTheClipsOwnLevels) {
  const ClipId id = add(sounds_.tone("tone", 0.5), TrackKind::Microphone);
  const ClipId other = add(sounds_.tone("other", 1.0), TrackKind::Microphone, 0, std::nullopt, 1);
  // Taken after both add() calls, because the second push_back could have moved the first clip and
  // left the reference dangling.
  Clip& c = clip(id);
  // The voice sound is part of how the clip sounds, so it is set before the plain measure.
  c.voice = qm_core::model::sound::VoiceFx{};
  // Measured before the volume, mute, fades, ducking and volume key below are set, so the second
  // measure shows whether any of them leaks in.
  const double plain = listen::clip_loudness(project_, id).value();
  c.volume = 0.25f;
  c.muted = true;
  c.fade_in = Time{kSecond};
  c.fade_out = Time{kSecond};
  c.duck = 0.8f;
  c.keyframes.push_back(
      {.property = qm_core::model::animation::AnimProp::Volume, .time = Time{0}, .value = 0.1f});
  // Heard alone: the louder clip beside it doesn't count either.
  EXPECT_NEAR(listen::clip_loudness(project_, id).value(), plain, 1e-9);
  // The listening copy holds that clip only, its voice sound kept for loudness.
  const auto kept = listen::solo_project(project_, id, true);
  // An ASSERT, since the lines below dereference the optional and index its first clip.
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->timeline.clips.size(), 1u);
  EXPECT_TRUE(kept->timeline.clips[0].voice);
  EXPECT_EQ(kept->timeline.clips[0].keyframes.size(), 0u);
  // With false as the last argument the same copy comes without the voice sound, so that flag
  // alone decides whether it stays.
  EXPECT_FALSE(listen::solo_project(project_, id, false)->timeline.clips[0].voice);
  (void)other;
}

TEST_F(Mixing, NoLoudnessForSilenceShortSoundsOrUnknownClips) {
  const ClipId silent = add(sounds_.silence("silence"), TrackKind::Microphone);
  // This tone is at full gain, so its length and not its level is what leaves it without a
  // loudness: 0.3 s doesn't fill one 400 ms block of the BS.1770 measure.
  const ClipId short_one = add(sounds_.tone("short", 1, 0.3), TrackKind::Microphone);
  EXPECT_FALSE(listen::clip_loudness(project_, silent));
  EXPECT_FALSE(listen::clip_loudness(project_, short_one));
  EXPECT_FALSE(listen::clip_loudness(project_, ClipId::random()));
}

// The gain is 10^((target − measured) / 20), held between 0 and 2. From −20 to −14 is +6 dB, or
// about 1.995, just under the cap. From −30 to −14 would be about 6.3 and is held to 2. From 2000
// to −16 is so far down that it comes out as 0.
TEST(LoudnessMatchGain, IsTheLevelDifferenceHeldToZeroToTwo) {
  struct Case {
    double measured, target;
    float gain;
  };
  for (const Case& c : std::vector<Case>{{-20, -14, static_cast<float>(std::pow(10.0, 0.3))},
                                         {-30, -14, 2.0f},
                                         {-14, -20, static_cast<float>(std::pow(10.0, -0.3))},
                                         {-16, -16, 1.0f},
                                         {2000, -16, 0.0f}})
    EXPECT_FLOAT_EQ(qm_engine::audio::loudness_match_gain(c.measured, c.target), c.gain)
        << c.measured << " → " << c.target;
  // A measure that isn't a number passes through instead of being turned into a bound. It needs
  // isnan, because NaN is equal to nothing, itself included.
  EXPECT_TRUE(std::isnan(qm_engine::audio::loudness_match_gain(NAN, -16)));
}

// ---- clips_match_loudness ----

TEST_F(Mixing, MatchLoudnessTargetsTheMiddleTake) {
  // Three takes about 6 dB apart; the default target is the middle one's level.
  const fs::path quiet = sounds_.tone("quiet", 0.25), middle = sounds_.tone("middle", 0.5),
                 loud = sounds_.tone("loud", 1.0);
  // The loud take is added first and the middle one last, on a second microphone lane, so neither
  // level order nor request order matches the order expected in the answer.
  const ClipId a = add(loud, TrackKind::Camera);
  const ClipId b = add(quiet, TrackKind::Microphone);
  const ClipId c = add(middle, TrackKind::Microphone, 0, std::nullopt, 1);
  open();
  // The ids are sent out of order and b is sent twice; the answer must still list a, b and c once
  // each.
  const json out =
      answer("clips_match_loudness",
             {{"clip_ids", {b.to_string(), a.to_string(), c.to_string(), b.to_string()}}});
  const double mid = Sounds::ffmpeg_lufs(middle);
  EXPECT_NEAR(out.at("target_lufs").get<double>(), mid, 0.15);
  EXPECT_EQ(out.at("left_alone"), 0);
  // In timeline order, each id once.
  ASSERT_EQ(out.at("clips").size(), 3u);
  const std::vector<ClipId> order = {a, b, c};
  const std::vector<fs::path> files = {loud, quiet, middle};
  const Project p = now();
  // Gains of 1.0, 0.25 and 0.5 lie 6.02 dB apart, so against the middle take the loud one needs a
  // volume near 0.5, the quiet one near 2.0, right at the cap, and the middle one stays near 1.0.
  for (std::size_t i = 0; i < 3; ++i) {
    const json& e = out["clips"][i];
    EXPECT_EQ(e.at("clip"), order[i].to_string());
    // The kind belongs to the entries of audio_auto_mix, not to this tool's.
    EXPECT_FALSE(e.contains("kind"));
    const double was = Sounds::ffmpeg_lufs(files[i]);
    EXPECT_NEAR(e.at("was_lufs").get<double>(), was, 0.15);
    const float volume = now_clip(p, order[i]).volume;
    EXPECT_NEAR(volume, std::pow(10.0, (out["target_lufs"].get<double>() - was) / 20), 0.03);
    // The volume set, to the nearest hundredth.
    EXPECT_NEAR(e.at("volume").get<double>(), std::round(double(volume) * 100.0) / 100.0, 1e-9);
  }
  // Three volumes changed, yet one undo takes them all back.
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Match loudness"});
}

TEST_F(Mixing, MatchLoudnessMiddleOfTwoIsTheUpperAndCountsEachTakesVolume) {
  struct Case {
    const char* name;
    float loud_volume;
    json target;      // as given
    double expected;  // offset from the loud take's loudness, or an absolute target
    bool absolute;
  };
  // A volume of 0.125 is −18 dB. The quiet take lies 12 dB under the loud one, so turning the loud
  // one down puts it 6 dB below the quiet one. The targets −6 and −40 are the two ends of the
  // allowed range, and both must be accepted.
  const std::vector<Case> cases = {
      // Two takes ~12 dB apart at volume 1: the upper of the two middle values.
      {"even count", 1.0f, nullptr, 0.0, false},
      // The loud take turned down 18 dB sits below the quiet one, which is then the upper.
      {"volume counts", 0.125f, nullptr, 0.0, false},
      {"at the top", 1.0f, -6, -6.0, true},
      {"at the bottom", 1.0f, -40, -40.0, true},
  };
  const fs::path quiet = sounds_.tone("quiet", 0.25), loud = sounds_.tone("loud", 1.0);
  const double loud_lufs = Sounds::ffmpeg_lufs(loud), quiet_lufs = Sounds::ffmpeg_lufs(quiet);
  for (const Case& c : cases) {
    project_ = tools_support::project_with();
    // Without the reset, call() would keep using the host of the row before and its clips.
    host_.reset();
    const ClipId q = add(quiet, TrackKind::Microphone);
    const ClipId l = add(loud, TrackKind::Camera);
    clip(l).volume = c.loud_volume;
    json args = {{"clip_ids", {q.to_string(), l.to_string()}}};
    // A null target means the argument is left out, which makes the tool choose the target itself.
    if (!c.target.is_null()) args["target_lufs"] = c.target;
    const json out = answer("clips_match_loudness", args);
    double want = c.absolute ? c.expected : loud_lufs;
    // This row is picked by its name, so renaming it in the table would make the test expect the
    // loud take's level.
    if (std::string(c.name) == "volume counts") want = quiet_lufs;
    EXPECT_NEAR(out.at("target_lufs").get<double>(), want, 0.15) << c.name;
  }
}

TEST_F(Mixing, MatchLoudnessLeavesKeyedAndSilentClipsAlone) {
  const ClipId keyed = add(sounds_.tone("keyed", 0.5), TrackKind::Microphone);
  const ClipId silent = add(sounds_.silence("silent"), TrackKind::Microphone, 4 * kSecond);
  const ClipId heard = add(sounds_.tone("heard", 0.25), TrackKind::Camera);
  // A volume key at time 0 is enough to make the clip one whose level the tool must not set.
  clip(keyed).keyframes.push_back(
      {.property = qm_core::model::animation::AnimProp::Volume, .time = Time{0}, .value = 0.5f});
  clip(keyed).volume = 0.7f;
  open();
  const json out = answer("clips_match_loudness",
                          {{"clip_ids", {keyed.to_string(), silent.to_string(), heard.to_string()}},
                           {"target_lufs", -30}});
  // The two left alone are the keyed clip and the silent one. They are counted but get no entry,
  // so the list holds only the clip that was changed.
  EXPECT_EQ(out.at("left_alone"), 2);
  EXPECT_EQ(out.at("target_lufs").get<double>(), -30.0);
  ASSERT_EQ(out.at("clips").size(), 1u);
  EXPECT_EQ(out["clips"][0].at("clip"), heard.to_string());
  // An exact comparison is right here, as the value must not have been touched at all.
  EXPECT_EQ(now_clip(now(), keyed).volume, 0.7f);
}

// Three takes, one of them 24 dB too quiet: the two that can reach the target land on it (as
// heard alone afterwards), and the one the volume cap of 2 holds back is named in the notes with
// what it lacks, as ffmpeg's meter puts it.
TEST_F(Mixing, MatchLoudnessNamesTheTakeTheVolumeCapLeavesShort) {
  // The whisper has a sixteenth of the first take's gain, which is 24 dB less.
  const fs::path first = sounds_.tone("first", 0.5), second = sounds_.tone("second", 0.4),
                 whisper = sounds_.tone("whisper", 0.5 / 16);
  const ClipId a = add(first, TrackKind::Microphone);
  const ClipId b = add(second, TrackKind::Microphone, 3 * kSecond);
  const ClipId c = add(whisper, TrackKind::Microphone, 6 * kSecond);
  clip(c).label = "Take 3";
  open();
  // The first take then needs +3 dB, a volume of about 1.41, and the second, 1.9 dB quieter, about
  // 1.77. Both stay under 2, so only the whisper meets the cap.
  const double target = Sounds::ffmpeg_lufs(first) + 3;
  const json out = answer(
      "clips_match_loudness",
      {{"clip_ids", {a.to_string(), b.to_string(), c.to_string()}}, {"target_lufs", target}});
  const Project p = now();
  for (const ClipId& id : {a, b}) {
    // The meter hears the clip at its own level; the clip's volume is what the match set.
    const auto heard = listen::clip_loudness(p, id);
    ASSERT_TRUE(heard.has_value());
    // clip_loudness leaves the clip's volume out, so it is added here in decibels to get the level
    // that is really heard.
    EXPECT_NEAR(*heard + 20 * std::log10(now_clip(p, id).volume), target, 0.5);
  }
  EXPECT_FALSE(out["clips"][0].contains("short_by_lu"));
  EXPECT_FALSE(out["clips"][1].contains("short_by_lu"));
  EXPECT_FLOAT_EQ(now_clip(p, c).volume, 2.0f);
  // A volume of 2 adds 6 dB where about 27 are needed, so some 21 LU should be missing.
  const double short_by = target - (Sounds::ffmpeg_lufs(whisper) + 20 * std::log10(2.0));
  // Checks the fixture itself: if the whisper came near the target, the checks on the note would
  // prove little.
  ASSERT_GT(short_by, 10.0);
  EXPECT_NEAR(out["clips"][2].at("short_by_lu").get<double>(), short_by, 0.2);
  ASSERT_EQ(out.at("notes").size(), 1u);
  const std::string note = out["notes"][0];
  // The note gives the label for the reader and the id for the next call.
  EXPECT_NE(note.find("\"Take 3\" (" + c.to_string() + ") couldn't be matched"), std::string::npos)
      << note;
  // The number in the note must be the reported one written with one decimal, so the two can't
  // disagree.
  EXPECT_NE(note.find(fmt::format("{:.1f} LU under the target",
                                  out["clips"][2].at("short_by_lu").get<double>())),
            std::string::npos)
      << note;
}

TEST_F(Mixing, MatchLoudnessRefusals) {
  const ClipId silent = add(sounds_.silence("silent"), TrackKind::Microphone);
  const ClipId heard = add(sounds_.tone("heard", 0.5), TrackKind::Camera, 3 * kSecond);
  struct Case {
    json args;
    const char* text;
  };
  // A missing list and an unknown id get the same answer, while a value of the wrong type is
  // refused with the tool and argument named. The refused target is echoed in the form it was
  // sent: 1e9 is a floating-point value and prints as 1000000000.0, while −60 is an integer and
  // has no decimal.
  const std::vector<Case> cases = {
      {json::object(), "none of those clips are in the project"},
      {{{"clip_ids", "not a list"}},
       "clips_match_loudness: clip_ids: invalid type: string \"not a list\", expected an array"},
      {{{"clip_ids", {heard.to_string()}}, {"target_lufs", "-20"}},
       "clips_match_loudness: target_lufs: invalid type: string \"-20\", expected a number"},
      {{{"clip_ids", {ClipId::random().to_string()}}}, "none of those clips are in the project"},
      {{{"clip_ids", {silent.to_string()}}}, "none of those clips have sound to listen to"},
      // A target no volume can sensibly reach is refused, not moved to the nearest bound.
      {{{"clip_ids", {heard.to_string()}}, {"target_lufs", 1e9}},
       "target_lufs must be from −40 to −6 LUFS (voice is usually −16); got 1000000000.0"},
      {{{"clip_ids", {heard.to_string()}}, {"target_lufs", -60}},
       "target_lufs must be from −40 to −6 LUFS (voice is usually −16); got -60"},
      {{{"clip_ids", {heard.to_string()}}, {"target_lufs", 0}},
       "target_lufs must be from −40 to −6 LUFS (voice is usually −16); got 0"},
  };
  open();
  for (const Case& c : cases)
    EXPECT_EQ(error("clips_match_loudness", c.args), c.text) << c.args.dump();
  // One check after the whole table is enough, since a step left by any refusal would still be
  // there.
  EXPECT_TRUE(undo_labels().empty());

  // A host built without a project: each sound tool must answer with an error here.
  qm_mcp::MemoryHost empty;
  for (const char* tool :
       {"clips_match_loudness", "audio_auto_mix", "audio_sync", "multicam_sync"}) {
    const json result = qm_mcp::dispatch::call_tool(empty, tool, json::object());
    EXPECT_TRUE(is_error(result)) << tool;
  }
}

// ---- audio_auto_mix ----

TEST_F(Mixing, AutoMixLevelsEachClassDucksMusicAndSwitchesTheLimiterOn) {
  // The microphone and camera clips are the voices, so the b-roll clip counts as footage. The
  // gains all differ from one another or belong to different kinds of sound, so levelling has real
  // work to do.
  const ClipId mic = add(sounds_.tone("mic", 0.3), TrackKind::Microphone);
  const ClipId cam = add(sounds_.tone("cam", 0.8), TrackKind::Camera);
  const ClipId song =
      add(sounds_.make("song", "anoisesrc=c=pink:a=0.3:r=48000:d=4:seed=1"), TrackKind::Music);
  const ClipId hit = add(sounds_.tone("hit", 0.6, 1), TrackKind::SoundEffects);
  const ClipId footage = add(sounds_.tone("footage", 1.5), TrackKind::Broll);
  const ClipId muted = add(sounds_.tone("muted", 0.4), TrackKind::Music, 0, std::nullopt, 1);
  clip(muted).muted = true;
  // Music with volume keys keeps its volume but still ducks.
  const ClipId keyed = add(sounds_.tone("keyed", 0.4), TrackKind::Music, 0, std::nullopt, 2);
  clip(keyed).keyframes.push_back(
      {.property = qm_core::model::animation::AnimProp::Volume, .time = Time{0}, .value = 0.5f});
  clip(keyed).volume = 0.9f;
  // The limiter starts switched off with a peak of its own, so the test can tell switching it on
  // from replacing the whole mix setting.
  project_.presentation.mix.limit = false;
  project_.presentation.mix.peak = -2.0f;
  open();

  const json out = answer("audio_auto_mix");
  EXPECT_EQ(out.at("voice"), (json{{"clips", 2}, {"lufs", -16.0}, {"clear_voice_added_to", 2}}));
  // The two are the song and the keyed clip, which counts as music although its volume isn't set.
  // The muted one doesn't count.
  EXPECT_EQ(out.at("music").at("clips"), 2);
  EXPECT_EQ(out.at("music").at("lufs").get<double>(), -26.0);
  EXPECT_EQ(out.at("sound_effects"), (json{{"clips", 1}, {"lufs", -20.0}}));
  EXPECT_EQ(out.at("footage_sound"), (json{{"clips", 1}, {"lufs", -20.0}}));
  EXPECT_EQ(out.at("limit_peaks"), true);
  EXPECT_EQ(out.at("applied"), true);
  // Read as raw text, because parsed numbers would hide the form: −16 and −16.0 compare equal in
  // json. The long 0.6000000238418579 is the float 0.6 widened to a double. Being a dry run, this
  // call must leave the single undo step expected below as it is.
  const std::string text = first_text(call("audio_auto_mix", {{"dry_run", true}}));
  EXPECT_NE(text.find(R"("ducks_under_voice":0.6000000238418579)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("lufs":-16.0)"), std::string::npos) << text;

  // Report entries in class order: voices, music, effects, footage.
  std::vector<std::pair<std::string, std::string>> kinds;
  // The keyed clip has no entry, because entries stand for clips whose volume is set.
  for (const json& e : out.at("clips")) kinds.emplace_back(e.at("clip"), e.at("kind"));
  EXPECT_EQ(kinds, (std::vector<std::pair<std::string, std::string>>{
                       {mic.to_string(), "voice"},
                       {cam.to_string(), "voice"},
                       {song.to_string(), "music"},
                       {hit.to_string(), "sound effect"},
                       {footage.to_string(), "footage sound"}}));
  const Project p = now();
  for (const ClipId& v : {mic, cam}) {
    // An ASSERT, since the next line dereferences the voice.
    ASSERT_TRUE(now_clip(p, v).voice);
    EXPECT_EQ(*now_clip(p, v).voice, qm_core::model::sound::VoiceFx{});
  }
  EXPECT_FLOAT_EQ(now_clip(p, song).duck, 0.6f);
  EXPECT_FLOAT_EQ(now_clip(p, keyed).duck, 0.6f);
  // The clip ducks like the other music, but its own volume stays exactly as it was.
  EXPECT_EQ(now_clip(p, keyed).volume, 0.9f);
  EXPECT_EQ(now_clip(p, song).duck_under, qm_core::model::clip::DuckUnder::Voice);
  // A muted clip is passed over completely, so it doesn't get the ducking the other music gets.
  EXPECT_FALSE(now_clip(p, muted).duck > 0);
  EXPECT_TRUE(p.presentation.mix.limit);
  EXPECT_EQ(p.presentation.mix.peak, -2.0f);
  // Each levelled clip now measures at its class's target (the mix heard alone, at its volume).
  for (const auto& [id, target] :
       std::vector<std::pair<ClipId, double>>{{hit, -20.0}, {footage, -20.0}}) {
    auto solo = p;
    const double at_one = listen::clip_loudness(solo, id).value();
    // Measured at its own level, then the volume the mix set is added in decibels; the sum must be
    // the target of the class.
    EXPECT_NEAR(at_one + 20 * std::log10(now_clip(p, id).volume), target, 0.05);
  }
  // Voice sounds, volumes, ducking and the limiter were all changed, and one undo covers them.
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Auto mix"});

  // Again: the same volumes, no clear voice added and no presentation edit.
  const json again = answer("audio_auto_mix");
  // Both voices have their clear voice from the first run, so there is none left to add.
  EXPECT_EQ(again.at("voice").at("clear_voice_added_to"), 0);
  // Keys the entries by clip id, so the comparison doesn't depend on their order.
  const auto by_clip = [](json entries) {
    std::map<std::string, json> out;
    for (json& e : entries) {
      // The key is copied before the entry is moved from; the other way round, the id would
      // already be gone.
      const std::string key = e.at("clip");
      out[key] = std::move(e);
    }
    return out;
  };
  // Equal volumes on a second run show that each is worked out from the clip's own level, not
  // multiplied onto the volume set before.
  EXPECT_EQ(by_clip(again.at("clips")), by_clip(out.at("clips")));
  const Project q = now();
  EXPECT_EQ(q.presentation, p.presentation);
}

TEST_F(Mixing, AutoMixClassesByWhatIsOnTheTimeline) {
  struct Case {
    const char* name;
    std::vector<TrackKind> tracks;
    int voices, music, footage;
    double music_lufs, ducks;
  };
  // Without a voice, music takes the −16 target itself and has nothing to duck under. In the last
  // row a voice is present, so the music target reads −26 though there is no music, and the
  // ducking is 0.
  const std::vector<Case> cases = {
      {"b-roll speaks when nothing else does",
       {TrackKind::Broll, TrackKind::Music},
       1,
       1,
       0,
       -26.0,
       0.6000000238418579},
      {"music alone", {TrackKind::Music}, 0, 1, 0, -16.0, 0.0},
      {"system sound is in no class",
       {TrackKind::SystemAudio, TrackKind::Microphone},
       1,
       0,
       0,
       -26.0,
       0.0},
  };
  const fs::path tone = sounds_.tone("tone", 0.5);
  for (const Case& c : cases) {
    project_ = tools_support::project_with();
    host_.reset();
    std::vector<ClipId> ids;
    // One file serves for every clip, so the track alone can decide the class.
    for (std::size_t i = 0; i < c.tracks.size(); ++i) ids.push_back(add(tone, c.tracks[i]));
    const json out = answer("audio_auto_mix");
    EXPECT_EQ(out.at("voice").at("clips"), c.voices) << c.name;
    EXPECT_EQ(out.at("voice").at("clear_voice_added_to"), c.voices) << c.name;
    EXPECT_EQ(out.at("music").at("clips"), c.music) << c.name;
    EXPECT_EQ(out.at("footage_sound").at("clips"), c.footage) << c.name;
    EXPECT_EQ(out.at("music").at("lufs").get<double>(), c.music_lufs) << c.name;
    EXPECT_EQ(out.at("music").at("ducks_under_voice").get<double>(), c.ducks) << c.name;
    // The system sound clip keeps its volume.
    if (c.tracks.front() == TrackKind::SystemAudio) {
      EXPECT_EQ(now_clip(now(), ids[0]).volume, 1.0f);
    }
  }
}

TEST_F(Mixing, AutoMixGivesNoClearVoiceOnALaneWithAVoiceAndChangesNothingOnADryRun) {
  const ClipId mic = add(sounds_.tone("mic", 0.5), TrackKind::Microphone);
  const ClipId own = add(sounds_.tone("own", 0.5), TrackKind::Microphone, 4 * kSecond);
  // The state of microphone lane 1, with a voice sound of its own. A clip belongs to it by having
  // the same track and lane number.
  qm_core::model::timeline::LaneState lane;
  lane.key = {TrackKind::Microphone, 1};
  lane.mix.voice = qm_core::model::sound::VoiceFx{};
  lane.mix.voice->preset = qm_core::model::sound::VoicePreset::Warm;
  project_.timeline.lanes.push_back(lane);
  // Moves this clip onto that lane, while the other stays on lane 0, which has no voice sound.
  clip(own).lane_index = 1;
  open();
  const Project before = now();
  const json dry = answer("audio_auto_mix", {{"dry_run", true}});
  EXPECT_EQ(dry.at("applied"), false);
  // Only the clip on lane 0 would get a clear voice, but both clips are levelled, as the next line
  // shows.
  EXPECT_EQ(dry.at("voice").at("clear_voice_added_to"), 1);
  EXPECT_EQ(dry.at("clips").size(), 2u);
  // The whole project is compared, so a dry run that touched any field would fail.
  EXPECT_EQ(now(), before);
  EXPECT_TRUE(undo_labels().empty());
  // Text in place of a boolean is refused rather than read as yes or no, and the project must stay
  // as it was.
  EXPECT_EQ(error("audio_auto_mix", {{"dry_run", "yes"}}),
            "audio_auto_mix: dry_run: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(now(), before);
  EXPECT_EQ(answer("audio_auto_mix", {{"dry_run", false}}).at("applied"), true);
  const Project after = now();
  EXPECT_TRUE(now_clip(after, mic).voice);
  // The clip's own voice stays empty, so the Warm setting of its lane isn't joined by a second
  // one.
  EXPECT_FALSE(now_clip(after, own).voice);
}

// Covers two ways of being silent, the clip's own mute and the mute of its lane. The sounds
// themselves are audible, so only the mutes can cause the refusal.
TEST_F(Mixing, AutoMixRefusesWhenNothingIsHeard) {
  const ClipId muted = add(sounds_.tone("tone", 0.5), TrackKind::Microphone);
  clip(muted).muted = true;
  const ClipId on_muted_lane =
      add(sounds_.tone("tone2", 0.5), TrackKind::Music, 0, std::nullopt, 2);
  (void)on_muted_lane;
  qm_core::model::timeline::LaneState lane;
  lane.key = {TrackKind::Music, 2};
  lane.muted = true;
  project_.timeline.lanes.push_back(lane);
  EXPECT_EQ(error("audio_auto_mix"), "nothing on the timeline makes a sound to mix");
}

// ---- lining clips up by sound ----

// Noise whose level jumps at random every 1024 samples, so that its envelope lines up in one
// place only; every fixture is a cut of this one sound.
const char* kNoise = "anoisesrc=c=white:a=0.3:r=48000:d=40:seed=11";
// random(0) is above 0.6 in about 40% of the frames, which then play at 0.05 + 0.95 = 1.0, and the
// others play at 0.05. The backslash keeps the comma inside the expression, where it would
// otherwise end the filter.
const char* kBursts = "volume=eval=frame:volume='0.05+0.95*gt(random(0)\\,0.6)'";

// Adds fixtures cut from one sound to the project helpers of Mixing. How two cuts lie against each
// other is known from the numbers they were cut with, which is what the tests expect back.
class Sync : public Mixing {
 protected:
  // The camera's sound: the first 9 s.
  fs::path camera() { return cut("camera", "atrim=end=9"); }
  // Another cut of the same sound (atrim, adelay, asetpts).
  fs::path cut(const std::string& name, const std::string& filter) {
    // The bursts come before the cut, so the level pattern belongs to the source's own time and is
    // the same in each fixture. With the cut first, every file would start the pattern afresh and
    // the offsets would be lost.
    return sounds_.make(name, kNoise, std::string(kBursts) + "," + filter);
  }
  // A recorder that started `seconds` after the camera: 9 s of the sound from that point on, with
  // the timestamps set back to zero. At 25 it holds 25 to 34 s, inside the 40 s source and with
  // nothing in common with the camera's 0 to 9 s.
  fs::path late(const std::string& name, double seconds) {
    const std::string from = std::to_string(seconds);
    return cut(name, "atrim=start=" + from + ":end=" + std::to_string(seconds + 9) +
                         ",asetpts=PTS-STARTPTS");
  }
  // A recorder that started `ms` before the camera: that much silence, then the camera's 9 s. With
  // 2000 the file is 11 s long.
  fs::path early(const std::string& name, int ms) {
    const std::string d = std::to_string(ms);
    return cut(name, "atrim=end=9,adelay=" + d + "|" + d);
  }
};

TEST_F(Sync, AudioSyncMovesTheClipByTheOffsetItWasCutWith) {
  // The move is camera_start + lead − mic_start. The second row gives 1 − 0.35 − 2 = −1.35 s. The
  // third gives 0 − 1 − 0.3 = −1.3 s, but a clip can't start before 0, so only −0.3 s is left and
  // it is reported as held.
  struct Case {
    const char* name;
    int lead_ms;              // how much later the microphone started (negative: earlier)
    std::int64_t camera_start;
    std::int64_t mic_start;   // where it sits on the timeline
    double moved_s;
    bool held;
  };
  const std::vector<Case> cases = {
      // Started 1.2 s after the camera: it moves 1.2 s later.
      {"started late", 1200, 0, 0, 1.2, false},
      // Started 0.35 s before the camera; placed 1 s after the camera's clip, it moves to 0.35 s
      // before it.
      {"started early", -350, kSecond, 2 * kSecond, -1.35, false},
      // The match lies 1 s to the left but the clip starts at 0.3 s.
      {"held at start", -1000, 0, 300'000, -0.3, true},
  };
  const fs::path cam = camera();
  for (const Case& c : cases) {
    project_ = tools_support::project_with();
    host_.reset();
    const ClipId ref = add(cam, TrackKind::Camera, c.camera_start);
    // The sign of the lead picks the kind of cut. late() takes seconds and early() a positive
    // number of milliseconds, hence the division and the minus.
    const fs::path file =
        c.lead_ms > 0 ? late(c.name, c.lead_ms / 1000.0) : early(c.name, -c.lead_ms);
    const ClipId moving = add(file, TrackKind::Microphone, c.mic_start);
    const json out =
        answer("audio_sync", {{"clip_id", moving.to_string()}, {"reference_id", ref.to_string()}});
    std::printf("[sync] %s: moved %.3f s (cut for %.3f s), confidence %.2f\n", c.name,
                out.at("moved_s").get<double>(), c.moved_s, out.at("confidence").get<double>());
    EXPECT_NEAR(out.at("moved_s").get<double>(), c.moved_s, 0.0005) << c.name;
    EXPECT_EQ(out.at("held_at_start"), c.held) << c.name;
    EXPECT_EQ(out.at("applied"), true) << c.name;
    EXPECT_GT(out.at("confidence").get<double>(), 0.8) << c.name;
    const auto start = now_clip(now(), moving).start.us;
    EXPECT_NEAR(static_cast<double>(start), c.mic_start + out["moved_s"].get<double>() * 1e6, 500)
        << c.name;
    // Starts land on whole steps of 500 µs, which is also the tolerance allowed above.
    EXPECT_EQ(start % 500, 0) << c.name;
    EXPECT_EQ(undo_labels().size(), 1u) << c.name;
  }
}

TEST_F(Sync, AudioSyncDryRunAndAMoveOfNothingApplyNothing) {
  const fs::path cam = camera();
  const ClipId ref = add(cam, TrackKind::Camera, 0);
  const ClipId behind = add(late("late", 0.5), TrackKind::Microphone, 0);
  // The same file at the same start as the reference, so the offset to be found is exactly 0.
  const ClipId same = add(cam, TrackKind::Microphone, 0, std::nullopt, 1);
  open();
  const json dry = answer(
      "audio_sync",
      {{"clip_id", behind.to_string()}, {"reference_id", ref.to_string()}, {"dry_run", true}});
  EXPECT_NEAR(dry.at("moved_s").get<double>(), 0.5, 0.0005);
  EXPECT_EQ(dry.at("applied"), false);
  const json still =
      answer("audio_sync", {{"clip_id", same.to_string()}, {"reference_id", ref.to_string()}});
  EXPECT_EQ(still.at("moved_s").get<double>(), 0.0);
  // This call wasn't a dry run; with nothing to move it reports that nothing was applied and
  // leaves no undo step.
  EXPECT_EQ(still.at("applied"), false);
  EXPECT_TRUE(undo_labels().empty());
  EXPECT_EQ(now_clip(now(), behind).start.us, 0);
}

TEST_F(Sync, AudioSyncSearchesOnlyWithinReach) {
  // 1.2 s away: found with a reach of 2 s; not with the smallest reach (0 is taken as 0.5 s).
  const ClipId ref = add(camera(), TrackKind::Camera, 0);
  const ClipId moving = add(late("late", 1.2), TrackKind::Microphone, 0);
  open();
  const json args = {
      {"clip_id", moving.to_string()}, {"reference_id", ref.to_string()}, {"dry_run", true}};
  json near = args;
  near["reach_s"] = 2;
  EXPECT_NEAR(answer("audio_sync", near).at("moved_s").get<double>(), 1.2, 0.0005);
  json zero = args;
  zero["reach_s"] = 0;
  // Uses call() because either outcome may pass: a refusal, or some other match. A match within
  // 0.5 s is at least 0.7 s away from the true 1.2 s, so the bound of 0.4 tells them apart.
  const json result = call("audio_sync", zero);
  if (!is_error(result)) {
    EXPECT_GT(std::abs(first_json(result).at("moved_s").get<double>() - 1.2), 0.4);
  }
}

TEST_F(Sync, AudioSyncRefusals) {
  const ClipId ref = add(camera(), TrackKind::Camera, 0);
  const ClipId other = add(late("other", 25), TrackKind::Microphone, 0);
  const ClipId silent = add(sounds_.silence("silent"), TrackKind::Microphone, 0, std::nullopt, 1);
  struct Case {
    json args;
    std::string text;
  };
  const std::string r = ref.to_string();
  // clip_id is checked before reference_id, and text that isn't an id gets the same answer as an
  // unknown one. The last two rows get as far as listening: one clip is silent, the other shares
  // no part of the source with the camera.
  const std::vector<Case> cases = {
      {json::object(), "clip_id is required"},
      {{{"clip_id", 5}, {"reference_id", r}},
       "audio_sync: clip_id: invalid type: integer `5`, expected a string"},
      {{{"clip_id", r}}, "reference_id is required"},
      {{{"clip_id", ClipId::random().to_string()}, {"reference_id", r}},
       "no clip with the id in clip_id"},
      {{{"clip_id", r}, {"reference_id", "nope"}}, "no clip with the id in reference_id"},
      {{{"clip_id", r}, {"reference_id", r}}, "a clip can't be lined up with itself"},
      {{{"clip_id", silent.to_string()}, {"reference_id", r}},
       "the two don't line up: no matching sound was found within reach"},
      {{{"clip_id", other.to_string()}, {"reference_id", r}, {"reach_s", 1}},
       "the two don't line up: no matching sound was found within reach"},
  };
  open();
  for (const Case& c : cases) EXPECT_EQ(error("audio_sync", c.args), c.text) << c.args.dump();
  EXPECT_TRUE(undo_labels().empty());
}

TEST_F(Sync, MulticamSyncMovesEachAngleTogetherTrimmingAtTheStart) {
  // Angle 0: the camera's sound. Angle 1: the same sound 2 s later in its file, so it moves 2 s
  // earlier: its first clip (10 s, from 0) is trimmed to start at 0; a second piece of it, 1.5 s
  // long from 0.2 s, would end before the start and stays. Angle 2 started 0.8 s late. Angle 3
  // is another sound and doesn't match. Angle 4 has no clip.
  const fs::path cam = camera();
  const fs::path a1 = early("a1", 2000);
  const fs::path a2 = late("a2", 0.8);
  const fs::path a3 = late("a3", 25);
  const qm_core::GroupId group = qm_core::GroupId::random();
  const ClipId ref = add(cam, TrackKind::Camera, 0);
  // Takes 10 s of the 11 s file. Moved 2 s earlier it would start at −2 s, so those 2 s are
  // trimmed off and 8 s remain from 0.
  const ClipId first = add(a1, TrackKind::Camera, 0, 10 * kSecond, 1);
  const ClipId piece = add(a1, TrackKind::Camera, 200'000, 1'500'000, 2);
  // Its sound belongs at 0.8 s but it is placed at 1 s, so the expected move is −0.2 s.
  const ClipId behind = add(a2, TrackKind::Camera, kSecond, std::nullopt, 3);
  const ClipId odd = add(a3, TrackKind::Camera, 0, std::nullopt, 4);
  qm_core::model::clip::GroupMulticam multicam;
  multicam.group = group;
  // The place in this list is the angle's number, so the reference comes first as angle 0, to
  // which the others are lined up.
  for (const ClipId& id : {ref, first, behind, odd}) multicam.angles.push_back(*clip(id).media_id);
  multicam.angles.push_back(MediaId::random());
  for (const ClipId& id : {ref, first, piece, behind, odd}) {
    qm_core::model::clip::ClipGroup g;
    g.id = group;
    g.name = "Angles";
    clip(id).group = g;
    clip(id).group_multicams = {multicam};
  }
  open();
  // A reach of 5 s covers the 2 s move. Three angles are expected back: the reference and the
  // angle without a clip aren't listed.
  const json out = answer("multicam_sync", {{"group_id", group.to_string()}, {"reach_s", 5}});
  ASSERT_EQ(out.at("angles").size(), 3u) << out.dump();
  EXPECT_EQ(out["angles"][0].at("angle"), 1);
  EXPECT_NEAR(out["angles"][0].at("moved_s").get<double>(), -2.0, 0.0005);
  EXPECT_EQ(out["angles"][1].at("angle"), 2);
  EXPECT_NEAR(out["angles"][1].at("moved_s").get<double>(), 0.8 - 1.0, 0.0005);
  EXPECT_GT(out["angles"][1].at("confidence").get<double>(), 0.8);
  // An angle without a match is reported with no confidence and no move instead of failing the
  // call, so the other angles are still lined up.
  EXPECT_EQ(out["angles"][2], (json{{"angle", 3}, {"confidence", nullptr}, {"moved_s", 0.0}}));
  const Project p = now();
  EXPECT_EQ(now_clip(p, first).start.us, 0);
  EXPECT_NEAR(static_cast<double>(now_clip(p, first).duration.us), 8e6, 500);
  EXPECT_EQ(now_clip(p, piece).start.us, 200'000);
  EXPECT_NEAR(static_cast<double>(now_clip(p, behind).start.us), 0.8e6, 500);
  EXPECT_EQ(now_clip(p, odd).start.us, 0);
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Sync angles"});

  // Lined up already: offsets of 0 and no step.
  const json again = answer("multicam_sync", {{"group_id", group.to_string()}, {"reach_s", 5}});
  // The trimmed clip now starts at 0 but 2 s into its file, so an offset of 0 shows that the trim
  // is counted in.
  EXPECT_EQ(again["angles"][0].at("moved_s").get<double>(), 0.0);
  EXPECT_EQ(undo_labels().size(), 1u);
}

TEST_F(Sync, MulticamSyncRefusalsAndAOneAngleGroup) {
  const fs::path cam = camera();
  const qm_core::GroupId group = qm_core::GroupId::random(), plain = qm_core::GroupId::random(),
                         empty = qm_core::GroupId::random();
  const ClipId a = add(cam, TrackKind::Camera, 0);
  const ClipId b = add(cam, TrackKind::Camera, 0, std::nullopt, 1);
  qm_core::model::clip::GroupMulticam one{.group = group, .angles = {*clip(a).media_id}};
  // Multicam data for a group that no clip belongs to and that lists no angles, which leads to the
  // refusal about the first angle below.
  qm_core::model::clip::GroupMulticam none{.group = empty, .angles = {}};
  qm_core::model::clip::ClipGroup g;
  g.id = group;
  clip(a).group = g;
  clip(a).group_multicams = {one, none};
  qm_core::model::clip::ClipGroup other;
  other.id = plain;
  // A clip group without multicam data, to be told apart from the multicam one.
  clip(b).group = other;
  open();
  // With the reference as its only angle there is nothing to move, and the answer is an empty list
  // rather than an error.
  EXPECT_EQ(answer("multicam_sync", {{"group_id", group.to_string()}}),
            (json{{"angles", json::array()}}));
  struct Case {
    json args;
    const char* text;
  };
  // Text that isn't an id gets the same answer as a group that exists without multicam data.
  const std::vector<Case> cases = {
      {json::object(), "group_id is required"},
      {{{"group_id", 3}}, "multicam_sync: group_id: invalid type: integer `3`, expected a string"},
      {{{"group_id", plain.to_string()}}, "that group isn't multicam"},
      {{{"group_id", "not an id"}}, "that group isn't multicam"},
      {{{"group_id", empty.to_string()}}, "the first angle has no clip"},
  };
  for (const Case& c : cases) EXPECT_EQ(error("multicam_sync", c.args), c.text) << c.args.dump();
  EXPECT_TRUE(undo_labels().empty());
}

}  // namespace tools_mixing_test
