/*
 * Runs the review and storyboard tools for the window inside the program. Each call wraps the
 * window in an AppHost; for the page's requests the tool's text answer is then unpacked into plain
 * JSON. The agent's entry point gives the host an author as well and returns the tool result
 * untouched.
 */
#include "commands/review/review_commands.hpp"

#include <cstdint>
#include <optional>

#include "commands/tools/app_host.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/review.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

namespace {

// A tool answer's value: its first text read as JSON.
json answer_value(const json& answer) {
  const auto at = json::json_pointer("/content/0/text");
  // An answer of another shape passes through whole, and text that isn't JSON stays a string;
  // parsing is told not to throw.
  if (!answer.is_object() || !answer.contains(at) || !answer.at(at).is_string()) return answer;
  json parsed = json::parse(answer.at(at).get<std::string>(), nullptr, false);
  return parsed.is_discarded() ? answer.at(at) : parsed;
}

Result answered(const qm_mcp::Answer& answer) {
  if (!answer) return reject(base::app_error_internal(answer.error()));
  return Answer(answer_value(*answer));
}

Result review_tool(WindowToolsContext& c, std::string_view tool, const json& args,
                   bool changes_project) {
  AppHost host(c.window);
  auto answer = qm_mcp::review::call(host, tool, args);
  // An empty outer value means the tool name wasn't recognised; the inner one carries the tool's
  // own success or error.
  if (!answer) return reject(base::app_error_internal("not a review tool"));
  if (*answer && changes_project) host.project_changed();
  return answered(*answer);
}

}  // namespace

Result review_status(WindowToolsContext& c) {
  AppHost host(c.window);
  std::optional<std::uint64_t> id;
  // A negative id counts as not given.
  if (const auto given = c.args.optional<std::int64_t>("reviewId"); given && *given >= 0)
    id = static_cast<std::uint64_t>(*given);
  return answered(qm_mcp::review::status(host, id));
}

Result storyboard_edit(WindowToolsContext& c) {
  return review_tool(c, "storyboard_edit", c.args.at<qm_core::rec::JsonValue>("call").get(), false);
}

Result storyboard_decide(WindowToolsContext& c) {
  return review_tool(c, "storyboard_decide", c.args.at<qm_core::rec::JsonValue>("call").get(),
                     true);
}

json run_tool_for_review(const app::WindowTools& window, const qm_mcp::EditAuthor& author,
                         std::string_view tool, const json& args) {
  AppHost host(window, author);
  return qm_mcp::dispatch::call_tool(host, tool, args);
}

}  // namespace qm_desktop::commands
