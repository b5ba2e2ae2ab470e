/*
 * Picks a free folder name for a project and creates the package there. `unique_package_path` only
 * looks, so its answer can be out of date at once; `create_project_package` makes it binding with
 * mkdir, which fails if the name was taken in between, and then asks for another name. The project
 * is saved only into a folder claimed this way.
 */
#include "qm/library/package/package.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "fs/path_compare.hpp"
#include "package/text_rules.hpp"

namespace qm_library::package {

namespace fs = std::filesystem;

fs::path unique_package_path(const fs::path& folder, std::string_view title,
                             const fs::path& current) {
  std::string base = safe_file_name(first_chars(trim_unicode_space(title), 80));
  if (base.empty()) base = "Untitled";
  // The first try carries no number, so the names run "Untitled.quillmont", "Untitled
  // 2.quillmont", "Untitled 3.quillmont".
  for (std::uint64_t n = 1;; ++n) {
    const std::string name =
        n == 1 ? base + ".quillmont" : base + " " + std::to_string(n) + ".quillmont";
    fs::path candidate = folder / name;
    // A package being renamed doesn't collide with itself: its own folder counts as free.
    if (!current.empty() && paths::same(candidate, current)) return candidate;
    // A dangling link holds its name as surely as a folder does.
    struct stat st{};
    if (::lstat(candidate.c_str(), &st) != 0) return candidate;
  }
}

std::expected<fs::path, PackageError> create_project_package(const fs::path& library,
                                                             const Project& project) {
  std::error_code ec;
  fs::create_directories(library, ec);
  if (ec) return std::unexpected(PackageError::io(library, ec));
  // The folder is claimed before the save, so two creators with one title never share it.
  for (;;) {
    fs::path package = unique_package_path(library, project.metadata.title, {});
    if (::mkdir(package.c_str(), 0777) != 0) {
      // Someone else took the name first; the next round sees their folder and moves on to a
      // higher number.
      if (errno == EEXIST) continue;
      return std::unexpected(PackageError::io(package, {errno, std::generic_category()}));
    }
    auto saved = save_project_package(package, project);
    if (!saved) return std::unexpected(std::move(saved.error()));
    return package;
  }
}

}  // namespace qm_library::package
