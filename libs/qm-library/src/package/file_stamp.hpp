// Stamps of "project.json": what fstat says of the file, and its bytes read together with the
// stamp they were read under.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <optional>
#include <string>
#include <system_error>

#include "qm/library/package/package.hpp"

namespace qm_library::package {

// What fstat said; none for anything but a regular file.
std::optional<FileStamp> stamp_of(const struct ::stat& st);
// Of an open file; none when fstat fails or the file isn't a regular file.
std::optional<FileStamp> stamp_of_fd(int fd);
// Of `name` in the folder `dir`, following no link of its own.
std::optional<FileStamp> stamp_at(int dir, const char* name);

struct StampedBytes {
  std::string bytes;
  std::optional<FileStamp> stamp;  // none when the file changed while it was read
};
// `dir` may be AT_FDCWD, `name` then any path.
std::expected<StampedBytes, std::error_code> read_stamped(int dir, const char* name);

}  // namespace qm_library::package
