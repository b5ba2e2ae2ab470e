// Where each tool call of the tool server runs: in the running desktop application over the
// agent link, or on the project files through the offline file host. Package files are never
// edited while the application runs: a call that can't reach a running application is refused.
//
// One router per process, used by one thread at a time (the request loop lends it to one call
// or one script at a time).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/mcp/server/app_link.hpp"

namespace qm_mcp::offline {

class FileHost;

// "Agent", "Codex", "Claude Code", "Claude", "Cursor", "Gemini", or the client's own name cut to
// 40 characters.
std::string agent_display_name(std::string_view client_name);

// How the router reaches the desktop application; tests put their own in place.
struct AppAccess {
  std::function<std::optional<bridge::AppLink>()> connect;  // none: nothing answers
  std::function<bool()> app_running;                         // the pid file names a live process
};
// The agent link's socket and the pid file beside it.
AppAccess desktop_app_access();

class Router {
 public:
  enum class ScriptState : std::uint8_t { none, in_app, on_files };

  // Offline: never connects and counts the application as closed. Otherwise tries once to
  // connect now. The file host must outlive the router.
  Router(FileHost& files, bool offline, AppAccess access = desktop_app_access());

  void set_client_name(std::string name) { client_name_ = std::move(name); }
  std::string client_name() const { return client_name_; }
  void set_session_project(std::string path) { session_project_ = std::move(path); }
  void set_resume(std::string token) { resume_ = std::move(token); }
  const std::optional<std::string>& session_project() const { return session_project_; }
  ScriptState script_state() const { return script_; }

  // One tool call; failures come back as error results.
  nlohmann::json call(std::string_view name, const nlohmann::json& args);

  // Brackets a script: its steps become one undo step (or are taken back) at the end.
  std::expected<void, std::string> script_begin();
  // {"end": "nothing"|"done"|"kept"|"lost"|"error", ...}; never fails.
  nlohmann::json script_end(bool ok, std::string_view label);

 private:
  bool ensure_link();
  std::optional<nlohmann::json> hello(std::optional<std::string_view> before);
  std::optional<nlohmann::json> reopen_on_files();
  nlohmann::json call_on_files(std::string_view name, const nlohmann::json& args);
  nlohmann::json call_in_script(std::string_view name, const nlohmann::json& args);
  void label_file_host();
  bool app_running() const;

  FileHost& files_;
  std::string client_name_;
  std::optional<std::string> session_project_;
  std::optional<std::string> resume_;
  std::optional<bridge::AppLink> link_;
  AppAccess access_;
  bool offline_ = false;
  bool hello_done_ = false;
  bool files_have_session_ = false;
  bool script_link_lost_ = false;
  ScriptState script_ = ScriptState::none;
};

// The text at "/content/0/text", or "no reason given", with trailing full stops removed.
std::string error_reason(const nlohmann::json& result);

// A tool that makes or opens a project (its row says so).
bool opens_project(std::string_view name);
// For the results of those tools that are not errors: the "path" text of the JSON in the first
// text block.
std::optional<std::string> opened_project_path(std::string_view name, const nlohmann::json& result);

}  // namespace qm_mcp::offline
