// Library locks: one advisory whole-file lock per project path, shared by the desktop program
// and tool-server processes, with a note of who holds it. A holder that dies releases its lock
// with the process.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "qm/core/rec/desc.hpp"

namespace qm_library::assets {

// The note beside a held lock. JSON: {"who":...,"pid":...,"path":...}, compact.
struct Holder {
  std::string who{};      // the label the taker gave
  std::uint32_t pid = 0;  // the taker's process
  std::string path{};     // the canonical path locked
  bool operator==(const Holder&) const = default;
};

const qm_core::rec::RecordDesc& describe(const Holder*);

// How a holder is named to somebody refused the package: who, which process, which path.
std::string holder_text(const Holder& holder);

// Holds the lock while it lives; destroying it releases the lock (the note stays).
class LockGuard {
 public:
  LockGuard(std::filesystem::path path, int fd) noexcept : path_(std::move(path)), fd_(fd) {}
  LockGuard(LockGuard&& other) noexcept;
  LockGuard& operator=(LockGuard&& other) noexcept;
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard();

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

struct Acquired {
  LockGuard guard;
};

struct Held {
  std::filesystem::path path{};  // canonical
  Holder holder{};
};

using LockOutcome = std::variant<Acquired, Held>;

struct LockError {
  std::filesystem::path lock_file{};
  std::error_code source{};
  bool operator==(const LockError&) const = default;
  std::string message() const;  // the lock file, ": ", the system's text
};

// The data folder's "Locks".
std::filesystem::path locks_dir();

// The key of a path: FNV-1a 64 of its canonical text (or of the text as passed when it cannot
// be made canonical), as 16 lower-case hex digits.
std::string lock_key(const std::filesystem::path& path);

// Takes the lock without waiting. A second take of a held lock, in this process or another,
// answers Held with the holder's note.
std::expected<LockOutcome, LockError> acquire_lock(const std::filesystem::path& locks_folder,
                                                   const std::filesystem::path& path,
                                                   std::string_view who);

// The holder while somebody holds the lock; none otherwise, and on any problem.
std::optional<Holder> lock_holder(const std::filesystem::path& locks_folder,
                                  const std::filesystem::path& path);

}  // namespace qm_library::assets
