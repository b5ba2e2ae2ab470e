// Importing files and folders the person picked into the open project as media items, probed
// in parallel, added as one undo step. A file that isn't media, can't be read whole enough to
// probe, or declares a picture too large to decode is refused by name; nothing is added then.
#pragma once

#include <string>
#include <vector>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

struct ImportPath {
  std::string path;
  bool from_folder = false;
};

// Folders give their files (sorted, depth first, hidden names skipped); other paths stay as given.
std::vector<ImportPath> expand_import_paths(const std::vector<std::string>& paths);

Result media_import_files(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_MEDIA_BODIES {"media_import_files", &::qm_desktop::commands::media_import_files},
