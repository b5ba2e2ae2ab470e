// Progress notices of the protocol loop: sent only to a client that gave a progress token, with
// that token as it came, before the call's answer, rising, spaced out, the last always sent.
#include <algorithm>
#include <string>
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

}  // namespace
