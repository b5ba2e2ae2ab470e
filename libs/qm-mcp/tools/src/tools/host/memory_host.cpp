/*
 * Runs tools on one project held in memory, with no package files behind it. The methods reach the
 * document and the change count under `mutex_`, and steps run while it is held. Asking for folder
 * access, rendering a frame and exporting go to callbacks in `options_` when set; without them the
 * base class or a fixed error answers.
 */
#include "qm/mcp/tools/memory_host.hpp"

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"

namespace qm_mcp {

namespace {
constexpr const char* no_project = "No project is open. Call project_new or project_open first.";
}  // namespace

MemoryHost::MemoryHost() = default;

MemoryHost::MemoryHost(qm_core::model::project::Project project)
    : document_(std::make_unique<qm_core::edit::Document>(std::move(project))) {}

// Defined here, where Document is a complete type, which the `unique_ptr` needs to delete it.
MemoryHost::~MemoryHost() = default;

std::uint64_t MemoryHost::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

bool MemoryHost::has_project() const {
  std::lock_guard lock(mutex_);
  return document_ != nullptr;
}

Answer MemoryHost::with_project(const ProjectStep& step) {
  std::lock_guard lock(mutex_);
  if (!document_) return std::unexpected(std::string(no_project));
  // The lock is held until the step returns, so `project_new` on another thread cannot replace the
  // document under it.
  return step(*document_);
}

void MemoryHost::project_changed() {
  std::lock_guard lock(mutex_);
  ++changes_;
}

Answer MemoryHost::project_new(std::string_view title) {
  qm_core::model::project::Project project =
      qm_core::model::project::new_project(std::string(title));
  std::lock_guard lock(mutex_);
  // Drops the earlier document with its undo steps; `changes_` is left alone.
  document_ = std::make_unique<qm_core::edit::Document>(std::move(project));
  nlohmann::json out = nlohmann::json::object();
  out["title"] = std::string(title);
  return out;
}

Answer MemoryHost::project_open(const std::filesystem::path&) {
  return std::unexpected(
      std::string("This host keeps its project in memory and opens no packages."));
}

// Writes nothing: with a project open it only answers an empty object.
Answer MemoryHost::project_save(const nlohmann::json&) {
  std::lock_guard lock(mutex_);
  if (!document_) return std::unexpected(std::string(no_project));
  return nlohmann::json::object();
}

FolderAnswer MemoryHost::folder_access(const GrantRequest& request) {
  if (options_.ask) return options_.ask(request);
  return ToolHost::folder_access(request);
}

Answer MemoryHost::project_list() { return nlohmann::json::array(); }

std::expected<Picture, std::string> MemoryHost::render_frame(qm_core::Time at,
                                                             std::uint32_t width) {
  // `has_project` lets its own lock go before the callback runs, so a slow render does not hold up
  // other calls through it.
  if (!has_project()) return std::unexpected(std::string(no_project));
  if (options_.render_frame) return options_.render_frame(at, width);
  return std::unexpected(std::string("This host has no renderer."));
}

std::expected<Picture, std::string> MemoryHost::render_project_frame(
    const qm_core::model::project::Project&, qm_core::Time, std::uint32_t) {
  return std::unexpected(std::string("This host has no renderer."));
}

Answer MemoryHost::export_video(const ToolExportRequest& request) {
  if (!has_project()) return std::unexpected(std::string(no_project));
  if (options_.export_video) return options_.export_video(request);
  return std::unexpected(std::string("This host has no renderer."));
}

nlohmann::json MemoryHost::favourites() { return nlohmann::json::array(); }

std::optional<std::filesystem::path> MemoryHost::project_path() const {
  return options_.project_path;
}

}  // namespace qm_mcp
