/*
 * Writes a file under a temporary name in the target's own folder, flushes it, renames it into
 * place and then flushes the folder. Staying in one folder keeps the rename within one file
 * system. The path version opens the folder and passes its descriptor down, so each step works on
 * that same folder even if its path changes meanwhile.
 */
#include "fs/atomic_write.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>

#include "fs/posix_file.hpp"

namespace qm_library::posix {

namespace fs = std::filesystem;

std::expected<std::error_code, PutFailure> put_file_at(int dir, const char* target,
                                                       std::string_view temp_prefix,
                                                       std::string_view bytes, bool replace,
                                                       struct ::stat* placed) {
  return put_file_at(dir, target, temp_prefix, std::span(&bytes, 1), replace, placed);
}

std::expected<std::error_code, PutFailure> put_file_at(int dir, const char* target,
                                                       std::string_view temp_prefix,
                                                       std::span<const std::string_view> parts,
                                                       bool replace, struct ::stat* placed) {
  using Step = PutFailure::Step;
  Fd fd;
  auto name = create_unique(dir, temp_prefix, fd);
  if (!name) return std::unexpected(PutFailure{Step::create, name.error(), {}});
  // The bytes must reach the device before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  std::error_code ec = write_all(fd.get(), parts);
  if (!ec) ec = sync(fd.get());
  struct ::stat written{};
  // Taken while the descriptor is still open. A failed fstat doesn't fail the write: it leaves
  // st_nlink at 0, which later clears `placed`.
  if (placed && !ec && ::fstat(fd.get(), &written) != 0) written = {};
  // Closes in every case, but an earlier error wins over the one from close.
  if (const std::error_code closed = fd.close(); !ec) ec = closed;
  if (ec) {
    ::unlinkat(dir, name->c_str(), 0);
    return std::unexpected(PutFailure{Step::write, ec, std::move(*name)});
  }
  if (replace) {
    if (::renameat(dir, name->c_str(), dir, target) != 0) ec = last_error();
  } else {
    ec = rename_no_replace(dir, name->c_str(), target);
  }
  if (ec) {
    ::unlinkat(dir, name->c_str(), 0);
    return std::unexpected(PutFailure{Step::move, ec, std::move(*name)});
  }
  if (placed) {
    // Moving the file changes its inode's change time, so it is looked at under its new name.
    *placed = {};
    // Device and inode together identify the file; a link put at `target` is looked at itself, not
    // followed.
    struct ::stat now{};
    if (written.st_nlink != 0 && ::fstatat(dir, target, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == written.st_dev && now.st_ino == written.st_ino)
      *placed = now;
  }
  // The new name survives a crash only once the folder is flushed.
  return sync(dir);
}

std::expected<void, std::error_code> write_file_atomically(const fs::path& target,
                                                           std::string_view bytes,
                                                           std::string_view temp_tag) {
  const fs::path folder = target.parent_path();
  // A bare file name such as "a.json" has an empty parent, which can't be opened, so "." stands
  // in.
  auto dir = open_dir(folder.empty() ? fs::path(".") : folder);
  if (!dir) return std::unexpected(dir.error());
  // For "index.json" with the tag ".tmp" the temporary is "index.json.tmp." plus six random
  // characters.
  const std::string prefix = target.filename().native() + std::string(temp_tag) + ".";
  auto put = put_file_at(dir->get(), target.filename().c_str(), prefix, bytes, true);
  if (!put) return std::unexpected(put.error().error);
  // Some file systems can't flush a folder at all (EINVAL); that is no news.
  if (*put && *put != std::errc::invalid_argument)
    std::fprintf(stderr, "[assets] could not flush folder %s\n", folder.c_str());
  return {};
}

}  // namespace qm_library::posix
