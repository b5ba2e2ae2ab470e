// The assistant panel's commands against a model server of the test's own (the compatible chat
// protocol on this computer): turns whose tool calls edit the window's project, memory across
// turns, taking back the last turn, reviewed turns, stopping mid-turn, attachments and the
// transcript file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "assistant/chat_memory.hpp"
#include "qm/ai/assistant.hpp"
#include "fake_server.hpp"
#include "settings/settings.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;
using testing::TestApp;

// A chat completions answer: words, or tool calls (name, arguments).
FakeAnswer chat(const std::string& words,
                const std::vector<std::pair<std::string, json>>& calls = {}) {
  json message = {{"role", "assistant"}, {"content", words}};
  if (!calls.empty()) {
    json list = json::array();
    int n = 0;
    for (const auto& [name, args] : calls)
      list.push_back({{"id", "call_" + std::to_string(++n)},
                      {"type", "function"},
                      {"function", {{"name", name}, {"arguments", args.dump()}}}});
    message["tool_calls"] = list;
  }
  json body = {
      {"choices", json::array({{{"index", 0},
                                {"message", message},
                                {"finish_reason", calls.empty() ? "stop" : "tool_calls"}}})},
      {"usage", {{"prompt_tokens", 100}, {"completion_tokens", 7}}}};
  return FakeAnswer{200, "application/json", body.dump()};
}

struct AssistantCommandsTest : ::testing::Test {
  void SetUp() override {
    t.ok("project_new", {{"title", "Chat"}});
    t.app->settings().set_quiet("ai.compatibleBase", server.url() + "/v1");
  }
  json project() { return t.ok("project_get"); }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    const json p = project();
    for (const auto& c : p["timeline"]["clips"])
      if (c.contains("content") && c["content"].contains("text"))
        out.push_back(c["content"]["text"]);
    return out;
  }
  json send(const std::string& text, json more = json::object()) {
    json args = {{"text", text}, {"provider", "compatible"}, {"model", "test-model"}};
    args.update(more);
    return t.ok("assistant_send", args);
  }
  std::vector<std::string> events_named(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : t.shell.events())
      if (e.name == name)
        out.push_back(e.payload.is_string() ? e.payload.get<std::string>() : e.payload.dump());
    return out;
  }
  // The chat requests the server saw (tool calls such as notes_get run locally).
  std::vector<json> bodies() {
    std::vector<json> out;
    for (const auto& r : server.requests()) out.push_back(json::parse(r.body));
    return out;
  }

  std::mutex lock;
  std::vector<FakeAnswer> script;
  std::size_t next = 0;
  std::function<void()> on_request;
  FakeServer server{[this](const FakeRequest&) {
    std::function<void()> hook;
    FakeAnswer answer;
    {
      std::lock_guard hold(lock);
      hook = on_request;
      answer = next < script.size() ? script[next++] : chat("Done.");
    }
    if (hook) hook();
    return answer;
  }};
  TestApp t;
};

TEST_F(AssistantCommandsTest, TwoTurnsEditTheProjectRememberTheChatAndUndoTheLast) {
  // Text is no base tool: the model searches for it first, and it stays loaded in the next turn.
  script = {chat("", {{"tool_search", {{"query", "add text title"}}}}),
            chat("", {{"clip_add_text", {{"text", "Hello"}, {"start", 0}}}}),
            chat("Added a title."),
            chat("", {{"clip_add_text", {{"text", "World"}, {"start", 1'000'000}}}}),
            chat("Added another one.")};
  const json first = send("add a title saying Hello");
  EXPECT_EQ(first["text"], "Added a title.");
  EXPECT_EQ(first["changes"], 1);
  EXPECT_EQ(first["model"], "test-model");
  EXPECT_EQ(first["stopped"], false);
  EXPECT_EQ(first["review_id"], nullptr);
  EXPECT_EQ(first["usage"]["input"], 300);
  EXPECT_EQ(first["usage"]["output"], 21);
  ASSERT_EQ(first["steps"].size(), 2u);
  EXPECT_EQ(events_named("assistant:step"),
            (std::vector<std::string>{first["steps"][0], first["steps"][1]}));
  EXPECT_EQ(texts(), std::vector<std::string>{"Hello"});

  const json second = send("and World after it");
  EXPECT_EQ(second["text"], "Added another one.");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Hello", "World"}));

  // The second turn's first request carried the whole first turn.
  const auto sent = bodies();
  ASSERT_EQ(sent.size(), 5u);
  const std::string third = sent[3]["messages"].dump();
  EXPECT_NE(third.find("add a title saying Hello"), std::string::npos);
  EXPECT_NE(third.find("Added a title."), std::string::npos);
  EXPECT_NE(third.find("and World after it"), std::string::npos);
  // Portable road: the search tool is offered last, under its own name.
  EXPECT_EQ(sent[0]["tools"].back()["function"]["name"], "tool_search");
  const std::string system = sent[0]["messages"][0]["content"].dump();
  EXPECT_EQ(system.find("tool_search_tool_bm25"), std::string::npos);

  // Each turn was one undo step; "undo last" takes back only the last turn's.
  EXPECT_EQ(t.ok("assistant_undo_last"), 1);
  EXPECT_EQ(texts(), std::vector<std::string>{"Hello"});
  EXPECT_EQ(t.ok("assistant_undo_last"), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"Hello"});

  // The conversation is kept beside the project, owner only; a reset forgets it.
  const std::string key = project()["id"];
  const auto folder = assistant::chats_folder() / key;
  ASSERT_TRUE(std::filesystem::exists(folder / "history.json"));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  const json stored = json::parse(std::ifstream(folder / "history.json"));
  EXPECT_EQ(stored.size(), 10u);
  t.ok("assistant_reset");
  EXPECT_FALSE(std::filesystem::exists(folder));
  script.push_back(chat("Fresh start."));
  send("hello again");
  EXPECT_EQ(bodies().back()["messages"].dump().find("add a title saying Hello"), std::string::npos);
}

TEST_F(AssistantCommandsTest, AReviewedTurnWaitsForThePersonAndUndoLastLeavesItAlone) {
  script = {chat("", {{"tool_search", {{"query", "add text"}}}}),
            chat("", {{"clip_add_text", {{"text", "One"}, {"start", 0}}},
                      {"clip_add_text", {{"text", "Two"}, {"start", 2'000'000}}}}),
            chat("Two titles, waiting for you.")};
  const json reply = send("two titles", {{"review", true}});
  ASSERT_TRUE(reply["review_id"].is_number()) << reply.dump();
  EXPECT_EQ(reply["changes"], 2);
  EXPECT_FALSE(events_named("review:changed").empty());
  EXPECT_EQ(texts(), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(t.ok("assistant_undo_last"), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"One", "Two"}));

  const json status = t.ok("review_status", {{"reviewId", reply["review_id"]}});
  ASSERT_EQ(status["reviews"].size(), 1u);
  const json changes = status["reviews"][0]["changes"];
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(status["reviews"][0]["source"], "assistant");

  // Reject the second, keep the first: one undo step named for the assistant.
  t.ok("review_set", {{"call",
                       {{"review_id", reply["review_id"]},
                        {"change_ids", {changes[1]["id"]}},
                        {"accepted", false}}}});
  EXPECT_EQ(texts(), std::vector<std::string>{"One"});
  const json finished =
      t.ok("review_finish", {{"call", {{"review_id", reply["review_id"]}, {"keep", "ticked"}}}});
  EXPECT_EQ(finished["undo_label"], "Assistant: 1 change");
  EXPECT_EQ(t.ok("review_status")["reviews"], json::array());
  const auto again =
      t.call("review_finish", {{"call", {{"review_id", reply["review_id"]}, {"keep", "all"}}}});
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.value["message"], "that AI review is no longer open");
  t.ok("history_undo");
  EXPECT_TRUE(texts().empty());
}

TEST_F(AssistantCommandsTest, StopMidTurnSkipsTheRestAndTheNextTurnRuns) {
  script = {chat("", {{"clip_add_text", {{"text", "Never"}, {"start", 0}}}}),
            chat("after the stop")};
  // (Nothing runs after the stop, loaded or not.)
  // The person presses stop while the model is answering.
  on_request = [this] { t.ok("assistant_stop"); };
  const json stopped = send("add one");
  EXPECT_EQ(stopped["stopped"], true);
  EXPECT_EQ(stopped["text"], "Stopped. The changes so far are kept (Undo all takes them back).");
  EXPECT_EQ(stopped["changes"], 0);
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(bodies().size(), 1u);

  on_request = nullptr;
  script.push_back(chat("", {{"tool_search", {{"query", "add text"}}}}));
  script.push_back(chat("", {{"clip_add_text", {{"text", "Now"}, {"start", 0}}}}));
  script.push_back(chat("Added."));
  {
    std::lock_guard hold(lock);
    next = 2;
  }
  const json later = send("add one now");
  EXPECT_EQ(later["stopped"], false);
  EXPECT_EQ(texts(), std::vector<std::string>{"Now"});
}

TEST_F(AssistantCommandsTest, TurnsRefuseBadProvidersModelsAndAttachmentsBeforeAsking) {
  testing::TempDir dir;
  const auto notes = dir.path() / "notes.txt";
  std::ofstream(notes) << "not a picture";
  struct Case {
    json args;
    std::string words;
  };
  const std::vector<Case> cases = {
      {{{"model", std::string(257, 'm')}, {"provider", "compatible"}},
       "enter a valid Assistant model ID"},
      {{{"model", "   "}, {"provider", "compatible"}}, "enter a valid Assistant model ID"},
      {{{"model", "a\nb"}, {"provider", "compatible"}}, "enter a valid Assistant model ID"},
      {{{"model", "gpt-5"}}, "select a Claude model for Anthropic"},
      {{{"model", "claude-x"}, {"provider", "Anthropic"}}, "unknown Assistant provider"},
      {{{"model", "m"}, {"provider", "compatible"}, {"images", {notes.string()}}},
       "that isn't a picture"},
      {{{"model", "m"},
        {"provider", "compatible"},
        {"images", {(dir.path() / "gone.png").string()}}},
       "no picture at " + (dir.path() / "gone.png").string()},
  };
  for (const auto& c : cases) {
    json args = c.args;
    args["text"] = "hi";
    const auto r = t.call("assistant_send", args);
    ASSERT_FALSE(r.ok) << args.dump();
    EXPECT_EQ(r.value["message"], c.words) << args.dump();
  }
  EXPECT_TRUE(server.requests().empty());
  // A model id of 256 bytes passes the check (and reaches the server).
  script = {chat("fine")};
  EXPECT_EQ(send("hi", {{"model", std::string(256, 'm')}})["text"], "fine");
  // An unsafe base address for the compatible service is refused with its own text.
  t.app->settings().set_quiet("ai.compatibleBase", "http://example.com/v1");
  const auto r =
      t.call("assistant_send", {{"text", "hi"}, {"provider", "compatible"}, {"model", "m"}});
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.value["message"].get<std::string>().find("use HTTPS"), std::string::npos)
      << r.value.dump();
}

TEST_F(AssistantCommandsTest,
       AttachmentsBecomePicturesOrMotionReferencesAndAreKeptWithoutPictures) {
  testing::TempDir dir;
  // A 1×1 PNG, pasted as base64 with line breaks.
  const std::string png64 =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlE\nQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5Erk"
      "Jggg==";
  const auto bad = t.call("assistant_save_image", {{"data", png64}, {"ext", "PNG"}});
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.value["message"], "only pictures can be attached");
  const auto not64 = t.call("assistant_save_image", {{"data", "@@@"}, {"ext", "png"}});
  EXPECT_EQ(not64.value["message"], "that isn't a picture");
  const std::string pasted = t.ok("assistant_save_image", {{"data", png64}, {"ext", "png"}});
  EXPECT_TRUE(std::filesystem::path(pasted).filename().string().starts_with("pasted-"));
  EXPECT_EQ(std::filesystem::file_size(pasted), 70u);

  const auto shot = dir.path() / "Shot.PNG";
  std::filesystem::copy_file(pasted, shot);
  const std::string picked = t.ok("assistant_attach_file", {{"path", shot.string()}});
  EXPECT_TRUE(picked.ends_with(".png"));
  const auto txt = t.call("assistant_attach_file", {{"path", (dir.path() / "a.txt").string()}});
  EXPECT_EQ(txt.value["message"], "only pictures and videos can be attached");

  const auto clip = dir.path() / "Ref \"1\".MOV";
  std::ofstream(clip) << "motion";
  script = {chat("I see it.")};
  send("match this", {{"images", {picked, clip.string()}}});
  const json user = bodies().back()["messages"].back();
  EXPECT_NE(user.dump().find("data:image/png;base64,"), std::string::npos);
  std::string motion;
  for (const auto& part : user["content"])
    if (part.value("text", "").starts_with("Motion reference attached: ")) motion = part["text"];
  const std::string quoted = (dir.path() / "Ref \\\"1\\\".MOV").string();
  EXPECT_EQ(motion, "Motion reference attached: " + clip.string() +
                        "\nStudy it before building: reference_study {\"source\": \"" + quoted +
                        "\"} (cuts, transitions, camera moves with exact easing, key frames), then "
                        "rebuild it and check with "
                        "reference_compare.");

  // Kept on disk with the picture replaced; the memory keeps it for the next turn.
  const std::string key = project()["id"];
  const std::string stored =
      json::parse(std::ifstream(assistant::chats_folder() / key / "history.json")).dump();
  EXPECT_NE(stored.find("[a picture was shown here]"), std::string::npos);
  EXPECT_EQ(stored.find("iVBORw0KGgo"), std::string::npos);
  script.push_back(chat("still here"));
  send("and again");
  EXPECT_NE(bodies().back()["messages"].dump().find("data:image/png;base64,"), std::string::npos);
}

TEST_F(AssistantCommandsTest, AHostedProvidersAddressIsASettingAndItsKeyStaysInTheHeader) {
  ::setenv("QM_GEMINI_API_URL", (server.url() + "/").c_str(), 1);
  ::setenv("GEMINI_API_KEY", "gm-TURN-KEY-1", 1);
  script = {chat("From Gemini.")};
  const json reply =
      t.ok("assistant_send", {{"text", "hi"}, {"provider", "gemini"}, {"model", "gemini-x"}});
  ::unsetenv("QM_GEMINI_API_URL");
  ::unsetenv("GEMINI_API_KEY");
  EXPECT_EQ(reply["text"], "From Gemini.");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1beta/openai/chat/completions");
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer gm-TURN-KEY-1");
  EXPECT_EQ(requests[0].body.find("gm-TURN-KEY-1"), std::string::npos);
  EXPECT_EQ(reply.dump().find("gm-TURN-KEY-1"), std::string::npos);
  const std::string key = project()["id"];
  const std::string stored =
      json::parse(std::ifstream(assistant::chats_folder() / key / "history.json")).dump();
  EXPECT_EQ(stored.find("gm-TURN-KEY-1"), std::string::npos);
}

TEST_F(AssistantCommandsTest, AnAttachedPictureLargerThanTheModelTakesGoesShrunk) {
  testing::TempDir dir;
  const auto wide = dir.path() / "wide.png";
  ASSERT_EQ(testing::run_child({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                "color=c=red:s=3136x784", "-frames:v", "1", "-y", wide.string()})
                .status,
            0);
  script = {chat("Seen.")};
  send("look", {{"images", {wide.string()}}});
  const json user = bodies().back()["messages"].back();
  std::string data;
  for (const auto& part : user["content"]) {
    const std::string url = part.dump();
    if (const auto at = url.find("data:image/png;base64,"); at != std::string::npos)
      data = url.substr(at + 22, url.find('"', at) - at - 22);
  }
  ASSERT_FALSE(data.empty()) << user.dump();
  const auto bytes = qm_ai::assistant::decode_base64_picture(data);
  ASSERT_TRUE(bytes);
  const auto sent = dir.path() / "sent.png";
  std::ofstream(sent, std::ios::binary)
      .write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  EXPECT_EQ(testing::run_child({"ffprobe", "-v", "error", "-show_entries", "stream=width,height",
                                "-of", "csv=p=0", sent.string()})
                .out,
            "1568,392\n");
}

TEST_F(AssistantCommandsTest, TheTranscriptIsSavedRedactedAndNotKeptWhenChatsAreOff) {
  const json transcript =
      json::array({{{"role", "user"}, {"text", "-----BEGIN PRIVATE KEY-----\nabc"}},
                   {{"role", "assistant"}, {"text", "use key sk-ant-0123456789abcdefghij here"}}});
  t.ok("assistant_chat_save", {{"messages", transcript}});
  EXPECT_EQ(t.ok("assistant_chat_load"),
            json::array({{{"role", "user"}, {"text", "[removed: a private key]"}},
                         {{"role", "assistant"}, {"text", "use key [removed] here"}}}));
  t.app->settings().set_quiet("ai.keepChats", false);
  EXPECT_EQ(t.ok("assistant_chat_load"), json::array());
  // Only the boolean false stops keeping chats.
  t.app->settings().set_quiet("ai.keepChats", "no");
  const json kept = json::array({{{"role", "note"}, {"text", "kept"}}});
  t.ok("assistant_chat_save", {{"messages", kept}});
  EXPECT_EQ(t.ok("assistant_chat_load"), kept);
  t.app->settings().set_quiet("ai.keepChats", true);
  t.ok("assistant_chats_clear");
  EXPECT_EQ(t.ok("assistant_chat_load"), json::array());
  EXPECT_FALSE(std::filesystem::exists(assistant::chats_folder()));
}

TEST_F(AssistantCommandsTest, TheChatReadsBackAsItsLinesAndADamagedOneStartsAnew) {
  const json lines = json::array(
      {{{"attachments", json::array({"/tmp/a.png"})}, {"role", "user"}, {"text", "make it pop"}},
       {{"role", "assistant"}, {"steps", json::array()}, {"text", "Done."}},
       {{"role", "assistant"}, {"steps", json::array({"Zoomed in"})}, {"text", "Zoomed."}}});
  t.ok("assistant_chat_save", {{"messages", lines}});
  EXPECT_EQ(t.ok("assistant_chat_load"), lines);
  // Only lines are saved: who a line is from is one of the three.
  EXPECT_FALSE(t.call("assistant_chat_save",
                      {{"messages", json::array({{{"role", "robot"}, {"text", "x"}}})}})
                   .ok);

  std::filesystem::path saved;
  for (const auto& e : std::filesystem::recursive_directory_iterator(assistant::chats_folder()))
    if (e.path().filename() == "chat.json") saved = e.path();
  ASSERT_FALSE(saved.empty());
  for (const std::string damaged :
       {"[{\"role\":\"robot\",\"text\":\"x\"}]", "{\"lines\":[]}", "[{"}) {
    std::ofstream(saved, std::ios::trunc) << damaged;
    EXPECT_EQ(t.ok("assistant_chat_load"), json::array()) << damaged;
  }
}

TEST_F(AssistantCommandsTest, TheModelListComesFromTheCatalogue) {
  const json catalogue = t.ok("assistant_models");
  ASSERT_TRUE(catalogue["models"].is_array());
  ASSERT_FALSE(catalogue["models"].empty());
  bool default_listed = false;
  for (const auto& m : catalogue["models"]) {
    EXPECT_TRUE(m["provider"].is_string());
    if (m["id"] == catalogue["defaults"]["anthropic"]) default_listed = true;
  }
  EXPECT_TRUE(default_listed) << catalogue["defaults"].dump();
  EXPECT_TRUE(catalogue["defaults"]["anthropic"].get<std::string>().starts_with("claude-"));
  EXPECT_TRUE(t.ok("assistant_local_models").is_array());
}

}  // namespace
}  // namespace qm_desktop

namespace qm_desktop {
namespace {

// The hosted road: the Messages API's own tool search, the base tools sent whole and the rest
// left for its search, the person's notes once per conversation.
TEST(AssistantHostedRoad, SendsTheServiceSearchAndDeferredToolsWithTheNotesOnce) {
  std::mutex lock;
  std::vector<nlohmann::json> bodies;
  FakeServer server([&](const FakeRequest& r) {
    std::lock_guard hold(lock);
    bodies.push_back(nlohmann::json::parse(r.body));
    const nlohmann::json reply = {
        {"id", "m"},
        {"type", "message"},
        {"role", "assistant"},
        {"model", "claude-test-1"},
        {"content", {{{"type", "text"}, {"text", "Hello from the service."}}}},
        {"stop_reason", "end_turn"},
        {"usage", {{"input_tokens", 10}, {"output_tokens", 3}}}};
    return FakeAnswer{200, "application/json", reply.dump()};
  });
  ::setenv("QM_ANTHROPIC_API_URL", server.url().c_str(), 1);
  ::setenv("ANTHROPIC_API_KEY", "test-key-for-the-fake-service", 1);
  TestApp t;
  t.ok("project_new", {{"title", "Hosted"}});
  t.ok("command_execute",
       {{"call", {{"command", "project_note_add"}, {"args", {{"text", "Keep it calm."}}}}},
        {"merge", nullptr}});
  const auto first = t.call("assistant_send", {{"text", "hi"}, {"model", "claude-test-1"}});
  const auto second = t.call("assistant_send", {{"text", "again"}, {"model", "claude-test-1"}});
  ::unsetenv("QM_ANTHROPIC_API_URL");
  ::unsetenv("ANTHROPIC_API_KEY");
  ASSERT_TRUE(first.ok) << first.value.dump();
  ASSERT_TRUE(second.ok) << second.value.dump();
  EXPECT_EQ(first.value["text"], "Hello from the service.");
  ASSERT_EQ(bodies.size(), 2u);
  const nlohmann::json& tools = bodies[0]["tools"];
  EXPECT_EQ(tools[0]["name"], "tool_search_tool_bm25");
  bool base_whole = false, other_deferred = false, never_offered = false;
  for (const auto& tool : tools) {
    if (tool.value("name", "") == "project_get") base_whole = !tool.contains("defer_loading");
    if (tool.value("name", "") == "clip_add_text")
      other_deferred = tool.value("defer_loading", false);
    if (tool.value("name", "") == "project_open") never_offered = true;
  }
  EXPECT_TRUE(base_whole);
  EXPECT_TRUE(other_deferred);
  EXPECT_FALSE(never_offered);
  EXPECT_NE(bodies[0].dump().find("tool_search_tool_bm25"), std::string::npos);
  // The notes travel with the first message only.
  const std::string notes = "## Keep in mind for this project";
  EXPECT_NE(bodies[0]["messages"].back().dump().find(notes), std::string::npos)
      << bodies[0]["messages"].dump();
  EXPECT_EQ(bodies[1]["messages"].back().dump().find(notes), std::string::npos);
}

}  // namespace
}  // namespace qm_desktop
