/*
 * Sends each tool call either over a link to the running application or to a file host that edits
 * the project files. call() prefers the link and turns to the files only when there is no link and
 * app_running() is false. session_project_ remembers the project's path across a switch: hello()
 * opens it again in the application, reopen_on_files() on the files. script_begin() fixes one side
 * for a whole script, call() then hands its steps to call_in_script(), and script_end() clears
 * that choice and reports how the script ended.
 */
#include "qm/mcp/offline/router.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include <fmt/core.h>

#include "offline/result_text.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/call_labels.hpp"
#include "qm/mcp/server/app_process.hpp"
#include "qm/mcp/tools/activity.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::offline {

using dispatch::error_result;
using nlohmann::json;

namespace {

// Marks of scripts run on the files; one counter per process.
std::atomic<std::uint64_t> next_script_mark{1};

// The router sends these itself. call() refuses them before anything else, inside a script too, as
// if no such tool existed.
bool is_link_message(std::string_view name) {
  return name == "bridge_hello" || name == "bridge_script_begin" || name == "bridge_script_end";
}

bool draws_code_layers(std::string_view name) {
  if (const dispatch::ToolRow* row = dispatch::tool_row(name)) return row->draws_code;
  const dispatch::EditRow* row = dispatch::edit_row(name);
  return row && row->draws_code;
}

const char* const script_link_gone =
    "The link to Quillmont dropped during this script, so it was stopped there (Quillmont takes "
    "back what it did).";

}  // namespace

std::string agent_display_name(std::string_view client_name) {
  return activity::client_label(client_name);
}

AppAccess desktop_app_access() {
  return AppAccess{[] { return bridge::connect_app(); },
                   [] { return bridge::app_process_alive(); }};
}

// Drops closing full stops so the text can sit inside a longer sentence: "No such file." becomes
// "No such file", and the caller adds its own punctuation.
std::string error_reason(const json& result) {
  const std::string* text = first_block_text(result);
  std::string reason = text ? *text : std::string("no reason given");
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

bool opens_project(std::string_view name) {
  const dispatch::ToolRow* row = dispatch::tool_row(name);
  return row && row->project == dispatch::ProjectNeed::opens;
}

// Reads the path from JSON in the answer's first text block, such as {"path": "/a/b"}. Another
// shape, an error result or a tool that doesn't open projects gives nullopt, and callers then keep
// the session_project_ they had.
std::optional<std::string> opened_project_path(std::string_view name, const json& result) {
  if (!opens_project(name)) return std::nullopt;
  if (!result.is_object() || is_error_result(result)) return std::nullopt;
  const std::string* text = first_block_text(result);
  if (!text) return std::nullopt;
  const auto value = qm_core::rec::parse_json(*text);
  if (!value || !value->is_object()) return std::nullopt;
  auto path = value->find("path");
  if (path == value->end() || !path->is_string()) return std::nullopt;
  return path->get<std::string>();
}

Router::Router(FileHost& files, bool offline, AppAccess access)
    : files_(files), access_(std::move(access)), offline_(offline) {
  if (!offline_ && access_.connect) link_ = access_.connect();
}

// Offline mode answers false without looking, which lets call() go on to the files even while the
// application is open.
bool Router::app_running() const {
  if (offline_ || !access_.app_running) return false;
  return access_.app_running();
}

void Router::label_file_host() {
  const std::string client = text::trim(client_name_);
  if (!client.empty())
    files_.set_editor_label(fmt::format("{} (editing the files, process {})", client, ::getpid()));
}

// Connects when there is no link yet. A new link is also a change of side: the file host gives up
// its project, whose path becomes session_project_, so hello() can open it in the application.
// With nothing to release, the remembered path stays.
bool Router::ensure_link() {
  if (!link_ && !offline_ && access_.connect) {
    link_ = access_.connect();
    if (link_) {
      hello_done_ = false;
      if (auto released = files_.release_package())
        session_project_ = qm_core::text::utf8::path_text(*released);
      files_have_session_ = false;
    }
  }
  return link_.has_value();
}

// Greets the application once per link and brings this session's project back there. A returned
// value is a refusal for the caller to pass on; nullopt can also mean the link dropped here, so
// callers must look at link_ again. `before` names the tool about to run, and is empty at the
// start of a script.
std::optional<json> Router::hello(std::optional<std::string_view> before) {
  if (hello_done_ || !link_) return std::nullopt;
  json greeting = json::object();
  greeting["client"] = client_name_;
  if (resume_) greeting["resume"] = *resume_;
  const bridge::LinkReply reply = link_->call("bridge_hello", std::move(greeting));
  const bool resumed = reply.result.is_object() && reply.result.contains("resumed") &&
                       reply.result["resumed"] == true;
  // Nothing to reopen when the application resumed the session, when the coming call opens a
  // project itself, or when no project is known.
  if (resumed || (before && opens_project(*before)) || !session_project_) {
    hello_done_ = true;
    return std::nullopt;
  }
  json open = json::object();
  open["path"] = *session_project_;
  const bridge::LinkReply opened = link_->call(tool_names::project_open, std::move(open));
  if (bridge::is_link_failure(opened)) {
    link_.reset();
    return std::nullopt;
  }
  // hello_done_ stays false on this path, so the next call greets and tries the project again.
  if (is_error_result(opened.result))
    return error_result(fmt::format(
        "Quillmont is open, but this session's project ({}) couldn't be opened there again, so "
        "nothing was done: {}. Call project_open for it (or another project), then try again.",
        *session_project_, error_reason(opened.result)));
  hello_done_ = true;
  return std::nullopt;
}

std::optional<json> Router::reopen_on_files() {
  if (link_ || files_have_session_ || !session_project_) return std::nullopt;
  json args = json::object();
  args["path"] = *session_project_;
  const json result = dispatch::call_tool(files_, tool_names::project_open, std::move(args));
  if (is_error_result(result))
    return error_result(fmt::format(
        "Quillmont closed, and this session's project ({}) couldn't be opened from its files, so "
        "nothing was done: {}. If Quillmont is still closing, try again in a moment.",
        *session_project_, error_reason(result)));
  files_have_session_ = true;
  return std::nullopt;
}

json Router::call_on_files(std::string_view name, const json& args) {
  const auto started = std::chrono::steady_clock::now();
  json result = dispatch::call_tool(files_, name, args);
  const std::string agent = agent_display_name(client_name_);
  activity::ActivityCall entry;
  entry.agent = agent;
  entry.tool = name;
  entry.args = &args;
  entry.place = "files";
  entry.ms = activity::whole_ms(std::chrono::steady_clock::now() - started);
  entry.ok = !is_error_result(result);
  activity::record_call(entry);
  files_.after_call();
  return result;
}

json Router::call(std::string_view name, const json& args) {
  if (is_link_message(name)) return error_result(fmt::format("No tool named {}.", name));
  if (script_ != ScriptState::none) return call_in_script(name, args);
  label_file_host();

  // Two attempts cover a link that went stale between calls: the first failure connects anew, and
  // the second sends on the fresh link. A request is repeated only when is_app_closed() is false
  // for its reply.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!ensure_link()) break;
    if (auto refused = hello(name)) return std::move(*refused);
    if (!link_) continue;
    bridge::LinkReply reply = link_->call(name, args);
    if (!bridge::is_link_failure(reply)) {
      if (auto path = opened_project_path(name, reply.result)) session_project_ = std::move(*path);
      return std::move(reply.result);
    }
    const bool may_have_run = bridge::is_app_closed(reply);
    link_.reset();
    if (access_.connect) {
      link_ = access_.connect();
      // A new link has to be greeted again before it carries a tool call.
      if (link_) hello_done_ = false;
    }
    // Once the request may have reached the application it is never sent again.
    if (may_have_run)
      return error_result(
          "The link to Quillmont dropped during this call, so it may or may not have been "
          "applied. It wasn't sent again: call project_get to check, then carry on.");
    if (!link_) break;
  }

  // link_ can be set here when the second attempt failed too and connecting then worked. That
  // still counts as an open application, so the files stay untouched.
  if (app_running() || link_)
    return error_result(
        "Quillmont is open but isn't answering agents right now, so nothing was done (its "
        "project files aren't edited behind its back). Try again in a moment; if it keeps "
        "happening, quit and reopen Quillmont.");
  if (auto refused = reopen_on_files()) return std::move(*refused);
  json result = call_on_files(name, args);
  if (auto path = opened_project_path(name, result)) {
    session_project_ = std::move(*path);
    files_have_session_ = true;
  }
  if (name == tool_names::agent_done && !is_error_result(result)) {
    // The project is the person's (or another agent's) now: its lock goes at once, and this
    // session's next call opens it again.
    if (auto released = files_.release_package())
      session_project_ = qm_core::text::utf8::path_text(*released);
    files_have_session_ = false;
  }
  if (draws_code_layers(name)) bridge::add_code_layer_warning(result);
  return result;
}

// Steps stay on the side script_begin() chose. Nothing here reconnects or falls back to the files,
// because the script was begun on one side only.
json Router::call_in_script(std::string_view name, const json& args) {
  if (script_link_lost_) return error_result(script_link_gone);
  if (script_ == ScriptState::in_app) {
    if (!link_) {
      script_link_lost_ = true;
      return error_result(script_link_gone);
    }
    bridge::LinkReply reply = link_->call(name, args);
    if (bridge::is_link_failure(reply)) {
      const bool may_have_run = bridge::is_app_closed(reply);
      link_.reset();
      // Stays set until the next script_begin(), so further steps are refused and script_end()
      // reports the script as lost.
      script_link_lost_ = true;
      return error_result(fmt::format(
          "The link to Quillmont dropped during this script{}. Quillmont takes back what the "
          "script did when it notices; call project_get to check.",
          may_have_run ? " (the last step may or may not have run)" : ""));
    }
    if (auto path = opened_project_path(name, reply.result)) session_project_ = std::move(*path);
    return std::move(reply.result);
  }
  // Asked before each step, as the application may open at any point of a script. script_ stays
  // on_files, so script_end() still has to close the script.
  if (app_running())
    return error_result(
        "Quillmont opened during this script, which was running on the project files. It was "
        "stopped there so the two don't edit the same project. Run it again: it will run in "
        "Quillmont.");
  label_file_host();
  return call_on_files(name, args);
}

// On success script_ names the side the script runs on, and script_end() must follow before
// another can begin. On failure script_ stays none.
std::expected<void, std::string> Router::script_begin() {
  if (script_ != ScriptState::none)
    return std::unexpected(std::string("A script is already running."));
  script_link_lost_ = false;
  if (ensure_link()) {
    if (auto refused = hello(std::nullopt)) return std::unexpected(error_reason(*refused));
    if (link_) {
      const bridge::LinkReply reply = link_->call("bridge_script_begin", json::object());
      if (bridge::is_link_failure(reply)) {
        link_.reset();
        return std::unexpected(
            std::string("The link to Quillmont dropped as the script started. Try again."));
      }
      if (is_error_result(reply.result)) return std::unexpected(error_reason(reply.result));
      script_ = ScriptState::in_app;
      return {};
    }
  }
  if (app_running())
    return std::unexpected(std::string(
        "Quillmont is open but isn't answering agents right now, so the script didn't start. "
        "Try again in a moment."));
  if (auto refused = reopen_on_files()) return std::unexpected(error_reason(*refused));
  // Counts 1, 2, 3 and so on. A number is used up even if the check below refuses the script, so
  // marks can have gaps.
  const std::uint64_t mark = next_script_mark.fetch_add(1);
  if (!files_.has_project())
    return std::unexpected(std::string(
        "No project is open. Call project_new or project_open first, then run the script."));
  files_.begin_script(mark);
  script_ = ScriptState::on_files;
  return {};
}

json Router::script_end(bool ok, std::string_view label) {
  // Cleared first, so each way out leaves the router free for a new script. A second call finds
  // none and reports "nothing" with 0 steps.
  const ScriptState was = std::exchange(script_, ScriptState::none);
  const auto ended = [](std::string_view end, std::size_t steps) {
    json out = json::object();
    out["end"] = end;
    out["steps"] = steps;
    return out;
  };
  const auto lost = [] {
    json out = json::object();
    out["end"] = "lost";
    return out;
  };
  switch (was) {
    case ScriptState::none:
      return ended("nothing", 0);
    case ScriptState::on_files: {
      auto outcome = files_.end_script(ok, label);
      if (!outcome) {
        json out = json::object();
        out["end"] = "error";
        out["error"] = outcome.error();
        return out;
      }
      switch (outcome->kind) {
        case ScriptOutcome::Kind::nothing:
          return ended("nothing", 0);
        case ScriptOutcome::Kind::done:
          return ended("done", outcome->steps);
        case ScriptOutcome::Kind::kept_apart:
          return ended("kept", outcome->steps);
      }
      return ended("nothing", 0);
    }
    case ScriptState::in_app:
      break;
  }
  if (script_link_lost_ || !link_) return lost();
  json args = json::object();
  args["label"] = std::string(label);
  args["ok"] = ok;
  bridge::LinkReply reply = link_->call("bridge_script_end", std::move(args));
  if (bridge::is_link_failure(reply)) {
    link_.reset();
    return lost();
  }
  // A report that parses as JSON goes back as it came. Otherwise "error" holds the application's
  // whole result, where the files branch above puts the file host's own error.
  if (const std::string* text = first_block_text(reply.result))
    if (auto report = qm_core::rec::parse_json(*text)) return std::move(*report);
  json out = json::object();
  out["end"] = "error";
  out["error"] = std::move(reply.result);
  return out;
}

}  // namespace qm_mcp::offline
