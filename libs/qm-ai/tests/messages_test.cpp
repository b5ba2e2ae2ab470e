#include <gtest/gtest.h>

#include <thread>

#include "fake_server.hpp"
#include "qm/ai/assistant.hpp"
#include "qm/ai/keys.hpp"
#include "qm/languages/models.hpp"

namespace {

using nlohmann::json;
using qm_ai::assistant::AssistantError;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;
using qm_ai_test::ScopedEnv;

constexpr const char* test_key = "sk-ant-test-KEY-9f8e7d";

// The Messages API at a fake server, with a key from the environment and no keychain.
class MessagesApi : public ::testing::Test {
 protected:
  void point_at(const FakeServer& server) {
    url_.emplace("QM_ANTHROPIC_API_URL", (server.url() + "/").c_str());
  }
  ScopedEnv key_{"ANTHROPIC_API_KEY", test_key};
  ScopedEnv no_keychain_{"QM_NO_KEYCHAIN", "1"};
  std::optional<ScopedEnv> url_;
};

qm_ai::assistant::ChatRequest chat(json messages) {
  qm_ai::assistant::ChatRequest r;
  r.model = "claude-sonnet-5-5";
  r.effort = "high";
  r.system = "You edit videos.";
  r.tools = json::array({{{"name", "project_info"},
                          {"description", "Reads the project."},
                          {"input_schema", {{"type", "object"}}}}});
  r.messages = std::move(messages);
  return r;
}

void expect_no_key_in(const std::string& text) {
  EXPECT_EQ(text.find(test_key), std::string::npos) << text;
}

TEST_F(MessagesApi, TwoTurnsWithAToolCallAndUsageSummed) {
  const json turn1 = json::parse(R"({"id":"msg_1","type":"message","role":"assistant",
    "model":"claude-sonnet-5-5","content":[{"type":"text","text":"Let me look."},
    {"type":"tool_use","id":"toolu_1","name":"project_info","input":{"detail":"short"}}],
    "stop_reason":"tool_use","usage":{"input_tokens":1200,"cache_creation_input_tokens":300,
    "cache_read_input_tokens":0,"output_tokens":40}})");
  const json turn2 = json::parse(R"({"id":"msg_2","type":"message","role":"assistant",
    "model":"claude-sonnet-5-5","content":[{"type":"text","text":"It has 3 clips."}],
    "stop_reason":"end_turn","usage":{"input_tokens":50,"cache_creation_input_tokens":500,
    "cache_creation":{"ephemeral_5m_input_tokens":100,"ephemeral_1h_input_tokens":200},
    "cache_read_input_tokens":1500,"output_tokens":12}})");
  int n = 0;
  FakeServer server(
      [&](const FakeRequest&) { return FakeAnswer{.body = (n++ == 0 ? turn1 : turn2).dump()}; });
  point_at(server);

  json history = json::array({{{"role", "user"}, {"content", "How many clips?"}}});
  qm_ai::assistant::Usage usage;
  auto r1 = qm_ai::assistant::send_messages(chat(history));
  ASSERT_TRUE(r1) << r1.error().text();
  qm_ai::assistant::add_reply_usage(usage, *r1);
  EXPECT_EQ((*r1)["content"][1]["name"], "project_info");

  // The loop's answer to the tool call.
  history.push_back({{"role", "assistant"}, {"content", (*r1)["content"]}});
  history.push_back({{"role", "user"},
                     {"content", json::array({{{"type", "tool_result"},
                                               {"tool_use_id", "toolu_1"},
                                               {"content", "3 clips"}}})}});
  auto r2 = qm_ai::assistant::send_messages(chat(history));
  ASSERT_TRUE(r2) << r2.error().text();
  qm_ai::assistant::add_reply_usage(usage, *r2);
  EXPECT_EQ((*r2)["content"][0]["text"], "It has 3 clips.");

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& req : seen) {
    EXPECT_EQ(req.path, "/v1/messages");
    EXPECT_EQ(req.headers.at("x-api-key"), test_key);
    EXPECT_EQ(req.headers.at("anthropic-version"), "2026-10-21");
    EXPECT_EQ(req.headers.at("anthropic-beta"), "server-side-fallback-2026-07-01");
    EXPECT_EQ(req.headers.at("content-type"), "application/json");
  }
  const json body1 = json::parse(seen[0].body);
  EXPECT_EQ(body1["model"], "claude-sonnet-5-5");
  EXPECT_EQ(body1["max_tokens"], 32000);
  EXPECT_EQ(body1["output_config"]["effort"], "high");
  EXPECT_EQ(body1["system"][0]["cache_control"]["ttl"], "1h");
  EXPECT_EQ(body1["fallbacks"], "default");
  EXPECT_FALSE(body1.contains("stream"));
  const json body2 = json::parse(seen[1].body);
  ASSERT_EQ(body2["messages"].size(), 3u);
  EXPECT_EQ(body2["messages"][1]["content"][1]["id"], "toolu_1");
  EXPECT_EQ(body2["messages"][2]["content"][0]["tool_use_id"], "toolu_1");

  // Prices from the program's model catalogue: turn 1 has no breakdown, so its 300 cache
  // writes count as five-minute writes; turn 2 counts the breakdown.
  const auto p1 = qm_languages::models::price_for_model(*qm_languages::models::current_catalog(),
                                                        "claude-sonnet-5-5", 1500);
  const auto p2 = qm_languages::models::price_for_model(*qm_languages::models::current_catalog(),
                                                        "claude-sonnet-5-5", 2050);
  ASSERT_TRUE(p1 && p2);
  const double want =
      (1200 * (*p1)[0] + 300 * (*p1)[1] + 40 * (*p1)[4]) / 1e6 +
      (50 * (*p2)[0] + 100 * (*p2)[1] + 200 * (*p2)[2] + 1500 * (*p2)[3] + 12 * (*p2)[4]) / 1e6;
  EXPECT_EQ(usage.input, 1250u);
  EXPECT_EQ(usage.cache_write_5m, 400u);
  EXPECT_EQ(usage.cache_write_1h, 200u);
  EXPECT_EQ(usage.cache_read, 1500u);
  EXPECT_EQ(usage.output, 52u);
  EXPECT_FALSE(usage.unpriced);
  EXPECT_DOUBLE_EQ(usage.cost_usd, want);
}

std::string event(const char* name, const std::string& data) {
  return std::string("event: ") + name + "\ndata: " + data + "\n\n";
}

std::vector<std::string> streamed_reply() {
  return {
      event(
          "message_start",
          R"({"type":"message_start","message":{"id":"msg_s","type":"message","role":"assistant","model":"claude-sonnet-5-5","content":[],"stop_reason":null,"usage":{"input_tokens":25,"output_tokens":1}}})"),
      event(
          "content_block_start",
          R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
      event("ping", R"({"type": "ping"})"),
      event(
          "content_block_delta",
          R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Moving "}})"),
      event(
          "content_block_delta",
          R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"it."}})"),
      event("content_block_stop", R"({"type":"content_block_stop","index":0})"),
      event(
          "content_block_start",
          R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"toolu_2","name":"clip_move","input":{}}})"),
      event(
          "content_block_delta",
          R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"clip_"}})"),
      event(
          "content_block_delta",
          R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"ids\": [\"c1\"]}"}})"),
      event("content_block_stop", R"({"type":"content_block_stop","index":1})"),
      event(
          "message_delta",
          R"({"type":"message_delta","delta":{"stop_reason":"tool_use","stop_sequence":null},"usage":{"output_tokens":15}})"),
      event("message_stop", R"({"type":"message_stop"})"),
  };
}

TEST_F(MessagesApi, StreamsTheReplyIntoTheSameRecord) {
  FakeServer server([](const FakeRequest&) {
    // Events cut at odd places, as a network may deliver them.
    std::string all;
    for (const auto& e : streamed_reply()) all += e;
    FakeAnswer a{.content_type = "text/event-stream"};
    for (std::size_t at = 0; at < all.size(); at += 37) a.pieces.push_back(all.substr(at, 37));
    return a;
  });
  point_at(server);
  qm_ai::assistant::SendOptions options;
  options.stream = true;
  std::string shown;
  options.on_text = [&](std::string_view t) { shown += t; };
  auto r = qm_ai::assistant::send_messages(
      chat(json::array({{{"role", "user"}, {"content", "move c1"}}})), options);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(shown, "Moving it.");
  const json want = json::parse(R"({"id":"msg_s","type":"message","role":"assistant",
    "model":"claude-sonnet-5-5","content":[{"type":"text","text":"Moving it."},
    {"type":"tool_use","id":"toolu_2","name":"clip_move","input":{"clip_ids":["c1"]}}],
    "stop_reason":"tool_use","stop_sequence":null,"usage":{"input_tokens":25,"output_tokens":15}})");
  EXPECT_EQ(*r, want);
  EXPECT_EQ(json::parse(server.requests().at(0).body)["stream"], true);
}

TEST_F(MessagesApi, StreamingStopsWhenCancelledMidReply) {
  FakeServer server([](const FakeRequest&) {
    auto all = streamed_reply();
    all.resize(4);  // the first words, then silence
    return FakeAnswer{.content_type = "text/event-stream", .pieces = all, .never_end = true};
  });
  point_at(server);
  std::atomic<bool> cancel{false};
  qm_ai::assistant::SendOptions options;
  options.stream = true;
  options.cancel = &cancel;
  options.limits.max_time = std::chrono::milliseconds(120'000);
  std::string shown;
  options.on_text = [&](std::string_view t) { shown += t; };
  std::jthread person([&] {
    while (shown.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel = true;
  });
  auto r = qm_ai::assistant::send_messages(
      chat(json::array({{{"role", "user"}, {"content", "hi"}}})), options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Assistant: the request was stopped");
  EXPECT_EQ(shown, "Moving ");
}

TEST_F(MessagesApi, ErrorAnswersAreReportedOnceWithTheirText) {
  struct Case {
    unsigned status;
    std::string content_type;
    std::string body;
    bool stream;
    std::string want_prefix;
  };
  const Case cases[] = {
      {429, "application/json",
       R"({"type":"error","error":{"type":"rate_limit_error","message":"Number of request tokens has exceeded your per-minute rate limit"}})",
       false, "Assistant: Number of request tokens has exceeded your per-minute rate limit"},
      {500, "application/json",
       R"({"type":"error","error":{"type":"api_error","message":"Internal server error"}})", true,
       "Assistant: Internal server error"},
      {529, "application/json", R"({"type":"error"})", false, "Assistant: request failed"},
      {200, "application/json", R"({"type":"error","error":{"message":7}})", false,
       "Assistant: request failed"},
      {200, "text/html", "<html><body>Bad gateway</body></html>", false,
       "Assistant: unreadable answer ("},
      {200, "application/json", "", false, "Assistant: unreadable answer ("},
      {200, "text/event-stream",
       event("error",
             R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"),
       true, "Assistant: Overloaded"},
      {200, "text/event-stream", streamed_reply()[0], true,
       "Assistant: the answer ended before it was complete"},
  };
  for (const auto& c : cases) {
    FakeServer server([&](const FakeRequest&) {
      return FakeAnswer{.status = c.status, .content_type = c.content_type, .body = c.body};
    });
    point_at(server);
    qm_ai::assistant::SendOptions options;
    options.stream = c.stream;
    auto r = qm_ai::assistant::send_messages(
        chat(json::array({{{"role", "user"}, {"content", "hi"}}})), options);
    ASSERT_FALSE(r) << c.body;
    EXPECT_TRUE(r.error().text().starts_with(c.want_prefix)) << r.error().text();
    expect_no_key_in(r.error().text());
    // Nothing is retried.
    EXPECT_EQ(server.requests().size(), 1u) << c.body;
  }
}

TEST_F(MessagesApi, AValidAnswerThatIsNoObjectComesBackUnchanged) {
  FakeServer server([](const FakeRequest&) { return FakeAnswer{.body = "[1,2]"}; });
  point_at(server);
  auto r = qm_ai::assistant::send_messages(chat(json::array()));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, json::array({1, 2}));
}

TEST_F(MessagesApi, WithoutAKeyNothingIsSent) {
  FakeServer server([](const FakeRequest&) { return FakeAnswer{.body = "{}"}; });
  point_at(server);
  for (const char* blank : {static_cast<const char*>(nullptr), "   "}) {
    ScopedEnv no_key("ANTHROPIC_API_KEY", blank);
    auto r = qm_ai::assistant::send_messages(chat(json::array()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AssistantError::Kind::MissingKey);
    EXPECT_EQ(r.error().text(),
              "add your Anthropic API key in Settings › AI & Transcription › Providers");
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(MessagesApi, AnUnreachableServerNamesTheSystemsTextNotTheKey) {
  std::string url;
  {
    FakeServer gone([](const FakeRequest&) { return FakeAnswer{}; });
    url = gone.url();
  }
  ScopedEnv at("QM_ANTHROPIC_API_URL", url.c_str());
  auto r = qm_ai::assistant::send_messages(chat(json::array()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AssistantError::Kind::Unreachable);
  EXPECT_TRUE(r.error().text().starts_with("couldn't reach the Assistant provider: "))
      << r.error().text();
  expect_no_key_in(r.error().text());
}

TEST(PrepareMessage, KeepsWhatTheProviderTakes) {
  struct Case {
    const char* in;
    const char* want;  // null: left out
  };
  const Case cases[] = {
      {R"({"role":"user","content":"plain","note":1})",
       R"({"role":"user","content":"plain","note":1})"},
      {R"({"role":"assistant","content":[{"type":"openai_reasoning","item":{}},{"type":"reasoning_content","text":"t"}]})",
       nullptr},
      {R"({"role":"user","content":[]})", nullptr},
      {R"({"role":"user","content":[{"type":"text","text":"a","_extra_content":{"x":1}}],"other":2})",
       R"({"role":"user","content":[{"type":"text","text":"a"}]})"},
      {R"({"content":[{"type":"text","text":"a"}]})",
       R"({"role":null,"content":[{"type":"text","text":"a"}]})"},
  };
  for (const auto& c : cases) {
    const auto got = qm_ai::assistant::prepare_message(json::parse(c.in));
    if (!c.want) {
      EXPECT_FALSE(got) << c.in;
    } else {
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, json::parse(c.want)) << c.in;
    }
  }
  qm_ai::assistant::ChatRequest empty_tools;
  empty_tools.tools = json::array();
  EXPECT_EQ(qm_ai::assistant::messages_body(empty_tools)["tools"], json::array());
}

TEST(ReplyUsage, CountsWhatEachReplySays) {
  using qm_ai::assistant::Usage;
  struct Case {
    const char* reply;
    Usage want;
  };
  const Case cases[] = {
      {R"({"unpriced":true})", Usage{}},
      {R"({"unpriced":true,"usage":{"input_tokens":100,"cache_read_input_tokens":20,"output_tokens":5,"cache_creation_input_tokens":9}})",
       Usage{.unpriced = true, .input = 100, .cache_read = 20, .output = 5}},
      {R"({"model":"no-such-model","usage":{"input_tokens":7,"output_tokens":2,"cache_creation_input_tokens":9}})",
       Usage{.unpriced = true, .input = 7, .output = 2}},
      {R"({"unpriced":true,"usage":{"input_tokens":12.0,"output_tokens":-3,"cache_read_input_tokens":"4"}})",
       Usage{.unpriced = true}},
  };
  for (const auto& c : cases) {
    Usage u;
    qm_ai::assistant::add_reply_usage(u, json::parse(c.reply));
    EXPECT_EQ(u, c.want) << c.reply;
  }
  EXPECT_EQ(
      qm_ai::assistant::usage_json(Usage{}).dump(),
      R"({"cache_read":0,"cache_write_1h":0,"cache_write_5m":0,"cost_usd":0.0,"input":0,"output":0,"unpriced":false})");
}

}  // namespace

namespace {

TEST(AssistantTools, ConvertToolsResultsAndReplyText) {
  const std::pair<const char*, const char*> defs[] = {
      {R"({"name":"clip_move","description":"Moves.","inputSchema":{"$schema":"x","properties":{}},"annotations":{}})",
       R"({"name":"clip_move","description":"Moves.","input_schema":{"type":"object","properties":{}}})"},
      {R"({"name":"guide"})",
       R"({"name":"guide","description":"","input_schema":{"type":"object"}})"},
      {R"({"name":"any","inputSchema":true})",
       R"({"name":"any","description":"","input_schema":true})"},
      {R"({"description":"nameless"})", nullptr},
  };
  for (const auto& [in, want] : defs) {
    const auto got = qm_ai::assistant::tool_definition(json::parse(in));
    if (!want) {
      EXPECT_FALSE(got) << in;
    } else {
      ASSERT_TRUE(got) << in;
      EXPECT_EQ(*got, json::parse(want)) << in;
    }
  }
  EXPECT_EQ(
      qm_ai::assistant::tool_result_content(json::parse(
          R"([{"type":"text","text":"ok"},{"type":"image","data":"QUJD"},{"type":"image"},{"type":"audio","data":"x"}])")),
      json::parse(
          R"([{"type":"text","text":"ok"},{"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":"QUJD"}}])"));
  for (const char* empty : {"[]", R"("text")", R"([{"type":"text"}])"})
    EXPECT_EQ(qm_ai::assistant::tool_result_content(json::parse(empty)),
              json::parse(R"J([{"type":"text","text":"(done)"}])J"));
  EXPECT_EQ(qm_ai::assistant::server_tools()[0]["name"], "web_fetch");
  EXPECT_EQ(qm_ai::assistant::server_tools()[1]["max_uses"], 5);
  EXPECT_EQ(
      qm_ai::assistant::reply_text(json::parse(
          R"({"content":[{"type":"text","text":"a"},{"type":"tool_use","id":"t"},{"type":"text","text":7},{"type":"text","text":"b"}]})")),
      "a\n\nb");
  EXPECT_EQ(qm_ai::assistant::reply_text(json::parse(R"({"content":"plain"})")), "");
}

}  // namespace
