// The sound to preview by name, the stabiliser's framing and analysis state for a clip, and the
// shorts and template tools run from the window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "qm/engine/assets/asset_store.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TestApp;

TEST(SoundPreview, RecordedSoundsPresetsAndVoicesByName) {
  TestApp t;
  const struct {
    json args;
    const char* source;
  } cases[] = {
      // A voice by name: white space, letter case, spaces and hyphens for underscores; its own
      // length.
      {{{"preset", "Whoosh"}}, "qm:sfx/whoosh?ms=900&p=100&s=0"},
      {{{"preset", " REVERSE-whoosh "}, {"seed", 7}}, "qm:sfx/reverse_whoosh?ms=800&p=100&s=7"},
      {{{"preset", "reverse whoosh"}, {"pitch", 1.234}}, "qm:sfx/reverse_whoosh?ms=800&p=123&s=0"},
      {{{"preset", "whoosh"}, {"pitch", -2}}, "qm:sfx/whoosh?ms=900&p=0&s=0"},
      // A preset keeps its voice and pitch whatever pitch is asked, at the voice's length.
      {{{"preset", "Soft tap"}, {"pitch", 3}}, "qm:sfx/click?ms=60&p=80&s=0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(t.ok("sound_preview", c.args), json(c.source)) << c.args.dump();
  // A recorded sound of the catalogue plays from the catalogue.
  for (const auto& row : qm_engine::assets::builtin_sounds()) {
    if (row.kind != "sound") continue;
    EXPECT_EQ(t.ok("sound_preview", {{"preset", row.id}}), json("qm:music/" + row.id));
    break;
  }
  const auto unknown = t.call("sound_preview", {{"preset", "no such sound"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value.value("message", ""), "unknown sound");
}

class Stabilizer : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path video = t.base / "shaky.mp4";
    ASSERT_EQ(testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                  "-i", "testsrc2=size=160x90:rate=10:duration=2", "-pix_fmt",
                                  "yuv420p", video.string()})
                  .status,
              0);
    t.ok("project_new", {{"title", "Steady"}});
    t.ok("media_import_files", {{"paths", {video.string()}}});
    media = t.ok("project_get")["media"][0]["id"];
    // One second into the timeline, from half a second into the file.
    t.ok("command_execute", {{"call",
                              {{"command", "clip_add_from_media"},
                               {"args",
                                {{"media_id", media},
                                 {"track", "screen"},
                                 {"start", 1'000'000},
                                 {"duration", 1'000'000},
                                 {"source_in", 500'000}}}}}});
    clip = t.ok("project_get")["timeline"]["clips"][0]["id"];
  }
  TestApp t;
  std::string media, clip;
};

// Without stabilisation the whole frame is kept; the time is held to the clip and read through
// its time map; a clip that isn't there answers null.
TEST_F(Stabilizer, APickedFrameIsHeldToTheClipAndAnswersItsSourceTime) {
  const struct {
    std::int64_t asked, source;
  } cases[] = {{0, 500'000}, {1'250'000, 750'000}, {9'000'000, 1'500'000}};
  for (const auto& c : cases) {
    const json pick = t.ok("stabilize_pick_frame", {{"clipId", clip}, {"timeUs", c.asked}});
    EXPECT_EQ(pick["kept"], json({0, 0, 1, 1})) << c.asked;
    EXPECT_EQ(pick["at_us"], c.source) << c.asked;
  }
  EXPECT_TRUE(t.ok("stabilize_pick_frame",
                   {{"clipId", "7c0a2b9e-53f1-4b7e-9a34-2b0e6f1d8c55"}, {"timeUs", 0}})
                  .is_null());
}

// A first ask about footage never analysed starts its analysis, which then ends ready; a clip
// whose stabilisation is off reports the media's own; media not in the project answers null.
TEST_F(Stabilizer, TheStatusStartsTheMediasAnalysisAndFollowsItToItsEnd) {
  const json first = t.ok("stabilize_status", {{"mediaId", media}, {"clipId", clip}});
  ASSERT_TRUE(first.is_object()) << first.dump();
  EXPECT_NE(first["state"], "missing") << first.dump();
  json last = first;
  ASSERT_TRUE(testing::wait_until(
      [&] {
        last = t.ok("stabilize_status", {{"mediaId", media}});
        return last["state"] == "ready" || last["state"] == "failed";
      },
      std::chrono::seconds(120)));
  EXPECT_EQ(last, (json{{"state", "ready"}, {"progress", 1.0}}));
  EXPECT_EQ(t.ok("stabilize_status", {{"mediaId", media}, {"clipId", clip}}), last);
  EXPECT_TRUE(
      t.ok("stabilize_status", {{"mediaId", "7c0a2b9e-53f1-4b7e-9a34-2b0e6f1d8c55"}}).is_null());
}

TEST(ShortsTool, OnlyTheTwoShortsToolsByTheirExactNamesAndTheirRefusalsByKey) {
  TestApp t;
  t.ok("project_new", {{"title", "Shorts"}});
  for (const char* name : {"shorts_suggest ", "SHORTS_SUGGEST", "short_add", ""}) {
    const auto refused = t.call("shorts_tool", {{"tool", name}, {"args", json::object()}});
    EXPECT_FALSE(refused.ok) << name;
    EXPECT_EQ(refused.value.value("message", ""), "not a shorts tool") << name;
  }
  const struct {
    json args;
    const char* code;
  } cases[] = {
      {json::object(), "shorts.notFound"},
      {{{"short_id", "7c0a2b9e-53f1-4b7e-9a34-2b0e6f1d8c55"}}, "shorts.notFound"},
      {{{"short_id", "not an id"}}, "shorts.notFound"},
  };
  for (const auto& c : cases) {
    const auto reply = t.call("shorts_tool", {{"tool", "short_detach"}, {"args", c.args}});
    EXPECT_FALSE(reply.ok) << c.args.dump();
    EXPECT_EQ(reply.value.value("code", ""), c.code) << reply.value.dump();
  }
}

// The template tools by their exact names, each answering its whole result, a failing one's too.
TEST(TemplateTool, OnlyTheTemplateToolsAndTheirResultsAsTheyAre) {
  TestApp t;
  t.ok("project_new", {{"title", "Templates"}});
  for (const char* name :
       {"project_template_list ", "PROJECT_TEMPLATE_LIST", "project_apply", ""}) {
    const auto refused = t.call("template_tool", {{"tool", name}, {"args", json::object()}});
    EXPECT_FALSE(refused.ok) << name;
    EXPECT_EQ(refused.value.value("message", ""), "not a template tool") << name;
  }
  const json listed =
      t.ok("template_tool", {{"tool", "project_template_list"}, {"args", json::object()}});
  ASSERT_TRUE(listed.contains("content")) << listed.dump();
  EXPECT_NE(listed.value("isError", false), true) << listed.dump();
  const json templates = json::parse(listed["content"][0]["text"].get<std::string>());
  EXPECT_TRUE(templates.is_array() || templates.is_object()) << templates.dump();
  EXPECT_FALSE(templates.empty()) << templates.dump();
  const json failed = t.ok(
      "template_tool", {{"tool", "project_template_get"}, {"args", {{"id", "no-such-template"}}}});
  EXPECT_EQ(failed.value("isError", false), true) << failed.dump();
  EXPECT_FALSE(failed["content"][0]["text"].get<std::string>().empty());
}

}  // namespace
}  // namespace qm_desktop
