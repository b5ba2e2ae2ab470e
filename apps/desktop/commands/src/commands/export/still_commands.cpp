// Pictures of the open project from the window: a still in the export folder and the cover in
// the package's "covers" folder, each rendered from a copy of the project and written whole
// (under a temporary name, then renamed), so a failed render leaves nothing behind.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "commands/export/export_commands.hpp"
#include "exports/export_queue.hpp"
#include "jobs/pending_file.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "state/app_state.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
namespace engine = qm_engine::export_;
using nlohmann::json;
using qm_core::model::project::Project;

namespace {

// Copies the project while the document lock is held and lets go of it on return, so a slow render
// neither blocks edits nor sees them half made.
Project snapshot(state::AppState& state) {
  auto doc = state.lock_document();
  return doc->project();
}

// A view of the same bytes, not a copy: the vector must outlive it, as the rendered pictures do in
// both commands.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Each side raised to 16, lowered to 7680, then made even.
std::uint32_t still_side(std::uint32_t side) {
  // Both limits are even, so clearing the lowest bit can't leave the range: 5 gives 16, 1081 gives
  // 1080 and 9000 gives 7680.
  return std::clamp<std::uint32_t>(side, 16, 7680) & ~1u;
}

}  // namespace

// Shared by both commands. Creates the folder when needed, and returns the system's message when
// that fails.
std::expected<void, std::string> write_whole(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  jobs::PendingFile file(path);
  {
    std::ofstream out(file.temp_path(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream keeps its error state, so this one test after the flush also catches a file that
    // didn't open and a write that fell short.
    if (!out.flush()) return std::unexpected(std::string("the file couldn't be written"));
  }
  // The inner block has closed the stream by now, so the commit works on a finished file.
  return file.commit();
}

// Writing comes last: a renderer that can't be created or a failed render returns its text before
// the export folder gets a picture.
Result export_still(ExportContext& c) {
  const Project project = snapshot(c.state);
  const fs::path path = c.exports.free_path(
      export_folder(c.settings), export_base_name(c.args.at<std::string>("name")), "png");
  auto renderer = engine::FrameRenderer::create(still_side(c.args.at<std::uint32_t>("width")),
                                                still_side(c.args.at<std::uint32_t>("height")));
  if (!renderer) return reject_text(engine::to_text(renderer.error()));
  auto png =
      renderer->render_png(project, std::max<std::int64_t>(c.args.at<std::int64_t>("timeUs"), 0));
  if (!png) return reject_text(engine::to_text(png.error()));
  if (auto written = write_whole(path, as_text(*png)); !written)
    return reject_text(written.error());
  return json(qm_core::text::utf8::path_text(path));
}

Result cover_capture(ExportContext& c) {
  const Project project = snapshot(c.state);
  const auto package = c.state.project_path();
  // A project not yet saved has no package, so its covers go under the program's data folder.
  const fs::path folder = (package ? *package : qm_core::folders::data_dir()) / "covers";
  const std::int64_t at = std::max<std::int64_t>(c.args.at<std::int64_t>("timeUs"), 0);
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // The clock is part of the name so that a later capture of the same moment gets a new path: time
  // 1500000 gives "cover-1500000-<milliseconds>.jpg".
  const fs::path path =
      folder / fmt::format("cover-{}-{}.jpg", at, std::max<std::int64_t>(now_ms, 0));
  // 1080 on the short side of the project's shape, the long side made even.
  const auto [w, h] = project.aspect.sides();
  // Kept when the project's shape has a zero side, which also keeps the divisions below from
  // dividing by zero.
  std::uint32_t width = 1920, height = 1080;
  if (w != 0 && h != 0) {
    if (w < h) {
      width = 1080;
      // Multiplied in 64 bits so large sides can't overflow. Adding 1 and clearing the lowest bit
      // rounds odd results up: 9:16 gives 1920 and stays, while 8:17 gives 2295 and becomes 2296.
      height = static_cast<std::uint32_t>((std::uint64_t{h} * 1080 / w + 1) & ~std::uint64_t{1});
    } else {
      height = 1080;
      width = static_cast<std::uint32_t>((std::uint64_t{w} * 1080 / h + 1) & ~std::uint64_t{1});
    }
  }
  auto renderer = engine::FrameRenderer::create(width, height);
  if (!renderer) return reject_text(engine::to_text(renderer.error()));
  auto jpeg = renderer->render_jpeg(project, at);
  if (!jpeg) return reject_text(engine::to_text(jpeg.error()));
  if (auto written = write_whole(path, as_text(*jpeg)); !written)
    return reject_text(written.error());
  // Reached only after the file has been written, so a failed capture adds nothing to the asset
  // scope.
  c.assets.allow_file(path);
  return json(qm_core::text::utf8::path_text(path));
}

}  // namespace qm_desktop::commands
