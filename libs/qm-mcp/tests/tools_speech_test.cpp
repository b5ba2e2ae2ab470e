// Editing a talk by its words through the four speech tools, on a screen recording with a
// transcript: the script in lines with the captions, pauses and restarts planned and cut as one
// step, fillers only listed, and the arguments read as the tools promise.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools_support.hpp"

namespace tools_speech_test {

using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::Word;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

constexpr std::int64_t ms = 1'000;

Word word(const char* text, std::int64_t from_ms, std::int64_t to_ms, bool filler = false) {
  return {text, Time{from_ms * ms}, Time{to_ms * ms}, filler};
}

// 30 s of a screen recording said over from 0 s: two sentences, a restarted one, an 11 s
// silence, a filler, and a caption over the start.
Project talk() {
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/nowhere/talk.mp4";
  m.duration = Time{30'000 * ms};
  m.has_audio = true;
  m.transcript = qm_core::model::media::Transcript{
      "en",
      std::nullopt,
      {word("Hello", 500, 900), word("there.", 1000, 1400), word("Open", 3000, 3300),
       word("the", 3400, 3500), word("settings", 3600, 4000), word("panel,", 4100, 4500),
       word("Open", 5000, 5300), word("the", 5400, 5500), word("settings", 5600, 6000),
       word("panel", 6100, 6500), word("now.", 6600, 7000), word("um", 18000, 18300, true),
       word("done.", 18500, 19000)}};
  auto screen = tools_support::clip_at(0, 30'000 * ms, TrackKind::Screen);
  screen.media_id = m.id;
  auto caption = tools_support::clip_at(500 * ms, 1000 * ms, TrackKind::Captions);
  caption.kind = qm_core::model::clip::ClipKind::Caption;
  qm_core::model::clip::TextContent text;
  text.text = "Hello there";
  caption.content = qm_core::model::clip::ClipContent{text};
  Project p = tools_support::project_with({screen, caption});
  p.media.push_back(m);
  return p;
}

json call(qm_mcp::MemoryHost& host, const char* tool, const json& args) {
  return qm_mcp::dispatch::call_tool(host, tool, args);
}

std::size_t undo_depth(qm_mcp::MemoryHost& host) {
  std::size_t depth = 0;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    depth = d.undo_steps().size();
    return json(nullptr);
  });
  return depth;
}

std::int64_t screen_length(qm_mcp::MemoryHost& host) {
  std::int64_t length = 0;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    for (const auto& c : d.project().timeline.clips)
      if (c.track == TrackKind::Screen) length += c.duration.us;
    return json(nullptr);
  });
  return length;
}

TEST(SpeechTools, TheScriptInLinesWithTheCaptions) {
  qm_mcp::MemoryHost host(talk());
  const json script = first_json(call(host, "script_get", json::object()));
  ASSERT_TRUE(script["transcribed"].get<bool>());
  std::vector<std::string> lines;
  for (const auto& l : script["lines"]) lines.push_back(l["text"]);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Hello there.", "Open the settings panel, Open the settings panel now.",
                       "um done."}));
  EXPECT_EQ(script["lines"][0]["start"], 500 * ms);
  EXPECT_EQ(script["lines"][0]["end"], 1400 * ms);
  EXPECT_EQ(script["lines"][2]["words"][0], json::parse(R"(["um", 18000000, 18300000, "filler"])"));
  EXPECT_EQ(script["lines"][2]["words"][1], json::parse(R"(["done.", 18500000, 19000000])"));
  ASSERT_EQ(script["captions"].size(), 1u);
  EXPECT_EQ(script["captions"][0]["text"], "Hello there");
  EXPECT_EQ(script["captions"][0]["end"], 1500 * ms);
  // A media id that is a number is refused as one; so is one that isn't an id.
  EXPECT_EQ(first_text(call(host, "script_get", {{"media_id", 7}})),
            "script_get: media_id: invalid type: integer `7`, expected a string");
  const json bad = call(host, "script_get", {{"media_id", "nope"}});
  ASSERT_TRUE(is_error(bad));
  EXPECT_TRUE(first_text(bad).starts_with("media_id: ")) << first_text(bad);
  EXPECT_EQ(host.changes(), 0u);

  qm_mcp::MemoryHost silent(tools_support::project_with({tools_support::clip_at(0, 1000 * ms)}));
  const json none = call(silent, "script_get", json::object());
  ASSERT_TRUE(is_error(none));
  EXPECT_EQ(first_text(none),
            "Nothing spoken is on the timeline yet. If a video isn't transcribed, use transcribe; "
            "if it is, "
            "media_overview has its lines.");
}

// Lines end at a sentence stop, before a pause over 0.9 s, or after 14 words; captions with the
// same start keep their timeline order, and a caption without text reads its words.
TEST(SpeechTools, LinesBreakAtStopsLongPausesAndFourteenWords) {
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/nowhere/steps.mp4";
  m.duration = Time{60'000 * ms};
  std::vector<Word> words{word("Hi.", 0, 200), word("there", 300, 500), word("held", 1400, 1600),
                          word("apart", 2501, 2700)};
  for (int i = 0; i < 15; ++i) words.push_back(word("w", 10'000 + 300 * i, 10'000 + 300 * i + 200));
  m.transcript = qm_core::model::media::Transcript{"en", std::nullopt, words};
  auto screen = tools_support::clip_at(0, 60'000 * ms, TrackKind::Screen);
  screen.media_id = m.id;
  const auto caption = [](std::int64_t start_ms, const char* text, std::vector<const char*> spans) {
    auto c = tools_support::clip_at(start_ms * ms, 500 * ms, TrackKind::Captions);
    c.kind = qm_core::model::clip::ClipKind::Caption;
    qm_core::model::clip::TextContent content;
    content.text = text;
    for (const char* text : spans) {
      qm_core::model::clip::TextSpan span;
      span.text = text;
      content.spans.push_back(span);
    }
    c.content = qm_core::model::clip::ClipContent{content};
    return c;
  };
  Project p = tools_support::project_with({screen, caption(900, "second\nline", {}),
                                           caption(100, " ", {"Hi", "there"}),
                                           caption(100, "same start", {})});
  p.media.push_back(m);
  qm_mcp::MemoryHost host(p);
  const json script = first_json(call(host, "script_get", json::object()));
  std::vector<std::string> lines;
  for (const auto& l : script["lines"]) lines.push_back(l["text"]);
  // 0.9 s exactly between "there" and "held" keeps them together; 0.901 s before "apart" doesn't.
  EXPECT_EQ(lines, (std::vector<std::string>{"Hi.", "there held", "apart",
                                             "w w w w w w w w w w w w w w", "w"}));
  std::vector<std::string> captions;
  for (const auto& c : script["captions"]) captions.push_back(c["text"]);
  EXPECT_EQ(captions, (std::vector<std::string>{"Hi there", "same start", "second line"}));
}

TEST(SpeechTools, PausesArePlannedThenCutAsOneStep) {
  qm_mcp::MemoryHost host(talk());
  // A dry run lists and changes nothing; the long silence is left alone unless asked.
  const json plan = first_json(call(host, "dead_air_remove", {{"dry_run", true}}));
  const json long_too =
      first_json(call(host, "dead_air_remove", {{"dry_run", true}, {"include_long", true}}));
  EXPECT_EQ(undo_depth(host), 0u);
  EXPECT_EQ(host.changes(), 0u);
  ASSERT_GT(plan["count"].get<int>(), 0) << plan;
  EXPECT_EQ(plan["count"], plan["cuts"].size());
  std::int64_t sum = 0;
  for (const auto& c : plan["cuts"]) {
    EXPECT_EQ(c["kind"], "dead_air");
    EXPECT_LE(c["end"].get<std::int64_t>() - c["start"].get<std::int64_t>(), 8'000 * ms);
    sum += c["end"].get<std::int64_t>() - c["start"].get<std::int64_t>();
  }
  EXPECT_EQ(plan["saved_us"], sum);
  EXPECT_GT(long_too["count"].get<int>(), plan["count"].get<int>()) << long_too;
  // A string "true" is not a flag: it is refused, and nothing is cut until the flag is false.
  EXPECT_EQ(first_text(call(host, "dead_air_remove", {{"dry_run", "true"}})),
            "dead_air_remove: dry_run: invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(undo_depth(host), 0u);
  const json cut = first_json(call(host, "dead_air_remove", {{"dry_run", false}}));
  ASSERT_TRUE(cut.contains("edit")) << cut;
  EXPECT_EQ(cut["cut"], plan);
  EXPECT_EQ(undo_depth(host), 1u);
  EXPECT_EQ(host.changes(), 1u);
  EXPECT_EQ(screen_length(host), 30'000 * ms - plan["saved_us"].get<std::int64_t>());
}

TEST(SpeechTools, RestartsFillersAndArgumentErrors) {
  qm_mcp::MemoryHost host(talk());
  const json restarts = first_json(call(host, "retakes_remove", {{"dry_run", true}}));
  ASSERT_EQ(restarts["count"], 1) << restarts;
  EXPECT_EQ(restarts["cuts"][0]["kind"], "retake");
  EXPECT_EQ(restarts["cuts"][0]["start"], 3000 * ms);
  // fillers_find never cuts, even when told not to dry-run, and says nothing changed.
  const json fillers =
      first_json(call(host, "fillers_find", {{"dry_run", false}, {"kind", "dead_air"}}));
  ASSERT_GE(fillers["count"].get<int>(), 1) << fillers;
  EXPECT_EQ(fillers["cuts"][0]["word"], "um");
  EXPECT_EQ(undo_depth(host), 0u);
  EXPECT_EQ(host.changes(), 0u);

  const struct {
    const char* tool;
    json args;
    const char* error;
  } refused[] = {
      {"dead_air_remove",
       {{"min_gap", 0.5}},
       "dead_air_remove: min_gap: invalid type: floating point `0.5`, expected a whole number"},
      {"retakes_remove", {{"window", -3}}, "invalid value: integer `-3`, expected usize"},
      {"fillers_find",
       {{"words", "um"}},
       "fillers_find: words: invalid type: string \"um\", expected an array"},
  };
  for (const auto& r : refused) {
    const json answer = call(host, r.tool, r.args);
    ASSERT_TRUE(is_error(answer)) << r.tool;
    EXPECT_EQ(first_text(answer), r.error);
  }
  // A media id that isn't an id goes to the edit, which refuses it; nothing changes.
  const json wrong_media = call(host, "dead_air_remove", {{"media_id", 7}});
  ASSERT_TRUE(is_error(wrong_media));
  EXPECT_EQ(undo_depth(host), 0u);
}

}  // namespace tools_speech_test
