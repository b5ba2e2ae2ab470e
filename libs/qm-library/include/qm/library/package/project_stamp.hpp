// The stamp a package's "project.json" carries now, for a writer that wants to know whether
// someone else wrote it since it last read or wrote it.
#pragma once

#include <filesystem>
#include <optional>

#include "qm/library/package/package.hpp"

namespace qm_library::package {

// None when "project.json" isn't a file there.
std::optional<FileStamp> project_file_stamp(const std::filesystem::path& package);

}  // namespace qm_library::package
