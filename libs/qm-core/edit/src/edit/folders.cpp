/*
 * Handles folders as plain slash-separated paths in one project-wide list. A typed path is
 * normalized first, then added together with its parents, and the resulting list becomes a single
 * change entry.
 */
#include "qm/core/edit/folders.hpp"

#include <algorithm>
#include <cstdint>

#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::edit {

// Trims each part: " a / b " becomes "a/b". A leading, trailing or doubled slash leaves an empty
// part and is refused, as is an empty path.
std::expected<std::string, CoreError> normalize_folder_path(std::string_view path) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    const std::string_view part = text::utf8::trim_white_space(
        path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
    if (part.empty()) return std::unexpected(CoreError::invalid("folder names can't be empty"));
    if (!out.empty() || from > 0) out += '/';
    out += part;
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  return out;
}

std::vector<std::string> with_parent_folders(const std::vector<std::string>& folders,
                                             std::string_view path) {
  std::vector<std::string> out = folders;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    // For "a/b/c" this gives "a", "a/b", then the whole path. Nothing is trimmed here, so the path
    // must already be normalized.
    const std::string prefix(path.substr(0, slash));
    if (std::find(out.begin(), out.end(), prefix) == out.end()) out.push_back(prefix);
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

void push_folders_change(ChangeList& list, const model::project::Project& project,
                         std::vector<std::string> folders) {
  // Order counts in this comparison.
  if (folders == project.folders) return;
  list.push_back(change::FoldersChanged{project.folders, std::move(folders)});
}

}  // namespace qm_core::edit
