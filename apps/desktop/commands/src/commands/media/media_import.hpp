// Importing files and folders the person picked into the open project as media items, probed
// in parallel, added as one undo step. A file that isn't media, can't be read whole enough to
// probe, or declares a picture too large to decode is refused by name; nothing is added then.
#pragma once

#include <string>
#include <vector>

#include "commands/bodies.hpp"
#include "services/forward.hpp"

namespace qm_desktop::commands {

// What the import's body reaches: the program's services by their host (the open project, its
// preview, the pages' files, the background jobs and events; the media index's worker holds the
// host too), the media index, and the call.
struct MediaImportContext : CallArgs {
  services::Host& host;
  services::MediaIndex& media_index;
  static MediaImportContext from(Context& c);
};

struct ImportPath {
  std::string path;
  bool from_folder = false;
};

// Folders give their files (sorted, depth first, hidden names skipped); other paths stay as given.
std::vector<ImportPath> expand_import_paths(const std::vector<std::string>& paths);

Result media_import_files(MediaImportContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_MEDIA_BODIES \
  {"media_import_files",        \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_import_files>},
