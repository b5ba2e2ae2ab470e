#include "qm/library/package/package.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fs/atomic_write.hpp"
#include "qm/core/edit/document.hpp"
#include "fs/posix_file.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/package/fingerprint.hpp"
#include "package/file_stamp.hpp"

namespace qm_library::package {

namespace fs = std::filesystem;
namespace rec = qm_core::rec;
namespace utf8 = qm_core::text::utf8;

namespace {

// Temporary files: a unique name each, so two savers never share one; leftovers are found by
// the shorter prefix.
constexpr std::string_view save_temp = ".project.json.tmp-";
constexpr std::string_view save_leftovers = ".project.json.tmp";
constexpr std::string_view keep_temp = ".original-project.json.tmp-";
constexpr std::string_view keep_leftovers = ".original-project.json.tmp";

struct LockedPackage {
  posix::Fd dir;
  bool locked = false;
};

// Serialises savers of one package (threads and processes): an exclusive lock on the package
// folder itself, so the package gains no file. Released when `dir` is closed.
std::expected<LockedPackage, PackageError> lock_package(const fs::path& package) {
  std::error_code ec;
  fs::create_directories(package, ec);
  if (ec) return std::unexpected(PackageError::io(package, ec));
  auto dir = posix::open_dir(package);
  if (!dir) return std::unexpected(PackageError::io(package, dir.error()));
  for (;;) {
    if (::flock(dir->get(), LOCK_EX) == 0) return LockedPackage{std::move(*dir), true};
    if (errno == EINTR) continue;
    // Some network file systems lock no folders; the unique temporary name still keeps every
    // save whole.
    std::fprintf(stderr, "[package] saving %s without the package lock: %s\n",
                 utf8::path_text(package).c_str(), posix::last_error().message().c_str());
    return LockedPackage{std::move(*dir), false};
  }
}

// Temporaries left by a save that died: only savers holding the package lock write them, so
// only a saver holding it may clear them.
void remove_leftovers(int dir, std::string_view prefix) {
  const int fd = ::dup(dir);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  ::rewinddir(d);
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.starts_with(prefix)) ::unlinkat(dir, e->d_name, 0);
  }
  ::closedir(d);
}

bool regular_file_at(int dir, const char* name) {
  struct stat st{};
  return ::fstatat(dir, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Writes `bytes` to a fresh temporary in `dir` and moves it to `target`. With `replace` false
// an existing `target` is kept and the answer is false.
// A failed write is reported with `write_error_path`, or the temporary's own path when empty.
// With `placed`, what fstat says of the file in place (see posix::put_file_at).
std::expected<bool, PackageError> put_file(int dir, const fs::path& dir_path, const char* target,
                                           std::string_view prefix,
                                           std::span<const std::string_view> parts, bool replace,
                                           const fs::path& write_error_path = {},
                                           struct ::stat* placed = nullptr) {
  using Step = posix::PutFailure::Step;
  auto put = posix::put_file_at(dir, target, prefix, parts, replace, placed);
  if (!put) {
    const posix::PutFailure& failed = put.error();
    if (failed.step == Step::move) {
      if (!replace && failed.error == std::errc::file_exists) return false;
      return std::unexpected(PackageError::io(dir_path / target, failed.error));
    }
    const fs::path temp =
        failed.step == Step::create ? dir_path / prefix : dir_path / failed.temp_name;
    return std::unexpected(
        PackageError::io(write_error_path.empty() ? temp : write_error_path, failed.error));
  }
  if (const std::error_code synced = *put; synced)
    std::fprintf(stderr, "[package] could not flush %s: %s\n", utf8::path_text(dir_path).c_str(),
                 synced.message().c_str());
  return true;
}

// Keeps the bytes "project.json" has now as "recovery/original-project.json", once: an existing
// copy is never replaced, and a failed copy leaves none behind.
std::expected<void, PackageError> keep_original(int dir, const fs::path& package, bool locked) {
  if (!regular_file_at(dir, "project.json")) return {};
  struct stat st{};
  if (::fstatat(dir, "recovery/original-project.json", &st, 0) == 0) return {};

  const fs::path json_path = package / "project.json";
  auto bytes = posix::read_file_at(dir, "project.json");
  if (!bytes) return std::unexpected(PackageError::io(json_path, bytes.error()));

  const fs::path folder = package / "recovery";
  const bool made = ::mkdirat(dir, "recovery", 0777) == 0;
  if (!made && errno != EEXIST)
    return std::unexpected(PackageError::io(folder, posix::last_error()));
  auto rdir = posix::open_at(dir, "recovery", O_RDONLY | O_DIRECTORY);
  if (!rdir) return std::unexpected(PackageError::io(folder, rdir.error()));
  if (locked) remove_leftovers(rdir->get(), keep_leftovers);
  const std::string_view original = *bytes;
  auto put = put_file(rdir->get(), folder, "original-project.json", keep_temp,
                      std::span(&original, 1), /*replace=*/false, folder / "original-project.json");
  if (!put) {
    if (made) ::unlinkat(dir, "recovery", AT_REMOVEDIR);
    return std::unexpected(std::move(put.error()));
  }
  return {};
}

// Names the value that did not read back: the error's line holds its key ("speed" at line 57:
// invalid type: null, expected f32).
std::string unwritable_value(std::string_view text, const rec::ReadError& error) {
  if (error.line == 0) return error.message;
  std::size_t begin = 0;
  for (std::size_t line = 1; line < error.line && begin != std::string_view::npos; ++line) {
    begin = text.find('\n', begin);
    if (begin != std::string_view::npos) ++begin;
  }
  if (begin == std::string_view::npos) return error.message;
  const std::string_view row = text.substr(begin, text.find('\n', begin) - begin);
  const std::size_t open = row.find('"');
  const std::size_t close = open == std::string_view::npos ? open : row.find("\":", open + 1);
  if (close == std::string_view::npos) return error.message;
  return std::string(row.substr(open, close + 1 - open)) + ": " + error.message;
}

// The text a package keeps: without the recovery notes, which are said once, when the project
// opens. The metadata is always written, right after the id, so only its text is swapped for
// the text of the metadata without notes; the project itself is not copied.
std::string text_without_notes(const Project& project) {
  std::string text = rec::to_text(project, rec::Style::pretty);
  if (project.metadata.recovery_notes.empty()) return text;
  qm_core::model::project::Metadata kept = project.metadata;
  kept.recovery_notes.clear();
  // One level in, each line of the metadata's own text starts two spaces further.
  const auto one_level_in = [](const std::string& own) {
    std::string out;
    out.reserve(own.size() + own.size() / 8);
    for (char c : own) {
      out += c;
      if (c == '\n') out += "  ";
    }
    return out;
  };
  const std::string with = one_level_in(rec::to_text(project.metadata, rec::Style::pretty));
  const std::string without = one_level_in(rec::to_text(kept, rec::Style::pretty));
  constexpr std::string_view key = "\"metadata\": ";
  const std::size_t at = text.find(key);
  if (at != std::string::npos && text.compare(at + key.size(), with.size(), with) == 0) {
    text.replace(at + key.size(), with.size(), without);
    return text;
  }
  Project copy = project;
  copy.metadata.recovery_notes.clear();
  return rec::to_text(copy, rec::Style::pretty);
}

// The document text, refused when it would not open again: a value the writer cannot express
// (a float that is not finite, say) must not replace a document that opens. The text is read
// back by the streaming reader, which builds no tree on the way.
std::expected<std::string, PackageError> document_text(const fs::path& json_path,
                                                       const Project& project) {
  std::string text = text_without_notes(project);
  if (auto back = rec::from_text<Project>(text); !back)
    return std::unexpected(
        PackageError::unwritable(json_path, unwritable_value(text, back.error())));
  return text;
}

// What a save writes: a project's own text, or a document's text kept as shared parts.
struct Written {
  std::string text;
  std::shared_ptr<const qm_core::edit::PackageSnapshot> parts;
};

// Makes the document text once the package is locked; refuses a text that would not open.
using TextMaker = std::function<std::expected<Written, PackageError>(const fs::path&)>;

// Whether `bytes` are those the mark stands for.
bool holds_marked(std::string_view bytes, const PackageMark& mark) {
  if (mark.written) return mark.written->same_as(bytes);
  return content_fingerprint(bytes) == mark.fingerprint;
}

// With `expected`, the save is refused (`Changed`) when "project.json" no longer holds the bytes
// the mark stands for. A file that still carries the mark's stamp holds them without being read.
std::expected<PackageMark, PackageError> save(const fs::path& package, bool keeps_original,
                                              const TextMaker& make_text,
                                              const PackageMark* expected) {
  auto held = lock_package(package);
  if (!held) return std::unexpected(std::move(held.error()));
  const int dir = held->dir.get();
  const fs::path json_path = package / "project.json";

  // Under the lock, so no other saver of ours can write between the test and the write.
  if (expected && !(expected->stamp && stamp_at(dir, "project.json") == expected->stamp)) {
    auto current = posix::read_file_at(dir, "project.json");
    if (current && !holds_marked(*current, *expected))
      return std::unexpected(error::Changed{package});
  }

  if (keeps_original)
    if (auto kept = keep_original(dir, package, held->locked); !kept)
      return std::unexpected(std::move(kept.error()));

  auto made = make_text(json_path);
  if (!made) return std::unexpected(std::move(made.error()));
  // A document's text goes out part by part from the texts it keeps, never joined.
  std::vector<std::string_view> parts;
  if (made->parts)
    parts = made->parts->parts();
  else
    parts.push_back(made->text);

  if (held->locked) remove_leftovers(dir, save_leftovers);
  struct ::stat placed{};
  auto put = put_file(dir, package, "project.json", save_temp, parts,
                      /*replace=*/true, {}, &placed);
  if (!put) return std::unexpected(std::move(put.error()));
  PackageMark mark;
  if (made->parts)
    mark.written = std::move(made->parts);
  else
    mark.fingerprint = content_fingerprint(made->text);
  if (placed.st_nlink != 0) mark.stamp = stamp_of(placed);
  return mark;
}

std::expected<std::uint64_t, PackageError> save(const fs::path& package, const Project& project,
                                                const std::uint64_t* expected) {
  const PackageMark mark{expected ? *expected : 0, std::nullopt};
  auto saved = save(
      package, !project.metadata.recovery_notes.empty(),
      [&](const fs::path& json_path) -> std::expected<Written, PackageError> {
        auto text = document_text(json_path, project);
        if (!text) return std::unexpected(std::move(text.error()));
        return Written{std::move(*text), nullptr};
      },
      expected ? &mark : nullptr);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return saved->fingerprint;
}

}  // namespace

std::expected<std::uint64_t, PackageError> save_project_package(const fs::path& package,
                                                                const Project& project) {
  return save(package, project, nullptr);
}

std::expected<void, PackageError> save_project_package_simple(const fs::path& package,
                                                              const Project& project) {
  auto saved = save(package, project, nullptr);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

std::expected<std::uint64_t, PackageError> save_project_package_checked(const fs::path& package,
                                                                        const Project& project,
                                                                        std::uint64_t expected) {
  return save(package, project, &expected);
}

bool holds_document(const fs::path& package, qm_core::edit::Document& document,
                    const PackageMark& last) {
  if (!last.written || !last.stamp) return false;
  if (stamp_at(AT_FDCWD, (package / "project.json").c_str()) != last.stamp) return false;
  const auto text = document.package_snapshot();
  return text && text->same_parts(*last.written);
}

std::expected<PackageMark, PackageError> save_document_package_checked(
    const fs::path& package, qm_core::edit::Document& document, const PackageMark& last) {
  return save(
      package, !document.project().metadata.recovery_notes.empty(),
      [&](const fs::path& json_path) -> std::expected<Written, PackageError> {
        auto text = document.package_snapshot();
        if (!text)
          return std::unexpected(PackageError::unwritable(
              json_path, unwritable_value(text.error().text, text.error().error)));
        return Written{{},
                       std::make_shared<const qm_core::edit::PackageSnapshot>(std::move(*text))};
      },
      &last);
}

std::expected<PackageMark, PackageError> save_package_snapshot_checked(
    const fs::path& package, std::shared_ptr<const qm_core::edit::PackageSnapshot> text,
    bool keeps_original, const PackageMark& last) {
  return save(
      package, keeps_original,
      [&](const fs::path&) -> std::expected<Written, PackageError> {
        return Written{{}, std::move(text)};
      },
      &last);
}

}  // namespace qm_library::package
