// The tool host over the window's own project, for the tools the window's panels and the
// assistant run and for agents linked to the window: a tool edits the open document as its own
// undo step, and the window hears of each change. Frames a tool measures are drawn by the
// window's kept frame renderers; exports are drawn from a copy of the project. Switching and
// closing the window's open projects, and opening one, change what the window shows.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "window/window_tools.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_desktop::settings {
class Settings;
}

namespace qm_desktop::commands {

class AppHost final : public qm_mcp::ToolHost {
 public:
  explicit AppHost(const app::WindowTools& window);
  // Edits made through this host are held for the person's review under `author` (the review's
  // id and its source, "assistant" or an agent's label).
  AppHost(const app::WindowTools& window, qm_mcp::EditAuthor author);
  // The host of the in-app assistant's calls: their paths are kept to the folders the person
  // shares, and a folder outside them is asked for in the main window. Edits are held for review
  // under `author` when there is one.
  struct Assistant {};
  AppHost(const app::WindowTools& window, Assistant, std::optional<qm_mcp::EditAuthor> author);
  ~AppHost() override;
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  qm_mcp::Answer with_project(const qm_mcp::ProjectStep& step) override;
  void project_changed() override;
  qm_mcp::Answer project_new(std::string_view title) override;
  qm_mcp::Answer project_open(const std::filesystem::path& package) override;
  qm_mcp::Answer project_save(const nlohmann::json& request) override;
  bool guards_agent_paths() const override { return assistant_; }
  qm_mcp::FolderAnswer folder_access(const qm_mcp::GrantRequest& request) override;
  qm_mcp::Answer open_projects() override;
  qm_mcp::Answer open_project_switch(const nlohmann::json& which) override;
  qm_mcp::Answer open_project_close(const nlohmann::json& which) override;
  qm_mcp::Answer media_proxy_remake(const nlohmann::json& which) override;
  qm_mcp::Answer version_go_back(const nlohmann::json& request) override;
  // The person is shown the Go back dialog, naming `agent` as the one who asks; nothing is
  // installed here.
  qm_mcp::Answer version_go_back_asked_by(const nlohmann::json& request, std::string_view agent);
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
  // Recording and scripted capture drive the window's one recording session.
  qm_mcp::Answer record(std::string_view action, const nlohmann::json& arguments) override;
  qm_mcp::Answer capture_script(const nlohmann::json& script,
                                std::string_view agent_label) override;
  // An agent's screenshot edits show in the open editor, which also draws their export.
  void screenshot_changed(const std::string& picture) override;
  qm_mcp::Answer screenshot_export(const std::string& picture) override;
  void task_progress(std::string_view tool, float fraction) override;
  void task_note(std::string_view tool, std::string_view note, std::uint32_t item,
                 std::uint32_t count) override;
  nlohmann::json favourites() override;
  std::filesystem::path brand_kits_dir() const override;
  std::optional<std::filesystem::path> project_path() const override;
  std::optional<qm_mcp::EditAuthor> edit_author() const override { return author_; }
  bool agent_edits_reviewed() const override { return author_.has_value(); }

 private:
  // The window shows another project now: the preview and the page take it up.
  void window_project_replaced(bool navigate);

  app::WindowTools window_;
  std::optional<qm_mcp::EditAuthor> author_;
  bool assistant_ = false;
};

// One tool run by name on the window's project: the answer of its first text block (parsed when
// the whole text is one JSON value, else the text as a string), or the tool's error text.
std::expected<nlohmann::json, std::string> run_tool_in_app(const app::WindowTools& window,
                                                           std::string_view tool,
                                                           nlohmann::json args);

// The folder brand kits live in: "Brands" in the asset library.
std::filesystem::path brand_kits_folder(const settings::Settings& settings);

}  // namespace qm_desktop::commands
