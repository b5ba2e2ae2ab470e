// The assistant's conversation loop against a scripted model, its tool matching and timeline
// listing, and the redaction of what is kept on disk.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assistant/chat_memory.hpp"
#include "qm/mcp/assistant/tool_match.hpp"
#include "qm/mcp/assistant/tool_sets.hpp"
#include "qm/mcp/assistant/turn_loop.hpp"
#include "qm/mcp/assistant/turn_setup.hpp"
#include "qm/mcp/assistant/prompts.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
namespace as = assistant;
namespace turn = qm_mcp::assistant;

json tool_use(const std::string& id, const std::string& name, json input = json::object()) {
  return json{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}};
}
json said(std::string text) { return json{{"type", "text"}, {"text", std::move(text)}}; }
json response(json content, std::string stop) {
  return json{{"content", std::move(content)},
              {"stop_reason", std::move(stop)},
              {"usage", {{"input_tokens", 10}, {"output_tokens", 2}}}};
}
json ok_result(std::string text) { return json{{"content", json::array({said(std::move(text))})}}; }
json failed_result(std::string text) {
  return json{{"content", json::array({said(std::move(text))})}, {"isError", true}};
}

// A model that answers from a list, one response per request, and records what it was sent.
struct ScriptedModel {
  std::vector<json> answers;
  std::vector<json> sent;
  std::size_t next = 0;
  turn::ModelCall call() {
    return [this](const json& messages) -> std::expected<json, std::string> {
      sent.push_back(messages);
      if (next >= answers.size()) return response(json::array({said("Done.")}), "end_turn");
      return answers[next++];
    };
  }
};

struct Turn {
  ScriptedModel model;
  std::vector<std::string> ran, steps;
  std::function<json(std::string_view, const json&)> tool = [](std::string_view, const json&) {
    return ok_result("{}");
  };
  bool stop = false;
  json conversation = json::array();
  std::expected<turn::AssistantRun, std::string> run(const std::string& text, bool frames = true) {
    turn::TurnCallbacks cb;
    cb.run_tool = [this](std::string_view name, const json& args) {
      ran.emplace_back(name);
      return tool(name, args);
    };
    cb.on_step = [this](const std::string& s) { steps.push_back(s); };
    cb.is_stopped = [this] { return stop; };
    return turn::run_assistant_turn(conversation, text, json::array(), frames, cb, model.call());
  }
};

TEST(AssistantLoop, ToolCallsAreAnsweredAndOnlyEditsCountAsChanges) {
  Turn t;
  t.model.answers = {
      response(json::array({said("Looking."), tool_use("a", "project_get"),
                            tool_use("b", "clip_move", {{"clip_id", "c1"}, {"to", 5}})}),
               "tool_use"),
      response(json::array({said("Moved the clip.")}), "end_turn")};
  const auto run = t.run("move it");
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->reply, "Moved the clip.");
  EXPECT_EQ(run->changes, 1u);
  EXPECT_EQ(t.ran, (std::vector<std::string>{"project_get", "clip_move"}));
  EXPECT_EQ(run->steps, t.steps);
  EXPECT_EQ(run->usage.input, 20u);
  // user, assistant (tools), user (results), assistant (answer).
  ASSERT_EQ(t.conversation.size(), 4u);
  EXPECT_EQ(t.conversation[0], (json{{"role", "user"}, {"content", "move it"}}));
  const json results = t.conversation[2]["content"];
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["tool_use_id"], "a");
  EXPECT_FALSE(results[0].contains("is_error"));
  EXPECT_EQ(results[1]["content"], json::array({said("{}")}));
  // The model saw its own tool calls answered in the second request.
  ASSERT_EQ(t.model.sent.size(), 2u);
  EXPECT_EQ(t.model.sent[1].size(), 3u);
}

TEST(AssistantLoop, RefusedAndUnavailableToolsNeverRun) {
  struct Case {
    std::string tool;
    bool frames;
  };
  for (const Case& c : std::vector<Case>{{"project_open", true},
                                         {"project_new", true},
                                         {"project_list", true},
                                         {"render_frame", false},
                                         {"media_contact_sheet", false}}) {
    Turn t;
    t.model.answers = {response(json::array({tool_use("x", c.tool)}), "tool_use"),
                       response(json::array({said("ok")}), "end_turn")};
    const auto run = t.run("go", c.frames);
    ASSERT_TRUE(run);
    EXPECT_TRUE(t.ran.empty()) << c.tool;
    const json result = t.conversation[2]["content"][0];
    EXPECT_EQ(result["is_error"], true) << c.tool;
    EXPECT_EQ(result["content"][0]["text"], "That tool isn't available here.") << c.tool;
    ASSERT_EQ(run->steps.size(), 1u);
    EXPECT_TRUE(run->steps[0].ends_with(" (failed)")) << run->steps[0];
  }
}

TEST(AssistantLoop, TheSameFailingCallTwiceEndsTheTurnWithOneLastRequest) {
  Turn t;
  t.tool = [](std::string_view name, const json&) {
    return name == "clip_trim" ? failed_result("no such clip") : ok_result("{}");
  };
  const json call = tool_use("1", "clip_trim", {{"clip_id", "zz"}});
  t.model.answers = {
      response(json::array({call, tool_use("2", "clip_move", {{"to", 1}})}), "tool_use"),
      response(json::array({tool_use("3", "clip_trim", {{"clip_id", "zz"}})}), "tool_use"),
      response(json::array({said("The clip isn't there."), tool_use("4", "clip_delete")}),
               "tool_use")};
  const auto run = t.run("trim");
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->failing);
  EXPECT_EQ(run->reply, "The clip isn't there.");
  EXPECT_EQ(t.model.sent.size(), 3u);
  // The last request carried the stop-here note; its tool call was dropped, never run.
  const json last_results = t.model.sent[2].back()["content"];
  EXPECT_TRUE(last_results.back()["text"].get<std::string>().starts_with(
      "Stop here: these calls keep failing."));
  EXPECT_EQ(t.conversation.back()["content"], json::array({said("The clip isn't there.")}));
  EXPECT_EQ(std::ranges::count(t.ran, std::string("clip_delete")), 0);
}

TEST(AssistantLoop, PausesStopAndFailedRequests) {
  {
    // Sixty pauses end the turn without a tool call.
    Turn t;
    t.model.answers.assign(60, response(json::array(), "pause_turn"));
    t.model.answers.push_back(response(json::array({said("never asked")}), "end_turn"));
    const auto run = t.run("long one");
    ASSERT_TRUE(run);
    EXPECT_EQ(t.model.sent.size(), 60u);
    EXPECT_EQ(run->reply,
              "I stopped without changing anything. Try again, or say more about what you want.");
  }
  {
    // Stop pressed while the model answered: its calls are skipped and marked failed.
    Turn t;
    t.model.answers = {response(
        json::array({tool_use("a", "clip_move"), tool_use("b", "clip_trim")}), "tool_use")};
    t.tool = [&](std::string_view, const json&) { return ok_result("{}"); };
    turn::ModelCall inner = t.model.call();
    turn::TurnCallbacks cb;
    cb.run_tool = t.tool;
    cb.is_stopped = [&] { return t.stop; };
    const auto run =
        turn::run_assistant_turn(t.conversation, "go", json::array(), true, cb, [&](const json& m) {
          auto r = inner(m);
          t.stop = true;
          return r;
        });
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->stopped);
    EXPECT_EQ(run->reply, "Stopped. The changes so far are kept (Undo all takes them back).");
    ASSERT_EQ(run->steps.size(), 2u);
    EXPECT_TRUE(run->steps[1].ends_with(" (failed)"));
    EXPECT_EQ(t.conversation.back()["content"][1]["content"][0]["text"],
              "Skipped: the person stopped the Assistant.");
  }
  {
    // A failed first request: the error, and the person's message stays last.
    Turn t;
    turn::TurnCallbacks cb;
    cb.run_tool = t.tool;
    const auto run =
        turn::run_assistant_turn(t.conversation, "hi", json::array(), true, cb,
                                 [](const json&) -> std::expected<json, std::string> {
                                   return std::unexpected(std::string("the service is down"));
                                 });
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "the service is down");
    ASSERT_EQ(t.conversation.size(), 1u);
  }
}

TEST(AssistantLoop, AFailedBuildAddsItsNoteAndACheckIsNoBuild) {
  Turn t;
  t.tool = [](std::string_view, const json& args) {
    if (args.value("mode", "") == "check") return ok_result(R"({"ok": false, "fix": [1]})");
    return ok_result(R"({"ok": false, "fix": ["a", "b", "c"]})");
  };
  t.model.answers = {response(json::array({tool_use("1", "scenes_build", {{"mode", "check"}}),
                                           tool_use("2", "scenes_build")}),
                              "tool_use"),
                     response(json::array({said("Here is the plan.  ")}), "end_turn")};
  const auto run = t.run("build");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->reply,
            "Here is the plan.\n\nNothing was built: the last try came back with 3 things to fix. "
            "Try again, or say "
            "more about what you want.");
}

TEST(AssistantLoop, TheTwentyFifthStepAsksToWrapUp) {
  Turn t;
  for (int i = 0; i < 30; ++i)
    t.model.answers.push_back(response(
        json::array({tool_use("t" + std::to_string(i), "project_get", {{"n", i}})}), "tool_use"));
  const auto run = t.run("keep going");
  ASSERT_TRUE(run);
  int wrap_ups = 0;
  for (const auto& m : t.conversation)
    if (m["role"] == "user" && m["content"].is_array())
      for (const auto& b : m["content"])
        if (b.value("text", "").starts_with("You've taken many steps.")) ++wrap_ups;
  EXPECT_EQ(wrap_ups, 1);
  // The results of the 25th step carry it (message 2 × 25).
  EXPECT_EQ(t.conversation[50]["content"].back()["text"],
            "You've taken many steps. Wrap up now: at most one more check and small fixes, then "
            "answer with a short summary.");
}

TEST(AssistantMatching, WordsScoresAndLoadedTools) {
  EXPECT_EQ(turn::query_words("Make the titles bigger, please"),
            (std::vector<std::string>{"title", "titles", "bigger"}));
  EXPECT_TRUE(turn::query_words("a the of x y").empty());
  const json tools =
      json::array({{{"name", "clip_add_text"}, {"description", "Adds captions or words."}},
                   {{"name", "captions_auto"}, {"description", "Caption speech."}},
                   {{"name", "zoom_add"}, {"description", "Zooms in."}}});
  const json found = turn::search_tools(tools, "caption");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["name"], "captions_auto");
  EXPECT_EQ(found[1]["name"], "clip_add_text");
  EXPECT_TRUE(turn::search_tools(tools, "the a").empty());

  // Local model servers get the tools the request's words suggest; a time word keeps split out.
  const json catalogue = json::array(
      {{{"name", "clip_set_duration"},
        {"description", "Sets a length."},
        {"inputSchema", {{"type", "object"}}}},
       {{"name", "clip_trim"}, {"description", "Trims."}, {"inputSchema", {{"type", "object"}}}},
       {{"name", "clip_split"}, {"description", "Splits."}, {"inputSchema", {{"type", "object"}}}},
       {{"name", "clip_add_from_media"},
        {"description", "Adds."},
        {"inputSchema", {{"type", "object"}}}},
       {{"name", "project_open"},
        {"description", "Opens."},
        {"inputSchema", {{"type", "object"}}}}});
  const auto names = [](const json& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t["name"]);
    return out;
  };
  struct Case {
    std::string request;
    bool local;
    std::vector<std::string> loaded;
  };
  for (const Case& c : std::vector<Case>{
           {"make clip 2 three seconds long",
            true,
            {"clip_set_duration", "clip_trim", "tool_search"}},
           {"cut it at 5 seconds", true, {"clip_set_duration", "clip_trim", "tool_search"}},
           {"cut it into parts at 5 seconds",
            true,
            {"clip_set_duration", "clip_trim", "clip_split", "tool_search"}},
           {"put media_id m1 on the timeline",
            false,
            {"clip_trim", "clip_add_from_media", "tool_search"}},
           {"make clip 2 three seconds long", false, {"clip_trim", "tool_search"}},
       }) {
    const auto lists =
        turn::portable_tools_from(catalogue, true, c.local, json::array(), c.request);
    EXPECT_EQ(names(lists.loaded), c.loaded) << c.request;
    EXPECT_EQ(std::ranges::count(names(lists.full), std::string("project_open")), 0);
  }
  // A tool called in an earlier turn stays loaded.
  const json earlier = json::array(
      {{{"role", "assistant"}, {"content", json::array({tool_use("1", "clip_split")})}}});
  EXPECT_EQ(names(turn::portable_tools_from(catalogue, true, false, earlier, "hi").loaded),
            (std::vector<std::string>{"clip_trim", "clip_split", "tool_search"}));
}

TEST(AssistantMatching, EqualScoresGoByNameAndOnlyEightAreOffered) {
  const std::vector<std::string> words = {"zoom"};
  json tools = json::array();
  // Nine tools named for the word (5 points each), listed out of name order, and one that only
  // mentions it (1 point).
  for (const char* name :
       {"zoom_i", "zoom_c", "zoom_g", "zoom_a", "zoom_e", "zoom_h", "zoom_b", "zoom_f", "zoom_d"})
    tools.push_back({{"name", name}, {"description", "x"}});
  tools.push_back({{"name", "camera_move"}, {"description", "Pans or Zooms."}});
  EXPECT_EQ(turn::score_tool(tools[0], words), 5);
  EXPECT_EQ(turn::score_tool(tools.back(), words), 1);
  EXPECT_EQ(turn::score_tool({{"name", "ZOOM_in"}, {"description", "zoom"}}, words), 6);
  std::vector<std::string> picked;
  for (const auto& t : turn::pick_tools(tools, words)) picked.push_back(t["name"]);
  EXPECT_EQ(picked, (std::vector<std::string>{"zoom_a", "zoom_b", "zoom_c", "zoom_d", "zoom_e",
                                              "zoom_f", "zoom_g", "zoom_h"}));
  EXPECT_TRUE(turn::pick_tools(tools, std::vector<std::string>{"caption"}).empty());
}

TEST(AssistantPortable, OnlyTheKeptMessageHoldsItsPictures) {
  const json picture = {{"type", "image"}, {"source", {{"data", "AAAA"}}}};
  const json left_out = said(std::string(turn::left_out_picture_text));
  json messages = json::array();
  for (int i = 0; i < 5; ++i)
    messages.push_back({{"role", i % 2 == 0 ? "user" : "assistant"},
                        {"content", json::array({said("m" + std::to_string(i)),
                                                 picture,
                                                 {{"type", "tool_result"},
                                                  {"content", json::array({picture})}}})}});
  const json out = turn::leave_out_old_pictures(messages, 3);
  ASSERT_EQ(out.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    const json want =
        k == 3 ? messages[k]
               : json{{"role", messages[k]["role"]},
                      {"content", json::array({said("m" + std::to_string(k)),
                                               left_out,
                                               {{"type", "tool_result"},
                                                {"content", json::array({left_out})}}})}};
    EXPECT_EQ(out[k], want) << k;
  }
}

TEST(AssistantMatching, LastEditMarkersFollowTheSecondWord) {
  const std::set<std::string, std::less<>> made = {"c1"}, changed = {"c1", "c2"};
  struct Case {
    std::string text, out;
  };
  for (const Case& c : std::vector<Case>{
           {"1. c1 text\n", "1. c1 text ← made by your last edit\n"},  // made wins over changed
           {"2. c2 text\n", "2. c2 text ← changed by your last edit\n"},
           {"c1 first word\n", "c1 first word\n"},
           {"1. text c2\n", "1. text c2\n"},
           {"1. c2", "1. c2 ← changed by your last edit\n"},  // no final line break
           {"1. c2\r\n2. c3\r\n", "1. c2 ← changed by your last edit\n2. c3\n"},
           {"nospace\n\n", "nospace\n\n"},
           {"", ""},
       }) {
    std::string out = "kept:";
    turn::mark_last_edit_lines(c.text, made, changed, out);
    EXPECT_EQ(out, "kept:" + c.out) << c.text;
  }
}

TEST(AssistantMatching, TheTimelineListingMarksTheLastTurnsClips) {
  json summary = {
      {"frame_rate", 30},
      {"duration_us", 2'500'000},
      {"media", json::array({{{"id", "m1"}, {"kind", "audio"}, {"path", "/x/song.mp3"}}})}};
  json clips = json::array();
  clips.push_back({{"id", "c1"},
                   {"kind", "text"},
                   {"track", "main"},
                   {"start_us", 0},
                   {"duration_us", 1'000'000},
                   {"content", {{"text", std::string(50, 'T')}}}});
  clips.push_back({{"id", "c2"},
                   {"kind", "video"},
                   {"track", "music"},
                   {"start_us", 1'000'000},
                   {"duration_us", 1'500'000},
                   {"media_id", "m1"}});
  summary["clips"] = clips;
  json conversation = json::array({
      {{"role", "user"},
       {"content", json::array({said("## The timeline now: old"), said("hello")})}},
      {{"role", "assistant"}, {"content", json::array({tool_use("1", "clip_add_text")})}},
      {{"role", "user"},
       {"content",
        json::array({{{"type", "tool_result"},
                      {"tool_use_id", "1"},
                      {"content", json::array({said(R"({"added_clip_ids": ["c1"]})")})}}})}},
  });
  const auto listing = turn::timeline_context(
      conversation, [&](std::string_view, const json&) { return ok_result(summary.dump()); });
  ASSERT_TRUE(listing);
  EXPECT_EQ(
      *listing,
      "## The timeline now: 2 clips, 2.50 s long, 30 fps. Tools take timeline µs: 1 s = 1000000, 1 "
      "frame = 33333. "
      "Use these ids; never ask the person for them.\n"
      "1. c1 text on main: start 0, length 1000000, middle 500000 (0.00–1.00 s, 30 frames) \"" +
          std::string(40, 'T') +
          "\" ← made by your last edit\n"
          "2. c2 music on music: start 1000000, length 1500000, middle 1750000 (1.00–2.50 s, 45 "
          "frames) \"song.mp3\"\n");
  // The old listing left the conversation.
  EXPECT_EQ(conversation[0]["content"], json::array({said("hello")}));

  summary["frame_rate"] = 0;
  EXPECT_FALSE(turn::timeline_context(
      conversation, [&](std::string_view, const json&) { return ok_result(summary.dump()); }));
}

TEST(AssistantPortable, SearchLoadsToolsAndOverflowIsTriedOnceCut) {
  turn::PortableTools tools;
  static constexpr std::array<std::string_view, 1> base = {"project_get"};
  tools.base = base;
  for (int i = 0; i < 114; ++i)
    tools.full.push_back({{"name", "extra_" + std::to_string(i)}, {"description", "x"}});
  for (int i = 0; i < 8; ++i)
    tools.full.push_back({{"name", "zoom_" + std::to_string(i)}, {"description", "zoom"}});
  tools.full.push_back({{"name", "project_get"}, {"description", "reads"}});
  tools.loaded.push_back(tools.full.back());
  for (int i = 0; i < 113; ++i) tools.loaded.push_back(tools.full[static_cast<std::size_t>(i)]);
  tools.loaded.push_back(turn::tool_search_definition());
  ASSERT_EQ(tools.loaded.size(), 115u);
  std::vector<std::string> inner;
  const auto runner = turn::portable_tool_runner(tools, [&](std::string_view n, const json&) {
    inner.emplace_back(n);
    return ok_result("{}");
  });
  EXPECT_EQ(runner("zoom_1", json::object())["content"][0]["text"],
            "Tool is not available. Use tool_search to find it first.");
  const json found = runner("tool_search", {{"query", "zoom"}});
  EXPECT_EQ(json::parse(found["content"][0]["text"].get<std::string>()).size(), 8u);
  // Trimmed back to the base set and the search tool, then the eight found.
  EXPECT_EQ(tools.loaded.size(), 10u);
  runner("zoom_1", json::object());
  EXPECT_EQ(inner, std::vector<std::string>{"zoom_1"});

  const auto overflow = turn::context_overflow(
      "request (5000 tokens) exceeds the available context size (4096 tokens)");
  ASSERT_TRUE(overflow);
  EXPECT_EQ(overflow->needed, 5000u);
  EXPECT_EQ(overflow->available, 4096u);
  EXPECT_FALSE(turn::context_overflow("rate limited"));
  const auto huge = turn::context_overflow(
      "needs 1234567890123456789012345 of 5000 then 4096: exceeds the available context size");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->needed, 5000u);
  EXPECT_EQ(huge->available, 4096u);

  const json picture = {{"type", "image"}, {"source", {{"type", "base64"}}}};
  const json messages = json::array({
      {{"role", "user"}, {"content", "first"}},
      {{"role", "assistant"}, {"content", json::array({tool_use("1", "render_frame")})}},
      {{"role", "user"},
       {"content", json::array({{{"type", "tool_result"}, {"content", json::array({picture})}}})}},
      {{"role", "user"}, {"content", json::array({picture, said("now this")})}},
  });
  std::vector<json> sent;
  const auto call = turn::portable_model_call(
      tools, "system",
      [&](std::string_view, const json&, const json& m) -> std::expected<json, std::string> {
        sent.push_back(m);
        return std::unexpected(std::string(
            "the request (5000 tokens) exceeds the available context size (4096 tokens)"));
      });
  const auto answer = call(messages);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with(
      "This model reads only 4096 tokens at a time, and this request needs about 5000."));
  ASSERT_EQ(sent.size(), 2u);
  // Cut back to the person's latest message, whose own picture stays.
  EXPECT_EQ(sent[1], json::array({messages[3]}));
}

TEST(AssistantPrompts, EachRoadNamesItsOwnSearchTool) {
  const std::string portable =
      turn::replace_all(turn::full_prompt(), "tool_search_tool_bm25", "tool_search");
  EXPECT_EQ(portable.find("tool_search_tool_bm25"), std::string::npos);
  const std::string hosted_lite =
      turn::replace_all(std::string(turn::lite_prompt()), "tool_search", "tool_search_tool_bm25");
  EXPECT_NE(hosted_lite.find("tool_search_tool_bm25"), std::string::npos);
  EXPECT_EQ(hosted_lite.find("tool_search "), std::string::npos);
  const std::string guide = turn::assistant_guide_text();
  EXPECT_TRUE(guide.ends_with("never Finder or Mac."));
  EXPECT_EQ(turn::full_prompt(), std::string(turn::intro_prompt()) + "\n\n" + guide);
  EXPECT_NE(guide.find("Parts of the guide (guide {topic}): "), std::string::npos);
}

// The guide tells the assistant only what it can do: no tool it is never offered is named.
TEST(AssistantPrompts, TheGuideNamesNoToolTheAssistantIsNeverOffered) {
  for (const std::string& text : {turn::assistant_guide_text(), turn::full_prompt()}) {
    std::string word;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      const char ch = i < text.size() ? text[i] : ' ';
      if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_') {
        word += ch;
        continue;
      }
      EXPECT_FALSE(turn::is_never_offered_tool(word)) << word << " is named";
      word.clear();
    }
  }
  EXPECT_TRUE(turn::is_never_offered_tool("project_new"));
}

TEST(AssistantMemory, SecretsAndPicturesNeverReachTheDisk) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{
           {"my key is sk-ant-abcdefghijklmnop123 ok", "my key is [removed] ok"},
           {"short sk-ant-1234 stays", "short sk-ant-1234 stays"},
           {"token=ghp_ABCDEFGHIJKLMNOPQRSTUV;", "token=[removed];"},
           {"-----BEGIN RSA PRIVATE KEY-----\nMIIE...", "[removed: a private key]"},
           {"plain words and AKIA", "plain words and AKIA"},
           // 19 bytes stay, 20 go.
           {"x sk-abcdefghijklmnop y", "x sk-abcdefghijklmnop y"},
           {"x sk-abcdefghijklmnopq y", "x [removed] y"},
           {"pk_live_0123456789abcdef", "[removed]"},
       })
    EXPECT_EQ(as::redact_text(c.in), c.out) << c.in;
  const json message = {
      {"role", "user"},
      {"content", json::array({{{"type", "image"}, {"source", {{"data", "AAAA"}}}},
                               said("look sk-abcdefghijklmnopqrstu")})}};
  EXPECT_EQ(as::redact_secrets(as::strip_pictures(message)),
            (json{{"role", "user"},
                  {"content",
                   json::array({said("[a picture was shown here]"), said("look [removed]")})}}));
}

}  // namespace
}  // namespace qm_desktop
