/*
 * Replaces files by writing a temporary sibling, flushing it, renaming it over the target and
 * flushing the folder, and offers a rename that refuses an occupied destination. The writer
 * carries one error code from step to step, so the first failure skips the later steps and becomes
 * the result. Closing the descriptor is the exception, since it has to happen either way.
 */
#include "assets/atomic_write.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

namespace qm_library::assets {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::string random_suffix() {
  static constexpr char hex[] = "0123456789abcdef";
  std::random_device rd;
  std::string s;
  for (int i = 0; i < 4; ++i) {
    // Each draw gives its low 16 bits as four digits, so the suffix has 16 hex digits.
    const unsigned v = rd();
    for (int k = 0; k < 4; ++k) s += hex[(v >> (k * 4)) & 15];
  }
  return s;
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // A write may take fewer bytes than asked, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A folder's entry for a renamed file is durable only once the folder itself is flushed.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // EINVAL is passed over because some file systems can't flush a folder; other failures are only
  // logged, the rename being done already.
  if (::fsync(fd) != 0 && errno != EINVAL)
    std::fprintf(stderr, "[assets] could not flush folder %s\n", folder.c_str());
  ::close(fd);
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const fs::path& target,
                                                           std::string_view bytes,
                                                           std::string_view temp_tag) {
  const fs::path folder = target.parent_path();
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = target;
    temp += std::string(temp_tag) + "." + random_suffix();
    // O_EXCL makes a taken name fail with EEXIST, which draws another suffix, up to 18 tries in
    // all.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 16)) return std::unexpected(last_error());
  }
  std::error_code ec = write_all(fd, bytes);
  // The data must reach the device before the rename, or a crash could leave the target's name on
  // incomplete bytes.
  if (!ec && ::fsync(fd) != 0) ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  if (!ec && ::rename(temp.c_str(), target.c_str()) != 0) ec = last_error();
  if (ec) {
    ::unlink(temp.c_str());
    return std::unexpected(ec);
  }
  sync_folder(folder);
  return {};
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // File systems without the flag: test, then rename (a narrow race remains there).
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) return std::make_error_code(std::errc::file_exists);
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

}  // namespace qm_library::assets
