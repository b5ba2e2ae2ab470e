/*
 * Copies a package folder with its subfolders, files and links, leaving out each ".cache" entry.
 * `copy_package_folder` creates the destination and notes its identity, then `copy_tree` walks the
 * source and calls itself for each subfolder. Entries are opened relative to their folder's
 * descriptor and links are not followed, so the walk stays within the source tree. The first error
 * ends the copy, and what was copied by then stays.
 */
#include "qm/library/package/package_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs/posix_file.hpp"

namespace qm_library::package {

namespace fs = std::filesystem;

namespace {

// Device and inode together identify a folder however its path is spelled.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
};

PackageError io_here(const fs::path& path) { return PackageError::io(path, posix::last_error()); }

std::error_code copy_bytes(int in, int out) {
  // The kernel copies without a round trip through us where it can.
  for (;;) {
    // Null offsets make the call use and advance both files' own positions, so the loop below can
    // take over midway without repeating or losing bytes.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n > 0) continue;
    if (n == 0) return {};
    if (errno == EINTR) continue;
    // These say that the kernel can't do it for this pair of files, not that the copy failed;
    // plain reads and writes follow.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return posix::last_error();
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return posix::last_error();
    }
    if (auto ec = posix::write_all(out, {buf, static_cast<std::size_t>(n)})) return ec;
  }
}

std::expected<void, PackageError> copy_file(int src_dir, int dst_dir, const char* name,
                                            const fs::path& src_path) {
  auto in = posix::open_at(src_dir, name, O_RDONLY | O_NOFOLLOW);
  if (!in) return std::unexpected(PackageError::io(src_path, in.error()));
  // O_NOFOLLOW: a link already at the target is not written through.
  auto out = posix::open_at(dst_dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (!out) return std::unexpected(PackageError::io(src_path, out.error()));
  std::error_code ec = copy_bytes(in->get(), out->get());
  // A write error may surface only at close, so it counts too, but an earlier error is the one
  // reported.
  if (const std::error_code closed = out->close(); !ec) ec = closed;
  if (ec) return std::unexpected(PackageError::io(src_path, ec));
  return {};
}

std::expected<void, PackageError> copy_link(int src_dir, int dst_dir, const char* name,
                                            const fs::path& src_path) {
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(src_dir, name, target.data(), target.size());
    if (n < 0) return std::unexpected(io_here(src_path));
    // readlinkat cuts a long target without saying so and adds no NUL. A result that fills the
    // buffer may be cut, so 4096 bytes grow to 8192 and the link is read again.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  ::unlinkat(dst_dir, name, 0);
  if (::symlinkat(target.c_str(), dst_dir, name) != 0) return std::unexpected(io_here(src_path));
  return {};
}

std::expected<void, PackageError> copy_tree(int src_dir, const fs::path& source,
                                            const fs::path& destination, const FileId& top) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(PackageError::io(destination, ec));
  auto dst = posix::open_dir(destination);
  if (!dst) return std::unexpected(PackageError::io(destination, dst.error()));

  // fdopendir takes over its descriptor and closedir closes it; the duplicate leaves `src_dir`
  // open for the lookups and opens below.
  const int listing = ::dup(src_dir);
  if (listing < 0) return std::unexpected(io_here(source));
  DIR* d = ::fdopendir(listing);
  if (!d) {
    ::close(listing);
    return std::unexpected(io_here(source));
  }
  struct Closer {
    DIR* d;
    ~Closer() { ::closedir(d); }
  } closer{d};
  ::rewinddir(d);

  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || name == ".cache") continue;
    const fs::path src_path = source / e->d_name;
    struct stat st{};
    // An entry that is gone since readdir named it is passed over. Links are described themselves,
    // not what they point to.
    if (::fstatat(src_dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;

    if (S_ISDIR(st.st_mode)) {
      // A destination inside the source is not copied into itself.
      if (st.st_dev == top.dev && st.st_ino == top.ino) continue;
      // O_NOFOLLOW makes this fail if the folder was swapped for a link after the check above.
      auto sub = posix::open_at(src_dir, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (!sub) return std::unexpected(PackageError::io(src_path, sub.error()));
      if (auto r = copy_tree(sub->get(), src_path, destination / e->d_name, top); !r) return r;
    } else if (S_ISLNK(st.st_mode)) {
      if (auto r = copy_link(src_dir, dst->get(), e->d_name, src_path); !r) return r;
    } else if (S_ISREG(st.st_mode)) {
      if (auto r = copy_file(src_dir, dst->get(), e->d_name, src_path); !r) return r;
    }
    // Pipes, sockets and devices hold no project data; reading a pipe could wait forever.
  }
  return {};
}

}  // namespace

std::expected<void, PackageError> copy_package_folder(const fs::path& source,
                                                      const fs::path& destination) {
  std::error_code ec;
  // The destination must exist before the walk, or it would have no identity to compare. Copying
  // "p" to "p/backup" then meets "backup" in the listing and skips it.
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(PackageError::io(destination, ec));
  struct stat st{};
  if (::stat(destination.c_str(), &st) != 0) return std::unexpected(io_here(destination));
  auto src = posix::open_dir(source);
  if (!src) return std::unexpected(PackageError::io(source, src.error()));
  return copy_tree(src->get(), source, destination, FileId{st.st_dev, st.st_ino});
}

}  // namespace qm_library::package
