// sfx_generate and sfx_compose on the file host: built-in sounds go on the sound effects track
// as one undo step under their paths, their arguments read as the tools promise, and each
// refusal answers its text with the project unchanged.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_sound_test {

namespace fs = std::filesystem;
namespace builtin = qm_engine::builtin;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

class Sound : public ::testing::Test {
 protected:
  Sound() : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
    EXPECT_FALSE(is_error(call("project_new", {{"title", "Sound"}})));
  }
  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  qm_core::model::project::Project project() {
    std::optional<qm_core::model::project::Project> copy;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    return copy.value();
  }
  std::string last_step() {
    std::string label;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      if (!d.undo_steps().empty()) label = d.undo_steps().back().label;
      return json(nullptr);
    });
    return label;
  }
  const qm_core::model::clip::Clip* clip(const qm_core::model::project::Project& p, const std::string& id) {
    for (const auto& c : p.timeline.clips)
      if (c.id.to_string() == id) return &c;
    return nullptr;
  }
  // The added clip's id from an edit result.
  static std::string added(const json& result) {
    const json answer = first_json(result);
    return answer.at("added_clip_ids").at(0).get<std::string>();
  }

  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

TEST_F(Sound, GeneratedSoundsReadTheirArgumentsIntoThePath) {
  const struct {
    json args;
    const char* path;
    std::int64_t start;
    std::optional<double> volume;
  } cases[] = {
      {{{"preset", "mouse_click"}}, "qm:sfx/click?ms=60&p=100&s=0", 0, std::nullopt},
      // A preset name in any case, spaces and hyphens for underscores.
      {{{"preset", " Heavy-Click "}, {"start", 2000000}}, "qm:sfx/click?ms=60&p=65&s=0", 2000000, std::nullopt},
      // `kind` counts only when `preset` is no text; a prompt beside a preset is not used.
      {{{"preset", 5}, {"kind", "tick"}, {"prompt", "a big boom"}}, "qm:sfx/tick?ms=50&p=100&s=0", 0, std::nullopt},
      {{{"preset", "mouse_click"}, {"kind", "tick"}}, "qm:sfx/click?ms=60&p=100&s=0", 0, std::nullopt},
      {{{"kind", "click"}, {"duration", 1500000}, {"pitch", 2}, {"seed", 7}},
       "qm:sfx/click?ms=1500&p=200&s=7", 0, std::nullopt},
      // A fractional duration and a negative seed are not read; a negative start is 0.
      {{{"kind", "click"}, {"duration", 1.5}, {"seed", -3}, {"start", -50}},
       "qm:sfx/click?ms=60&p=100&s=0", 0, std::nullopt},
      {{{"preset", "copy_snap"}, {"pitch", 0.5}}, "qm:sfx/click?ms=60&p=65&s=0", 0, std::nullopt},
      {{{"kind", "tick"}, {"volume", 3}}, "qm:sfx/tick?ms=50&p=100&s=0", 0, 2.0},
      {{{"kind", "tick"}, {"volume", -1}}, "qm:sfx/tick?ms=50&p=100&s=0", 0, 0.0},
      {{{"kind", "tick"}, {"volume", "loud"}}, "qm:sfx/tick?ms=50&p=100&s=0", 0, std::nullopt},
      {{{"kind", "tick"}, {"volume", 0.25}}, "qm:sfx/tick?ms=50&p=100&s=0", 0, 0.25},
  };
  for (const auto& c : cases) {
    const json result = call("sfx_generate", c.args);
    ASSERT_FALSE(is_error(result)) << c.args << " " << first_text(result);
    EXPECT_FALSE(first_json(result).contains("file")) << c.args;
    const auto p = project();
    const auto* added_clip = clip(p, added(result));
    ASSERT_NE(added_clip, nullptr) << c.args;
    EXPECT_EQ(qm_core::rec::to_tree(added_clip->track), "sound_effects") << c.args;
    EXPECT_EQ(added_clip->start.us, c.start) << c.args;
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
    ASSERT_TRUE(samples);
    EXPECT_EQ(media->duration->us, std::llround(double(samples->size()) / 2 / 48000 * 1e6)) << c.args;
  }
}

TEST_F(Sound, OneUndoStepAddsTheEntryAndTheClipAndTheSamePathKeepsItsEntry) {
  const json first = call("sfx_generate", {{"preset", "mouse_click"}});
  ASSERT_FALSE(is_error(first)) << first_text(first);
  const json again = call("sfx_generate", {{"preset", "mouse_click"}, {"start", 1000000}});
  ASSERT_FALSE(is_error(again));
  EXPECT_EQ(last_step(), "Add sound effect");
  auto p = project();
  EXPECT_EQ(p.media.size(), 1u);
  EXPECT_EQ(p.timeline.clips.size(), 2u);
  EXPECT_EQ(clip(p, added(first))->media_id, clip(p, added(again))->media_id);

  ASSERT_FALSE(is_error(call("history_undo")));
  ASSERT_FALSE(is_error(call("history_undo")));
  p = project();
  EXPECT_TRUE(p.timeline.clips.empty());
  EXPECT_TRUE(p.media.empty());
}

TEST_F(Sound, RefusalsAnswerTheirTextsAndChangeNothing) {
  const struct {
    const char* tool;
    json args;
    std::string text;
  } cases[] = {
      {"sfx_generate", {{"preset", "banana"}},
       "unknown sound banana; see the guide for the 105 built-in presets"},
      {"sfx_generate", {{"kind", "fx-air-swell"}},
       "unknown sound fx-air-swell; see the guide for the 105 built-in presets"},
      {"sfx_generate", json::object(), "give `preset` (a built-in sound) or a `prompt`"},
      {"sfx_generate", {{"prompt", " \u3000\n"}}, "give `preset` (a built-in sound) or a `prompt`"},
      {"sfx_generate", {{"preset", 5}}, "give `preset` (a built-in sound) or a `prompt`"},
      // No cloud service key can be saved in this build.
      {"sfx_generate", {{"prompt", "deep boom"}, {"engine", "openai"}},
       "add your API key in Settings › AI & Transcription › Providers"},
      {"sfx_generate", {{"preset", "banana"}, {"prompt", "deep boom"}},
       "add your API key in Settings › AI & Transcription › Providers"},
      {"sfx_compose", json::object(), "give at least one layer"},
      {"sfx_compose", {{"layers", json::array()}}, "give at least one layer"},
      {"sfx_compose", {{"layers", {{{"sound", "banana"}}, {{"sound", "kazoo"}}}}},
       "none of the layers' sounds could be found (preset ids are in the guide's SOUND list)"},
  };
  for (const auto& c : cases) {
    const json result = call(c.tool, c.args);
    ASSERT_TRUE(is_error(result)) << c.tool << " " << c.args;
    EXPECT_EQ(first_text(result), c.text) << c.tool << " " << c.args;
  }
  // Layers that can't be read answer the reader's text after "layers: ".
  for (const json& layers : {json("x"), json::array({json::object()}), json::array({{{"sound", 3}}}),
                             json::array({{{"sound", "tick"}, {"at", "soon"}}})}) {
    const json result = call("sfx_compose", {{"layers", layers}});
    ASSERT_TRUE(is_error(result)) << layers;
    EXPECT_TRUE(first_text(result).starts_with("layers: ")) << first_text(result);
    EXPECT_GT(first_text(result).size(), 8u);
  }
  const auto p = project();
  EXPECT_TRUE(p.media.empty());
  EXPECT_TRUE(p.timeline.clips.empty());
}

TEST_F(Sound, ReplaceSwapsTheSoundIntoTheClipsGiven) {
  const json first = call("sfx_generate", {{"preset", "mouse_click"}, {"start", 500000}});
  ASSERT_FALSE(is_error(first));
  const std::string id = added(first);
  const json swapped = call("sfx_generate", {{"kind", "tick"}, {"replace", json::array({id})}});
  ASSERT_FALSE(is_error(swapped)) << first_text(swapped);
  const auto p = project();
  ASSERT_EQ(p.timeline.clips.size(), 1u);
  EXPECT_EQ(p.timeline.clips[0].start.us, 500000);
  EXPECT_EQ(qm_core::model::project::media_of(p, p.timeline.clips[0])->path, "qm:sfx/tick?ms=50&p=100&s=0");
}

TEST_F(Sound, ComposedSoundIsItsDesignUnderOnePath) {
  const json layers = json::array({{{"sound", "mouse_click"}},
                                   {{"sound", "Tick"}, {"at", 0.1}, {"reverse", true}, {"gain", -6}},
                                   {{"sound", "banana"}}});
  const json result = call("sfx_compose", {{"layers", layers}, {"name", "Branded hit"}, {"start", 250000}, {"volume", 5}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  EXPECT_EQ(last_step(), "Design sound");
  const auto p = project();
  const auto* c = clip(p, added(result));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->label, "Branded hit");
  EXPECT_EQ(c->start.us, 250000);
  EXPECT_FLOAT_EQ(c->volume, 2.0f);
  const auto* media = qm_core::model::project::media_of(p, *c);
  ASSERT_TRUE(media->path.starts_with("qm:mix/"));
  // The path holds the whole design, every field written in order.
  const auto design = builtin::parse_mix_path(media->path);
  ASSERT_TRUE(design);
  ASSERT_EQ(design->layers.size(), 3u);
  EXPECT_EQ(design->layers[1].sound, "Tick");
  EXPECT_TRUE(design->layers[1].reverse);
  EXPECT_FLOAT_EQ(design->layers[1].at, 0.1f);
  EXPECT_EQ(builtin::mix_path(*design), media->path);
  // The tick ends 0.1 s + 50 ms in, the mix peaks at 0.708 whatever its levels.
  EXPECT_EQ(media->duration->us, 150000);
  const auto samples = builtin::builtin_audio(media->path);
  ASSERT_TRUE(samples);
  float peak = 0;
  for (float v : *samples) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.708f, 1e-6);
}

}  // namespace tools_sound_test
