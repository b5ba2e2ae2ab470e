// Arguments of the media-folder commands: folder paths are segments joined by "/".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::media::media_folders {

struct FolderCreate {
  std::string path{};  // missing parents are made too
  bool operator==(const FolderCreate&) const = default;
};

struct FolderRename {
  std::string from{};
  std::string to{};  // a rename or a move; what is inside goes with it
  bool operator==(const FolderRename&) const = default;
};

struct FolderDelete {
  std::string path{};
  bool contents = false;  // also remove the media inside and every clip using them
  bool operator==(const FolderDelete&) const = default;
};

struct MediaMove {
  std::vector<MediaId> media_ids{};
  std::optional<std::string> folder{};  // none: the top level
  bool operator==(const MediaMove&) const = default;
};

const rec::RecordDesc& describe(const FolderCreate*);
const rec::RecordDesc& describe(const FolderRename*);
const rec::RecordDesc& describe(const FolderDelete*);
const rec::RecordDesc& describe(const MediaMove*);

// The body (commands/media/folder_media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MediaMove& args);

// The body (commands/media/folder_media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const FolderCreate& args);

// The body (commands/media/folder_media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const FolderRename& args);

// The body (commands/media/folder_media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const FolderDelete& args);

}  // namespace qm_core::commands::media::media_folders
