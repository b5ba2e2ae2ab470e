// A tool host that keeps one project's edit document in memory and nothing on disk: for tests,
// and for running the tool layer before a host with files exists. Every step gets the document
// under one lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp {

class MemoryHost final : public ToolHost {
 public:
  MemoryHost();
  // Opens the given project at once.
  explicit MemoryHost(qm_core::model::project::Project project);
  ~MemoryHost() override;

  // Settings a test or a caller gives the host.
  struct Options {
    bool guards_agent_paths = false;
    std::uint64_t session_key = 0;
    std::optional<std::uint64_t> session_id{};
    std::optional<EditAuthor> edit_author{};
    bool agent_edits_reviewed = false;
    std::filesystem::path library_folder{};
    std::optional<std::filesystem::path> project_path{};
    // Answers folder questions; none: no one can be asked.
    std::function<FolderAnswer(const GrantRequest&)> ask{};
    // Stand in for a renderer; none: the host says it has none.
    std::function<Answer(const ToolExportRequest&)> export_video{};
    std::function<std::expected<Picture, std::string>(qm_core::Time, std::uint32_t)> render_frame{};
  };
  Options& options() { return options_; }

  // How often tools said the project changed.
  std::uint64_t changes() const;
  bool has_project() const;

  Answer with_project(const ProjectStep& step) override;
  void project_changed() override;
  Answer project_new(std::string_view title) override;
  Answer project_open(const std::filesystem::path& package) override;
  Answer project_save(const nlohmann::json& request) override;
  bool guards_agent_paths() const override { return options_.guards_agent_paths; }
  FolderAnswer folder_access(const GrantRequest& request) override;
  std::uint64_t session_key() const override { return options_.session_key; }
  std::optional<std::uint64_t> session_id() const override { return options_.session_id; }
  std::optional<EditAuthor> edit_author() const override { return options_.edit_author; }
  bool agent_edits_reviewed() const override { return options_.agent_edits_reviewed; }
  Answer project_list() override;
  std::filesystem::path library_folder() const override { return options_.library_folder; }
  std::expected<Picture, std::string> render_frame(qm_core::Time at, std::uint32_t width) override;
  std::expected<Picture, std::string> render_project_frame(
      const qm_core::model::project::Project& project, qm_core::Time at,
      std::uint32_t width) override;
  Answer export_video(const ToolExportRequest& request) override;
  nlohmann::json favourites() override;
  std::optional<std::filesystem::path> project_path() const override;

 private:
  Options options_{};
  mutable std::mutex mutex_;
  std::unique_ptr<qm_core::edit::Document> document_;
  std::uint64_t changes_ = 0;
};

}  // namespace qm_mcp
