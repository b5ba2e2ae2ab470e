// The tool rows: the list is the edit commands and then one entry per row, and every tool the
// list offers reaches its own handler through the dispatcher.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/dispatch/tool_rows.hpp"
#include "tools_support.hpp"

namespace {

using nlohmann::json;
using qm_mcp::dispatch::ToolRow;

TEST(ToolRows, TheListIsTheEditCommandsThenOneEntryPerRow) {
  std::vector<std::string> expected;
  for (std::string_view name : qm_core::commands::command_names()) expected.emplace_back(name);
  for (const ToolRow& row : qm_mcp::dispatch::tool_rows()) expected.emplace_back(row.name);
  const json list = qm_mcp::dispatch::tools_list();
  std::vector<std::string> names;
  for (const json& tool : list.at("tools")) names.push_back(tool.at("name"));
  EXPECT_EQ(names, expected);

  // A tool a module lists beside a row's own has a row too: none is listed without a handler
  // or left out of the list.
  std::set<std::string> unrowed;
  for (const ToolRow& row : qm_mcp::dispatch::tool_rows()) {
    EXPECT_EQ(qm_mcp::dispatch::find_tool_row(row.name), &row) << row.name;
    for (const json& entry : row.listing())
      if (!qm_mcp::dispatch::find_tool_row(entry.at("name").get<std::string>()))
        unrowed.insert(entry.at("name").get<std::string>());
  }
  EXPECT_TRUE(unrowed.empty()) << json(unrowed).dump();
  EXPECT_EQ(qm_mcp::dispatch::find_tool_row("clip_modify"), nullptr);
}

// An edit command's reader answers a name it doesn't know with this; no listed tool may.
std::string unknown_text(std::string_view name) {
  return std::string(name) + ": unknown variant `" + std::string(name) + "`";
}

TEST(ToolRows, EveryListedToolReachesItsOwnHandler) {
  // The fonts tools stay off the network: with no fonts folder they say so.
  qm_mcp_test::EnvGuard fonts{"QUILLMONT_FONTS"};
  qm_mcp_test::EnvGuard::set("QUILLMONT_FONTS", std::string());
  qm_mcp::MemoryHost host(tools_support::project_with());
  const std::string nope =
      tools_support::first_text(qm_mcp::dispatch::call_tool(host, "nope", json::object()));
  ASSERT_TRUE(nope.starts_with(unknown_text("nope"))) << nope;

  // Empty arguments, then arguments of the wrong type: each tool answers them itself, with
  // its result or its own refusal.
  const json list = qm_mcp::dispatch::tools_list();
  for (const json& args : {json::object(), json::array({1})}) {
    for (const json& tool : list.at("tools")) {
      const std::string name = tool.at("name");
      const json result = qm_mcp::dispatch::call_tool(host, name, args);
      ASSERT_TRUE(result.contains("content")) << name << " " << result.dump().substr(0, 300);
      const json& content = result["content"];
      ASSERT_TRUE(content.is_array() && !content.empty()) << name;
      const std::string text = content[0].value("text", "");
      EXPECT_EQ(text.find(unknown_text(name)), std::string::npos)
          << name << " " << args.dump() << ": " << text.substr(0, 300);
    }
  }
}

}  // namespace
