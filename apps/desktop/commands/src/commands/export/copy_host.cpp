/*
 * Answers a tool's calls from a project held in a document of its own. Steps run on that document,
 * and frames are drawn either from it or from a project the caller passes, through renderers
 * shared by reference. Creating, opening, saving, listing and exporting all end in the same fixed
 * error.
 */
#include "commands/export/copy_host.hpp"

#include <nlohmann/json.hpp>

#include "exports/window_frame.hpp"

namespace qm_desktop::commands {

using nlohmann::json;
using qm_core::model::project::Project;

namespace {

constexpr std::string_view copy_only =
    "This check reads a copy of the open project; it can't open, save or export.";

// Returns the bare unexpected, which converts to the error side of each answer that uses it.
std::unexpected<std::string> refuse() { return std::unexpected(std::string(copy_only)); }

}  // namespace

// The project and folder are moved in, but the renderers are only referenced and must outlive this
// host.
CopyHost::CopyHost(Project copy, std::filesystem::path exports, exports::KeptRenderer& renderers)
    : document_(std::move(copy)), exports_(std::move(exports)), renderers_(renderers) {}

CopyHost::~CopyHost() = default;

// The step gets the held document itself, so a change it makes there shows in a later
// render_frame.
qm_mcp::Answer CopyHost::with_project(const qm_mcp::ProjectStep& step) { return step(document_); }
qm_mcp::Answer CopyHost::project_new(std::string_view) { return refuse(); }
qm_mcp::Answer CopyHost::project_open(const std::filesystem::path&) { return refuse(); }
qm_mcp::Answer CopyHost::project_save(const json&) { return refuse(); }
qm_mcp::Answer CopyHost::project_list() { return refuse(); }
qm_mcp::Answer CopyHost::export_video(const qm_mcp::ToolExportRequest&) { return refuse(); }
// The return type has no error side, so this answers an empty list instead of refusing.
json CopyHost::favourites() { return json::array(); }

std::expected<qm_mcp::Picture, std::string> CopyHost::render_frame(qm_core::Time at,
                                                                   std::uint32_t width) {
  return render_project_frame(document_.project(), at, width);
}

std::expected<qm_mcp::Picture, std::string> CopyHost::render_project_frame(const Project& project,
                                                                           qm_core::Time at,
                                                                           std::uint32_t width) {
  // Draws the project passed in, not document_; the time goes on as its `us` count.
  return exports::render_snapshot_frame(renderers_, project, at.us, width);
}

std::expected<qm_mcp::RgbaFrame, std::string> CopyHost::render_project_rgba(const Project& project,
                                                                            qm_core::Time at,
                                                                            std::uint32_t width) {
  return exports::render_snapshot_rgba(renderers_, project, at.us, width);
}

}  // namespace qm_desktop::commands
