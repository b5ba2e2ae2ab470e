// A tool host over a copy of the open project, for the tools the export side runs from the
// window (the export check): the tool reads the copy while the person goes on editing, frames
// it measures are drawn by the window's kept frame renderers, and everything that would reach
// beyond the copy (opening, saving, exporting) is refused.
#pragma once

#include <filesystem>

#include "exports/kept_renderer.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_desktop::commands {

class CopyHost final : public qm_mcp::ToolHost {
 public:
  CopyHost(qm_core::model::project::Project copy, std::filesystem::path exports,
           exports::KeptRenderer& renderers);
  ~CopyHost() override;
  CopyHost(const CopyHost&) = delete;
  CopyHost& operator=(const CopyHost&) = delete;

  qm_mcp::Answer with_project(const qm_mcp::ProjectStep& step) override;
  qm_mcp::Answer project_new(std::string_view title) override;
  qm_mcp::Answer project_open(const std::filesystem::path& package) override;
  qm_mcp::Answer project_save(const nlohmann::json& request) override;
  bool guards_agent_paths() const override { return false; }
  qm_mcp::Answer project_list() override;
  std::filesystem::path library_folder() const override { return {}; }
  std::filesystem::path exports_folder() const override { return exports_; }
  std::expected<qm_mcp::Picture, std::string> render_frame(qm_core::Time at,
                                                           std::uint32_t width) override;
  std::expected<qm_mcp::Picture, std::string> render_project_frame(
      const qm_core::model::project::Project& project, qm_core::Time at,
      std::uint32_t width) override;
  std::expected<qm_mcp::RgbaFrame, std::string> render_project_rgba(
      const qm_core::model::project::Project& project, qm_core::Time at,
      std::uint32_t width) override;
  qm_mcp::Answer export_video(const qm_mcp::ToolExportRequest& request) override;
  nlohmann::json favourites() override;

 private:
  qm_core::edit::Document document_;
  std::filesystem::path exports_;
  exports::KeptRenderer& renderers_;
};

}  // namespace qm_desktop::commands
