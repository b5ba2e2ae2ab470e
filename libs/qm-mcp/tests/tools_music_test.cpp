// The music tools: their entries; the used-music record and the choice of a track; beat lists
// and cut times; music placed on the timeline and fitted on bar lines; audio swapped into clips;
// the three lists; beats found in click tracks that ffmpeg made at known tempos; the edit lined
// up with the music; and generated music through a local stand-in for the outside service.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/decoded_file.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/fake_http.hpp"
#include "support/form_fields.hpp"
#include "support/temp_env.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/music_catalogue/catalogue.hpp"
#include "tools/music/music.hpp"
#include "tools/music/music_steps.hpp"
#include "tools_support.hpp"

namespace tools_music_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace music = qm_mcp::music;
using nlohmann::json;
using qm_core::MediaId;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Project;
using tools_support::first_text;
using tools_support::is_error;

// `Time` counts whole microseconds, so 2 * kSecond + 500'000 is 2.5 s. Tool answers give seconds
// instead, which is why the tests compare 8'000'000 with 8.0.
constexpr std::int64_t kSecond = 1'000'000;

// The program's own catalogue serves every test: three tracks (Punchy Launch at 120 bpm with its
// first beat at 46.667 ms and a two-beat pickup; Sleek Tech at 120 bpm from 0; Minimal Electronic
// at 100 bpm), two loops and the 81 recorded sounds, and the 48 backdrops.

void write_text(const fs::path& file, const std::string& text) {
  // An output stream doesn't create folders, and the record's folder doesn't exist yet in a new
  // temporary directory.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Opened as binary so that the bytes come back unchanged: one test checks the exact text of the
// record, another serves a WAV file from the result. A file that can't be opened reads as an empty
// string.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whole seconds since the Unix epoch, the unit of the stamps in the used-music record.
std::uint64_t now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// A test fills `project_` directly, then calls tools by name through `host()`, and reads the
// outcome from the JSON answer or from a copy of the document. The first call builds the host from
// `project_`, so the setup has to come before it; a test that starts over assigns a new `project_`
// and resets `host_`.
class Music : public ::testing::Test {
 protected:
  // `env_` receives the names before the body changes the variables. Data, videos and home then
  // point into the temporary directory and both service keys are cleared, so neither a developer's
  // own record nor a real key can affect a result. The two service URLs are named here but set by
  // the tests that run a local server.
  Music()
      : env_({"QM_MUSIC_DIR", "XDG_DATA_HOME", "XDG_VIDEOS_DIR", "ELEVENLABS_API_KEY",
              "STABILITY_API_KEY", "QM_ELEVENLABS_API_URL", "QM_STABILITY_API_URL", "HOME"}) {
    ::unsetenv("QM_MUSIC_DIR");
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    ::setenv("XDG_VIDEOS_DIR", (dir_.path() / "videos").c_str(), 1);
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::unsetenv("ELEVENLABS_API_KEY");
    ::unsetenv("STABILITY_API_KEY");
  }

  // Must match the place where the program keeps its record under XDG_DATA_HOME: tests write this
  // file to set up a history and read it to check one.
  fs::path used_file() const { return dir_.path() / "data" / "app.quillmont" / "music-used.json"; }

  // The output path goes last, and `-y` lets a loop reuse one file name for several sounds. The
  // check is an EXPECT because a gtest ASSERT can't be used in a function that returns a value.
  fs::path ffmpeg(const std::string& name, std::vector<std::string> args) {
    const fs::path file = dir_.path() / name;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-y", file.native()});
    const auto made = media_tools::run(argv);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }
  // Uncompressed PCM keeps the samples where the graph put them; a lossy encoder could add a delay
  // and shift the click times that the beat tests measure.
  fs::path sound(const std::string& name, const std::string& graph) {
    return ffmpeg(name,
                  {"-filter_complex", graph, "-ar", "48000", "-ac", "2", "-c:a", "pcm_s16le"});
  }
  // Clicks of 15 ms at 1 kHz, one every beat from `first` seconds, every fourth from beat
  // `accent` twice as loud as the others.
  fs::path clicks(const std::string& name, double bpm, double first, int accent, double seconds) {
    // Seconds per beat: 60 / 120 = 0.5.
    const double period = 60.0 / bpm;
    // Beats since the first click, with a fraction. At 120 bpm from 0.25 s, the time 0.76 s gives
    // (0.76 - 0.25) / 0.5 = 1.02.
    const std::string beat = "(t-" + std::to_string(first) + ")/" + std::to_string(period);
    // Seconds since the latest click: the fraction of the beat times the period. The 1.02 above
    // gives 0.02 * 0.5 = 0.01 s, which is inside the 15 ms that sound.
    const std::string phase = "(" + beat + "-floor(" + beat + "))*" + std::to_string(period);
    // The small addition keeps a beat that rounding puts just below a whole number, such as
    // 2.99999, from being counted as the one before; the accent would otherwise start on the wrong
    // beat.
    const std::string index = "floor(" + beat + "+0.0001)";
    // Nothing sounds before `first`. After it, the comparison with 0.015 yields 1 or 0 and so
    // switches the 1 kHz tone on and off. The level is 0.8 where the index minus `accent` divides
    // by 4: with accent 1 that is beats 1, 5 and 9, and 0.4 elsewhere.
    const std::string expr = "if(gte(t," + std::to_string(first) + "),lt(" + phase +
                             ",0.015)*sin(2*PI*1000*t)*if(eq(mod(" + index + "-" +
                             std::to_string(accent) + ",4),0),0.8,0.4),0)";
    // A comma separates filters in an ffmpeg graph, so the commas inside the expression's function
    // calls have to be escaped.
    std::string escaped;
    for (char ch : expr) {
      if (ch == ',') escaped += '\\';
      escaped += ch;
    }
    return sound(name, "aevalsrc=" + escaped + ":s=48000:d=" + std::to_string(seconds));
  }
  // ffprobe writes the duration as a JSON string, hence the conversion. Comparing with the
  // measured length avoids assuming that a file is exactly as long as was asked.
  double ffprobe_seconds(const fs::path& file) {
    const json info = media_tools::probe(file);
    return std::stod(info["format"]["duration"].get<std::string>());
  }

  // The path need not exist, since the entry is filled in by hand and nothing is opened here. The
  // returned reference points into the project's vector and can dangle after the next addition, so
  // tests that add more media keep a copy.
  MediaRef& add_media(const std::string& path, std::optional<std::int64_t> duration) {
    MediaRef m;
    m.id = MediaId::random();
    m.path = path;
    m.kind = MediaKind::audio;
    m.has_audio = true;
    if (duration) m.duration = Time{*duration};
    project_.media.push_back(m);
    return project_.media.back();
  }
  // Takes the entry from the catalogue, which brings its beat grid along: `music_beats` and
  // `edit_to_beats` work on such a clip without a detection first.
  MediaRef& add_builtin(const std::string& id) {
    auto entry = music::builtin_media_entry(music::builtin_music_path(id));
    EXPECT_TRUE(entry.has_value()) << id;
    project_.media.push_back(*entry);
    return project_.media.back();
  }
  // Writes straight into `project_`, outside the editing commands, so the setup leaves no undo
  // steps and the tests can count those of the tool alone. As with media, the reference holds
  // until the next clip is placed.
  Clip& place(ClipKind kind, TrackKind track, std::int64_t start, std::int64_t duration,
              const MediaRef* media = nullptr) {
    Clip c = Clip::make(kind, track, Time{start}, Time{duration});
    if (media) c.media_id = media->id;
    project_.timeline.clips.push_back(c);
    return project_.timeline.clips.back();
  }
  // A shape needs no media and counts as a picture, so this is the simplest way to give the
  // project a length or a cut.
  Clip& picture(std::int64_t start, std::int64_t duration) {
    return place(ClipKind::Shape, TrackKind::Shapes, start, duration);
  }

  // Built on first use, so that a test can finish `project_` beforehand. Changing `project_` later
  // needs `host_.reset()` for the next call to start from it.
  qm_mcp::MemoryHost& host() {
    if (!host_) host_.emplace(project_);
    return *host_;
  }
  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host(), name, std::move(args));
  }
  // Expects success. After a failure it returns null instead of parsing, because the text of an
  // error is a plain sentence and the parse would throw and hide it.
  json answer(std::string_view name, json args = json::object()) {
    const json result = call(name, std::move(args));
    EXPECT_FALSE(is_error(result)) << result.dump().substr(0, 2000);
    if (is_error(result)) return json();
    return json::parse(first_text(result));
  }
  // The counterpart of `answer`: expects a failure and returns its sentence for comparison.
  std::string error(std::string_view name, json args = json::object()) {
    const json result = call(name, std::move(args));
    EXPECT_TRUE(is_error(result)) << result.dump().substr(0, 2000);
    return first_text(result);
  }
  // Copies the document out of the callback, so a test can call `undo()` on the copy without
  // changing what the host holds. Later tool calls don't show up in it; fetch a new one after each
  // change.
  qm_core::edit::Document document() {
    std::optional<qm_core::edit::Document> copy;
    (void)host().with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy.emplace(d);
      return json(nullptr);
    });
    return std::move(*copy);
  }
  // The pointer leads into `p`, so the document it came from has to stay alive while it is used.
  // Null means no clip has that id.
  const Clip* clip(const Project& p, const std::string& id) {
    for (const Clip& c : p.timeline.clips)
      if (c.id.to_string() == id) return &c;
    return nullptr;
  }

  // Declared first and therefore destroyed last, after the host and the project that may refer to
  // files in it.
  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
  Project project_ = tools_support::project_with();
  std::optional<qm_mcp::MemoryHost> host_;
};

// ---- Entries ----

TEST(MusicEntries, EightEntriesInOrderWithTheirSchemas) {
  const json list = music::definitions();
  std::vector<std::string> names;
  for (const json& e : list) {
    names.push_back(e.at("name"));
    // Name, description and input schema, and no further key.
    EXPECT_EQ(e.size(), 3u);
    const json& schema = e["inputSchema"];
    EXPECT_EQ(schema["type"], "object");
    // The other six entries must leave the key out altogether; an empty `required` list would fail
    // as well.
    const bool required = e["name"] == "music_beats" || e["name"] == "music_generate";
    EXPECT_EQ(schema.contains("required"), required) << e["name"];
    for (const auto& [key, property] : schema["properties"].items()) {
      if (property["type"] == "array") {
        EXPECT_EQ(property["items"], json({{"type", "string"}})) << key;
      }
      // Defaults belong in the description's words here, not in a schema key.
      EXPECT_FALSE(property.contains("default")) << key;
    }
  }
  // The order is part of the check, and the lines below rely on it when they pick entries by
  // position: 5 is `edit_to_beats`, 6 `music_beats`, 7 `music_generate`.
  EXPECT_EQ(names, (std::vector<std::string>{"music_list", "music_add", "sfx_list",
                                             "background_list", "beats_detect", "edit_to_beats",
                                             "music_beats", "music_generate"}));
  // A tool without arguments still writes an empty `properties` object.
  EXPECT_EQ(list[5]["inputSchema"]["properties"], json::object());
  EXPECT_EQ(list[6]["inputSchema"]["required"], json::array({"clip_id"}));
  EXPECT_EQ(list[7]["inputSchema"]["required"], json::array({"prompt"}));
  EXPECT_EQ(list[2]["inputSchema"]["properties"]["group"]["enum"],
            json::array({"ui", "motion", "impacts", "game", "texture", "ambience"}));
  EXPECT_EQ(list[3]["inputSchema"]["properties"]["group"]["enum"],
            json::array({"desktop", "minimal", "pastel", "tech"}));
  EXPECT_TRUE(list[0]["description"].get<std::string>().starts_with(
      "The bundled music (free to use in exports): 82 tracks"));
}

// ---- The used-music record and the choice of a track ----

TEST(MusicUsedText, HoursAndDays) {
  // Units are cut off, not rounded: 86399 s is almost 24 hours and reads as 23. Days start at
  // 86400 s and keep the plural even for one.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "within the hour"}, {3599, "within the hour"}, {3600, "1 h ago"},
      {86399, "23 h ago"},    {86400, "1 days ago"},     {172800, "2 days ago"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(music::used_ago_text(seconds), text) << seconds;
}

TEST_F(Music, PickByMoodPrefersFreshTracksAndWrapsTheVariation) {
  const std::vector<std::string> tech{"tech"};
  // No record: the matches in catalogue order.
  EXPECT_EQ(music::pick_track(tech, "track", 0), "track-03-sleek-tech");
  // The variation is an index into the matches, taken modulo their number. Two tracks match
  // "tech", so 2 wraps to 0 and gives the first again.
  EXPECT_EQ(music::pick_track(tech, "track", 1), "track-07-minimal-electronic");
  EXPECT_EQ(music::pick_track(tech, "track", 2), "track-03-sleek-tech");
  // Substrings, exact kinds, and nothing for no words.
  const std::vector<std::string> mod{"mod"};
  EXPECT_EQ(music::pick_track(mod, "track", 0), "track-03-sleek-tech");  // "modern"
  EXPECT_EQ(music::pick_track(mod, "loop", 0), "loop-01-sleek-tech");
  EXPECT_EQ(music::pick_track(std::vector<std::string>{"dan"}, "loop", 0),
            "loop-house-floor");  // "dance"
  // The kind is compared exactly, capital letters included.
  EXPECT_EQ(music::pick_track(tech, "Track", 0), std::nullopt);
  EXPECT_EQ(music::pick_track(tech, "sound", 0), std::nullopt);
  EXPECT_EQ(music::pick_track({}, "track", 0), std::nullopt);
  const std::vector<std::string> empty_word{""};
  EXPECT_EQ(music::pick_track(empty_word, "track", 5), "track-07-minimal-electronic");

  // A recent use holds a track back; a clock set back counts as a use now.
  music::record_music_use("track-03-sleek-tech");
  // With Sleek Tech held back one match is left, so both variations lead to it: 0 mod 1 and 1 mod
  // 1 are 0.
  EXPECT_EQ(music::pick_track(tech, "track", 0), "track-07-minimal-electronic");
  EXPECT_EQ(music::pick_track(tech, "track", 1), "track-07-minimal-electronic");
  // Every match recent: all of them again.
  music::record_music_use("track-07-minimal-electronic");
  // Holding back both would leave nothing to pick, so the full list returns and the variation
  // tells the two apart again.
  EXPECT_EQ(music::pick_track(tech, "track", 1), "track-07-minimal-electronic");
  EXPECT_EQ(music::pick_track(tech, "track", 0), "track-03-sleek-tech");

  // Just inside and just outside the three weeks.
  const std::uint64_t t = now();
  // Three weeks are 21 * 86400 = 1,814,400 s. The 30 s on either side leave room for the time the
  // test itself takes. The second stamp lies an hour ahead and has to count as recent, not as very
  // old.
  write_text(used_file(), "{\"track-03-sleek-tech\":" + std::to_string(t - 1'814'400 + 30) +
                              ",\"track-07-minimal-electronic\":" + std::to_string(t + 3600) + "}");
  EXPECT_EQ(music::pick_track(tech, "track", 0), "track-03-sleek-tech");  // none fresh: all
  write_text(used_file(), "{\"track-03-sleek-tech\":" + std::to_string(t - 1'814'400 - 30) +
                              ",\"track-07-minimal-electronic\":" + std::to_string(t + 3600) + "}");
  // Variation 1 would give Minimal Electronic if both tracks were in play, so this answer shows
  // that the choice was narrowed to one.
  EXPECT_EQ(music::pick_track(tech, "track", 1), "track-03-sleek-tech");  // the one fresh
}

// Unknown ids and recorded sounds drop out, but a repeated id keeps its place: `some` becomes
// House Floor, House Floor, Minimal Electronic, so a repeat doubles that track's share of the
// variations.
TEST_F(Music, PickAmongCandidatesKeepsTracksAndLoopsOnly) {
  const std::vector<std::string> none{"fx-swipe", "nope"};
  EXPECT_EQ(music::pick_from_candidates(none, 0), std::nullopt);
  const std::vector<std::string> some{"nope", "loop-house-floor", "fx-swipe", "loop-house-floor",
                                      "track-07-minimal-electronic"};
  EXPECT_EQ(music::pick_from_candidates(some, 0), "loop-house-floor");
  EXPECT_EQ(music::pick_from_candidates(some, 1), "loop-house-floor");
  EXPECT_EQ(music::pick_from_candidates(some, 2), "track-07-minimal-electronic");
  music::record_music_use("loop-house-floor");
  // One recorded use removes both copies of the id.
  EXPECT_EQ(music::pick_from_candidates(some, 0), "track-07-minimal-electronic");
}

TEST_F(Music, TheRecordIsCompactSortedAndAMalformedOneCountsAsEmpty) {
  // Spaces, a line break and unsorted keys are accepted on reading; the next write brings the file
  // into its compact form.
  write_text(used_file(), " {\"zz\": 5, \"aa\": 7}\n");
  EXPECT_EQ(music::load_used(), (music::MusicUsed{{"aa", 7}, {"zz", 5}}));
  // Taken before the write, as the lowest stamp the new entry may carry.
  const std::uint64_t before = now();
  music::record_music_use("track-03-sleek-tech");
  const std::string text = read_text(used_file());
  const json written = json::parse(text);
  EXPECT_EQ(text.find(' '), std::string::npos);
  // No line break follows the closing brace.
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(written["aa"], 7);
  EXPECT_EQ(written["zz"], 5);
  EXPECT_GE(written["track-03-sleek-tech"].get<std::uint64_t>(), before);
  EXPECT_LT(text.find("\"aa\""), text.find("\"track-03"));
  EXPECT_LT(text.find("\"track-03"), text.find("\"zz\""));

  // One unsuitable value or text after the object discards the whole record, not just that entry.
  // Reading it raises no error, so a damaged file can't stop a pick.
  for (const char* bad : {"{\"a\": -1}", "{\"a\": 1.5}", "{\"a\": \"1\"}", "{\"a\": null}", "[1]",
                          "{\"a\": 1} x", "not json"}) {
    write_text(used_file(), bad);
    EXPECT_TRUE(music::load_used().empty()) << bad;
  }
  // Recording a use over an unreadable file replaces it: the last bad text is gone and the new
  // entry stands alone.
  music::record_music_use("loop-01-pulse");
  EXPECT_EQ(music::load_used().size(), 1u);
}

// ---- Beat lists and cut times ----

TEST(MusicBeatList, CapsRoundsAndWritesTheTempo) {
  std::vector<music::Beat> beats;
  // 450 beats half a second apart; the multiples of 3 below 360 start bars, which makes 120. The
  // two lists have separate caps, so 400 beats and 100 bars remain.
  for (int i = 0; i < 450; ++i) beats.push_back({Time{i * 500'000}, i % 3 == 0 && i < 360});
  const json j = music::beats_json(beats, 120.0f);
  EXPECT_EQ(j["beats"].size(), 400u);
  EXPECT_EQ(j["bars"].size(), 100u);
  // Compared as text, because 120 and 120.0 are equal as numbers but the tempo is meant to be
  // written with its decimal.
  EXPECT_EQ(j["bpm"].dump(), "120.0");
  EXPECT_EQ(j["beats"][3], 1.5);

  // Times are rounded to hundredths with halves away from zero: 1.235 s becomes 1.24 and -0.005 s
  // becomes -0.01.
  const std::vector<music::Beat> odd = {
      {Time{1'234'567}, true}, {Time{1'235'000}, false}, {Time{-5'000}, false}};
  const json k = music::beats_json(odd, 119.1f);
  EXPECT_EQ(k["beats"], json::parse("[1.23, 1.24, -0.01]"));
  EXPECT_EQ(k["bars"], json::parse("[1.23]"));
  // The tempo isn't rounded as the times are. 119.1 has no exact float, so the expected value is
  // widened from the same float.
  EXPECT_EQ(k["bpm"].get<double>(), static_cast<double>(119.1f));
  EXPECT_EQ(music::beats_json({}, std::nullopt),
            json::parse(R"({"bars": [], "beats": [], "bpm": null})"));
  // The stored value itself must be null. Leaving NaN in place would look the same once dumped, as
  // the library writes NaN as null, but would fail here.
  EXPECT_TRUE(music::beats_json({}, NAN)["bpm"].is_null());
}

TEST(MusicCuts, PicturesCountGroupsCountOnceAndCloseCutsThin) {
  // All clips share one track kind, so the differences below come from the clip's kind and not
  // from its track.
  const auto clip = [](ClipKind kind, std::int64_t start) {
    return Clip::make(kind, TrackKind::Shapes, Time{start}, Time{kSecond});
  };
  struct Case {
    const char* name;
    std::vector<Clip> clips;
    std::vector<std::int64_t> cuts;
  };
  std::vector<Case> cases;
  // The cut at 0.1 s falls within 0.15 s of the one at 0 and is dropped; the one at 0.25 s is far
  // enough from it.
  cases.push_back(
      {"thinned",
       {clip(ClipKind::Shape, 0), clip(ClipKind::Image, 100'000), clip(ClipKind::Title, 250'000)},
       {0, 250'000}});
  // A gap of exactly 0.15 s is kept, and the times come back sorted although the later clip is
  // listed first.
  cases.push_back({"exactly 0.15 s apart",
                   {clip(ClipKind::Shape, 300'000), clip(ClipKind::Shape, 150'000)},
                   {150'000, 300'000}});
  cases.push_back(
      {"sounds and captions",
       {clip(ClipKind::Caption, 0), clip(ClipKind::Music, kSecond),
        clip(ClipKind::SoundEffect, 2 * kSecond), clip(ClipKind::MicrophoneAudio, 3 * kSecond),
        clip(ClipKind::SystemAudio, 4 * kSecond), clip(ClipKind::InteractionSound, 5 * kSecond)},
       {}});
  Case group{"a group", {}, {2 * kSecond, 6 * kSecond}};
  qm_core::model::clip::ClipGroup g;
  g.id = qm_core::GroupId::random();
  // The starts are out of order and at least half a second apart, so thinning can't explain the
  // result: the group gives one cut at its earliest start, 2 s.
  for (std::int64_t start : {3 * kSecond, 2 * kSecond + 500'000, 2 * kSecond, 4 * kSecond}) {
    Clip c = clip(ClipKind::Shape, start);
    c.group = g;
    group.clips.push_back(std::move(c));
  }
  // Belongs to no group, so it adds a cut of its own at 6 s.
  group.clips.push_back(clip(ClipKind::ScreenVideo, 6 * kSecond));
  cases.push_back(std::move(group));
  for (const Case& c : cases) {
    qm_core::model::timeline::Timeline t;
    t.clips = c.clips;
    std::vector<std::int64_t> got;
    for (const Time& cut : music::cut_times(t)) got.push_back(cut.us);
    EXPECT_EQ(got, c.cuts) << c.name;
  }
}

// ---- Music on the timeline ----

TEST_F(Music, BuiltInTracksEndOnABarLineOrAtTheProjectsEnd) {
  // Sleek Tech: 17.5 s at 120 bpm from 0, so a bar is 2 s.
  struct Case {
    std::int64_t project;
    std::int64_t end;  // where the clip ends
  };
  // The music may stop short of the project's end by up to half a bar, 1 s here. At 8.9 s it loses
  // 0.9 s and at 9.0 s exactly 1.0 s, but at 9.3 s the line at 8 would cost 1.3 s, so the clip
  // runs to the end instead.
  const std::vector<Case> cases = {
      {8'900'000, 8'000'000},   // the bar line before the end is nearest
      {9'300'000, 9'300'000},   // the nearest line lies past the end: one fewer is too far
      {9'000'000, 8'000'000},   // exactly half a bar before the end still counts
      {10'000'000, 10'000'000}, // on a line
  };
  for (const Case& c : cases) {
    // A clean project and host for each row: music left over from the row before would add to the
    // project the next one is fitted to.
    project_ = tools_support::project_with();
    picture(0, c.project);
    host_.reset();
    const std::size_t steps = document().undo_steps().size();
    const json a = answer("music_add", {{"id", "track-03-sleek-tech"}});
    EXPECT_EQ(a["label"], "Sleek Tech");
    EXPECT_EQ(a["start_s"], 0.0);
    EXPECT_EQ(a["end_s"], static_cast<double>(c.end) / 1e6) << c.project;
    EXPECT_EQ(a["looped"], false);
    EXPECT_EQ(a["bpm"], 120.0);
    EXPECT_EQ(a["bars"].front(), 0.0);
    EXPECT_EQ(a["beats"][1], 0.5);
    const auto doc = document();
    // Importing the track and placing its clip count as one step together.
    EXPECT_EQ(doc.undo_steps().size(), steps + 1);
    const Clip* m = clip(doc.project(), a["clip_id"]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->track, TrackKind::Music);
    // No fades or levels were given, so these four values are the defaults for a track with a
    // known beat.
    EXPECT_EQ(m->fade_out.us, 1'500'000);
    EXPECT_FLOAT_EQ(m->duck, 0.6f);
    EXPECT_FLOAT_EQ(m->volume, 0.8f);
    EXPECT_FALSE(m->looped);
  }
  // Placing a track also records its use, which later holds it back in picks and in the list.
  EXPECT_TRUE(music::load_used().contains("track-03-sleek-tech"));

  // Punchy Launch's bars are counted from its first beat (46.667 ms), two beats in.
  project_ = tools_support::project_with();
  picture(0, 8'900'000);
  host_.reset();
  const json a = answer("music_add", {{"id", "track-01-punchy-launch"}});
  // Four bars of 2 s after the first beat: 0.046667 + 8 = 8.046667. The end is exact to the
  // microsecond, while the lists are rounded: 0.046667 shows as 0.05, and the first bar, two beats
  // later at 1.046667, as 1.05.
  EXPECT_EQ(a["end_s"], 8.046667);
  EXPECT_EQ(a["beats"][0], 0.05);
  EXPECT_EQ(a["bars"].front(), 1.05);
}

TEST_F(Music, ALoopFillsWholeBarsAndOneUndoTakesEverythingBack) {
  picture(0, 29 * kSecond);
  // House Floor: 3.84 s at 125 bpm, two bars of 1.92 s.
  const json a =
      answer("music_add", {{"id", "loop-house-floor"}, {"fade_in", 200'000}, {"duck", 0}});
  EXPECT_EQ(a["looped"], true);
  // Fifteen bars of 1.92 s make 28.8 s, which is 7.5 passes of the loop: it has to end on a bar
  // line, not at the end of a pass.
  EXPECT_EQ(a["end_s"], 28.8);
  // Bars start at 0, 1.92 and so on up to 26.88 s; the line at 28.8 s is the end of the clip and
  // isn't listed.
  EXPECT_EQ(a["bars"].size(), 15u);
  auto doc = document();
  const Clip* m = clip(doc.project(), a["clip_id"]);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->looped);
  EXPECT_EQ(m->fade_in.us, 200'000);
  EXPECT_EQ(m->fade_out.us, 1'500'000);
  // A 0 that was given stays 0 and isn't taken for a missing value, which would have become 0.6.
  EXPECT_FLOAT_EQ(m->duck, 0.0f);
  ASSERT_EQ(doc.project().media.size(), 1u);
  // One undo removes the clip and the imported media together; the picture from the setup remains.
  ASSERT_TRUE(doc.undo().has_value());
  EXPECT_EQ(doc.project().timeline.clips.size(), 1u);
  EXPECT_TRUE(doc.project().media.empty());
}

TEST_F(Music, ThePersonsOwnFileKeepsItsLengthOrIsCutWithAShortFade) {
  const fs::path file = sound("own tune.wav", "sine=f=440:d=6");
  const double seconds = ffprobe_seconds(file);
  // An empty project: the file's own length, no trim, no loop, no fade-out.
  json a = answer("music_add", {{"path", file.native()}, {"start", 1.5e6}});
  // The start was written as a JSON float, 1.5e6, and the clip begins at 0. The next call gives an
  // integer, which is used.
  EXPECT_EQ(a["start_s"], 0.0);
  EXPECT_NEAR(a["end_s"].get<double>(), seconds, 0.001);
  EXPECT_EQ(a["looped"], false);
  EXPECT_TRUE(a["bpm"].is_null());
  EXPECT_EQ(a["label"], file.native());
  auto doc = document();
  EXPECT_EQ(clip(doc.project(), a["clip_id"])->fade_out.us, 0);

  // Shorter than the file, without a beat grid: cut where asked, a 0.3 s fade. The same file
  // again is not imported twice.
  a = answer("music_add", {{"path", file.native()}, {"duration", 2 * kSecond}, {"start", kSecond}});
  // Starts at 1 s and lasts 2 s.
  EXPECT_EQ(a["end_s"], 3.0);
  doc = document();
  // Sound without a beat grid gets this short fade where it is cut, not the 1.5 s that the
  // built-in tracks get.
  EXPECT_EQ(clip(doc.project(), a["clip_id"])->fade_out.us, 300'000);
  EXPECT_EQ(doc.project().media.size(), 1u);

  // Too short a length becomes 0.1 s; a longer one than the file loops.
  for (const auto& [duration, end, looped] : std::vector<std::tuple<std::int64_t, double, bool>>{
           {50'000, 0.1, false}, {10 * kSecond, 10.0, true}}) {
    // 0.05 s is raised to the shortest length of 0.1 s. Asking 10 s of a 6 s file makes the clip
    // loop rather than end early.
    a = answer("music_add", {{"path", file.native()}, {"duration", duration}});
    EXPECT_EQ(a["end_s"], end) << duration;
    EXPECT_EQ(a["looped"], looped) << duration;
  }
}

// The timeline shows a clip's own label, else its file's name: a built-in track's file is named
// by its id, so its clips carry the track's title.
TEST_F(Music, ABuiltInTracksClipCarriesItsTitleAndAFileOfThePersonsNone) {
  const fs::path file = sound("own tune.wav", "sine=f=440:d=2");
  // A built-in track gets its title whether it was named by id or by its `qm:music/` path. The
  // person's file leaves the label unset, so that the file's name can show.
  const std::vector<std::pair<json, std::optional<std::string>>> cases = {
      {{{"id", "track-03-sleek-tech"}}, "Sleek Tech"},
      {{{"path", "qm:music/track-01-punchy-launch"}}, "Punchy Launch"},
      {{{"id", "loop-01-sleek-tech"}}, "Sleek Tech Loop"},
      {{{"path", file.native()}}, std::nullopt},
  };
  for (const auto& [args, label] : cases) {
    const json a = answer("music_add", args);
    const auto doc = document();
    const Clip* c = clip(doc.project(), a["clip_id"]);
    ASSERT_NE(c, nullptr) << args;
    EXPECT_EQ(c->label, label) << args;
  }
}

// A swap relabels the clips whose label came from their track; a label the person wrote stays.
TEST_F(Music, ASwapCarriesTheNewTracksTitleAndKeepsThePersonsOwnLabel) {
  const fs::path file = sound("own tune.wav", "sine=f=440:d=2");
  const MediaRef& track = add_builtin("track-03-sleek-tech");
  Clip& from_track = place(ClipKind::Music, TrackKind::Music, 0, 2 * kSecond, &track);
  from_track.label = "Sleek Tech";
  // The id is copied now because placing the next clip may move the vector and leave `from_track`
  // dangling.
  const std::string placed = from_track.id.to_string();
  Clip& own = place(ClipKind::Music, TrackKind::Music, 3 * kSecond, 2 * kSecond, &track);
  own.label = "Intro bed";
  const std::string named = own.id.to_string();
  // Reads both labels from a newly fetched document, so each call sees the swap just made.
  const auto labels = [&] {
    const auto doc = document();
    return std::pair{clip(doc.project(), placed)->label, clip(doc.project(), named)->label};
  };
  struct Case {
    json args;
    std::optional<std::string> placed;
  };
  // The rows build on each other. The second clears the label along with the built-in track, and
  // the third shows that a clip without a label takes a title again.
  const std::vector<Case> cases = {
      {{{"id", "track-01-punchy-launch"}}, "Punchy Launch"},
      {{{"path", file.native()}}, std::nullopt},
      {{{"id", "track-03-sleek-tech"}}, "Sleek Tech"},
  };
  for (const Case& c : cases) {
    // Copied because `replace` is added to it, while the failure message prints the row as
    // written.
    json args = c.args;
    args["replace"] = json::array({placed, named});
    (void)answer("music_add", args);
    EXPECT_EQ(labels(), std::pair(c.placed, std::optional<std::string>("Intro bed"))) << c.args;
  }
  // The swap and its labels are one step.
  auto doc = document();
  ASSERT_TRUE(doc.undo().has_value());
  // Undoing the last swap brings back the state after the second row, where the clip had the
  // person's file and no label.
  EXPECT_EQ(clip(doc.project(), placed)->label, std::nullopt);
}

TEST_F(Music, AddErrorsChangeNothing) {
  // The messages repeat the number as the JSON had it: 5 stays 5, while 1e9 comes back as
  // 1000000000.0. In the last row the fade is 10^12 µs, or 1000000.00 s, and the limit it names is
  // the 2 s of music asked for.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::object(), "give `id` (from music_list) or `path`"},
      {{{"id", 5}}, "music_add: id: invalid type: integer `5`, expected a string"},
      {{{"id", "track-99"}}, "no music track-99; see music_list"},
      {{{"path", (dir_.path() / "missing.wav").native()}}, ""},
      // Lengths, levels and fades outside their ranges are refused, never moved to a bound.
      {{{"id", "track-03-sleek-tech"}, {"duration", 0}},
       "duration must be a whole number of µs, at least 1 (got 0)"},
      {{{"id", "track-03-sleek-tech"}, {"duration", -5}},
       "duration must be a whole number of µs, at least 1 (got -5)"},
      {{{"id", "track-03-sleek-tech"}, {"volume", 1e9}},
       "volume must be a number from 0 to 2 (got 1000000000.0)"},
      {{{"id", "track-03-sleek-tech"}, {"volume", 5}},
       "volume must be a number from 0 to 2 (got 5)"},
      {{{"id", "track-03-sleek-tech"}, {"duck", -0.5}},
       "duck must be a number from 0 to 1 (got -0.5)"},
      {{{"id", "track-03-sleek-tech"}, {"fade_out", -1}},
       "fade_out must be a whole number of µs, at least 0 (got -1)"},
      {{{"id", "track-03-sleek-tech"}, {"duration", 2'000'000}, {"fade_in", 1'000'000'000'000}},
       "fade_in (1000000.00 s) is longer than the music placed (2.00 s): give at most 2000000 µs"},
  };
  for (const auto& [args, text] : cases) {
    const std::string got = error("music_add", args);
    // A row without a text checks just that the call fails.
    if (!text.empty()) {
      EXPECT_EQ(got, text);
    }
  }
  // A built-in track whose file isn't installed would be a silent clip: refused, by id or path.
  const fs::path empty = dir_.path() / "no-music";
  // The folder exists but holds no music, so the ids are still known to the catalogue while their
  // files can't be found.
  fs::create_directories(empty);
  ::setenv("QM_MUSIC_DIR", empty.c_str(), 1);
  for (const json& args :
       {json{{"id", "track-03-sleek-tech"}}, json{{"path", "qm:music/fx-swipe"}}}) {
    const std::string got = error("music_add", args);
    EXPECT_NE(got.find("aren't installed"), std::string::npos) << got;
    // The message has to name the folder that was searched, so that the person knows where the
    // files belong.
    EXPECT_NE(got.find((empty / "").native()), std::string::npos) << got;
  }
  ::unsetenv("QM_MUSIC_DIR");
  EXPECT_TRUE(document().project().timeline.clips.empty());
  // Counted over all the calls above: not one of them changed the document.
  EXPECT_EQ(host().changes(), 0u);
}

TEST_F(Music, ReplaceSwapsIntoClipsAsOneStepAndFailuresLeaveTheProject) {
  // Kept as a copy, since its id is compared at the end of the test. The file doesn't exist, which
  // is no obstacle: the swap reads the new sound, not the old one.
  const MediaRef old = add_media("/nowhere/old.wav", 3 * kSecond);
  const Clip a = place(ClipKind::Music, TrackKind::Music, kSecond, 2 * kSecond, &old);
  const std::string id = a.id.to_string();

  // Ids that don't read, and an id of no clip: nothing changes.
  for (const json& bad : {json::array({7}), json::array({qm_core::ClipId::random().to_string()})}) {
    const std::string text = error("music_add", {{"id", "track-03-sleek-tech"}, {"replace", bad}});
    EXPECT_FALSE(text.empty());
    const auto doc = document();
    // A track imported before the ids were checked would show up here as a second entry.
    EXPECT_EQ(doc.project().media.size(), 1u) << bad;
    EXPECT_TRUE(doc.undo_steps().empty()) << bad;
  }

  const json r = answer("music_add", {{"id", "track-03-sleek-tech"}, {"replace", {id}}});
  EXPECT_EQ(r["replaced"], json::array({id}));
  auto doc = document();
  const Clip* c = clip(doc.project(), id);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->media_id->to_string(), r["media_id"]);
  // The clip keeps its id, start and length; just the sound it refers to changes.
  EXPECT_EQ(c->start.us, kSecond);
  EXPECT_EQ(c->duration.us, 2 * kSecond);
  EXPECT_EQ(doc.undo_steps().size(), 1u);
  // The second swap of the same track imports nothing.
  const json again =
      answer("music_add", {{"path", "qm:music/track-03-sleek-tech"}, {"replace", {id}}});
  // The id in one call and the path in the other lead to the same media entry.
  EXPECT_EQ(again["media_id"], r["media_id"]);
  doc = document();
  EXPECT_EQ(doc.project().media.size(), 2u);
  // The first undo takes back the repeated swap, which is a step even though the media is the
  // same, and the second takes back the first swap with its import.
  ASSERT_TRUE(doc.undo().has_value());
  ASSERT_TRUE(doc.undo().has_value());
  EXPECT_EQ(doc.project().media.size(), 1u);
  EXPECT_EQ(clip(doc.project(), id)->media_id, old.id);

  // An empty list places a clip as usual.
  const json placed =
      answer("music_add", {{"id", "track-03-sleek-tech"}, {"replace", json::array()}});
  EXPECT_TRUE(placed.contains("clip_id"));
}

// The sound comes from a preset here and not from the catalogue, but the answer has the same form
// and the swap is again a single undo step.
TEST_F(Music, SoundEffectsSwapThroughTheSameOperation) {
  const MediaRef old = add_media("/nowhere/hit.wav", kSecond);
  const Clip a = place(ClipKind::SoundEffect, TrackKind::SoundEffects, 0, kSecond, &old);
  const std::string id = a.id.to_string();
  const json r = answer("sfx_generate", {{"preset", "soft_tap"}, {"replace", {id}}});
  EXPECT_EQ(r["replaced"], json::array({id}));
  const auto doc = document();
  EXPECT_EQ(doc.undo_steps().size(), 1u);
  EXPECT_EQ(clip(doc.project(), id)->media_id->to_string(), r["media_id"]);
}

// ---- The lists ----

TEST_F(Music, MusicListFiltersSortsAndHoldsBackRecentTracks) {
  struct Case {
    json args;
    std::vector<std::string> ids;  // sorted, for comparison
  };
  const std::vector<std::string> every = {"loop-01-sleek-tech", "loop-house-floor",
                                          "track-01-punchy-launch", "track-03-sleek-tech",
                                          "track-07-minimal-electronic"};
  // An energy of -1 doesn't filter, and the mood ignores case. A mood word is looked for in the
  // title as well as in the mood words, which is how "floor" finds a loop whose moods don't
  // contain it.
  const std::vector<Case> cases = {
      {{{"kind", "sound"}}, {}},
      {{{"kind", "loop"}}, {"loop-01-sleek-tech", "loop-house-floor"}},
      {{{"energy", 4}}, {"loop-house-floor", "track-01-punchy-launch"}},
      {{{"energy", -1}}, every},
      {{{"mood", "TECH"}},
       {"loop-01-sleek-tech", "track-03-sleek-tech", "track-07-minimal-electronic"}},
      {{{"mood", "floor"}}, {"loop-house-floor"}},  // the title counts too
      {{{"mood", "tech"}, {"exclude", {"track-03-sleek-tech"}}},
       {"loop-01-sleek-tech", "track-07-minimal-electronic"}},
  };
  for (const Case& c : cases) {
    const json a = answer("music_list", c.args);
    std::vector<std::string> ids;
    for (const json& row : a["music"]) ids.push_back(row["id"]);
    // The rows check which entries are listed. Their order is tested separately below, where the
    // record decides it.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids) << c.args;
    EXPECT_EQ(a["generate"], false);
    EXPECT_EQ(a["recently_used_hidden"], 0);
  }
  json row = answer("music_list", {{"kind", "loop"}, {"mood", "house"}})["music"][0];
  // The length is compared as a float and then removed, because the float 3.84 widened to a double
  // is not the 3.84 that JSON text would give.
  EXPECT_FLOAT_EQ(row["seconds"].get<float>(), 3.84f);
  row.erase("seconds");
  // The comparison is exact, so an entry without a recorded use must not carry `last_used` or
  // `recently_used`.
  EXPECT_EQ(row,
            json::parse(R"({"bpm": 125.0, "energy": 4, "id": "loop-house-floor", "kind": "loop",
                                "moods": ["house", "dance", "groove"], "title": "House Floor Loop"})"));

  // Recent ones go, least recently used first among the rest; include_recent keeps them.
  const std::uint64_t t = now();
  // Sleek Tech was used 100 s ago, Punchy Launch 90,000 s or 25 hours ago, and Minimal Electronic
  // two hours more than three weeks ago, which makes it fresh again.
  write_text(used_file(),
             "{\"track-03-sleek-tech\":" + std::to_string(t - 100) +
                 ",\"track-07-minimal-electronic\":" + std::to_string(t - 1'814'400 - 7200) +
                 ",\"track-01-punchy-launch\":" + std::to_string(t - 90'000) + "}");
  json a = answer("music_list", {{"mood", "t"}});
  // "t" matches four of the five entries, House Floor being the exception. Two of the four are
  // recent and hidden.
  EXPECT_EQ(a["recently_used_hidden"], 2);
  ASSERT_EQ(a["music"].size(), 2u);
  // An entry with no recorded use comes before those with one.
  EXPECT_EQ(a["music"][0]["id"], "loop-01-sleek-tech");
  EXPECT_FALSE(a["music"][0].contains("last_used"));
  EXPECT_EQ(a["music"][1]["id"], "track-07-minimal-electronic");
  // 1,814,400 + 7,200 s are 21.08 days, cut to 21.
  EXPECT_EQ(a["music"][1]["last_used"], "21 days ago");
  EXPECT_EQ(a["music"][1]["recently_used"], false);
  a = answer("music_list", {{"mood", "t"}, {"include_recent", true}});
  EXPECT_EQ(a["recently_used_hidden"], 0);
  ASSERT_EQ(a["music"].size(), 4u);
  EXPECT_EQ(a["music"][2]["id"], "track-01-punchy-launch");
  EXPECT_EQ(a["music"][2]["last_used"], "1 days ago");
  EXPECT_EQ(a["music"][3]["id"], "track-03-sleek-tech");
  EXPECT_EQ(a["music"][3]["last_used"], "within the hour");
  EXPECT_EQ(a["music"][3]["recently_used"], true);
  // Every candidate recent: all listed.
  a = answer("music_list", {{"mood", "sleek"}, {"kind", "track"}});
  // The single match is recent, and an empty list would be of no use, so it is shown and nothing
  // counts as hidden.
  EXPECT_EQ(a["music"].size(), 1u);
  EXPECT_EQ(a["recently_used_hidden"], 0);

  ::setenv("STABILITY_API_KEY", "  sk-test ", 1);
  // Spaces around the key don't matter, but a key made of spaces counts as none. `generate` tells
  // the model whether `music_generate` can be used.
  EXPECT_EQ(answer("music_list")["generate"], true);
  ::setenv("STABILITY_API_KEY", "  ", 1);
  EXPECT_EQ(answer("music_list")["generate"], false);
}

TEST_F(Music, SfxListShowsPresetsThenRecordedSounds) {
  const json all = answer("sfx_list");
  // The 105 presets come first, so index 105 is the first recorded sound.
  ASSERT_EQ(all.size(), 105u + 81u);
  EXPECT_EQ(
      all[0],
      json::parse(R"({"group": "ui", "id": "soft_tap", "label": "Soft tap", "recorded": false})"));
  // The length is a float widened to a double, hence its long tail. Presets have no `seconds`.
  EXPECT_EQ(all[105], json::parse(R"({"group": "motion", "id": "fx-air-swell", "label": "Air swell",
                                      "recorded": true, "seconds": 2.5390000343322754})"));
  EXPECT_EQ(all.back()["id"], "fx-zoom-release");

  const json ui = answer("sfx_list", {{"group", "ui"}});
  ASSERT_EQ(ui.size(), 25u + 23u);
  EXPECT_EQ(ui.back()["id"], "fx-sub-ding");
  // A query of spaces doesn't filter.
  EXPECT_EQ(answer("sfx_list", {{"query", "  "}}).size(), all.size());
  // One word has a capital letter to show that case is ignored. A hit must contain the word in its
  // id or its label, so the two are joined for the check.
  for (const char* word : {"Whoosh", "paper"}) {
    const json found = answer("sfx_list", {{"query", word}});
    ASSERT_FALSE(found.empty()) << word;
    std::string lower = word;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    for (const json& row : found) {
      std::string text = row["id"].get<std::string>() + " " + row["label"].get<std::string>();
      std::transform(text.begin(), text.end(), text.begin(), ::tolower);
      EXPECT_NE(text.find(lower), std::string::npos) << row;
    }
  }
  EXPECT_EQ(answer("sfx_list", {{"query", "paper"}}).back()["id"], "fx-paper-tear");
}

TEST_F(Music, BackgroundListGroupsAndKeepsItsOrderWithinAMinute) {
  const json all = answer("background_list");
  ASSERT_EQ(all.size(), 48u);
  EXPECT_EQ(all[0]["group"], "desktop");
  // Four groups of 12 follow one another, so index 12 opens the second group and 47 closes the
  // last.
  EXPECT_EQ(all[12]["group"], "minimal");
  EXPECT_EQ(all[47]["group"], "tech");
  for (const json& row : all) EXPECT_EQ(row["path"], "qm:bg/" + row["id"].get<std::string>());
  // The order inside a group follows the shuffle key of the current minute.
  const std::uint64_t minute = now() / 60;
  const json tech = answer("background_list", {{"group", "tech"}});
  if (now() / 60 == minute) {
    ASSERT_EQ(tech.size(), 12u);
    // Neighbours must rise strictly by key, which proves the whole group sorted.
    for (std::size_t i = 1; i < tech.size(); ++i)
      EXPECT_LT(music::shuffle_key(tech[i - 1]["id"].get<std::string>(), minute),
                music::shuffle_key(tech[i]["id"].get<std::string>(), minute));
  }
  // The minute is part of the key, so the order can change from one minute to the next.
  EXPECT_NE(music::shuffle_key("tech-01", 1), music::shuffle_key("tech-01", 2));
  EXPECT_EQ(music::shuffle_key("", 0), 0xcbf29ce484222325ull);
  EXPECT_EQ(music::shuffle_key("a", 0), 0xaf63dc4c8601ec8cull);  // FNV-1a of "a"
}

TEST_F(Music, MusicBeatsNeedsAClipThatIsThere) {
  const MediaRef m = add_builtin("track-03-sleek-tech");
  const Clip c = place(ClipKind::Music, TrackKind::Music, kSecond, 4 * kSecond, &m);
  std::string id = c.id.to_string();
  const json a = answer("music_beats", {{"clip_id", id}});
  // The clip runs from 1 to 5 s and plays the track from its start, so the beats are shifted by 1
  // s. The beat at 5.0 s falls on the clip's end and is left out.
  EXPECT_EQ(a["beats"], json::parse("[1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5]"));
  EXPECT_EQ(a["bars"], json::parse("[1.0, 3.0]"));
  // Ids are matched as exact text: the same id in capitals finds nothing.
  std::transform(id.begin(), id.end(), id.begin(), ::toupper);
  EXPECT_EQ(error("music_beats", {{"clip_id", id}}), "no clip with that id");
  EXPECT_EQ(error("music_beats", {{"clip_id", 3}}),
            "music_beats: clip_id: invalid type: integer `3`, expected a string");
  EXPECT_EQ(host().changes(), 0u);
}

// ---- Beats found in sound ----

struct ClickCase {
  double bpm;
  // Seconds before the first click, less than one beat in each case, so that it can be compared
  // directly with the grid's first beat.
  double first;
  // Index of the first loud beat, 0 to 3. Detection should return the same number as its bar
  // offset.
  int accent;
  double seconds;
};

TEST_F(Music, BeatsOfFfmpegClickTracksAreFoundAtTheirKnownTimes) {
  const std::vector<ClickCase> cases = {
      {120, 0.25, 1, 12}, {97, 0.1, 0, 14}, {143, 0.4, 2, 10}, {75, 0.0, 3, 16}};
  for (const ClickCase& c : cases) {
    const fs::path file = clicks("clicks.wav", c.bpm, c.first, c.accent, c.seconds);
    const auto grid = music::detect_file(file.native(), false);
    // Stops the test here, because the lines below read the grid.
    ASSERT_TRUE(grid.has_value()) << c.bpm;
    std::printf("[music] %.0f bpm from %.2f s: found %.3f bpm from %.4f s, bar offset %d\n", c.bpm,
                c.first, grid->bpm, static_cast<double>(grid->first.us) / 1e6, grid->bar_offset);
    EXPECT_NEAR(grid->bpm, c.bpm, 0.2) << c.bpm;
    EXPECT_EQ(grid->bar_offset, c.accent) << c.bpm;
    // Every beat of the generator lies within 10 ms of the grid's.
    const double period = 60.0 / static_cast<double>(grid->bpm);
    // Stricter than the tempo check above: an error of 0.2 bpm at 97 bpm would drift by 14 * 0.2 /
    // 97, about 0.029 s, before the end of the file.
    for (int k = 0; c.first + k * 60.0 / c.bpm < c.seconds; ++k) {
      const double truth = c.first + k * 60.0 / c.bpm;
      const double found = static_cast<double>(grid->first.us) / 1e6 + k * period;
      EXPECT_NEAR(found, truth, 0.010) << c.bpm << " beat " << k;
    }
  }
}

TEST_F(Music, NoSteadyBeatInSilenceNoiseOrATone) {
  // The noise has a fixed seed, so each run hears the same sound. The last graph is one burst of
  // 0.3 s followed by silence: a single onset is no beat.
  for (const char* graph : {"anullsrc=r=48000:cl=stereo:d=8", "anoisesrc=c=white:a=0.3:d=8:seed=3",
                            "sine=f=330:d=8", "aevalsrc=0.5*sin(2*PI*440*t)*lt(t\\,0.3):d=8"}) {
    const fs::path file = sound("none.wav", graph);
    EXPECT_FALSE(music::detect_file(file.native(), false).has_value()) << graph;
  }
  // A file that can't be read gives the same empty result as a sound without a beat.
  EXPECT_FALSE(music::detect_file((dir_.path() / "missing.wav").native(), false).has_value());
}

TEST_F(Music, BeatsDetectStoresTheGridOnTheMedia) {
  const fs::path file = clicks("Drum Loop.wav", 120, 0.0, 0, 8);
  // Copies of the media and clips are kept throughout, since adding the next one may move those
  // before it.
  const MediaRef m = add_media(file.native(), 8 * kSecond);
  const Clip c = place(ClipKind::Music, TrackKind::Music, 2 * kSecond, 4 * kSecond, &m);
  const MediaRef built = add_builtin("track-07-minimal-electronic");
  const Clip b = place(ClipKind::Music, TrackKind::Music, 0, kSecond, &built);
  const MediaRef quiet =
      add_media(sound("quiet.wav", "anullsrc=r=48000:cl=stereo:d=8").native(), 8 * kSecond);
  const Clip q = place(ClipKind::SoundEffect, TrackKind::SoundEffects, 0, kSecond, &quiet);
  const Clip bare = place(ClipKind::SoundEffect, TrackKind::SoundEffects, 2 * kSecond, kSecond);

  const json a = answer("beats_detect", {{"clip_id", c.id.to_string()}});
  EXPECT_NEAR(a["bpm"].get<double>(), 120.0, 0.2);
  // Four seconds at 120 bpm hold eight beats.
  ASSERT_GE(a["beats"].size(), 8u);
  // The times come back in hundredths of a second, so the tolerance lets the value be one
  // hundredth off, with a little room for floating point.
  EXPECT_NEAR(a["beats"][0].get<double>(), 2.0, 0.011);
  EXPECT_NEAR(a["beats"][1].get<double>(), 2.5, 0.011);
  auto doc = document();
  // The grid is kept on the media and not on the clip, so other clips of the same file can use it
  // too.
  ASSERT_TRUE(qm_core::model::project::find_media(doc.project(), m.id)->beats.has_value());
  EXPECT_EQ(doc.undo_steps().size(), 1u);

  // Built-in music keeps its catalogue grid (even when the media lost it).
  (void)host().with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    // Given no beats, the command clears the stored grid, so the 100 bpm below can't have come
    // from the media.
    auto call =
        qm_mcp::dispatch::read_command("media_set_beats", {{"media_id", built.id.to_string()}});
    return qm_mcp::dispatch::run_edit_command(*call, d);
  });
  const json bb = answer("beats_detect", {{"clip_id", b.id.to_string()}});
  EXPECT_EQ(bb["bpm"], 100.0);

  EXPECT_EQ(error("beats_detect", {{"clip_id", q.id.to_string()}}),
            "couldn't find a steady beat in that sound");
  // This clip was placed without media.
  EXPECT_EQ(error("beats_detect", {{"clip_id", bare.id.to_string()}}), "that clip has no sound");
  EXPECT_EQ(error("beats_detect", {{"clip_id", "nope"}}), "no clip with that id");
  EXPECT_EQ(error("beats_detect"), "clip_id is required");
  EXPECT_EQ(error("beats_detect", {{"clip_ids", {"nope", "gone"}}}),
            "none of those clips are in the project");
  // The wrong type is reported with its position even though "nope" comes first: the arguments are
  // read in full before the clips are looked up.
  EXPECT_EQ(error("beats_detect", {{"clip_ids", {"nope", 4}}}),
            "beats_detect: clip_ids[1]: invalid type: integer `4`, expected a string");
}

TEST_F(Music, ALoopedNameTellsTheDetectionTheSoundLoops) {
  project_ = tools_support::project_with();
  // Nothing is opened, so the path can be made up. The file's name alone marks the sound as a
  // loop, whatever its case.
  const MediaRef m = add_media("/x/Big LOOP.wav", kSecond);
  const Clip c = place(ClipKind::Music, TrackKind::Music, 0, kSecond, &m);
  const auto sound = music::clip_sound(project_, c.id.to_string());
  ASSERT_TRUE(sound.has_value());
  EXPECT_TRUE(sound->looped);
  const MediaRef n = add_media("/x/plain.wav", kSecond);
  Clip& d = place(ClipKind::Music, TrackKind::Music, 0, kSecond, &n);
  EXPECT_FALSE(music::clip_sound(project_, d.id.to_string())->looped);
  // The clip's own setting is enough when the name says nothing.
  d.looped = true;
  EXPECT_TRUE(music::clip_sound(project_, d.id.to_string())->looped);
}

TEST_F(Music, SeveralClipsHeardTogetherGiveTheTimelinesBeat) {
  // Two halves of a 97 bpm click track, placed one after the other where they were cut.
  const fs::path file = clicks("clicks.wav", 97, 0.1, 0, 12);
  const MediaRef m = add_media(file.native(), 12 * kSecond);
  const Clip first = place(ClipKind::Music, TrackKind::Music, kSecond, 6 * kSecond, &m);
  Clip& placed = place(ClipKind::Music, TrackKind::Music, 7 * kSecond, 6 * kSecond, &m);
  // The first clip plays 0 to 6 s of the file at 1 to 7 s, and this one continues from 6 s at 7 s.
  // Both place file time t at t + 1 on the timeline, so the beat runs on across the join.
  placed.source_in = Time{6 * kSecond};
  const Clip second = placed;
  const json a =
      answer("beats_detect", {{"clip_ids", {first.id.to_string(), second.id.to_string()}}});
  EXPECT_NEAR(a["bpm"].get<double>(), 97.0, 0.3);
  EXPECT_EQ(a["from"], 1.0);
  EXPECT_EQ(a["to"], 13.0);
  // The first click, 0.1 s into the file, is heard at 1.1 s.
  EXPECT_NEAR(a["first"].get<double>(), 1.1, 0.011);
  EXPECT_EQ(a["kept_as"], "the timeline's beat (timeline_set_beat {beat: null} clears it)");
  // With several clips there is no single media to hold the grid, so it is kept on the timeline
  // together with the range it was heard in.
  const auto beat = document().project().timeline.beat;
  ASSERT_TRUE(beat.has_value());
  EXPECT_EQ(beat->range.start.us, kSecond);
  EXPECT_EQ(beat->range.end.us, 13 * kSecond);
}

// ---- The edit lined up with the music ----

TEST_F(Music, EditToBeatsShiftsTheMusicAndSnapsNearbySounds) {
  // Sleek Tech: beats every 0.5 s from 0. Cuts a quarter beat late.
  const MediaRef m = add_builtin("track-03-sleek-tech");
  const Clip music_clip = place(ClipKind::Music, TrackKind::Music, 0, 10 * kSecond, &m);
  // Each of the three cuts lies 0.25 s after a beat, so one shift of the music can bring them all
  // onto the beat.
  for (std::int64_t t : {1'250'000, 2'250'000, 3'750'000}) picture(t, 400'000);
  // Against the moved beats (every 0.5 s from 0.25 s): on, 0.15 s off, 0.1 s late, nearest a
  // beat that moved before 0.
  const Clip on = place(ClipKind::SoundEffect, TrackKind::SoundEffects, 2'750'000, 100'000);
  const Clip far = place(ClipKind::SoundEffect, TrackKind::SoundEffects, 4'400'000, 100'000);
  const Clip late = place(ClipKind::SoundEffect, TrackKind::SoundEffects, 5'350'000, 100'000);
  const Clip early = place(ClipKind::SoundEffect, TrackKind::SoundEffects, 0, 100'000);

  const json a = answer("edit_to_beats");
  // A sound moves when it is near a beat but not on it: 5.35 s is 0.1 s late and goes to 5.25 s,
  // while 4.4 s is 0.15 s from 4.25 s and stays.
  EXPECT_EQ(a, json::parse(R"({"cuts": 3, "cuts_off_beat_s": [], "music_starts_later_by_s": 0.25,
                               "on_beat_after": 3, "on_beat_before": 0, "sounds_moved": 1})"));
  const auto doc = document();
  const Clip* mc = clip(doc.project(), music_clip.id.to_string());
  EXPECT_EQ(mc->start.us, 0);
  // The clip stays at 0 and starts 0.25 s further into the track instead. The track's beat at 1.5
  // s is then heard at 1.25 s, where the first cut is.
  EXPECT_EQ(mc->source_in.us, 250'000);
  EXPECT_EQ(clip(doc.project(), on.id.to_string())->start.us, 2'750'000);
  EXPECT_EQ(clip(doc.project(), far.id.to_string())->start.us, 4'400'000);
  EXPECT_EQ(clip(doc.project(), late.id.to_string())->start.us, 5'250'000);
  EXPECT_EQ(clip(doc.project(), early.id.to_string())->start.us, 0);
  // The shift and the moved sound are saved as one change.
  EXPECT_EQ(host().changes(), 1u);
}

TEST_F(Music, EditToBeatsLeavesAnEditAlreadyOnTheBeat) {
  const MediaRef m = add_builtin("track-03-sleek-tech");
  place(ClipKind::Music, TrackKind::Music, 0, 10 * kSecond, &m);
  // The cut at 2.53 s is 0.03 s off and still counts as on the beat, so there is nothing to gain
  // from a shift.
  for (std::int64_t t : {0, 1'000'000, 2'530'000, 4'000'000}) picture(t, 400'000);
  const json a = answer("edit_to_beats");
  EXPECT_EQ(a["music_starts_later_by_s"], 0.0);
  EXPECT_EQ(a["on_beat_before"], 4);
  EXPECT_EQ(a["on_beat_after"], 4);
  EXPECT_TRUE(document().undo_steps().empty());

  // Music with no pictures: no cuts, no shift, sounds still snap.
  project_ = tools_support::project_with();
  host_.reset();
  const MediaRef n = add_builtin("track-03-sleek-tech");
  place(ClipKind::Music, TrackKind::Music, 0, 10 * kSecond, &n);
  // 0.08 s after the beat at 1.0 s, near enough to be moved.
  place(ClipKind::SoundEffect, TrackKind::SoundEffects, 1'080'000, 100'000);
  const json b = answer("edit_to_beats");
  EXPECT_EQ(b, json::parse(R"({"cuts": 0, "cuts_off_beat_s": [], "music_starts_later_by_s": 0.0,
                               "on_beat_after": 0, "on_beat_before": 0, "sounds_moved": 1})"));
}

TEST_F(Music, EditToBeatsReportsCutsOffTheBeatAndItsErrors) {
  EXPECT_EQ(error("edit_to_beats"), "no music on the timeline: add it with music_add first");
  const MediaRef own = add_media("/x/own.wav", 10 * kSecond);
  place(ClipKind::Music, TrackKind::Music, 0, 10 * kSecond, &own);
  // The failed call above already built a host from the empty project.
  host_.reset();
  EXPECT_EQ(error("edit_to_beats"), "this music has no beats yet: run beats_detect on it");

  project_ = tools_support::project_with();
  host_.reset();
  const MediaRef m = add_builtin("track-03-sleek-tech");
  place(ClipKind::Music, TrackKind::Music, 0, 10 * kSecond, &m);
  // Three cuts fall on beats and the one at 3.2 s is 0.2 s off. A shift that suited it would cost
  // the other three, so the music stays and the odd cut is reported.
  for (std::int64_t t : {1'000'000, 2'000'000, 3'000'000, 3'200'000}) picture(t, 100'000);
  const json a = answer("edit_to_beats");
  EXPECT_EQ(a["cuts"], 4);
  EXPECT_EQ(a["music_starts_later_by_s"], 0.0);
  EXPECT_EQ(a["cuts_off_beat_s"], json::parse("[3.2]"));
  EXPECT_EQ(a["on_beat_after"], 3);
}

// ---- Generated music ----

TEST(MusicGenerateSeconds, FromTheArgumentOrTheProjectKeptTo3To300) {
  // Without a usable argument the project's length is taken if it is over 3 s: 10 s gives 10,
  // while exactly 3 s gives the default of 20. Numbers are brought into the range, 1000 to 300 and
  // 1 to 3, and the text "9" is treated as not given.
  const std::vector<std::tuple<json, std::int64_t, float>> cases = {
      {json::object(), 10 * kSecond, 10.0f},  {json::object(), 2 * kSecond, 20.0f},
      {json::object(), 3 * kSecond, 20.0f},   {{{"seconds", 1000}}, 0, 300.0f},
      {{{"seconds", 1}}, 60 * kSecond, 3.0f}, {{{"seconds", 12.5}}, 0, 12.5f},
      {{{"seconds", "9"}}, 0, 20.0f}};
  for (const auto& [args, project, seconds] : cases)
    EXPECT_EQ(music::generate_seconds(args, project), seconds) << args << " " << project;
}

TEST_F(Music, GenerateWithoutAKeyOrAPromptOrAProject) {
  qm_mcp::MemoryHost none;
  // Both tools must report the same thing, that no project is open. One lacks a key and the other
  // names no real clip, so this check has to come before those.
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(none, "music_generate", {{"prompt", "lofi"}})),
            first_text(qm_mcp::dispatch::call_tool(none, "music_beats", {{"clip_id", "x"}})));
  for (const json& p : {json::object(), json{{"prompt", "   "}}})
    EXPECT_EQ(error("music_generate", p), "describe the music in `prompt`");
  EXPECT_EQ(error("music_generate", {{"prompt", 3}}),
            "music_generate: prompt: invalid type: integer `3`, expected a string");
  const std::string no_key = "add your API key in Settings › AI & Transcription › Providers";
  EXPECT_EQ(error("music_generate", {{"prompt", "warm piano"}}), no_key);
  EXPECT_EQ(error("music_generate", {{"prompt", "warm piano"}, {"engine", "stable_audio"}}),
            no_key);
  // The folder for generated music isn't created until there is something to save.
  EXPECT_FALSE(fs::exists(dir_.path() / "videos" / "Quillmont" / "Music"));
}

TEST_F(Music, GeneratedMusicIsSavedAndPlacedAtItsOwnLength) {
  const fs::path made = sound("made.wav", "sine=f=220:d=4");
  // The server has to return real audio, because the saved file is placed at its measured length.
  const std::string bytes = read_text(made);
  qm_mcp_test::FakeHttp service;
  // One service answers in two steps, first an id and then the audio under that id; the other
  // returns the audio at once. A request to another address gets a 404 and so fails the test.
  service.on([&](const std::string& target) {
    if (target == "/v2beta/audio/stable-audio/text-to-audio")
      return qm_mcp_test::FakeResponse{200, R"({"id": "m1"})"};
    if (target == "/v1/music" || target == "/v2beta/audio/results/m1")
      return qm_mcp_test::FakeResponse{200, bytes, "audio/wav"};
    return qm_mcp_test::FakeResponse{404, "{}"};
  });
  ::setenv("QM_ELEVENLABS_API_URL", service.base().c_str(), 1);
  ::setenv("QM_STABILITY_API_URL", service.base().c_str(), 1);
  ::setenv("STABILITY_API_KEY", "sk-stability-secret", 1);
  picture(0, 10 * kSecond);

  // Only a Stability key: Stable Audio, its own length whatever `duration` says.
  const json result = call("music_generate",
                           {{"prompt", "warm  piano"}, {"duration", 9 * kSecond}, {"volume", 0.5}});
  // `answer` can't be used here, because the text holds more than JSON.
  ASSERT_FALSE(is_error(result)) << result.dump();
  const std::string text = first_text(result);
  const std::size_t saved = text.find("\n\nSaved to ");
  ASSERT_NE(saved, std::string::npos) << text;
  // The JSON ends where the line about the saved file begins.
  const json a = json::parse(text.substr(0, saved));
  // 11 is the length of the separator: two line breaks and the nine characters of "Saved to ".
  const fs::path file = text.substr(saved + 11);
  EXPECT_EQ(file.parent_path(), dir_.path() / "videos" / "Quillmont" / "Music");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(a["label"], "warm  piano");
  // The clip is as long as the 4 s file that came back, neither the 9 s in `duration` nor the 10 s
  // that were requested from the service.
  EXPECT_NEAR(a["end_s"].get<double>(), ffprobe_seconds(file), 0.001);
  EXPECT_EQ(a["looped"], false);
  const auto doc = document();
  EXPECT_EQ(clip(doc.project(), a["clip_id"])->fade_out.us, 0);
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/v2beta/audio/stable-audio/text-to-audio");
  EXPECT_EQ(requests[0].headers["authorization"], "Bearer sk-stability-secret");
  // The project's 10 s; the prompt as given but for its outer spaces.
  const std::map<std::string, std::string> fields{
      {"prompt", "warm  piano, instrumental music"}, {"duration", "10"}, {"output_format", "wav"}};
  // Comparing the whole map also rules out extra fields. The words about instrumental music are
  // added to the prompt for the service, while the clip's label keeps the prompt alone.
  EXPECT_EQ(qm_mcp_test::form_fields(requests[0].body), fields);
  EXPECT_EQ(requests[1].target, "/v2beta/audio/results/m1");

  // An ElevenLabs key wins when no engine is named.
  ::setenv("ELEVENLABS_API_KEY", "el-secret", 1);
  // Cleared so that the count below covers just the second call.
  service.forget_requests();
  EXPECT_FALSE(is_error(call("music_generate", {{"prompt", "drums"}, {"seconds", 5}})));
  requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1/music");
  EXPECT_EQ(requests[0].headers["xi-api-key"], "el-secret");
  EXPECT_EQ(requests[0].headers["accept"], "audio/mpeg");
  // The body is compared as text, with its keys in sorted order. The 5 s are sent as 5000 ms.
  EXPECT_EQ(
      requests[0].body,
      R"({"force_instrumental":true,"model_id":"music_v1","music_length_ms":5000,"prompt":"drums"})");
}

TEST_F(Music, AServiceRefusalIsItsReasonWithoutTheKey) {
  qm_mcp_test::FakeHttp service;
  // Whatever is asked, the refusal repeats the key, as a service's own message might.
  service.on([](const std::string&) {
    return qm_mcp_test::FakeResponse{401, R"({"detail": {"message": "bad key el-secret"}})"};
  });
  ::setenv("QM_ELEVENLABS_API_URL", service.base().c_str(), 1);
  ::setenv("ELEVENLABS_API_KEY", "el-secret", 1);
  const std::string text = error("music_generate", {{"prompt", "drums"}});
  EXPECT_TRUE(text.starts_with("sound generation failed: bad key ")) << text;
  // The reason is passed on to the model, but the key must be taken out of it first.
  EXPECT_EQ(text.find("el-secret"), std::string::npos) << text;
  // The folder may exist after a refusal, as long as no file was left in it.
  EXPECT_FALSE(fs::exists(dir_.path() / "videos" / "Quillmont" / "Music") &&
               !fs::is_empty(dir_.path() / "videos" / "Quillmont" / "Music"));
  EXPECT_TRUE(document().project().timeline.clips.empty());
}

}  // namespace tools_music_test
