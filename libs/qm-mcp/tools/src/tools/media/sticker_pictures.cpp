/*
 * Writes the pictures of the stickers a project uses into the stickers folder, ending at the first
 * failure; pictures installed before it stay.
 */
#include "tools/media/sticker_pictures.hpp"

#include <filesystem>

#include "qm/core/catalog/stickers.hpp"
#include "qm/core/folders.hpp"

namespace qm_mcp::stickers {

std::expected<void, std::string> put_pictures(const qm_core::model::project::Project& project) {
  const std::filesystem::path folder = qm_core::folders::stickers_dir();
  const std::string prefix = folder.string() + "/";
  for (const auto& media : project.media) {
    if (!media.path.starts_with(prefix)) continue;
    const std::filesystem::path file(media.path);
    // The prefix also matches subfolders, so the parent must be the folder itself. For "star.png"
    // the name installed is "star".
    if (file.parent_path() != folder || file.extension() != ".png") continue;
    if (auto put = qm_core::catalog::install_sticker_picture(file.stem().string(), folder); !put)
      return put;
  }
  return {};
}

}  // namespace qm_mcp::stickers
