// Progress notices of the protocol loop: sent only to a client that gave a progress token, with
// that token as it came, before the call's answer, rising, spaced out, the last always sent.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/served_loop.hpp"

namespace {

using nlohmann::json;

// Reports `steps` steps of work at once, then answers.
class Reporting final : public qm_mcp::server::ToolService {
 public:
  std::uint64_t steps = 5;
  int reporting_calls = 0;

  json list_tools() override { return json::array(); }
  json call_tool(std::string_view, const json&, const std::atomic<bool>&) override {
    return json{{"content", json::array()}};
  }
  json call_tool_reporting(std::string_view, const json&, const std::atomic<bool>&,
                           const ProgressSink& progress) override {
    ++reporting_calls;
    for (std::uint64_t done = 0; done <= steps; ++done) progress(done, steps);
    progress(steps, steps);  // told twice: sent once
    return json{{"content", json::array()}};
  }
};

// Reports its first step, waits until it is cancelled, then reports the rest as a tool that
// only looks at its cancel flag now and then would, and answers.
class CancelledMidway final : public qm_mcp::server::ToolService {
 public:
  json list_tools() override { return json::array(); }
  json call_tool(std::string_view, const json&, const std::atomic<bool>&) override {
    return json{{"content", json::array()}};
  }
  json call_tool_reporting(std::string_view, const json&, const std::atomic<bool>& cancelled,
                           const ProgressSink& progress) override {
    progress(0, 4);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cancelled && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (std::uint64_t done = 1; done <= 4; ++done) progress(done, 4);
    return json{{"stopped", cancelled.load()}};
  }
};

std::string call_with_meta(int id, const std::string& meta) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"export_video","arguments":{},"_meta":)" +
         meta + "}}\n";
}

TEST(ServerProgress, NoticesCarryTheClientsTokenAndComeBeforeTheAnswer) {
  for (const json& token : {json("job-7"), json(12)}) {
    Reporting tools;
    const auto lines =
        qm_mcp_test::serve_lines(tools, call_with_meta(3, json{{"progressToken", token}}.dump()));
    ASSERT_GE(lines.size(), 3u) << token.dump();
    const json first = json::parse(lines.front());
    EXPECT_EQ(first, (json{{"jsonrpc", "2.0"},
                           {"method", "notifications/progress"},
                           {"params", {{"progress", 0}, {"progressToken", token}, {"total", 5}}}}));
    // Rising, the last step sent once however often it is told, then the answer.
    std::vector<int> told;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      told.push_back(json::parse(lines[i])["params"]["progress"].get<int>());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()) &&
                std::adjacent_find(told.begin(), told.end()) == told.end())
        << json(told).dump();
    EXPECT_EQ(told.back(), 5);
    EXPECT_EQ(json::parse(lines.back())["id"], 3);
  }
}

TEST(ServerProgress, WithoutAUsableTokenTheCallReportsNothing) {
  for (const std::string& meta : {std::string("{}"), std::string(R"({"progressToken":null})"),
                                  std::string(R"({"progressToken":1.5})"),
                                  std::string(R"({"progressToken":{"a":1}})"), std::string("7")}) {
    Reporting tools;
    const auto lines = qm_mcp_test::serve_lines(tools, call_with_meta(4, meta));
    ASSERT_EQ(lines.size(), 1u) << meta;
    EXPECT_EQ(json::parse(lines[0])["id"], 4) << meta;
    EXPECT_EQ(tools.reporting_calls, 0) << meta;
  }
}

// A cancelled call's client has stopped listening for it: nothing about it is told after the
// cancel, though the tool still reports (and the last step is otherwise always sent).
TEST(ServerProgress, NothingIsToldOfACallAfterItsCancel) {
  CancelledMidway tools;
  qm_mcp_test::ServedLoop loop(tools);
  loop.send(call_with_meta(5, R"({"progressToken":"job"})"));
  const json first = loop.next_answer();
  EXPECT_EQ(first["method"], "notifications/progress");
  EXPECT_EQ(first["params"]["progress"], 0);
  loop.send_line(
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5}})");
  const json next = loop.next_answer();
  EXPECT_EQ(next, (json{{"id", 5}, {"jsonrpc", "2.0"}, {"result", {{"stopped", true}}}}));
  loop.close_input();
  EXPECT_EQ(loop.all_lines(), std::vector<std::string>{});
  EXPECT_TRUE(loop.finish().has_value());
}

}  // namespace
