// The tool host of one agent connection. It works on the project in the person's window
// (through the window's own tool host) until the agent opens or makes a project the window
// doesn't show; that one becomes the session's own project, held, locked and saved by a file
// host of the session's until the agent hands it back. Either way it is a session of the
// program's one project registry: on the window's project it names the agent editing it there,
// on its own it owns the document. The window moves documents between the two: showing the
// session's project takes its document (the session then works in the window), and switching
// away from the project the session edits there leaves that document to the session. The
// registry's idle sweep may end the session between calls.
//
// Used by its connection's thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/tools/app_host.hpp"
#include "window/window_tools.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::offline {
class FileHost;
}
namespace qm_mcp::projects {
class AgentSession;
}

namespace qm_desktop::agent {

// How an agent's script ended: "nothing", "done" or "kept", with the undo steps concerned.
struct ScriptEnd {
  std::string end = "nothing";
  std::size_t steps = 0;
};
nlohmann::json script_end_json(const ScriptEnd& end);

class SessionHost final : public qm_mcp::ToolHost {
 public:
  SessionHost(const app::AgentSessions& program, std::uint64_t session_number,
              std::uint64_t review_source);
  ~SessionHost() override;
  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  const std::string& label() const { return label_; }
  std::uint64_t session_number() const { return session_number_; }
  // A blank client name keeps the label as it is.
  void set_client(std::string_view client);
  // Takes over the project an earlier session left under `key` (its first 80 characters).
  bool resume(std::string_view key);
  // Leaves the session's own project (if any) for a later session greeting with its key; done
  // as the connection ends.
  void leave();

  // Works on the window's project: no project of its own is open.
  bool works_in_window() const;
  // Gets the project ready for a call of `tool`; the refusal's text otherwise.
  std::optional<std::string> prepare_call(std::string_view tool);
  void end_call();
  // After `idle` without calls: lets go of the session's own project (saved, its lock released)
  // and of its claim on the window's project; true when it held either.
  bool end_if_idle(std::chrono::steady_clock::duration idle);
  // Every session of the program's registry unused for `idle` (those left for resuming by
  // their key too) is ended: its own project saved and let go, its key finding nothing any
  // more. How many had a project of their own.
  static std::size_t end_idle_sessions(const app::AgentSessions& program,
                                       std::chrono::steady_clock::duration idle);

  // The note a call's answer carries when the session's own package was read again during it
  // (someone else saved it); none otherwise. Taken once.
  std::optional<std::string> take_reread_note();

  std::expected<std::uint64_t, std::string> script_begin();
  std::expected<ScriptEnd, std::string> script_end(bool ok, std::string_view label);
  bool script_open() const { return script_.has_value(); }

  // The project the session works on, by title and package path.
  std::pair<std::string, std::optional<std::filesystem::path>> current_project();

  qm_mcp::Answer with_project(const qm_mcp::ProjectStep& step) override;
  void project_changed() override;
  qm_mcp::Answer project_new(std::string_view title) override;
  qm_mcp::Answer project_open(const std::filesystem::path& package) override;
  qm_mcp::Answer project_save(const nlohmann::json& request) override;
  qm_mcp::Answer project_show() override;
  qm_mcp::Answer open_projects() override;
  qm_mcp::Answer open_project_switch(const nlohmann::json& which) override;
  qm_mcp::Answer open_project_close(const nlohmann::json& which) override;
  qm_mcp::Answer media_proxy_remake(const nlohmann::json& which) override;
  qm_mcp::Answer version_go_back(const nlohmann::json& request) override;
  bool guards_agent_paths() const override { return true; }
  qm_mcp::FolderAnswer folder_access(const qm_mcp::GrantRequest& request) override;
  std::uint64_t session_key() const override { return session_number_; }
  std::optional<std::uint64_t> session_id() const override;
  std::optional<qm_mcp::EditAuthor> edit_author() const override;
  bool agent_edits_reviewed() const override;
  void review_changed() override;
  qm_mcp::Answer project_list() override;
  std::filesystem::path library_folder() const override;
  std::filesystem::path exports_folder() const override;
  std::expected<qm_mcp::Picture, std::string> render_frame(qm_core::Time at,
                                                           std::uint32_t width) override;
  std::expected<qm_mcp::Picture, std::string> render_project_frame(
      const qm_core::model::project::Project& project, qm_core::Time at,
      std::uint32_t width) override;
  std::expected<qm_mcp::RgbaFrame, std::string> render_project_rgba(
      const qm_core::model::project::Project& project, qm_core::Time at,
      std::uint32_t width) override;
  qm_mcp::Answer export_video(const qm_mcp::ToolExportRequest& request) override;
  qm_mcp::Answer seek(qm_core::Time at) override;
  qm_mcp::Answer record(std::string_view action, const nlohmann::json& arguments) override;
  qm_mcp::Answer capture_script(const nlohmann::json& script,
                                std::string_view agent_label) override;
  void screenshot_changed(const std::string& picture) override;
  qm_mcp::Answer screenshot_export(const std::string& picture) override;
  void task_progress(std::string_view tool, float fraction) override;
  void task_note(std::string_view tool, std::string_view note, std::uint32_t item,
                 std::uint32_t count) override;
  nlohmann::json favourites() override;
  std::filesystem::path brand_kits_dir() const override;
  std::optional<std::filesystem::path> project_path() const override;

 private:
  struct Script {
    std::chrono::steady_clock::time_point clock;
    std::uint64_t number = 0;
    bool notify_pending = false;
  };
  qm_mcp::offline::FileHost& files();
  // An empty host for a claim on the window's project, to take its document over.
  std::unique_ptr<qm_mcp::offline::FileHost> spare_files() const;
  // Registers the project the scratch host opened as the session's own.
  void adopt_opened();
  // Ends the session: its own project saved (and parked when the person has it open).
  void let_go();
  // Counts the call in progress on the session.
  void count_call();

  app::AgentSessions program_;
  commands::AppHost window_;
  // A host for listing and opening, before a project of the session's own is open.
  std::unique_ptr<qm_mcp::offline::FileHost> scratch_;
  // The session on the window's project, or on one of its own.
  std::shared_ptr<qm_mcp::projects::AgentSession> session_;
  // The session while a call runs on it.
  std::shared_ptr<qm_mcp::projects::AgentSession> in_use_;
  std::uint64_t session_number_;
  std::uint64_t review_source_;
  std::string label_;
  std::chrono::steady_clock::time_point last_used_ = std::chrono::steady_clock::now();
  std::optional<std::string> resume_key_;
  std::optional<Script> script_;
  bool reread_ = false;
};

}  // namespace qm_desktop::agent
