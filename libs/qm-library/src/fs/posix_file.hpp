// Small POSIX file helpers: every failure is the system's error code.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qm_library::posix {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int release() noexcept {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  // Closes now and reports what close said (a deferred write error shows here on some file
  // systems).
  std::error_code close();

 private:
  int fd_ = -1;
};

std::error_code last_error();

// `dir` may be AT_FDCWD; `name` is then any path.
std::expected<Fd, std::error_code> open_at(int dir, const char* name, int flags, unsigned mode = 0);
std::expected<Fd, std::error_code> open_dir(const std::filesystem::path& path);

std::expected<std::string, std::error_code> read_all(int fd);
std::expected<std::string, std::error_code> read_file_at(int dir, const char* name);
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

std::error_code write_all(int fd, std::string_view bytes);
// The parts one after another, as many to a system call as it takes.
std::error_code write_all(int fd, std::span<const std::string_view> parts);
std::error_code sync(int fd);

// Creates "<prefix><six random letters>" in `dir` (exclusive, permission bits 0666 before the
// umask) and answers its name.
std::expected<std::string, std::error_code> create_unique(int dir, std::string_view prefix,
                                                          Fd& out);

// Moves `from` to `to` (both in `dir`) only when nothing is at `to`: EEXIST otherwise.
std::error_code rename_no_replace(int dir, const char* from, const char* to);
std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

}  // namespace qm_library::posix
