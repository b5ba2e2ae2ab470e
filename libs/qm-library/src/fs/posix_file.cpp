/*
 * Wraps POSIX calls so that failures come back as error codes and open descriptors are closed by
 * their owner. Opening, reading, writing and syncing retry when a signal interrupts them. Larger
 * jobs build on the small ones: reading a file opens and then drains it, and a unique file is an
 * exclusive open tried under random names. The two renames that refuse to replace share one test
 * for a missing kernel or file system feature.
 */
#include "fs/posix_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

namespace qm_library::posix {

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test a self-move would close the descriptor and keep its stale number.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

std::error_code Fd::close() {
  if (fd_ < 0) return {};
  // Ownership is given up before the call, so the destructor can't close the number again after
  // the system has handed it to another file.
  const int r = ::close(release());
  // After EINTR the descriptor is gone on Linux; only real errors count.
  if (r != 0 && errno != EINTR) return last_error();
  return {};
}

// Reads errno, so it must run before another call can change it.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::expected<Fd, std::error_code> open_at(int dir, const char* name, int flags, unsigned mode) {
  for (;;) {
    // O_CLOEXEC keeps the descriptor from leaking into programs started by exec.
    const int fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
    if (fd >= 0) return Fd{fd};
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

std::expected<Fd, std::error_code> open_dir(const std::filesystem::path& path) {
  return open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
}

std::expected<std::string, std::error_code> read_all(int fd) {
  std::string out;
  struct stat st{};
  // The size is only a hint to save reallocations. The loop reads until end of file, so a file
  // that grows or reports size 0 is still read whole.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return out;
    } else if (errno != EINTR) {
      return std::unexpected(last_error());
    }
  }
}

std::expected<std::string, std::error_code> read_file_at(int dir, const char* name) {
  auto fd = open_at(dir, name, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  return read_all(fd->get());
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  return read_file_at(AT_FDCWD, path.c_str());
}

std::error_code write_all(int fd, std::string_view bytes) {
  return write_all(fd, std::span<const std::string_view>(&bytes, 1));
}

// `next` and `skip` mark the first unwritten byte across rounds. With parts "abc", "" and "defg",
// a call that writes 5 bytes uses 3 on the first part, passes the empty one and leaves `skip` at
// 2, so the next round starts at "fg".
std::error_code write_all(int fd, std::span<const std::string_view> parts) {
  // Linux takes up to 1024 runs a call (UIO_MAXIOV).
  constexpr std::size_t most = 1024;
  std::vector<struct ::iovec> chunk;
  std::size_t next = 0;
  std::size_t skip = 0;  // bytes of parts[next] already written
  for (;;) {
    // Passes finished and empty parts, so the chunk built below has at least one non-empty run.
    while (next < parts.size() && parts[next].size() == skip) {
      ++next;
      skip = 0;
    }
    if (next == parts.size()) break;
    chunk.clear();
    for (std::size_t k = next; k < parts.size() && chunk.size() < most; ++k) {
      const std::string_view part = k == next ? parts[k].substr(skip) : parts[k];
      if (!part.empty()) chunk.push_back({const_cast<char*>(part.data()), part.size()});
    }
    const ssize_t n = ::writev(fd, chunk.data(), static_cast<int>(chunk.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // No progress without an error would otherwise repeat forever.
    if (n == 0) return std::make_error_code(std::errc::io_error);
    // Past the parts written whole, into the one written in part.
    auto left = static_cast<std::size_t>(n);
    while (next < parts.size() && left >= parts[next].size() - skip) {
      left -= parts[next].size() - skip;
      skip = 0;
      ++next;
    }
    skip += left;
  }
  return {};
}

std::error_code sync(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return {};
    if (errno != EINTR) return last_error();
  }
}

// Sets `out` only on success; on failure the caller's descriptor stays as it was.
std::expected<std::string, std::error_code> create_unique(int dir, std::string_view prefix,
                                                          Fd& out) {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Reseeded in a forked child, which would otherwise repeat its parent's names.
  thread_local std::mt19937_64 gen;
  thread_local pid_t seeded_for = 0;
  if (const pid_t me = ::getpid(); me != seeded_for) {
    gen.seed(std::random_device{}() ^ (static_cast<std::uint64_t>(me) << 32));
    seeded_for = me;
  }
  // `letters` holds 62 characters and a terminating zero, so its size is 63 and the last valid
  // index is 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) name += letters[pick(gen)];
    auto fd = open_at(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd) {
      out = std::move(*fd);
      return name;
    }
    // Only a taken name is worth another try; other errors would come back each time. After 100
    // taken names the answer is file_exists.
    if (fd.error() != std::errc::file_exists) return std::unexpected(fd.error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

namespace {

// These errors mean the no-replace flag isn't supported. Others, such as EEXIST, are real answers
// and must not lead to the fallback.
bool no_replace_unsupported(int e) { return e == EINVAL || e == ENOSYS || e == ENOTSUP; }

}  // namespace

std::error_code rename_no_replace(int dir, const char* from, const char* to) {
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return {};
  if (!no_replace_unsupported(errno)) return last_error();
  // A file system without the flag: a hard link also refuses an existing name.
  if (::linkat(dir, from, dir, to, 0) != 0) return last_error();
  ::unlinkat(dir, from, 0);
  return {};
}

std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (!no_replace_unsupported(errno)) return last_error();
  // Folders cannot be hard-linked; check, then move (a plain rename would also replace an
  // empty folder of that name).
  struct stat st{};
  // lstat doesn't follow links, so even a link with a missing target counts as taken.
  if (::lstat(to.c_str(), &st) == 0) return std::make_error_code(std::errc::file_exists);
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

}  // namespace qm_library::posix
