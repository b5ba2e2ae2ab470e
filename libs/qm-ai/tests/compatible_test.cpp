/*
 * Tests the assistant's link to chat services, from checking the base URL to whole turns through
 * compat::send. The helpers are tested first: history is turned into the service's messages, and a
 * reply is turned back into content blocks with a stop reason and usage. The turn tests then run
 * both directions against a fake server and inspect the recorded requests. The number in the
 * target selects the provider and with it the key and the request format; no number means a local
 * model without a key. Two tests need fixed ports and are skipped when these are taken.
 */
#include "qm/ai/compatible.hpp"

#include <gtest/gtest.h>

#include "fake_server.hpp"

namespace {

using nlohmann::json;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;
using qm_ai_test::ScopedEnv;
namespace compat = qm_ai::assistant::compatible;

// One message covers plain HTTP to another computer, an unsupported scheme, and a URL with a
// login, query or fragment, the places where a key could hide.
constexpr const char* https_text =
    "use HTTPS (HTTP is allowed only for local servers); keep API keys in Providers, not the URL";

TEST(CompatibleBaseUrl, ChecksAndNormalises) {
  // Accepted URLs are brought to one form: blanks trimmed, host lowered, the default port 443 and
  // the closing slashes removed. Plain HTTP passes for loopback hosts but not for another address
  // on the home network. A missing scheme or host gets the other message.
  const std::pair<const char*, const char*> cases[] = {
      {"  https://api.example.com/v1  ", "https://api.example.com/v1"},
      {"https://API.Example.com", "https://api.example.com"},
      {"https://api.example.com:443/v1///", "https://api.example.com/v1"},
      {"http://127.0.0.1:1234/v1", "http://127.0.0.1:1234/v1"},
      {"http://localhost:11434", "http://localhost:11434"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"http://api.example.com/v1", https_text},
      {"http://192.168.1.4:1234/v1", https_text},
      {"https://user:pw@api.example.com/v1", https_text},
      {"https://api.example.com/v1?key=sk-123", https_text},
      {"https://api.example.com/v1#x", https_text},
      {"ftp://api.example.com", https_text},
      {"api.example.com/v1", "enter a valid API base URL"},
      {"https://", "enter a valid API base URL"},
      {"https://exa mple.com", "enter a valid API base URL"},
      {"", "enter a valid API base URL"},
  };
  for (const auto& [in, want] : cases) {
    // Value and error are both strings, so one table can hold the cases that pass and the ones
    // that fail.
    const auto got = compat::check_base_url(in);
    EXPECT_EQ(got ? *got : got.error(), want) << in;
  }
  // The tag is the host plus any port that isn't the default, so 8080 stays and 443 goes. A text
  // that isn't a URL gives no tag.
  EXPECT_EQ(compat::host_tag("https://API.Example.com:8080/v1"), "api.example.com:8080");
  EXPECT_EQ(compat::host_tag("https://api.example.com:443/v1"), "api.example.com");
  EXPECT_EQ(compat::host_tag("not a url"), std::nullopt);
}

TEST(CompatibleReply, ReadsChatCompletionsAnswers) {
  // An "error" key fails the reply even when it is null and an answer stands beside it, and an
  // empty message is passed on as it is. One bad tool call spoils the whole reply: the good call
  // "a" is lost when "b" has no ID. A reply that hit the output limit is refused even though its
  // tool call parses.
  const std::pair<const char*, const char*> errors[] = {
      {R"({"error":null,"choices":[{"message":{"content":"hi"}}]})", "provider request failed"},
      {R"({"error":{"message":""}})", ""},
      {R"({"error":{"message":"model not found"}})", "model not found"},
      {R"({"choices":[]})", "the provider returned no completion"},
      {R"({"object":"x"})", "the provider returned no completion"},
      {R"({"choices":[{"message":{"tool_calls":[{"id":"c1","function":{"arguments":"{}"}}]}}]})",
       "tool call has no name"},
      {R"({"choices":[{"message":{"tool_calls":[{"id":"c1","function":{"name":"a","arguments":"{}"}},{"function":{"name":"b","arguments":"{}"}}]}}]})",
       "tool call has no ID"},
      {R"({"choices":[{"message":{"tool_calls":[{"id":"c1","function":{"name":"clip_move"}}]}}]})",
       "clip_move returned invalid tool arguments; no tool from this response was executed"},
      {R"({"choices":[{"message":{"tool_calls":[{"id":"c1","function":{"name":"a","arguments":"[1,2]"}}]}}]})",
       "tool arguments must be an object"},
      {R"({"choices":[{"finish_reason":"length","message":{"tool_calls":[{"id":"c1","function":{"name":"a","arguments":"{}"}}]}}]})",
       "the model reached its output limit; try a shorter request or a model with a larger output "
       "limit"},
  };
  for (const auto& [in, want] : errors) {
    const auto got = compat::read_chat_reply(json::parse(in));
    ASSERT_FALSE(got) << in;
    EXPECT_EQ(got.error(), want) << in;
  }
  // Once the outer JSON is read, the arguments hold single backslashes before U and m, which JSON
  // doesn't allow. They are mended before parsing, so the path arrives as the model meant it.
  const auto got =
      compat::read_chat_reply(json::parse(R"({"model":"m1","choices":[{"finish_reason":"tool_calls",
    "message":{"reasoning_content":"think","content":"doing it","tool_calls":[{"id":"c1","extra_content":{"sig":"s"},
    "function":{"name":"open","arguments":"{\"path\":\"C:\\Users\\me\"}"}}]}}],
    "usage":{"prompt_tokens":100,"completion_tokens":7,"prompt_tokens_details":{"cached_tokens":120}}})"));
  ASSERT_TRUE(got) << got.error();
  // Cached tokens are taken off the prompt count, with 0 as the lowest result: 100 - 120 would be
  // negative, so input_tokens is 0. The stop reason "tool_calls" becomes "tool_use", and the
  // blocks come as reasoning, text, then tool calls.
  const json want =
      json::parse(R"({"model":"m1","unpriced":true,"stop_reason":"tool_use","content":[
    {"type":"reasoning_content","text":"think"},{"type":"text","text":"doing it"},
    {"type":"tool_use","name":"open","id":"c1","input":{"path":"C:\\Users\\me"},"_extra_content":{"sig":"s"}}],
    "usage":{"input_tokens":0,"cache_read_input_tokens":120,"output_tokens":7}})");
  EXPECT_EQ(*got, want);
  // A filtered answer is a valid reply, not an error. Its empty text makes no block, so the
  // content is an empty array.
  const auto refused = compat::read_chat_reply(
      json::parse(R"({"choices":[{"finish_reason":"content_filter","message":{"content":""}}]})"));
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["stop_reason"], "refusal");
  EXPECT_EQ((*refused)["content"], json::array());
}

TEST(CompatibleReply, MendsOnlyLoneBackslashes) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"p":"C:\Users"})", R"({"p":"C:\\Users"})"},
      {R"({"p":"a\nb\u00e9\"\\"})", std::nullopt},
      {R"(\u12G4)", R"(\\u12G4)"},
      {"end\\", "end\\\\"},
      {"plain", std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(compat::repair_json_escapes(in), want) << in;
  // The texts come from two sides: wording for JSON that couldn't be parsed, and the messages
  // read_chat_reply gives for bad arguments.
  for (const char* t :
       {"error parsing tool call", "Invalid character 'x'", "unexpected end of JSON input",
        "x returned invalid tool arguments; y", "tool arguments must be an object"})
    EXPECT_TRUE(compat::is_tool_arguments_error(t)) << t;
  EXPECT_FALSE(compat::is_tool_arguments_error("the provider returned no completion"));
}

TEST(CompatibleMessages, TurnsTheHistoryIntoChatMessages) {
  const json history = json::parse(R"([
    {"role":"user","content":"Shorten it"},
    {"role":"assistant","content":[{"type":"reasoning_content","text":"mine","host":"127.0.0.1:1234"},
      {"type":"reasoning_content","text":"theirs","host":"other.example"},
      {"type":"tool_use","id":"c1","name":"trim","input":{"by":2},"_extra_content":{"sig":"s"}}]},
    {"role":"user","content":[
      {"type":"tool_result","tool_use_id":"c1","content":[{"type":"image","source":{"type":"base64","media_type":"image/png","data":"QUJD"}}]},
      {"type":"tool_result","tool_use_id":"c2","is_error":true,"content":""},
      {"type":"text","text":"and now?"}]},
    {"role":"assistant","content":[{"type":"reasoning_content","text":"only thinking"}]}
  ])");
  // The last argument is the host tag of the server being asked. Reasoning marked with another
  // host is left out, so "mine" stays and "theirs" goes.
  const json got = compat::chat_messages("", history, "127.0.0.1:1234");
  // One user message with two tool results becomes two "tool" messages, which must follow the
  // assistant message that made the calls. The image can't stay in its tool message, so a short
  // note takes its place and the picture moves behind the text of the next user message. The
  // closing assistant message held nothing but reasoning from no named host and disappears.
  const json want = json::parse(R"J([
    {"role":"system","content":""},
    {"role":"user","content":[{"type":"text","text":"Shorten it"}]},
    {"role":"assistant","content":null,"reasoning_content":"mine","tool_calls":[{"id":"c1","type":"function",
      "function":{"name":"trim","arguments":"{\"by\":2}"},"extra_content":{"sig":"s"}}]},
    {"role":"tool","tool_call_id":"c1","content":"(image result follows)"},
    {"role":"tool","tool_call_id":"c2","content":"Tool failed: "},
    {"role":"user","content":[{"type":"text","text":"and now?"},{"type":"image_url","image_url":{"url":"data:image/png;base64,QUJD"}}]}
  ])J");
  EXPECT_EQ(got, want);

  // The provider's own rules: reasoning only for the compatible provider (with the DeepSeek
  // placeholder), provider data on tool calls only for Gemini.
  struct Case {
    std::optional<unsigned> provider;
    const char* model;
    bool reasoning;
    bool extra;
  };
  // The number 10 stands for the compatible provider and 6 for Gemini. Without a number, or with
  // 3, both extras are removed.
  const Case cases[] = {{std::nullopt, "m", false, false},
                        {6, "m", false, true},
                        {10, "DeepSeek-R2", true, false},
                        {3, "m", false, false}};
  for (const auto& c : cases) {
    // finish_messages changes its argument in place, so each case works on a fresh copy.
    json m = got;
    compat::finish_messages(m, {"https://api.example.com", c.model, c.provider}, json::array(),
                            std::nullopt);
    // Index 2 is the assistant message, after the system and user messages.
    EXPECT_EQ(m[2].contains("reasoning_content"), c.reasoning);
    EXPECT_EQ(m[2]["tool_calls"][0].contains("extra_content"), c.extra);
  }
  // The model is just called "chat", so the address is what points to DeepSeek here. The message
  // has no reasoning of its own and gets the placeholder.
  json plain = json::parse(R"([{"role":"assistant","content":"x"}])");
  compat::finish_messages(plain, {"https://api.deepseek.com", "chat", 10u}, json::array(),
                          std::nullopt);
  EXPECT_EQ(plain[0]["reasoning_content"],
            "(Answered by another model; its reasoning isn't available.)");
}

// A turn against a chat completions server on this computer.
class CompatibleTurn : public ::testing::Test {
 protected:
  // Members are built before the test body runs, so both variables are in place for the first send
  // and are shared by all the turn tests.
  ScopedEnv no_keychain_{"QM_NO_KEYCHAIN", "1"};
  ScopedEnv key_{"QUILLMONT_COMPATIBLE_API_KEY", "sk-compat-SECRET-42"};
  // nlohmann::json reads a list of pairs with string keys as an object, so the nested braces make
  // an array with one tool in it.
  json tools_ = json::array(
      {{{"name", "trim"}, {"description", "Trims."}, {"input_schema", {{"type", "object"}}}}});
  json history_ = json::array({{{"role", "user"}, {"content", "trim it"}}});
};

TEST_F(CompatibleTurn, SendsTheRequestAndReadsTheReply) {
  FakeServer server([](const FakeRequest&) {
    return FakeAnswer{.body = R"({"model":"local-7b","choices":[{"finish_reason":"stop","message":
      {"reasoning_content":"hm","content":"Done."}}],"usage":{"prompt_tokens":30,"completion_tokens":4}})"};
  });
  // The base URL ends in a slash on purpose. It is trimmed before the path is added, so the
  // request goes to /v1/chat/completions without a double slash.
  auto r = compat::send({server.url() + "/v1/", "local-7b", 10u}, "Be brief.", tools_, history_);
  ASSERT_TRUE(r) << r.error().text();
  const std::string tag = server.url().substr(7);
  // The reasoning is stamped with the server it came from, which is what lets chat_messages leave
  // it out when another host is asked later.
  EXPECT_EQ((*r)["content"][0],
            json({{"type", "reasoning_content"}, {"text", "hm"}, {"host", tag}}));
  EXPECT_EQ((*r)["stop_reason"], "end_turn");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/chat/completions");
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer sk-compat-SECRET-42");
  const json body = json::parse(seen[0].body);
  EXPECT_EQ(body["stream"], false);
  EXPECT_EQ(body["tools"][0]["function"]["parameters"], json({{"type", "object"}}));
  EXPECT_EQ(body["messages"][0], json({{"role", "system"}, {"content", "Be brief."}}));
  // A request for this provider carries neither a context size nor an output limit. The local
  // model in the next test does get a context size.
  EXPECT_FALSE(body.contains("options"));
  EXPECT_FALSE(body.contains("max_tokens"));
}

TEST_F(CompatibleTurn, AsksALocalModelAgainForBrokenToolArgumentsThreeTimes) {
  // The doubled comma is broken JSON that mending backslashes can't cure, so the same bad answer
  // comes back on each try.
  FakeServer server([](const FakeRequest&) {
    return FakeAnswer{
        .body =
            R"({"choices":[{"message":{"tool_calls":[{"id":"c1","function":{"name":"trim","arguments":"{\"by\": 2,,}"}}]}}]})"};
  });
  auto r = compat::send({server.url() + "/v1", "local-7b", std::nullopt}, "", tools_, history_);
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error().text(),
      "Assistant: the local model wrote a tool call that wasn't valid JSON (3 tries), so nothing "
      "was changed. Try again, or choose a larger model in Settings › AI & Transcription. (trim "
      "returned invalid tool arguments; no tool from this response was executed)");
  const auto seen = server.requests();
  // The first request counts as a try, so two repeats follow it.
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const json body = json::parse(seen[i].body);
    EXPECT_FALSE(seen[i].headers.contains("authorization"));  // no provider: no key
    // Without a provider number the model is taken as local, and the context size is sent along.
    EXPECT_EQ(body["options"]["num_ctx"], 16384);
    const json& last = body["messages"].back();
    // The content is searched as dumped text, so the check works whether it is a string or a list
    // of parts.
    const bool note = last["content"].dump().find("were not valid JSON") != std::string::npos;
    EXPECT_EQ(note, i > 0) << i;
    // The first request has the system and user messages. A repeat adds one note, and the third
    // request still has 3 messages: notes don't pile up, and the broken answer isn't sent back.
    EXPECT_EQ(body["messages"].size(), i == 0 ? 2u : 3u);
  }
}

TEST_F(CompatibleTurn, ErrorAnswersAreReportedOnceWithTheirText) {
  struct Case {
    unsigned status;
    std::string body;
    std::string want;
  };
  // The 429 and 500 cases matter most, as they are the ones a client might be tempted to repeat. A
  // 200 with a page of HTML is an error too, and its text hints at a wrong base URL. An empty want
  // marks the case that must succeed.
  const Case cases[] = {
      {429, R"({"error":{"message":"Rate limit reached for requests","type":"requests"}})",
       "Assistant: Rate limit reached for requests"},
      {500, R"({"error":{"message":"The server had an error while processing your request."}})",
       "Assistant: The server had an error while processing your request."},
      {401, R"({"error":{"message":"Incorrect API key provided"}})",
       "Assistant: Incorrect API key provided"},
      {200, "<html>not here</html>",
       "Assistant: provider returned an unreadable answer (check the API base URL)"},
      {200, R"({"choices":[{"message":{"content":"x"}}]})", ""},
  };
  for (const auto& c : cases) {
    // A new server for each case starts with no recorded requests, so the count below belongs to
    // this case alone.
    FakeServer server(
        [&](const FakeRequest&) { return FakeAnswer{.status = c.status, .body = c.body}; });
    auto r = compat::send({server.url(), "m", 10u}, "", tools_, history_);
    if (c.want.empty()) {
      EXPECT_TRUE(r);
      continue;
    }
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error().text(), c.want);
    // The error is shown to the person, so no part of the key may appear in it.
    EXPECT_EQ(r.error().text().find("sk-compat"), std::string::npos);
    EXPECT_EQ(server.requests().size(), 1u) << c.body;
  }
}

TEST_F(CompatibleTurn, KeyProblemsStopTheTurnBeforeAnyRequest) {
  // The server is there to prove that nothing reaches it. Its "{}" answer matters just for the
  // last call.
  FakeServer server([](const FakeRequest&) { return FakeAnswer{.body = "{}"}; });
  {
    ScopedEnv none("GEMINI_API_KEY", nullptr);
    auto r = compat::send({server.url(), "m", 6u}, "", tools_, history_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "Assistant: add the selected provider's API key in Settings › AI & Transcription › "
              "Providers");
  }
  {
    // A line break in a header value would end the header and start another one, so such a key is
    // refused before a request is built.
    ScopedEnv broken("GEMINI_API_KEY", "gm-part-one\nx-injected: 1");
    auto r = compat::send({server.url(), "m", 6u}, "", tools_, history_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Assistant: invalid API key");
  }
  {
    // The provider has a key here, so a refusal must come from the address: the key may not travel
    // over plain HTTP to another computer.
    auto r = compat::send({"http://example.com/v1", "m", 10u}, "", tools_, history_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), std::string("Assistant: ") + https_text);
  }
  EXPECT_TRUE(server.requests().empty());
  // The compatible provider without a key still sends, with no key.
  ScopedEnv none("QUILLMONT_COMPATIBLE_API_KEY", nullptr);
  // The call fails because of the reply, not the missing key. The request itself did go out.
  EXPECT_FALSE(
      compat::send({server.url(), "m", 10u}, "", tools_, history_));  // "{}" has no choices
  // One request in total, so the three refused turns before it sent none.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(server.requests()[0].headers.contains("authorization"));
}

TEST_F(CompatibleTurn, SpeaksTheResponsesApiForOpenAi) {
  ScopedEnv key("OPENAI_API_KEY", "sk-openai-SECRET-1");
  FakeServer server([](const FakeRequest&) {
    // "error" is null here and the reply is still good, unlike in a chat completions reply, where
    // the key alone means failure. The call's ID is read from "call_id".
    return FakeAnswer{.body = R"({"model":"gpt-x","status":"completed","error":null,"output":[
      {"type":"reasoning","id":"rs_2","encrypted_content":"ENC2"},
      {"type":"message","content":[{"type":"output_text","text":"Trimming."}]},
      {"type":"function_call","call_id":"call_9","name":"trim","arguments":"{\"by\":1}"}],
      "usage":{"input_tokens":50,"output_tokens":9,"input_tokens_details":{"cached_tokens":10}}})"};
  });
  // The reasoning block holds the service's own item from an earlier turn, which has to go back
  // unchanged.
  const json history = json::parse(R"([
    {"role":"user","content":"trim"},
    {"role":"assistant","content":[{"type":"openai_reasoning","item":{"type":"reasoning","id":"rs_1","encrypted_content":"ENC"}},
      {"type":"text","text":"ok"},{"type":"tool_use","id":"call_1","name":"trim","input":{"by":2}}]},
    {"role":"user","content":[{"type":"tool_result","tool_use_id":"call_1","content":"done"}]}])");
  auto r = compat::send({server.url() + "/v1", "gpt-x", 3u}, "Be brief.", tools_, history);
  ASSERT_TRUE(r) << r.error().text();
  // Input tokens exclude the cached ones: 50 - 10 = 40. The new reasoning item is kept whole so
  // that the next turn can send it back.
  const json want =
      json::parse(R"({"model":"gpt-x","unpriced":true,"stop_reason":"tool_use","content":[
    {"type":"openai_reasoning","item":{"type":"reasoning","id":"rs_2","encrypted_content":"ENC2"}},
    {"type":"text","text":"Trimming."},{"type":"tool_use","id":"call_9","name":"trim","input":{"by":1}}],
    "usage":{"input_tokens":40,"cache_read_input_tokens":10,"output_tokens":9}})");
  EXPECT_EQ(*r, want);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/responses");
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer sk-openai-SECRET-1");
  const json body = json::parse(seen[0].body);
  // The assistant message is split into separate items in their old order: reasoning, text, then
  // the function call. The call's arguments go back to being a string, and its result follows as
  // an item with the same call ID.
  const json items = json::parse(R"([
    {"role":"user","content":[{"type":"input_text","text":"trim"}]},
    {"type":"reasoning","id":"rs_1","encrypted_content":"ENC"},
    {"role":"assistant","content":[{"type":"output_text","text":"ok"}]},
    {"type":"function_call","call_id":"call_1","name":"trim","arguments":"{\"by\":2}"},
    {"type":"function_call_output","call_id":"call_1","output":"done"}])");
  EXPECT_EQ(body["input"], items);
  // The system text has its own field and isn't repeated among the input items.
  EXPECT_EQ(body["instructions"], "Be brief.");
  // With storage off the service keeps no earlier turns, so the encrypted reasoning must be asked
  // for in the reply and carried in the history.
  EXPECT_EQ(body["store"], false);
  EXPECT_EQ(body["tools"][0]["strict"], false);
  EXPECT_EQ(body["include"], json::array({"reasoning.encrypted_content"}));
}

TEST_F(CompatibleTurn, TalksToAModelServerThroughItsNativeChat) {
  // The port has to be 11434. It is what leads send to the native chat, although the base URL ends
  // in /v1 like that of any other server.
  FakeServer server(
      [](const FakeRequest&) {
        return FakeAnswer{.body = R"({"model":"qwen","message":{"content":"","tool_calls":[
          {"function":{"name":"trim","arguments":{"by":3}}}]},"done_reason":"stop","prompt_eval_count":12,"eval_count":3})"};
      },
      11434);
  // A real model server may already hold the port, and then the test can't run. That is skipped,
  // not failed.
  if (!server.listening()) GTEST_SKIP() << "port 11434 is in use here";
  auto r =
      compat::send({"http://127.0.0.1:11434/v1", "qwen", std::nullopt}, "sys", tools_, history_);
  ASSERT_TRUE(r) << r.error().text();
  // The native reply gives the call no ID, so one is made up, since a later tool result must refer
  // to it. The arguments already arrive as an object, not as a string to be parsed.
  EXPECT_EQ(
      (*r)["content"][0],
      json({{"type", "tool_use"}, {"name", "trim"}, {"id", "ollama_1_0"}, {"input", {{"by", 3}}}}));
  EXPECT_EQ((*r)["usage"]["input_tokens"], 12);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/chat");
  const json body = json::parse(seen[0].body);
  EXPECT_EQ(body["think"], false);
  EXPECT_EQ(body["options"]["num_ctx"], 16384);
  // The native chat takes the content as plain text, where chat completions gets a list of parts.
  EXPECT_EQ(body["messages"][1], json({{"role", "user"}, {"content", "trim it"}}));
}

}  // namespace

namespace {

TEST(LocalModels, AreReadFromBothServersSortedAndOnce) {
  using qm_ai::assistant::compatible::LocalModel;
  // The list holds an empty name, a number and a repeated name. Two of the five entries survive.
  FakeServer ollama(
      [](const FakeRequest& r) {
        if (r.path != "/api/tags") return FakeAnswer{.status = 404};
        return FakeAnswer{
            .body =
                R"({"models":[{"name":"qwen3:8b"},{"name":""},{"name":7},{"name":"llama4:1b"},{"name":"qwen3:8b"}]})"};
      },
      11434);
  // This server lists its models under "data" with an "id". The id of 257 characters must be left
  // out.
  FakeServer lmstudio(
      [](const FakeRequest& r) {
        if (r.path != "/v1/models") return FakeAnswer{.status = 404};
        return FakeAnswer{
            .body =
                json{{"data", json::array({{{"id", "gemma-4"}}, {{"id", std::string(257, 'x')}}})}}
                    .dump()};
      },
      1234);
  // Both servers are needed for the expected list, so one taken port is enough to skip the test.
  if (!ollama.listening() || !lmstudio.listening())
    GTEST_SKIP() << "ports 11434 and 1234 are in use here";
  // Sorted by server first and then by model: "lmstudio" comes before "ollama", and "llama4:1b"
  // before "qwen3:8b", although the server lists them the other way round.
  EXPECT_EQ(compat::list_local_models(),
            (std::vector<LocalModel>{
                {"lmstudio", "gemma-4"}, {"ollama", "llama4:1b"}, {"ollama", "qwen3:8b"}}));
}

}  // namespace
