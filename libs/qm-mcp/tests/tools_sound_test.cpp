// sfx_generate and sfx_compose on the file host: built-in, recorded and designed sounds go on
// the sound effects track as one undo step under their paths, their arguments read as the tools
// promise, and each refusal answers its text with the project unchanged. Sounds from a prompt
// are asked of local stand-ins for ElevenLabs and Stable Audio, whose received requests and the
// saved files (through ffprobe) are checked.
#include <algorithm>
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
#include "qm/core/rec/api.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/fake_http.hpp"
#include "support/form_fields.hpp"
#include "support/temp_env.hpp"
#include "tools/cloud/sound_generation.hpp"
#include "tools_support.hpp"

namespace tools_sound_test {

namespace fs = std::filesystem;
namespace builtin = qm_engine::builtin;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Fixture for tests that call the sound tools by name, as a client does, on a file host with a
// fresh project. A test sends arguments through `call`, reads the answer's JSON or text, then
// takes a copy of the project to see what the call left in it. Settings, activity log, videos
// folder and service keys are pointed into a scratch folder or cleared, so the machine's own
// values don't reach the expectations; a test that needs a service sets its address and key itself
// before calling.
class Sound : public ::testing::Test {
 protected:
  // The members are built before this body runs, so `host_` already exists when the variables are
  // set. Its two folders therefore come in as constructor arguments, while the values set here
  // count for what is read during later calls.
  Sound()
      : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE", "XDG_VIDEOS_DIR",
              "QM_MUSIC_DIR", "ELEVENLABS_API_KEY", "STABILITY_API_KEY", "QM_ELEVENLABS_API_URL",
              "QM_STABILITY_API_URL", "PATH"}) {
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
    ::setenv("XDG_VIDEOS_DIR", (dir_ / "videos").c_str(), 1);
    // The program's own catalogue: its recorded sounds and music beds.
    ::unsetenv("QM_MUSIC_DIR");
    for (const char* name : {"ELEVENLABS_API_KEY", "STABILITY_API_KEY", "QM_ELEVENLABS_API_URL",
                             "QM_STABILITY_API_URL"})
      ::unsetenv(name);
    // An `ASSERT_` macro returns from the function it stands in, which a constructor doesn't
    // allow, so this is an `EXPECT_`. A failure here is reported but the test body still runs,
    // without its project.
    EXPECT_FALSE(is_error(call("project_new", {{"title", "Sound"}})));
  }
  // Going through the dispatcher by name tests the reading of the arguments along with the tool.
  // The default is an empty object, not null, so a call without arguments still passes an object.
  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  // Returns a copy, so later calls don't change what a test has already taken. Keep it in a named
  // variable before using `clip` or `media_of`, since their pointers are followed afterwards and
  // must not outlive the project they were looked up in.
  qm_core::model::project::Project project() {
    // Optional because the callback may not run. The answer of `with_project` is dropped, and an
    // empty copy is what tells that the document wasn't reached.
    std::optional<qm_core::model::project::Project> copy;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    // Throws when the callback didn't run, which fails the test here instead of letting it check
    // an empty project.
    return copy.value();
  }
  // Label of the newest undo step, or an empty string when there is none, so a comparison with a
  // label fails plainly on a project without edits.
  std::string last_step() {
    std::string label;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      // The emptiness check must come first: `back()` on an empty list is undefined.
      if (!d.undo_steps().empty()) label = d.undo_steps().back().label;
      return json(nullptr);
    });
    return label;
  }
  // Finds a clip by the id text of a tool's answer. The pointer leads into `p` and is valid while
  // that project lives and its clip list is unchanged; an unknown id gives null, so tests check it
  // before use.
  const qm_core::model::clip::Clip* clip(const qm_core::model::project::Project& p,
                                         const std::string& id) {
    for (const auto& c : p.timeline.clips)
      if (c.id.to_string() == id) return &c;
    return nullptr;
  }
  // The added clip's id from an edit result.
  static std::string added(const json& result) {
    // `at` throws when the field or its first element is missing, so an answer without an added
    // clip fails the test at this point. Further ids, if any, are not looked at.
    const json answer = first_json(result);
    return answer.at("added_clip_ids").at(0).get<std::string>();
  }

  // Follows from the `XDG_VIDEOS_DIR` set in the constructor. The fixture doesn't create this
  // folder, which lets tests take its absence as proof that nothing was saved.
  fs::path sounds_dir() const { return dir_ / "videos" / "Quillmont" / "Sounds"; }
  std::vector<fs::path> saved_sounds() const {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a missing folder gives an empty range instead of an exception, so "no
    // folder" and "no files" both read as an empty list. The order of entries is unspecified; the
    // tests compare at most one file.
    for (const auto& e : fs::directory_iterator(sounds_dir(), ec)) files.push_back(e.path());
    return files;
  }
  // Audio made by ffmpeg, as a service would send it.
  std::string made_sound(const std::string& name, const std::vector<std::string>& codec) {
    // Written straight into the scratch folder, outside `sounds_dir()`, so the source audio isn't
    // counted among the saved sounds.
    const fs::path file = dir_ / name;
    // A 330 Hz tone of 1.5 s in two channels. The caller's codec options are appended before the
    // output name because ffmpeg applies options to the file that follows them.
    std::vector<std::string> argv{"ffmpeg",           "-v",  "error", "-f", "lavfi", "-i",
                                  "sine=f=330:d=1.5", "-ac", "2"};
    argv.insert(argv.end(), codec.begin(), codec.end());
    argv.insert(argv.end(), {"-y", file.string()});
    const auto made = qm_engine::encode::testing::run(argv);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return qm_engine::encode::testing::read_bytes(file);
  }

  // Must stay the first member: members are built in the order they are declared, and `host_`
  // below takes its folders from this path.
  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  // Declared last, so it is destroyed first, while the scratch path and the environment guard
  // still exist.
  FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

// The cases run one after another in one project, so clips pile up, several of them at start 0.
// Each is found by the id in its own answer, not by its position or count.
TEST_F(Sound, GeneratedSoundsReadTheirArgumentsIntoThePath) {
  // In the path, `ms` is the length in milliseconds and `p` the pitch in hundredths: a duration of
  // 1500000 µs gives ms=1500 and a pitch of 2 gives p=200. A given pitch scales the preset's own
  // instead of replacing it, which is why `copy_snap` at 0.5 gives p=65 and not 50. An empty
  // `volume` means that none was given.
  const struct {
    json args;
    const char* path;
    std::int64_t start;
    std::optional<double> volume;
  } cases[] = {
      {{{"preset", "mouse_click"}}, "qm:sfx/click?ms=60&p=100&s=0", 0, std::nullopt},
      // A preset name in any case, spaces and hyphens for underscores.
      {{{"preset", " Heavy-Click "}, {"start", 2000000}},
       "qm:sfx/click?ms=60&p=65&s=0",
       2000000,
       std::nullopt},
      // `kind` counts when `preset` isn't given; a prompt beside a preset is not used.
      {{{"kind", "tick"}, {"prompt", "a big boom"}},
       "qm:sfx/tick?ms=50&p=100&s=0",
       0,
       std::nullopt},
      {{{"preset", "mouse_click"}, {"kind", "tick"}},
       "qm:sfx/click?ms=60&p=100&s=0",
       0,
       std::nullopt},
      {{{"kind", "click"}, {"duration", 1500000}, {"pitch", 2}, {"seed", 7}},
       "qm:sfx/click?ms=1500&p=200&s=7",
       0,
       std::nullopt},
      // A negative seed is not read; a negative start is 0. (A fractional duration or a volume
      // that is no number is refused:
      // ToolArguments.WrongKindsAreRefusedNamingTheArgumentAndItsKind.)
      {{{"kind", "click"}, {"seed", -3}, {"start", -50}},
       "qm:sfx/click?ms=60&p=100&s=0",
       0,
       std::nullopt},
      {{{"preset", "copy_snap"}, {"pitch", 0.5}}, "qm:sfx/click?ms=60&p=65&s=0", 0, std::nullopt},
      {{{"kind", "tick"}, {"volume", 2}}, "qm:sfx/tick?ms=50&p=100&s=0", 0, 2.0},
      {{{"kind", "tick"}, {"volume", 0}}, "qm:sfx/tick?ms=50&p=100&s=0", 0, 0.0},
      {{{"kind", "tick"}, {"volume", 0.25}}, "qm:sfx/tick?ms=50&p=100&s=0", 0, 0.25},
  };
  // A refused call ends the test, because the lookups below need an added clip. The other checks
  // go on, so one run can show several wrong cases.
  for (const auto& c : cases) {
    const json result = call("sfx_generate", c.args);
    ASSERT_FALSE(is_error(result)) << c.args << " " << first_text(result);
    EXPECT_FALSE(first_json(result).contains("file")) << c.args;
    // Held by name for the whole pass: `added_clip` and `media` both point into it.
    const auto p = project();
    const auto* added_clip = clip(p, added(result));
    ASSERT_NE(added_clip, nullptr) << c.args;
    EXPECT_EQ(qm_core::rec::to_tree(added_clip->track), "sound_effects") << c.args;
    EXPECT_EQ(added_clip->start.us, c.start) << c.args;
    // Told apart by whether the optional is set, not by its value, so the case with volume 0 is
    // checked as 0 and doesn't fall to the default of 1.
    if (c.volume)
      EXPECT_NEAR(added_clip->volume, *c.volume, 1e-6) << c.args;
    else
      EXPECT_FLOAT_EQ(added_clip->volume, 1.0f) << c.args;
    const auto* media = qm_core::model::project::media_of(p, *added_clip);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->path, c.path) << c.args;
    EXPECT_EQ(media->kind, qm_core::model::media::MediaKind::audio);
    // The entry is as long as the sound the path makes: the clip's length at 48 kHz.
    const auto samples = builtin::builtin_audio(media->path);
    // Checked before use, because a path the sound maker can't read gives no samples to measure.
    ASSERT_TRUE(samples);
    // The samples are interleaved stereo, so half their number is the count of frames. For example
    // 5760 values are 2880 frames, and 2880 / 48000 s is 60000 µs.
    EXPECT_EQ(media->duration->us, std::llround(double(samples->size()) / 2 / 48000 * 1e6))
        << c.args;
  }
}

TEST_F(Sound, OneUndoStepAddsTheEntryAndTheClipAndTheSamePathKeepsItsEntry) {
  const json first = call("sfx_generate", {{"preset", "mouse_click"}});
  ASSERT_FALSE(is_error(first)) << first_text(first);
  const json again = call("sfx_generate", {{"preset", "mouse_click"}, {"start", 1000000}});
  ASSERT_FALSE(is_error(again));
  EXPECT_EQ(last_step(), "Add sound effect");
  auto p = project();
  // Two calls, one path: the second clip refers to the entry the first call made.
  EXPECT_EQ(p.media.size(), 1u);
  EXPECT_EQ(p.timeline.clips.size(), 2u);
  EXPECT_EQ(clip(p, added(first))->media_id, clip(p, added(again))->media_id);

  // Two undos for two calls. If entry and clip were separate steps, the first call would leave two
  // and the second one, and something would still be in the project after these two.
  ASSERT_FALSE(is_error(call("history_undo")));
  ASSERT_FALSE(is_error(call("history_undo")));
  p = project();
  EXPECT_TRUE(p.timeline.clips.empty());
  EXPECT_TRUE(p.media.empty());
}

// The cases share one project that starts empty, so the checks after the loops cover every refusal
// at once: anything a single case had added would still be there.
TEST_F(Sound, RefusalsAnswerTheirTextsAndChangeNothing) {
  // An unknown preset alone is refused by name, but beside a prompt it gives way to the prompt.
  // That is why `banana` with "deep boom" gets the missing-key text and not "unknown sound". A
  // prompt of white space alone, the wide U+3000 space included, counts as no prompt.
  const struct {
    const char* tool;
    json args;
    std::string text;
  } cases[] = {
      {"sfx_generate",
       {{"preset", "banana"}},
       "unknown sound banana; see the guide for the 105 built-in presets"},
      {"sfx_generate",
       {{"kind", "fx-nope"}},
       "unknown sound fx-nope; see the guide for the 105 built-in presets"},
      // A music track of the catalogue is no sound effect.
      {"sfx_generate",
       {{"preset", "track-01-punchy-launch"}},
       "unknown sound track-01-punchy-launch; see the guide for the 105 built-in presets"},
      {"sfx_generate", json::object(), "give `preset` (a built-in sound) or a `prompt`"},
      {"sfx_generate", {{"prompt", " \u3000\n"}}, "give `preset` (a built-in sound) or a `prompt`"},
      {"sfx_generate",
       {{"preset", 5}},
       "sfx_generate: preset: invalid type: integer `5`, expected a string"},
      // No key saved: the service asked answers its own text before sending anything.
      {"sfx_generate",
       {{"prompt", "deep boom"}, {"engine", "openai"}},
       "add your API key in Settings › AI & Transcription › Providers"},
      {"sfx_generate",
       {{"preset", "banana"}, {"prompt", "deep boom"}},
       "add your API key in Settings › AI & Transcription › Providers"},
      // A level or length outside its range is refused, not moved to the nearest bound.
      {"sfx_generate",
       {{"kind", "tick"}, {"volume", 3}},
       "volume must be a number from 0 to 2 (got 3)"},
      {"sfx_generate",
       {{"preset", "mouse_click"}, {"volume", -2}},
       "volume must be a number from 0 to 2 (got -2)"},
      {"sfx_generate",
       {{"preset", "mouse_click"}, {"duration", 0}},
       "duration must be a whole number of µs, at least 1 (got 0)"},
      {"sfx_compose",
       {{"layers", {{{"sound", "tick"}}}}, {"volume", 1e9}},
       "volume must be a number from 0 to 2 (got 1000000000.0)"},
      {"sfx_compose", {{"layers", json::array()}}, "give at least one layer"},
      {"sfx_compose",
       {{"layers", {{{"sound", "banana"}}, {{"sound", "kazoo"}}}}},
       "none of the layers' sounds could be found (preset ids are in the guide's SOUND list)"},
  };
  for (const auto& c : cases) {
    const json result = call(c.tool, c.args);
    ASSERT_TRUE(is_error(result)) << c.tool << " " << c.args;
    EXPECT_EQ(first_text(result), c.text) << c.tool << " " << c.args;
  }
  // Layers that are missing or can't be read answer the reader's text after the tool's name.
  for (const std::optional<json>& layers :
       {std::optional<json>(), std::optional(json("x")),
        std::optional(json::array({json::object()})), std::optional(json::array({{{"sound", 3}}})),
        std::optional(json::array({{{"sound", "tick"}, {"at", "soon"}}}))}) {
    // The unset optional sends an object without `layers`, which is a different input from
    // `layers` holding the wrong kind of value.
    const json result = call("sfx_compose", layers ? json{{"layers", *layers}} : json::object());
    const std::string shown = layers ? layers->dump() : "no layers";
    ASSERT_TRUE(is_error(result)) << shown;
    EXPECT_TRUE(first_text(result).starts_with("sfx_compose: ")) << first_text(result);
    // "sfx_compose: " is 13 characters long, so a longer text proves that a reason follows the
    // prefix. The wording of that reason is left open.
    EXPECT_GT(first_text(result).size(), 13u) << shown;
  }
  const auto p = project();
  EXPECT_TRUE(p.media.empty());
  EXPECT_TRUE(p.timeline.clips.empty());
  // One refused case does carry a prompt, so this also shows that the folder isn't made before the
  // key is found.
  EXPECT_FALSE(fs::exists(sounds_dir()));
}

// The second call gives no `start`; the clip keeps its 500000 because the sound is exchanged
// inside it. The count of one clip shows that nothing was added beside it.
TEST_F(Sound, ReplaceSwapsTheSoundIntoTheClipsGiven) {
  const json first = call("sfx_generate", {{"preset", "mouse_click"}, {"start", 500000}});
  ASSERT_FALSE(is_error(first));
  const std::string id = added(first);
  const json swapped = call("sfx_generate", {{"kind", "tick"}, {"replace", json::array({id})}});
  ASSERT_FALSE(is_error(swapped)) << first_text(swapped);
  const auto p = project();
  ASSERT_EQ(p.timeline.clips.size(), 1u);
  EXPECT_EQ(p.timeline.clips[0].start.us, 500000);
  EXPECT_EQ(qm_core::model::project::media_of(p, p.timeline.clips[0])->path,
            "qm:sfx/tick?ms=50&p=100&s=0");
}

TEST_F(Sound, ComposedSoundIsItsDesignUnderOnePath) {
  // The layers differ on purpose: one plain, one with a capital letter in its name and with its
  // own placing, one naming no known sound. A single layer that can be found is enough for the
  // call to succeed.
  const json layers =
      json::array({{{"sound", "mouse_click"}},
                   {{"sound", "Tick"}, {"at", 0.1}, {"reverse", true}, {"gain", -6}},
                   {{"sound", "banana"}}});
  const json result =
      call("sfx_compose",
           {{"layers", layers}, {"name", "Branded hit"}, {"start", 250000}, {"volume", 1.5}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  EXPECT_EQ(last_step(), "Design sound");
  const auto p = project();
  const auto* c = clip(p, added(result));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->label, "Branded hit");
  EXPECT_EQ(c->start.us, 250000);
  EXPECT_FLOAT_EQ(c->volume, 1.5f);
  const auto* media = qm_core::model::project::media_of(p, *c);
  ASSERT_TRUE(media->path.starts_with("qm:mix/"));
  // The path holds the whole design, every field written in order.
  const auto design = builtin::parse_mix_path(media->path);
  ASSERT_TRUE(design);
  // The unknown `banana` stays in the stored design although it has no sound to give. The call is
  // refused just when no layer can be found, as the refusals test shows.
  ASSERT_EQ(design->layers.size(), 3u);
  // The name is stored as it was given. That it still finds the `tick` sound is seen from the
  // length checked below.
  EXPECT_EQ(design->layers[1].sound, "Tick");
  EXPECT_TRUE(design->layers[1].reverse);
  EXPECT_FLOAT_EQ(design->layers[1].at, 0.1f);
  // Parsing and writing again must give the same text. Entries are matched by their path, so two
  // spellings of one design would count as two sounds.
  EXPECT_EQ(builtin::mix_path(*design), media->path);
  // The tick ends 0.1 s + 50 ms in, the mix peaks at 0.708 whatever its levels.
  EXPECT_EQ(media->duration->us, 150000);
  const auto samples = builtin::builtin_audio(media->path);
  ASSERT_TRUE(samples);
  // The largest absolute sample over both channels. The clip's volume of 1.5 plays no part here,
  // since it is kept on the clip and not in the path.
  float peak = 0;
  for (float v : *samples) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.708f, 1e-6);
}

// ---- Recorded sounds of the built-in catalogue ----

TEST_F(Sound, ARecordedSoundIsItsCataloguePathWhateverElseIsGiven) {
  // The first call adds a prompt, a pitch and a duration to the preset, the second names the same
  // sound by `kind` with none of them. Both must end at the same path and the same length.
  for (const json& args : {json{{"preset", "fx-air-swell"},
                                {"prompt", "a big boom"},
                                {"pitch", 2},
                                {"duration", 4000000},
                                {"start", 300000}},
                           json{{"kind", "fx-air-swell"}, {"start", 300000}}}) {
    const json result = call("sfx_generate", args);
    ASSERT_FALSE(is_error(result)) << args << " " << first_text(result);
    EXPECT_FALSE(first_json(result).contains("file"));
    const auto p = project();
    const auto* c = clip(p, added(result));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->start.us, 300000);
    const auto* media = qm_core::model::project::media_of(p, *c);
    EXPECT_EQ(media->path, "qm:music/fx-air-swell") << args;
    EXPECT_EQ(media->kind, qm_core::model::media::MediaKind::audio);
    // Its length is the catalogue's, not the duration asked for.
    EXPECT_EQ(media->duration->us, 2539000);
  }
  // Both calls gave one path, so they share one entry, though each added its clip.
  EXPECT_EQ(project().media.size(), 1u);
  EXPECT_FALSE(fs::exists(sounds_dir()));
}

// ---- Sounds made from a prompt ----

TEST_F(Sound, ElevenLabsIsAskedForTheSoundWhichIsSavedAndAddedAsOneStep) {
  // Real MP3 data is needed, because the saved file is measured before it becomes an entry;
  // arbitrary bytes would be refused.
  const std::string mp3 = made_sound("made.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"});
  qm_mcp_test::FakeHttp service;
  // Holds `mp3` by reference, so that string has to outlive the service. Another path gets a 404,
  // so a wrong address fails the call.
  service.on([&](const std::string& target) {
    if (target == "/v1/sound-generation") return qm_mcp_test::FakeResponse{200, mp3, "audio/mpeg"};
    return qm_mcp_test::FakeResponse{404, "{}"};
  });
  // Set up before the call so that a curl program started during it would be recorded; the check
  // further down expects no runs.
  qm_mcp_test::CurlLog curl(dir_ / "bin");
  ::setenv("QM_ELEVENLABS_API_URL", service.base().c_str(), 1);
  ::setenv("ELEVENLABS_API_KEY", " el-secret-7 ", 1);

  // The blanks around the prompt and the key are there to be trimmed. The seed is accepted, yet it
  // doesn't appear in the request body checked below.
  const json result = call("sfx_generate", {{"prompt", "  Door slam, heavy! "},
                                            {"duration", 1500000},
                                            {"start", 250000},
                                            {"volume", 0.5},
                                            {"seed", 9}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const json answer = first_json(result);
  ASSERT_TRUE(answer.contains("file")) << answer;
  const fs::path file = answer["file"].get<std::string>();
  EXPECT_EQ(file.parent_path(), sounds_dir());
  // The name is the prompt in lower case with each run of blanks and punctuation turned into one
  // hyphen. What follows the prefix varies from call to call, so just the start is compared.
  EXPECT_TRUE(file.filename().string().starts_with("door-slam-heavy-")) << file;
  EXPECT_EQ(file.extension(), ".mp3");
  EXPECT_EQ(saved_sounds(), std::vector<fs::path>{file});  // no work file left beside it

  // What the service received: the key as its header only, the body in key order with the
  // prompt influence widened from 32 bits.
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The variable was set with a blank on either side; the header must carry the key without them.
  EXPECT_EQ(requests[0].headers.at("xi-api-key"), "el-secret-7");
  EXPECT_EQ(requests[0].headers.at("accept"), "audio/mpeg");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  // Compared as one string, so a further field or another order fails. The 1500000 µs are sent as
  // 1.5 seconds.
  EXPECT_EQ(requests[0].body,
            R"({"duration_seconds":1.5,"model_id":"eleven_text_to_sound_v2",)"
            R"("prompt_influence":0.30000001192092896,"text":"Door slam, heavy!"})");
  // The request went from this process: no curl program ran, so no argument vector held the key.
  EXPECT_TRUE(curl.runs().empty());

  // The entry is the saved file as ffprobe measures it, on the sound effects track.
  const json probed = qm_engine::encode::testing::probe(file);
  const json* stream = qm_engine::encode::testing::stream_of(probed, "audio");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ((*stream)["codec_name"], "mp3");
  const auto p = project();
  const auto* c = clip(p, added(result));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(qm_core::rec::to_tree(c->track), "sound_effects");
  EXPECT_EQ(c->start.us, 250000);
  EXPECT_FLOAT_EQ(c->volume, 0.5f);
  const auto* media = qm_core::model::project::media_of(p, *c);
  EXPECT_EQ(media->path, file.string());
  // Measured against the file and not against the 1.5 s asked for, since MP3 is stored in whole
  // frames and its length can differ from the source's. The tolerance is one millisecond.
  EXPECT_NEAR(double(media->duration->us) / 1e6,
              std::stod(probed["format"]["duration"].get<std::string>()), 0.001);
  EXPECT_EQ(last_step(), "Add sound effect");

  // One undo takes the clip and its entry away; the file stays.
  ASSERT_FALSE(is_error(call("history_undo")));
  EXPECT_TRUE(project().media.empty());
  EXPECT_TRUE(project().timeline.clips.empty());
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(Sound, StableAudioIsSubmittedAndPolledWithItsFieldsSentAsText) {
  const std::string wav = made_sound("made.wav", {"-c:a", "pcm_s16le", "-ar", "44100"});
  qm_mcp_test::FakeHttp service;
  // Counts the requests for the result: the first is told that the work is in progress, the second
  // gets the audio. The call must therefore ask again by itself.
  int polls = 0;
  service.on([&](const std::string& target) {
    if (target == "/v2beta/audio/stable-audio/text-to-audio")
      return qm_mcp_test::FakeResponse{200, R"({"id": "job 7/a"})"};
    // The id "job 7/a" contains a blank and a slash, which have to be escaped as %20 and %2F. Sent
    // as they are, they would make another path and meet the 404 below.
    if (target == "/v2beta/audio/results/job%207%2Fa")
      return ++polls == 1 ? qm_mcp_test::FakeResponse{202, R"({"status": "in-progress"})"}
                          : qm_mcp_test::FakeResponse{200, wav, "audio/wav"};
    return qm_mcp_test::FakeResponse{404, "{}"};
  });
  qm_mcp_test::CurlLog curl(dir_ / "bin");
  ::setenv("QM_STABILITY_API_URL", service.base().c_str(), 1);
  ::setenv("STABILITY_API_KEY", "sk-stable-3", 1);

  // Only a Stability key: Stable Audio, though "openai" was asked for.
  const json result = call(
      "sfx_generate", {{"prompt", "@/etc/passwd"}, {"engine", "openai"}, {"duration", 12500000}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const fs::path file = first_json(result).at("file").get<std::string>();
  EXPECT_EQ(file.parent_path(), sounds_dir());
  EXPECT_EQ(file.extension(), ".wav");
  EXPECT_EQ(saved_sounds(), std::vector<fs::path>{file});
  const json probed = qm_engine::encode::testing::probe(file);
  const json* stream = qm_engine::encode::testing::stream_of(probed, "audio");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ((*stream)["codec_name"], "pcm_s16le");
  // The source was made at 44100 Hz, so the saved file has kept the service's own rate.
  EXPECT_EQ((*stream)["sample_rate"], "44100");

  const auto requests = service.requests();
  // One submission and two polls, in that order; the indexes used below rely on it.
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.headers.at("authorization"), "Bearer sk-stable-3");
    EXPECT_EQ(r.headers.at("stability-client-id"), "Quillmont");
  }
  EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
  EXPECT_EQ(requests[2].headers.at("accept"), "audio/*");
  // The prompt went as text, not as the file it names; the prompt influence is not sent.
  const std::map<std::string, std::string> fields{
      {"prompt", "@/etc/passwd"}, {"duration", "12.5"}, {"output_format", "wav"}};
  // The whole map is compared, so an extra field fails too. In curl's form syntax a leading `@`
  // means "send this file", which makes this prompt a test that its text is taken literally. The
  // 12500000 µs become "12.5" seconds.
  EXPECT_EQ(qm_mcp_test::form_fields(requests[0].body), fields);
  EXPECT_TRUE(curl.runs().empty());
  EXPECT_EQ(last_step(), "Add sound effect");
}

// A service asked for by name is used only with its own key, and there is no falling back to the
// other one. With no engine, or with "openai", the saved key decides, and ElevenLabs wins when
// both are there.
TEST_F(Sound, TheEngineIsTheOneAskedForElseTheKeySavedElevenLabsFirst) {
  // Both services refuse at once, so each case shows which one was asked without waiting.
  qm_mcp_test::FakeHttp service;
  // Each service is known by its own error text. The two replies also differ in shape, one message
  // inside `detail` and a list under `errors`, as the two readers expect.
  service.on([](const std::string& target) {
    if (target == "/v1/sound-generation")
      return qm_mcp_test::FakeResponse{401, R"({"detail": {"message": "elevenlabs stand-in"}})"};
    return qm_mcp_test::FakeResponse{400, R"({"errors": ["stable audio stand-in"]})"};
  });
  ::setenv("QM_ELEVENLABS_API_URL", service.base().c_str(), 1);
  ::setenv("QM_STABILITY_API_URL", service.base().c_str(), 1);
  // Also serves as a marker in the loop: the cases with this text are those in which no request
  // may arrive.
  const std::string no_key = "add your API key in Settings › AI & Transcription › Providers";
  const std::string elevenlabs = "sound generation failed: elevenlabs stand-in";
  const std::string stable = "sound generation failed: stable audio stand-in";
  const struct {
    bool elevenlabs_key, stability_key;
    json engine;
    std::string text;
  } cases[] = {
      {false, false, nullptr, no_key},      {false, false, "stable_audio", no_key},
      {true, false, "openai", elevenlabs},  {true, false, "stable_audio", no_key},
      {false, true, nullptr, stable},       {false, true, "openai", stable},
      {false, true, "elevenlabs", no_key},  {true, true, nullptr, elevenlabs},
      {true, true, "stable_audio", stable},
  };
  for (const auto& c : cases) {
    qm_mcp_test::EnvGuard::set("ELEVENLABS_API_KEY", c.elevenlabs_key
                                                         ? std::optional<std::string>("el-key-1")
                                                         : std::nullopt);
    // A blank key counts as none.
    ::setenv("STABILITY_API_KEY", c.stability_key ? "sk-key-2" : "  ", 1);
    // A leading `<` makes curl's form syntax read a field from a file, so this prompt checks the
    // second special character beside the `@` tested above.
    json args{{"prompt", "<notes.txt"}};
    if (!c.engine.is_null()) args["engine"] = c.engine;
    // Clears what earlier cases sent; otherwise the check for an empty list would see their
    // requests.
    service.forget_requests();
    const json result = call("sfx_generate", args);
    ASSERT_TRUE(is_error(result)) << args;
    EXPECT_EQ(first_text(result), c.text)
        << args << " keys " << c.elevenlabs_key << c.stability_key;
    // A missing key is answered before anything is sent.
    EXPECT_EQ(service.requests().empty(), c.text == no_key) << args;
    // The form is read just in the cases that reached Stable Audio, because ElevenLabs is sent
    // JSON and the missing-key cases leave no request to index.
    if (c.text == stable) {
      EXPECT_EQ(qm_mcp_test::form_fields(service.requests().at(0).body).at("prompt"), "<notes.txt");
    }
  }
  EXPECT_TRUE(project().timeline.clips.empty());
  EXPECT_TRUE(saved_sounds().empty());
}

TEST_F(Sound, AServiceRefusalIsItsOwnTextAndLeavesNoFile) {
  qm_mcp_test::FakeHttp service;
  // The handler holds these two by reference and the loop below assigns them anew, so one running
  // service can answer differently for each case.
  qm_mcp_test::FakeResponse submit, poll;
  service.on([&](const std::string& target) {
    if (target.starts_with("/v2beta/audio/results/")) return poll;
    return submit;
  });
  ::setenv("QM_ELEVENLABS_API_URL", service.base().c_str(), 1);
  ::setenv("QM_STABILITY_API_URL", service.base().c_str(), 1);
  ::setenv("ELEVENLABS_API_KEY", "el-secret-7", 1);
  ::setenv("STABILITY_API_KEY", "sk-stable-3", 1);
  // `poll` matters only in the last case, where the submission is accepted with a usable id; the
  // others fail earlier and leave it empty. An id that is a number, such as 5, is not taken as
  // one. Several errors are joined with "; ".
  const struct {
    const char* engine;
    qm_mcp_test::FakeResponse submit, poll;
    std::string text;
  } cases[] = {
      // The key the service echoes back never shows.
      {"elevenlabs",
       {401, R"({"detail": {"message": "invalid key el-secret-7"}})"},
       {},
       "sound generation failed: invalid key …"},
      {"elevenlabs",
       {422, R"({"detail": "text is too long"})"},
       {},
       "sound generation failed: text is too long"},
      {"stable_audio",
       {400, R"({"errors": ["prompt: required", "duration: too long"]})"},
       {},
       "sound generation failed: prompt: required; duration: too long"},
      {"stable_audio",
       {403, R"({"message": "content moderation"})"},
       {},
       "sound generation failed: content moderation"},
      {"stable_audio", {400, "Bad gateway"}, {}, "sound generation failed: "},
      {"stable_audio",
       {200, R"({"id": 5})"},
       {},
       "sound generation failed: no generation id in the reply"},
      {"stable_audio",
       {202, R"({"id": "j1"})"},
       {500, R"({"errors": ["generation crashed"]})"},
       "sound generation failed: generation crashed"},
  };
  for (const auto& c : cases) {
    // Both replies must be in place before the call, since the handler reads them when a request
    // arrives.
    submit = c.submit;
    poll = c.poll;
    const json result = call("sfx_generate", {{"prompt", "deep boom"}, {"engine", c.engine}});
    ASSERT_TRUE(is_error(result)) << c.submit.body;
    EXPECT_EQ(first_text(result), c.text);
  }
  // A reply without JSON: the download's words, which name the status.
  submit = {500, "upstream exploded"};
  const std::string text =
      first_text(call("sfx_generate", {{"prompt", "deep boom"}, {"engine", "elevenlabs"}}));
  // The rest of the wording is left open; besides the prefix, the test asks only that the status
  // number is in it.
  EXPECT_TRUE(text.starts_with("sound generation failed: curl: ")) << text;
  EXPECT_NE(text.find("500"), std::string::npos) << text;

  // Checked once after all the refusals: a file or a clip left by one of them would still be here.
  EXPECT_TRUE(saved_sounds().empty());
  EXPECT_TRUE(project().timeline.clips.empty());
  EXPECT_TRUE(project().media.empty());
}

TEST_F(Sound, ASavedSoundThatCantBeReadStaysInTheSoundsFolder) {
  qm_mcp_test::FakeHttp service;
  // Success status and audio type, but a body that is no audio: the download succeeds and the
  // failure comes afterwards, when the saved file is measured.
  service.on([](const std::string&) {
    return qm_mcp_test::FakeResponse{200, "not a sound at all", "audio/mpeg"};
  });
  ::setenv("QM_ELEVENLABS_API_URL", service.base().c_str(), 1);
  ::setenv("ELEVENLABS_API_KEY", "el", 1);
  const json result = call("sfx_generate", {{"prompt", "deep boom"}});
  ASSERT_TRUE(is_error(result));
  // Either answer is accepted, depending on whether the bytes can't be opened at all or are opened
  // without a usable stream.
  EXPECT_TRUE(first_text(result).starts_with("can't read this file: ") ||
              first_text(result) == "no video, audio or image in this file")
      << first_text(result);
  // Unlike a service's refusal, this leaves its file behind while the project stays unchanged. It
  // is an `ASSERT_` because the next line takes the first element.
  ASSERT_EQ(saved_sounds().size(), 1u);
  EXPECT_TRUE(saved_sounds()[0].filename().string().starts_with("deep-boom-"));
  EXPECT_TRUE(project().media.empty());
}

// Without the fixture, as these functions need neither a project nor a service.
TEST(SoundClients, FileNamesAndTheLengthStableAudioIsAskedFor) {
  namespace cloud = qm_mcp::cloud;
  // Letters outside ASCII separate words like punctuation does, so "Café—crème" becomes
  // "caf-cr-me". At most six words are kept, and a text without usable characters is named
  // "sound".
  const std::vector<std::pair<std::string, std::string>> names = {
      {"A cat, on a Mat!", "a-cat-on-a-mat-"},
      {"  Door slam, heavy!", "door-slam-heavy-"},
      {"?!… ", "sound-"},
      {"", "sound-"},
      {"one two three four five six seven eight", "one-two-three-four-five-six-"},
      {"Café—crème", "caf-cr-me-"}};
  for (const auto& [text, prefix] : names) {
    const std::string name = cloud::timestamped_file_name(text);
    ASSERT_TRUE(name.starts_with(prefix) && name.ends_with(".mp3")) << text << " -> " << name;
    // Cuts out what stands between the prefix and the four characters of ".mp3". In
    // "sound-1700000000000.mp3", 23 characters less 6 and 4 leave the 13 digits.
    const std::string ms = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    EXPECT_GE(ms.size(), 13u) << name;
    // Digits alone may follow the prefix. This also guards the limit of six words: a seventh would
    // land in this part and fail.
    EXPECT_TRUE(std::all_of(ms.begin(), ms.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << name;
  }
  // The length is kept within 1 to 380 seconds, and 4 is used when none is given. The text is the
  // short form of the 32-bit number: 7.1f must read "7.1", not the longer digits it has once
  // widened to a double.
  const std::vector<std::pair<std::optional<float>, std::string>> lengths = {
      {std::nullopt, "4"}, {0.5f, "1"},     {500.0f, "380"},
      {12.5f, "12.5"},     {100.0f, "100"}, {7.1f, "7.1"}};
  for (const auto& [seconds, text] : lengths) EXPECT_EQ(cloud::stable_audio_length(seconds), text);
}

TEST_F(Sound, ElevenLabsNumbersAreKeptToTheirRanges) {
  qm_mcp_test::FakeHttp service;
  // Refusing each request is enough here, since the test looks at what was sent and not at a
  // sound.
  service.on(
      [](const std::string&) { return qm_mcp_test::FakeResponse{402, R"({"detail": "stop"})"}; });
  ::setenv("QM_ELEVENLABS_API_URL", service.base().c_str(), 1);
  ::setenv("ELEVENLABS_API_KEY", "el", 1);
  namespace cloud = qm_mcp::cloud;
  // A length of 0.2 is raised to 0.5 and 45 lowered to 30; the prompt influence is held between 0
  // and 1. Without a length the field is left out altogether instead of being sent as null, and a
  // blank prompt is trimmed to an empty text.
  const struct {
    cloud::SoundRequest request;
    const char* body;
  } cases[] = {
      {{"boom", 0.2f, -1.0f},
       R"({"duration_seconds":0.5,"model_id":"eleven_text_to_sound_v2","prompt_influence":0.0,"text":"boom"})"},
      {{"boom", 45.0f, 3.0f},
       R"({"duration_seconds":30.0,"model_id":"eleven_text_to_sound_v2","prompt_influence":1.0,"text":"boom"})"},
      {{" ", std::nullopt, 0.5f},
       R"({"model_id":"eleven_text_to_sound_v2","prompt_influence":0.5,"text":""})"},
  };
  for (const auto& c : cases) {
    service.forget_requests();
    // Calls the client directly, because the tool refuses a blank prompt before it would get here.
    const auto made = cloud::generate_sound(c.request, dir_ / "out");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text(), "sound generation failed: stop");
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].body, c.body);
  }
  // Music: the length in whole milliseconds, always instrumental.
  const std::vector<std::pair<float, int>> music = {
      {1.0f, 3000}, {1000.0f, 300000}, {12.3456f, 12346}, {2.0005f, 3000}};
  // The seconds are rounded to milliseconds and kept between 3000 and 300000: 12.3456 s is 12345.6
  // ms and goes out as 12346, while 2.0005 s lies below the lower bound and becomes 3000.
  for (const auto& [seconds, ms] : music) {
    service.forget_requests();
    ASSERT_FALSE(cloud::generate_music("Door slam", dir_ / "out", seconds));
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].target, "/v1/music");
    EXPECT_EQ(service.requests()[0].body,
              R"({"force_instrumental":true,"model_id":"music_v1","music_length_ms":)" +
                  std::to_string(ms) + R"(,"prompt":"Door slam"})");
  }
  // With an error code, `is_empty` returns false for a path that doesn't exist. This passes only
  // if the folder is there and the refused calls left nothing in it.
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(dir_ / "out", ec));
}

}  // namespace tools_sound_test
