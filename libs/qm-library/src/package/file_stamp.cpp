/*
 * Turns stat results into stamps that can be compared to tell whether a file has changed, and
 * reads a file together with its stamp. The lookups by descriptor and by name both end in
 * `stamp_of`, so they agree on what counts as a stamp. `read_stamped` takes one before and one
 * after the read and keeps it only if both match.
 */
#include "package/file_stamp.hpp"
#include "qm/library/package/project_stamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "fs/posix_file.hpp"

namespace qm_library::package {

std::optional<FileStamp> stamp_of(const struct ::stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  constexpr std::int64_t ns = 1'000'000'000;
  return FileStamp{
      .device = static_cast<std::uint64_t>(st.st_dev),
      .inode = static_cast<std::uint64_t>(st.st_ino),
      .size = static_cast<std::uint64_t>(st.st_size),
      .modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * ns + st.st_mtim.tv_nsec,
      .changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * ns + st.st_ctim.tv_nsec,
  };
}

std::optional<FileStamp> stamp_of_fd(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return stamp_of(st);
}

std::optional<FileStamp> stamp_at(int dir, const char* name) {
  struct stat st{};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return stamp_of(st);
}

std::optional<FileStamp> project_file_stamp(const std::filesystem::path& package) {
  return stamp_at(AT_FDCWD, (package / "project.json").c_str());
}

std::expected<StampedBytes, std::error_code> read_stamped(int dir, const char* name) {
  auto fd = posix::open_at(dir, name, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  const std::optional<FileStamp> before = stamp_of_fd(fd->get());
  auto bytes = posix::read_all(fd->get());
  if (!bytes) return std::unexpected(bytes.error());
  // A writer that changed the file in place while it was read may have left bytes of both
  // versions: such bytes carry no stamp.
  std::optional<FileStamp> after = stamp_of_fd(fd->get());
  // The size is compared as well: a stamp of 100 bytes beside 90 bytes read is dropped. The bytes
  // are still returned, and the caller sees the missing stamp.
  if (before != after || (after && after->size != bytes->size())) after.reset();
  return StampedBytes{std::move(*bytes), after};
}

}  // namespace qm_library::package
