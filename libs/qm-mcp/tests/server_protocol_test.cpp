#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/version.hpp"

#include "support/served_loop.hpp"

namespace {

using nlohmann::json;
using qm_mcp_test::FakeTools;
using qm_mcp_test::Gate;
using qm_mcp_test::serve_lines;
using qm_mcp_test::ServedLoop;

constexpr const char* cancelled_text = "Cancelled before it started: nothing was done.";

std::string cancel_notice(const std::string& id_json) {
  return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + id_json +
         R"(,"reason":"user"}})";
}

std::string call(const std::string& id_json, const std::string& name = "t") {
  return R"({"jsonrpc":"2.0","id":)" + id_json + R"(,"method":"tools/call","params":{"name":")" +
         name + R"(","arguments":{}}})";
}

// Waits until no thread of this process is named `name` (a thread that has returned is gone
// from the process's tasks even before it is joined); false after 10 s.
bool wait_until_no_thread_named(const std::string& name) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    bool found = false;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::string comm;
      std::getline(std::ifstream(task.path() / "comm"), comm);
      found = found || comm == name;
    }
    if (!found) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool is_cancelled_answer(const json& answer) {
  return answer["result"] ==
         json{{"content", {{{"text", cancelled_text}, {"type", "text"}}}}, {"isError", true}};
}

struct FramingCase {
  const char* what;
  std::string input;
  std::vector<std::string> answers;
};

TEST(ServerProtocol, FramesOneMessagePerLineAndAnswersOnlyRequests) {
  const std::string pong = R"("jsonrpc":"2.0","result":{}})";
  const std::vector<FramingCase> cases = {
      {"blank and white-space lines are skipped; CRLF ends a line",
       "\n   \t\n\r\n{\"id\":1,\"method\":\"ping\"}\r\n",
       {R"({"id":1,)" + pong}},
      {"the last line needs no line feed", R"({"id":2,"method":"ping"})", {R"({"id":2,)" + pong}},
      {"a null id makes a request",
       R"({"id":null,"method":"ping"})"
       "\n",
       {R"({"id":null,)" + pong}},
      {"ids come back as the same JSON values",
       "{\"id\":1.0,\"method\":\"ping\"}\n{\"id\":\"1\",\"method\":\"ping\"}\n"
       "{\"id\":-7,\"method\":\"ping\"}\n{\"id\":18446744073709551615,\"method\":\"ping\"}\n",
       {R"({"id":1.0,)" + pong, R"({"id":"1",)" + pong, R"({"id":-7,)" + pong,
        R"({"id":18446744073709551615,)" + pong}},
      {"an id that is an object, an array or true is an invalid request, answered with id null",
       "{\"id\":{\"k\":[true]},\"method\":\"ping\"}\n"
       "{\"id\":[1],\"method\":\"tools/call\",\"params\":{\"name\":\"t\"}}\n"
       "{\"id\":true,\"method\":\"initialize\"}\n"
       // A response under such an id is still no request.
       "{\"id\":{},\"result\":{}}\n",
       {R"({"error":{"code":-32600,"message":"Invalid Request: an id is a string, a number or )"
        R"(null, not an object"},"id":null,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32600,"message":"Invalid Request: an id is a string, a number or )"
        R"(null, not an array"},"id":null,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32600,"message":"Invalid Request: an id is a string, a number or )"
        R"(null, not true or false"},"id":null,"jsonrpc":"2.0"})"}},
      {"a message without id is a notice, whatever its method",
       "{\"method\":\"ping\"}\n{\"method\":\"initialize\",\"params\":{}}\n"
       "{\"method\":\"tools/call\",\"params\":{\"name\":\"t\"}}\n"
       "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n",
       {}},
      {"a batch is refused as 2025-06-18 says; other values that are not objects are dropped",
       "[{\"id\":1,\"method\":\"ping\"}]\n42\n\"ping\"\nnull\n",
       {R"({"error":{"code":-32600,"message":"Invalid Request: MCP 2025-06-18 has no JSON-RPC )"
        R"(batches; send each request on its own line"},"id":null,"jsonrpc":"2.0"})"}},
      {"a line that is not JSON is a parse error for the id its readable part names",
       "not json\n{\"id\":1,\n{\"id\":2}}\n"
       // A lone surrogate (what JavaScript's JSON.stringify writes), a number past the double
       // range, and an id after a nested one.
       R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"s":"\ud800"}})"
       "\n"
       R"({"id":"four","method":"tools/call","params":{"arguments":{"n":1e400}}})"
       "\n"
       R"({"params":{"id":5,"s":"\udc00"},"id":6})"
       "\n"
       // A number id that isn't an integer as read (past the double range, past 64 bits, with
       // a fraction) goes back as written; what is no id at all stays null.
       R"({"id":1e400,"method":"ping"})"
       "\n"
       R"({"id":123456789012345678901234567890,"s":"\ud800"})"
       "\n"
       R"({"id":-2.50,"s":"\ud800"})"
       "\n"
       R"({"id":[7],"x":"\ud800"})"
       "\n"
       R"({"id":01,"x":"\ud800"})"
       "\n",
       {R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"parse error"},"id":1,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"parse error"},"id":2,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"parse error"},"id":3,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"parse error"},"id":"four","jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"parse error"},"id":6,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"parse error"},"id":1e400,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"parse error"},"id":123456789012345678901234567890,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"parse error"},"id":-2.50,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})"}},
      {"unknown methods, a missing one and one that is not a string",
       "{\"id\":3,\"method\":\"resources/list\"}\n{\"id\":4}\n{\"id\":5,\"method\":7}\n",
       {R"({"error":{"code":-32601,"message":"unknown method resources/list"},"id":3,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32601,"message":"unknown method "},"id":4,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32601,"message":"unknown method "},"id":5,"jsonrpc":"2.0"})"}},
      {"the jsonrpc member is not looked at",
       R"({"jsonrpc":"1.0","id":6,"method":"ping"})",
       {R"({"id":6,)" + pong}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTools tools;
    EXPECT_EQ(serve_lines(tools, c.input), c.answers);
    EXPECT_TRUE(tools.calls().empty());
  }
}

TEST(ServerProtocol, InitializeAnswersOnlyAProtocolVersionItSpeaks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2099-01-01"})", "2025-06-18"},
      {R"({"protocolVersion":"2025-06-18 "})", "2025-06-18"},
      {R"({"protocolVersion":20250618})", "2025-06-18"},
      {R"({})", "2025-06-18"},
      {R"(null)", "2025-06-18"},
  };
  for (const auto& [params, version] : cases) {
    SCOPED_TRACE(params);
    FakeTools tools;
    auto lines = serve_lines(tools, R"({"id":1,"method":"initialize","params":)" + params + "}\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)"
              R"("instructions":"hi","protocolVersion":")" +
                  version + R"(","serverInfo":{"name":"quillmont","version":")" +
                  std::string(qm_core::version()) + R"("}}})");
  }
}

TEST(ServerProtocol, InitializeHandsOnEachClientNameAndMayComeAnyTime) {
  FakeTools tools;
  auto lines = serve_lines(
      tools,
      "{\"id\":1,\"method\":\"ping\"}\n"
      "{\"id\":2,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"agent-a\"}}}\n"
      "{\"id\":3,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":7}}}\n"
      "{\"id\":4,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"agent-b\"}}}\n");
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(tools.client_names(), (std::vector<std::string>{"agent-a", "agent-b"}));
}

TEST(ServerProtocol, ToolsListWrapsTheToolLayersList) {
  FakeTools tools;
  tools.tools =
      json::array({{{"name", "a"}, {"description", "d"}, {"inputSchema", {{"type", "object"}}}}});
  auto lines = serve_lines(tools, R"({"id":1,"method":"tools/list","params":{"cursor":"x"}})");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(
      lines[0],
      R"({"id":1,"jsonrpc":"2.0","result":{"tools":[{"description":"d","inputSchema":{"type":"object"},"name":"a"}]}})");
}

TEST(ServerProtocol, ToolsCallPassesNameAndArgumentsAndTheResultThrough) {
  const std::string big(100'000, 'x');  // spans many reads of the input buffer
  struct Case {
    std::string params;
    std::string name;
    json arguments;
  };
  const std::vector<Case> cases = {
      {R"({"name":"clip_move","arguments":{"delta":5}})", "clip_move", {{"delta", 5}}},
      {R"({"name":"t","arguments":{"text":")" + big + R"("}})", "t", {{"text", big}}},
      {R"({"name":5})", "", json::object()},
      {R"({"name":"t","arguments":null})", "t", json::object()},
      {R"(null)", "", json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.substr(0, 60));
    FakeTools tools;
    tools.behaviour = [](std::string_view, const json&, const std::atomic<bool>&) {
      return json{{"content", {{{"text", "no"}, {"type", "text"}}}}, {"isError", true}, {"x", 1.0}};
    };
    auto lines =
        serve_lines(tools, R"({"id":9,"method":"tools/call","params":)" + c.params + "}\n");
    ASSERT_EQ(tools.calls().size(), 1u);
    EXPECT_EQ(tools.calls()[0].name, c.name);
    EXPECT_EQ(tools.calls()[0].arguments, c.arguments);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0],
        R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"no","type":"text"}],"isError":true,"x":1.0}})");
  }
}

// Arguments that aren't an object would run the tool as though none were given: refused, on the
// loop's road and in a batch alike, and the tool never runs.
TEST(ServerProtocol, ArgumentsThatAreNotAnObjectAreRefused) {
  const std::string init =
      R"({"id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})";
  for (const char* arguments : {R"("x")", "5", "1.5", R"([1,"2"])", "[]", "true"}) {
    SCOPED_TRACE(arguments);
    FakeTools tools;
    const std::string request =
        std::string(
            R"({"id":9,"method":"tools/call","params":{"name":"project_new","arguments":)") +
        arguments + "}}";
    const auto lines = serve_lines(tools, init + "\n" + request + "\n[" + request + "]\n");
    ASSERT_EQ(lines.size(), 3u);
    const json alone = json::parse(lines[1]);
    EXPECT_EQ(alone["id"], 9);
    EXPECT_EQ(alone["error"]["code"], -32602);
    EXPECT_EQ(alone["error"]["message"],
              std::string("Invalid params: \"arguments\" must be an object of the tool's "
                          "arguments, not ") +
                  json::parse(arguments).type_name());
    EXPECT_FALSE(alone.contains("result"));
    EXPECT_EQ(json::parse(lines[2]), json::array({alone}));
    EXPECT_TRUE(tools.calls().empty());
  }
}

// The server asks the client nothing, so a response can answer nothing of ours: it gets no
// answer (an error answer would be a response to a response).
TEST(ServerProtocol, AResponseIsNeverAnswered) {
  FakeTools tools;
  const auto lines =
      serve_lines(tools, R"({"id":999,"result":{}})"
                         "\n"
                         R"({"jsonrpc":"2.0","id":"a","error":{"code":-1,"message":"no"}})"
                         "\n"
                         R"({"id":1,"method":"ping"})"
                         "\n"
                         R"({"id":2})"
                         "\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(json::parse(lines[1])["error"]["code"], -32601) << "a request without a method";
}

// A number id comes back as the client wrote it: integers past 64 bits and numbers with a
// fraction or an exponent would otherwise be read as a float and written back changed.
TEST(ServerProtocol, NumberIdsAreEchoedAsTheyWereSent) {
  for (const std::string id : {"18446744073709551616", "-9223372036854775809",
                               "123456789012345678901234567890", "1.10", "1e3", "-0", "7"}) {
    SCOPED_TRACE(id);
    FakeTools tools;
    const auto lines =
        serve_lines(tools, R"({"id":)" + id + R"(,"method":"ping"})" + "\n" + R"({"id":)" + id +
                               R"(,"method":"nope"})" + "\n" + cancel_notice(id) + "\n" + call(id) +
                               "\n" + call(id) + "\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(lines[1], R"({"error":{"code":-32601,"message":"unknown method nope"},"id":)" + id +
                            R"(,"jsonrpc":"2.0"})");
    // The id is still one id for cancellation.
    EXPECT_TRUE(lines[2].starts_with(R"({"id":)" + id + ",")) << lines[2];
    EXPECT_TRUE(is_cancelled_answer(json::parse(lines[2]))) << lines[2];
    EXPECT_EQ(lines[3], R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"content":[]}})");
  }
}

// No answer is longer than a client reads in one message: a result past it is replaced by a
// tool error saying so, one just below it goes out as it is.
TEST(ServerProtocol, AnAnswerPastWhatAClientReadsIsReplaced) {
  using qm_mcp::protocol::max_answer_bytes;
  const std::string head = R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":")";
  const std::string tail = R"(","type":"text"}]}})";
  const std::size_t framing = head.size() + tail.size() + 1;  // and the "\n"
  const std::string refused =
      "The answer to this call came to 10.0 MiB, more than the 10.0 MiB a client reads in one "
      "message, so it wasn't sent: ask for less at a time (a narrower range, fewer clips, or a "
      "brief form).";
  for (const std::size_t line : {max_answer_bytes - 1, max_answer_bytes, max_answer_bytes + 1}) {
    SCOPED_TRACE(line);
    FakeTools tools;
    const std::string text(line - framing, 'x');
    tools.behaviour = [&](std::string_view, const json&, const std::atomic<bool>&) {
      return json{{"content", {{{"text", text}, {"type", "text"}}}}};
    };
    const auto lines = serve_lines(tools, call("1") + "\n" + R"({"id":2,"method":"ping"})" + "\n");
    ASSERT_EQ(lines.size(), 2u);
    const auto& answer = lines[0].starts_with(R"({"id":1,)") ? lines[0] : lines[1];
    if (line < max_answer_bytes) {
      EXPECT_EQ(answer.size() + 1, line);
      EXPECT_EQ(answer, head + text + tail);
    } else {
      EXPECT_EQ(json::parse(answer)["result"],
                json({{"content", {{{"text", refused}, {"type", "text"}}}}, {"isError", true}}));
    }
  }
  // The tools' own test of a text (its JSON string's length) agrees with the loop's bound for
  // an answer to the longest id it leaves room for: the longest text it lets through makes a
  // line one byte short of the bound.
  std::size_t longest = max_answer_bytes - 4096;
  while (qm_mcp::protocol::text_answer_fits(longest + 1)) ++longest;
  ASSERT_TRUE(qm_mcp::protocol::text_answer_fits(longest));
  const std::string id = '"' + std::string(1022, 'i') + '"';
  for (const std::size_t text_bytes : {longest, longest + 1}) {
    SCOPED_TRACE(text_bytes);
    FakeTools tools;
    const std::string text(text_bytes - 2, 'x');
    tools.behaviour = [&](std::string_view, const json&, const std::atomic<bool>&) {
      return json{{"content", {{{"text", text}, {"type", "text"}}}}};
    };
    const auto lines = serve_lines(tools, call(id) + "\n");
    ASSERT_EQ(lines.size(), 1u);
    if (text_bytes == longest)
      EXPECT_EQ(lines[0].size() + 1, max_answer_bytes - 1);
    else
      EXPECT_EQ(json::parse(lines[0])["result"]["isError"], true);
  }
}

TEST(ServerProtocol, CancellationBeforeTheCallStartsRunsNothingOnce) {
  FakeTools tools;
  auto lines = serve_lines(tools, cancel_notice("9") + "\n" + call("9") + "\n" + call("9") + "\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(is_cancelled_answer(json::parse(lines[0]))) << lines[0];
  EXPECT_FALSE(is_cancelled_answer(json::parse(lines[1]))) << lines[1];
  EXPECT_EQ(tools.calls().size(), 1u);
}

TEST(ServerProtocol, CancellationIdsOfDifferentKindsAreDifferentIds) {
  FakeTools tools;
  auto lines = serve_lines(tools, cancel_notice("1.0") + "\n" + call("1") + "\n" + call("\"1\"") +
                                      "\n" + call("1.0") + "\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_FALSE(is_cancelled_answer(json::parse(lines[0])));
  EXPECT_FALSE(is_cancelled_answer(json::parse(lines[1])));
  EXPECT_TRUE(is_cancelled_answer(json::parse(lines[2])));
  EXPECT_EQ(lines[2].substr(0, 12), R"({"id":1.0,"j)");
}

TEST(ServerProtocol, OnlyTheNewest32EarlyCancellationsAreRemembered) {
  FakeTools tools;
  std::string input;
  for (int id = 100; id < 133; ++id) input += cancel_notice(std::to_string(id)) + "\n";
  input += "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/cancelled\",\"params\":{}}\n";
  input += call("100") + "\n" + call("101") + "\n";
  auto lines = serve_lines(tools, input);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(is_cancelled_answer(json::parse(lines[0])));
  EXPECT_TRUE(is_cancelled_answer(json::parse(lines[1])));
}

TEST(ServerProtocol, CancellationReachesTheRunningCallOnlyForItsId) {
  FakeTools tools;
  tools.behaviour = [](std::string_view name, const json&, const std::atomic<bool>& cancelled) {
    if (name == "flag") return json{{"cancelled_at_start", cancelled.load()}};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cancelled && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return json{{"stopped", cancelled.load()}};
  };
  ServedLoop loop(tools);
  loop.send_line(call("7", "slow"));
  ASSERT_TRUE(tools.wait_for_calls(1));
  loop.send_line(cancel_notice("8"));  // not the running call: kept for later
  loop.send_line(R"({"id":"p","method":"ping"})");
  // The ping is answered while the call runs (it would run for 10 s uncancelled).
  EXPECT_EQ(loop.next_answer()["id"], "p");
  loop.send_line(cancel_notice("7"));
  loop.send_line(call("8", "flag"));
  loop.send_line(call("10", "flag"));
  loop.close_input();
  // The calls in their order.
  EXPECT_EQ(loop.next_answer()["result"], json({{"stopped", true}}));
  EXPECT_TRUE(is_cancelled_answer(loop.next_answer()));
  EXPECT_EQ(loop.next_answer()["result"], json({{"cancelled_at_start", false}}));
  EXPECT_TRUE(loop.finish().has_value());
}

TEST(ServerProtocol, EndOfInputDuringACallStillAnswersEverythingQueued) {
  FakeTools tools;
  Gate gate;
  tools.behaviour = [&](std::string_view, const json&, const std::atomic<bool>&) {
    gate.wait();
    return json{{"content", json::array()}};
  };
  ServedLoop loop(tools);
  loop.send_line(call("1"));
  loop.send_line(R"({"id":2,"method":"ping"})");
  ASSERT_TRUE(tools.wait_for_calls(1));
  loop.close_input();
  // While the call is held: the ping is answered, and the input reader sees the end and returns.
  EXPECT_EQ(loop.next_line(), R"({"id":2,"jsonrpc":"2.0","result":{}})");
  EXPECT_TRUE(wait_until_no_thread_named("mcp-stdin")) << "the reader never saw the end";
  gate.open();
  auto lines = loop.all_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], R"({"id":1,"jsonrpc":"2.0","result":{"content":[]}})");
  EXPECT_TRUE(loop.finish().has_value());
}

// While a long call runs (a render, an export), pings, the tool list and the project reads are
// answered at once; other calls wait their turn and are answered in their order.
TEST(ServerProtocol, ReadsAreServedWhileALongCallRuns) {
  FakeTools tools;
  Gate gate;
  tools.tools = json::array({json{{"name", "t"}}});
  tools.behaviour = [&](std::string_view name, const json&, const std::atomic<bool>&) {
    if (name == "export_video") gate.wait();
    return json{{"content", json::array({json{{"type", "text"}, {"text", std::string(name)}}})}};
  };
  ServedLoop loop(tools);
  loop.send_line(call("1", "export_video"));
  ASSERT_TRUE(tools.wait_for_calls(1));
  loop.send_line(call("2", "clip_modify"));
  loop.send_line(R"({"id":3,"method":"ping"})");
  loop.send_line(R"({"id":4,"method":"tools/list"})");
  loop.send_line(call("5", "project_get"));
  EXPECT_EQ(loop.next_answer()["id"], 3);
  EXPECT_EQ(loop.next_answer()["id"], 4);
  // project_get waits behind the edit queued before it, so it sees what that edit did.
  gate.open();
  std::vector<json> rest;
  for (int i = 0; i < 3; ++i) rest.push_back(loop.next_answer());
  EXPECT_EQ(rest[0]["id"], 1);
  EXPECT_EQ(rest[1]["id"], 2);
  EXPECT_EQ(rest[2]["id"], 5);
  loop.close_input();
  EXPECT_TRUE(loop.finish().has_value());

  // With nothing queued before it, a read runs beside the long call.
  FakeTools alone;
  Gate held;
  alone.behaviour = [&](std::string_view name, const json&, const std::atomic<bool>&) {
    if (name == "export_video") held.wait();
    return json{{"content", json::array()}};
  };
  ServedLoop beside(alone);
  beside.send_line(call("11", "export_video"));
  ASSERT_TRUE(alone.wait_for_calls(1));
  beside.send_line(call("12", "project_get"));
  EXPECT_EQ(beside.next_answer()["id"], 12);
  held.open();
  EXPECT_EQ(beside.next_answer()["id"], 11);
  beside.close_input();
  EXPECT_TRUE(beside.finish().has_value());

  // Also when the read comes in the same breath as the long call, before the call has begun.
  FakeTools quick;
  Gate shut;
  quick.behaviour = [&](std::string_view name, const json&, const std::atomic<bool>&) {
    if (name == "export_video") shut.wait();
    return json{{"content", json::array()}};
  };
  ServedLoop both(quick);
  both.send_line(call("21", "export_video") + "\n" + call("22", "project_get"));
  EXPECT_EQ(both.next_answer()["id"], 22);
  shut.open();
  EXPECT_EQ(both.next_answer()["id"], 21);
  both.close_input();
  EXPECT_TRUE(both.finish().has_value());
}

// A long call that lets go for calls of every kind (an export of its own copy) lets the calls
// behind it run: the ones queued before it let go and the ones after, edits too, in their order,
// each answered while it still runs. Only a call that runs in its own right is cancelled.
TEST(ServerProtocol, CallsBehindACallThatLetGoAnswerWhileItRuns) {
  FakeTools tools;
  Gate let_go;
  tools.behaviour = [&](std::string_view name, const json&, const std::atomic<bool>& cancelled) {
    if (name == "export_video") {
      let_go.wait();
      tools.let_go();
      // Runs until cancelled (for at most 10 s).
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!cancelled && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return json{{"export_cancelled", cancelled.load()}};
    }
    return json{{"content", json::array({json{{"type", "text"}, {"text", std::string(name)}}})}};
  };
  ServedLoop loop(tools);
  loop.send_line(call("1", "export_video"));
  ASSERT_TRUE(tools.wait_for_calls(1));
  loop.send_line(call("2", "clip_modify"));  // queued while the export holds on
  let_go.open();
  EXPECT_EQ(loop.next_answer()["id"], 2);
  loop.send_line(call("3", "clip_modify"));
  loop.send_line(call("4", "clip_move"));
  loop.send_line(call("5", "clip_delete"));
  for (int id : {3, 4, 5}) EXPECT_EQ(loop.next_answer()["id"], id);
  // A cancellation of a call beside it leaves the export running.
  loop.send_line(cancel_notice("5"));
  loop.send_line(R"({"id":6,"method":"ping"})");
  EXPECT_EQ(loop.next_answer()["id"], 6);
  loop.send_line(cancel_notice("1"));
  const json exported = loop.next_answer();
  EXPECT_EQ(exported["id"], 1);
  EXPECT_EQ(exported["result"], json({{"export_cancelled", true}}));
  // Once it has ended, the calls are one at a time again, cancellable as before.
  loop.send_line(call("7", "clip_modify"));
  EXPECT_EQ(loop.next_answer()["id"], 7);
  std::vector<std::string> names;
  for (const auto& c : tools.calls()) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"export_video", "clip_modify", "clip_modify",
                                             "clip_move", "clip_delete", "clip_modify"}));
  loop.close_input();
  EXPECT_TRUE(loop.finish().has_value());
}

// A call that starts while an earlier one runs on its own thread (an export) is cancelled like any
// other: each running call has its own cancel flag, and a notice reaches only the call it names.
TEST(ServerProtocol, EveryCallIsCancellableWhateverRunsBesideIt) {
  FakeTools tools;
  tools.behaviour = [&](std::string_view, const json&, const std::atomic<bool>& cancelled) {
    tools.let_go();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cancelled && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return json{{"cancelled", cancelled.load()}};
  };
  ServedLoop loop(tools);
  loop.send_line(call("1", "export_video"));
  ASSERT_TRUE(tools.wait_for_calls(1));
  loop.send_line(call("2", "export_video"));
  ASSERT_TRUE(tools.wait_for_calls(2));
  loop.send_line(call("3", "export_video"));
  ASSERT_TRUE(tools.wait_for_calls(3));
  for (const char* id : {"2", "1", "3"}) {
    loop.send_line(cancel_notice(id));
    const json answer = loop.next_answer();
    EXPECT_EQ(answer["id"], std::stoi(id));
    EXPECT_EQ(answer["result"], json({{"cancelled", true}}));
  }
  loop.close_input();
  EXPECT_TRUE(loop.finish().has_value());
}

// A session on a protocol version that has batches (2025-03-26 and before) gets each member
// answered, in one array; notices in it get nothing, and a batch of notices no answer at all.
TEST(ServerProtocol, BatchesAreServedOnTheVersionsThatHaveThem) {
  FakeTools tools;
  const std::string init =
      R"({"id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})";
  const auto lines = serve_lines(
      tools, init + "\n" + R"([{"id":1,"method":"ping"},{"method":"notifications/x"},7,)" +
                 call("2") + "]\n" + R"([{"method":"notifications/x"}])" + "\n[]\n");
  ASSERT_EQ(lines.size(), 3u);
  const json batch = json::parse(lines[1]);
  ASSERT_TRUE(batch.is_array()) << lines[1];
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0]["id"], 1);
  EXPECT_EQ(batch[1]["error"]["code"], -32600);
  EXPECT_EQ(batch[2]["id"], 2);
  EXPECT_EQ(json::parse(lines[2])["error"]["code"], -32600) << "an empty batch";
  EXPECT_EQ(tools.calls().size(), 1u);
}

TEST(ServerProtocol, InvalidUtf8IsReplacedInBothDirectionsAndTheLoopGoesOn) {
  FakeTools tools;
  tools.behaviour = [](std::string_view name, const json&, const std::atomic<bool>&) {
    // A cut-off euro sign from the tool layer.
    return json{{"content", {{{"text", std::string(name) + "\xE2\x82"}, {"type", "text"}}}}};
  };
  auto lines = serve_lines(tools,
                           "{\"id\":\"\xC3\",\"method\":\"ping\"}\n"
                           "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"a\xFF"
                           "b\"}}\n"
                           "{\"id\":3,\"method\":\"ping\"}\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "{\"id\":\"\xEF\xBF\xBD\",\"jsonrpc\":\"2.0\",\"result\":{}}");
  ASSERT_EQ(tools.calls().size(), 1u);
  EXPECT_EQ(tools.calls()[0].name,
            "a\xEF\xBF\xBD"
            "b");
  // The call runs on its own thread: the ping after it may be answered first.
  const std::string call_answer =
      "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"a\xEF\xBF\xBD"
      "b\xEF\xBF\xBD\",\"type\":\"text\"}]}}";
  const std::string pong = R"({"id":3,"jsonrpc":"2.0","result":{}})";
  EXPECT_TRUE((lines[1] == call_answer && lines[2] == pong) ||
              (lines[1] == pong && lines[2] == call_answer))
      << lines[1] << "\n"
      << lines[2];
}

TEST(ServerProtocol, AWriteFailureEndsTheLoopWithItsError) {
  std::signal(SIGPIPE, SIG_IGN);  // as the program does; the loop reports the failed write
  FakeTools tools;
  ServedLoop loop(tools);
  loop.close_output();
  loop.send_line(R"({"id":1,"method":"ping"})");
  auto result = loop.finish();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "writing standard output: Broken pipe");
}

TEST(ServerProtocol, AReadFailureEndsTheLoopWithItsError) {
  FakeTools tools;
  const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // read() fails: EISDIR
  ASSERT_GE(folder, 0);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  auto result = qm_mcp::protocol::serve({"quillmont", "hi"}, folder, out[1], tools);
  ::close(folder);
  ::close(out[0]);
  ::close(out[1]);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "reading standard input: Is a directory");
}

}  // namespace
