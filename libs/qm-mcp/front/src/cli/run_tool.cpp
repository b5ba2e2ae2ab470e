/*
 * Runs one tool for the terminal, in the running application when it can be reached and otherwise
 * directly on the project files. run_tool_cli tries the two ways in that order, and an empty
 * result from call_in_app means the other way may still be tried. Each way first brings back the
 * project these commands work on, since one process makes one call. The result is printed and its
 * error flag becomes the exit status.
 */
#include <unistd.h>

#include <cstdlib>

#include <fmt/core.h>

#include "cli/cli_internal.hpp"
#include "offline/result_text.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/server/launch.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "qm/mcp/tools/tool_row.hpp"

namespace qm_mcp::cli {

using nlohmann::json;
using offline::error_reason;
using offline::is_error_result;

namespace {

constexpr std::string_view client = "quillmont CLI";

// A tool without a row counts as needing a project, so the current one is reopened for it.
bool needs_no_project(std::string_view name) {
  const dispatch::ToolRow* row = dispatch::tool_row(name);
  return row && row->project != dispatch::ProjectNeed::open;
}

// In the application: its result, or none when the request could not be written.
std::optional<json> call_in_app(bridge::AppLink& link, std::string_view name, const json& args,
                                const std::optional<std::string>& reopen,
                                const std::string& token) {
  json hello = json::object();
  hello["client"] = std::string(client);
  hello["resume"] = token;
  const bridge::LinkReply greeted = link.call("bridge_hello", std::move(hello));
  const bool resumed = greeted.result.is_object() && greeted.result.contains("resumed") &&
                       greeted.result["resumed"] == true;
  // A resumed session needs no reopening. Otherwise the project is opened first, so that the tool
  // doesn't act on whatever else is open.
  if (reopen && !resumed) {
    json open = json::object();
    open["path"] = *reopen;
    const bridge::LinkReply opened = link.call(tool_names::project_open, std::move(open));
    // A link failure here isn't reported yet; the tool call below goes over the same link and
    // decides what is returned.
    if (!bridge::is_link_failure(opened) && is_error_result(opened.result))
      return dispatch::error_result(fmt::format(
          "Quillmont couldn't open this CLI's project ({}), so nothing was done: {}. Open "
          "another with `quillmont project_open path=…`.",
          *reopen, error_reason(opened.result)));
  }
  bridge::LinkReply reply = link.call(name, args);
  if (!bridge::is_link_failure(reply)) return std::move(reply.result);
  // This has to be an error rather than none: with none, run_tool_cli could go on to the files and
  // apply the same change a second time.
  if (bridge::is_app_closed(reply))
    return dispatch::error_result(
        "The link to Quillmont dropped during this call, so it may or may not have been applied. "
        "Check with `quillmont project_get brief=true`.");
  return std::nullopt;
}

json call_on_files(std::string_view name, const json& args,
                   const std::optional<std::string>& reopen, offline::FileHost& files) {
  // Set before opening, because the label is what the package lock shows to others who want the
  // project.
  files.set_editor_label(fmt::format("{} (editing the files, process {})", client, ::getpid()));
  if (reopen) {
    json open = json::object();
    open["path"] = *reopen;
    const json opened = dispatch::call_tool(files, tool_names::project_open, std::move(open));
    if (is_error_result(opened))
      return dispatch::error_result(
          fmt::format("This CLI's project ({}) couldn't be opened, so nothing was done: {}.",
                      *reopen, error_reason(opened)));
  }
  return dispatch::call_tool(files, name, args);
}

}  // namespace

int run_tool_cli(std::string_view name, const json& args, std::span<const std::string> arguments,
                 offline::FileHost& files, Streams io, const offline::AppAccess& app) {
  const std::optional<std::string> project = cli_project(arguments);
  const std::optional<std::string> reopen = needs_no_project(name) ? std::nullopt : project;
  const std::string token = session_token(arguments);
  const bool offline = server::offline_requested();

  std::optional<json> result;
  if (!offline && app.connect) {
    if (auto link = app.connect()) result = call_in_app(*link, name, args, reopen, token);
  }
  // Being open but unreachable stops the call, as the application may hold newer edits than the
  // files do.
  if (!result && !offline && app.app_running && app.app_running())
    result = dispatch::error_result(
        "Quillmont is open but isn't answering right now, so nothing was done (its project files "
        "aren't edited behind its back). Try again in a moment.");
  if (!result) result = call_on_files(name, args, reopen, files);

  // Remembers the opened project for later commands, but not when --project or the environment
  // chose one, so a one-off choice doesn't replace the saved one. The variable counts even when it
  // is empty.
  if (offline::opens_project(name) && !has_argument(arguments, "--project") &&
      std::getenv("QUILLMONT_PROJECT") == nullptr) {
    if (auto path = offline::opened_project_path(name, *result))
      write_quietly(cli_state_path(), *path);
  }
  const auto out = option_value(arguments, "--out");
  print_result(*result, out ? std::optional<std::filesystem::path>(*out) : std::nullopt, name, io);
  return is_error_result(*result) ? 1 : 0;
}

}  // namespace qm_mcp::cli
