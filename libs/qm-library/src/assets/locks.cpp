/*
 * Gives one holder at a time the right to edit a path, using flock on a file named after a hash of
 * the canonical path. acquire_lock takes the lock and writes a JSON note about the holder beside
 * it, and whoever is refused reads that note to say who has it. The lock decides, so a note left
 * over from an earlier holder means nothing until the lock has been refused. LockGuard owns the
 * descriptor, and closing it lets the lock go.
 */
#include "qm/library/assets/locks.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "fs/posix_file.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/package/data_dir.hpp"

namespace qm_library::assets {

namespace fs = std::filesystem;
namespace rec = qm_core::rec;
namespace utf8 = qm_core::text::utf8;

const rec::RecordDesc& describe(const Holder*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Holder::who>("who", rec::required, "The label the taker gave."),
      rec::field<&Holder::pid>("pid", rec::required, "The taker's process id."),
      rec::field<&Holder::path>("path", rec::required, "The canonical path locked."),
  };
  static constexpr rec::RecordDesc desc{"Holder", fields, "Who holds a library lock.",
                                        "qm_library::assets::Holder"};
  return desc;
}

// The source is left with -1, so that only one guard closes the descriptor.
LockGuard::LockGuard(LockGuard&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

LockGuard& LockGuard::operator=(LockGuard&& other) noexcept {
  if (this != &other) {
    // The lock held so far is let go before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LockGuard::~LockGuard() {
  if (fd_ >= 0) ::close(fd_);
}

std::string holder_text(const Holder& holder) {
  return fmt::format("{} is editing this project (process {}, {}).", holder.who, holder.pid,
                     holder.path);
}

std::string LockError::message() const {
  return utf8::path_text(lock_file) + ": " + source.message();
}

fs::path locks_dir() { return data_dir() / "Locks"; }

namespace {

struct LockFiles {
  fs::path canonical;
  std::string text;  // of `canonical`
  fs::path lock;
  fs::path note;
};

// Links and different spellings of one path have to lead to one key. A path that can't be
// resolved, for instance because it doesn't exist, is used as given.
fs::path canonical_or_given(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  return ec ? path : c;
}

// 64-bit FNV-1a, whose product is meant to wrap. Lock file names come from it, so programs that
// hash differently would not see each other's locks.
std::string fnv1a_hex(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3u;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, lowest digit first, so leading zeros stay: 0x1f gives fourteen zeros and
  // then "1f".
  for (int i = 0; i < 16; ++i) out[15 - i] = digits[(h >> (4 * i)) & 0xF];
  return out;
}

LockFiles lock_files(const fs::path& folder, const fs::path& path) {
  LockFiles f;
  f.canonical = canonical_or_given(path);
  f.text = utf8::path_text(f.canonical);
  const std::string key = fnv1a_hex(f.text);
  f.lock = folder / (key + ".lock");
  f.note = folder / (key + ".json");
  return f;
}

std::optional<Holder> read_note(const fs::path& note) {
  auto bytes = posix::read_file(note);
  if (!bytes) return std::nullopt;
  auto holder = rec::from_text<Holder>(*bytes);
  if (!holder) return std::nullopt;
  return std::move(*holder);
}

// The non-blocking exclusive lock: 0, or the errno of the refusal.
int try_lock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    // A signal only interrupts the call, so it is tried again; other errors go to the caller.
    if (errno != EINTR) return errno;
  }
}

}  // namespace

std::string lock_key(const fs::path& path) {
  return fnv1a_hex(utf8::path_text(canonical_or_given(path)));
}

std::expected<LockOutcome, LockError> acquire_lock(const fs::path& locks_folder,
                                                   const fs::path& path, std::string_view who) {
  LockFiles f = lock_files(locks_folder, path);
  std::error_code ec;
  fs::create_directories(locks_folder, ec);
  if (ec) return std::unexpected(LockError{f.lock, ec});
  // Opening creates the file when needed but claims nothing yet; the file's existence doesn't mean
  // that the path is locked.
  auto fd = posix::open_at(AT_FDCWD, f.lock.c_str(), O_WRONLY | O_CREAT, 0666);
  if (!fd) return std::unexpected(LockError{f.lock, fd.error()});

  const int refused = try_lock(fd->get());
  if (refused == 0) {
    const Holder me{std::string(who), static_cast<std::uint32_t>(::getpid()), f.text};
    // The note only informs; the lock holds without it.
    if (auto note = posix::open_at(AT_FDCWD, f.note.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666))
      (void)posix::write_all(note->get(), rec::to_text(me, rec::Style::compact));
    // release() hands the descriptor over to the guard, so the lock lasts as long as the guard
    // does.
    return LockOutcome{Acquired{LockGuard(std::move(f.canonical), fd->release())}};
  }
  // Somebody else has the lock, which is an outcome and not an error; other refusals are reported
  // as errors below.
  if (refused == EWOULDBLOCK) {
    // The holder's note can be absent or half written at this moment, so a general label with
    // process id 0 takes its place.
    Holder holder = read_note(f.note).value_or(Holder{"another agent session", 0, f.text});
    return LockOutcome{Held{std::move(f.canonical), std::move(holder)}};
  }
  return std::unexpected(LockError{f.lock, {refused, std::generic_category()}});
}

std::optional<Holder> lock_holder(const fs::path& locks_folder, const fs::path& path) {
  const LockFiles f = lock_files(locks_folder, path);
  // Without O_CREAT a missing lock file simply means that nobody holds the path, and asking leaves
  // no file behind.
  auto fd = posix::open_at(AT_FDCWD, f.lock.c_str(), O_WRONLY);
  if (!fd) return std::nullopt;
  // Taken: nobody holds it (closing the file releases it again).
  if (try_lock(fd->get()) == 0) return std::nullopt;
  return read_note(f.note);
}

}  // namespace qm_library::assets
