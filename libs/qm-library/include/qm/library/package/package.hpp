// A project on disk: a ".quillmont" folder holding "project.json". Opening reads and repairs the
// document; saving replaces it whole, so a reader sees the old or the new document, never part
// of one, and keeps the unrepaired bytes once in "recovery/original-project.json".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "qm/core/model/project/project.hpp"
#include "qm/library/package/package_error.hpp"

namespace qm_core::edit {
class Document;
class PackageSnapshot;
}  // namespace qm_core::edit

namespace qm_library::package {

using qm_core::model::project::Project;

// The newest document format this program reads.
inline constexpr std::uint32_t newest_schema_version = 1;

// What the file system says of "project.json" as this program last read or wrote it. While
// none of it has moved the file holds the same bytes, so a save need not read it to know. A
// rewrite in place to the same length within one tick of a coarse file clock would keep the
// stamp; file systems that give a change time looked at a finer one on the next change (as
// ext4, XFS and Btrfs do on current kernels) show every later change.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;  // the inode's change time, which no program can set back
  bool operator==(const FileStamp&) const = default;
};

// The "project.json" a writer last read or wrote: the fingerprint of its bytes (or, after a save
// of a document, the text written, which needs no hashing), and its stamp when the bytes are
// known to be the ones that carried it.
struct PackageMark {
  std::uint64_t fingerprint = 0;
  std::optional<FileStamp> stamp{};
  std::shared_ptr<const qm_core::edit::PackageSnapshot> written{};  // when set, not `fingerprint`
};

struct LoadedPackage {
  Project project{};
  std::uint64_t fingerprint = 0;  // of the "project.json" bytes the project was read from
  std::optional<FileStamp> stamp{};  // of the file those bytes were read from
};

// Never writes to the package.
std::expected<LoadedPackage, PackageError> open_project_package(
    const std::filesystem::path& package);
std::expected<Project, PackageError> open_project_package_simple(
    const std::filesystem::path& package);

// Answers the fingerprint of the bytes now in "project.json". On failure "project.json" is as
// it was.
std::expected<std::uint64_t, PackageError> save_project_package(
    const std::filesystem::path& package, const Project& project);
std::expected<void, PackageError> save_project_package_simple(const std::filesystem::path& package,
                                                              const Project& project);
// As `save_project_package`, but `Changed` (nothing written) when "project.json" no longer has
// the `expected` fingerprint. A document that cannot be read does not block the save.
std::expected<std::uint64_t, PackageError> save_project_package_checked(
    const std::filesystem::path& package, const Project& project, std::uint64_t expected);

// The same for a document's project, its text assembled from the parts the document keeps,
// checked against the mark of what this writer last read or wrote: while "project.json" still
// carries `last.stamp` it is not read again; once it moved, its bytes are compared with what
// was written. Answers the mark of the file written.
std::expected<PackageMark, PackageError> save_document_package_checked(
    const std::filesystem::path& package, qm_core::edit::Document& document,
    const PackageMark& last);
// Whether "project.json" already holds the document as it stands: `last` wrote this very text
// and the file still carries the stamp it had once written. A save is then no news.
bool holds_document(const std::filesystem::path& package, qm_core::edit::Document& document,
                    const PackageMark& last);
// The same for a document's text taken ahead (Document::package_snapshot), so it can be written
// while the document goes on changing; `keeps_original` when the project carried recovery notes.
std::expected<PackageMark, PackageError> save_package_snapshot_checked(
    const std::filesystem::path& package,
    std::shared_ptr<const qm_core::edit::PackageSnapshot> text, bool keeps_original,
    const PackageMark& last);

// Saves the project as a new package in `library` under a free name for its title.
std::expected<std::filesystem::path, PackageError> create_project_package(
    const std::filesystem::path& library, const Project& project);

// The first free package path for `title` in `folder`: "Title.quillmont", then
// "Title 2.quillmont", ...; `current` (the package being renamed, or empty) counts as free.
std::filesystem::path unique_package_path(const std::filesystem::path& folder,
                                          std::string_view title,
                                          const std::filesystem::path& current);

std::filesystem::path project_cover_path(const std::filesystem::path& package);

}  // namespace qm_library::package
