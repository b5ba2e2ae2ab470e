// Tool calls as an agent makes them, through the dispatcher on a host, and the two readings of
// their results the module tests keep making: the answer of a call that must succeed and the
// text of one that must fail.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "tools_support.hpp"

namespace tools_support {

inline json call(qm_mcp::ToolHost& host, std::string_view name, json args = json::object()) {
  return qm_mcp::dispatch::call_tool(host, name, std::move(args));
}

// The last block's text read as JSON; null, and a test failure, when the call failed.
inline json report(qm_mcp::ToolHost& host, std::string_view name, json args = json::object()) {
  const json result = call(host, name, std::move(args));
  EXPECT_FALSE(is_error(result)) << result.dump().substr(0, 2000);
  if (is_error(result)) return json();
  return json::parse(result["content"].back()["text"].get<std::string>());
}

// The error text; a test failure when the call succeeded.
inline std::string error(qm_mcp::ToolHost& host, std::string_view name,
                         json args = json::object()) {
  const json result = call(host, name, std::move(args));
  EXPECT_TRUE(is_error(result)) << result.dump().substr(0, 2000);
  return first_text(result);
}

// The error text of a result, or a note that it didn't fail, for comparing with the text
// expected.
inline std::string error_of(const json& result) {
  return is_error(result) ? first_text(result) : "(no error) " + result.dump().substr(0, 200);
}

}  // namespace tools_support
