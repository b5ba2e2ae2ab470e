/*
 * Opens a path without blocking, checks the type of what was opened, and then either reports on it
 * or reads it whole up to a size limit. Both public functions go through open_plain, which hands
 * over an open descriptor only for a regular file, so they close it in that case alone.
 */
#include "files/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <filesystem>

#include "qm/core/text/utf8.hpp"

namespace qm_engine::files {
namespace {

std::string system_reason(const std::string& name) {
  return name + ": " + std::error_code(errno, std::generic_category()).message();
}

// A path such as "/tmp/" has no last component, so the whole path is shown instead.
std::string name_of(const std::string& path) {
  const std::filesystem::path p(path);
  return qm_core::text::utf8::path_text(p.has_filename() ? p.filename() : p);
}

std::string not_regular_text(const std::string& path) {
  return name_of(path) + " is not a regular file";
}

enum class Open { regular, other, failed };

// Opens the path without waiting: O_NONBLOCK makes `open` of a FIFO return at once, and reads
// of a regular file don't heed it. The descriptor (and size) is kept only for a regular file;
// after `failed`, errno says why.
Open open_plain(const std::string& path, int& fd, std::size_t& size) {
  fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Open::failed;
  struct stat st{};
  // Asks about the descriptor, not the path, so the file checked is the file read even if the path
  // is replaced in between.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    size = std::size_t(st.st_size);
    return Open::regular;
  }
  ::close(fd);
  fd = -1;
  return Open::other;
}

}  // namespace

std::optional<std::string> not_regular(const std::string& path) {
  int fd = -1;
  std::size_t size = 0;
  const Open opened = open_plain(path, fd, size);
  if (opened == Open::regular) ::close(fd);
  if (opened != Open::other) return std::nullopt;
  return not_regular_text(path);
}

std::expected<std::vector<std::uint8_t>, std::string> read_regular(const std::string& path,
                                                                   std::size_t most) {
  int fd = -1;
  std::size_t size = 0;
  switch (open_plain(path, fd, size)) {
    case Open::failed:
      return std::unexpected(system_reason(name_of(path)));
    case Open::other:
      return std::unexpected(not_regular_text(path));
    case Open::regular:
      break;
  }
  std::vector<std::uint8_t> bytes;
  // The size is only a hint for the allocation, capped by the limit; the loop reads to the end of
  // the file, so one that has grown or shrunk since is read as it is.
  bytes.reserve(std::min(size, most));
  std::string failure;
  std::uint8_t block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any data came; it is simply tried again.
      if (errno == EINTR) continue;
      failure = system_reason(name_of(path));
      break;
    }
    // Checked before appending, so bytes never exceeds the limit, while a file of exactly that
    // size passes: with most = 100000, blocks of 65536 and 34464 fit and one byte more fails.
    if (bytes.size() + std::size_t(n) > most) {
      failure = name_of(path) + " is larger than " + std::to_string(most) + " bytes";
      break;
    }
    bytes.insert(bytes.end(), block, block + n);
  }
  ::close(fd);
  if (!failure.empty()) return std::unexpected(std::move(failure));
  return bytes;
}

}  // namespace qm_engine::files
