/*
 * Duplicates and renames packages, keeping the paths inside the project in step with the folder.
 * Both operations open the package, change the project in memory, settle the new folder, then run
 * `retarget_project_paths` and save there. A duplicate claims an empty folder and copies into it;
 * a rename moves the folder itself. Opening comes first, so a package that can't be read is
 * refused before anything on disk is changed.
 */
#include "qm/library/package/package_copy.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "fs/path_compare.hpp"
#include "fs/posix_file.hpp"
#include "package/text_rules.hpp"
#include "qm/core/model/project/project_name.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "qm/library/package/path_strings.hpp"

namespace qm_library::package {

namespace fs = std::filesystem;
namespace rec = qm_core::rec;
using qm_core::model::project::Project;

namespace {

// A bare name such as "b.quillmont" has an empty parent, which becomes "." so that it can be
// opened as a folder.
fs::path parent_folder(const fs::path& package) {
  // "a/b.quillmont/" has the parent "a", as "a/b.quillmont" does.
  std::string text = package.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  fs::path parent = fs::path(text).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

// Goes through the tree form so that path strings are found wherever the project holds them. With
// `from` "p/a" and `to` "p/b", "p/a/media/x.mp4" becomes "p/b/media/x.mp4", while a path outside
// "p/a" gets no replacement. `json_path` serves only the error message.
std::expected<Project, PackageError> retarget_project_paths(const Project& project,
                                                            const fs::path& from,
                                                            const fs::path& to) {
  const fs::path json_path = to / "project.json";
  auto tree = rec::to_tree(project);
  rewrite_path_strings(tree, [&](std::string_view text) -> std::optional<fs::path> {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const fs::path stored{std::string(text)};
    if (!paths::starts_with(stored, from)) return std::nullopt;
    const fs::path rest = paths::rest(stored, from);
    // Joining an empty rest would add a trailing slash to `to`.
    return rest.empty() ? to : to / rest;
  });
  auto back = rec::from_tree<Project>(std::move(tree));
  if (!back) return std::unexpected(PackageError::json(json_path, back.error().message));
  return std::move(*back);
}

std::expected<fs::path, PackageError> duplicate_project_package(const fs::path& package) {
  auto loaded = open_project_package(package);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  Project& project = loaded->project;
  // The copy needs its own id, or it would pass for the same project as its source.
  project.id = rec::Uuid::random();
  project.metadata.title += " copy";

  // The destination is claimed before copying, so two duplicates never share it.
  const fs::path parent = parent_folder(package);
  fs::path destination;
  for (;;) {
    destination = unique_package_path(parent, project.metadata.title, {});
    if (::mkdir(destination.c_str(), 0777) == 0) break;
    // EEXIST means that the name was taken since it was picked; the loop picks another.
    if (errno != EEXIST) return std::unexpected(PackageError::io(destination, posix::last_error()));
  }

  if (auto copied = copy_package_folder(package, destination); !copied)
    return std::unexpected(std::move(copied.error()));
  auto moved = retarget_project_paths(project, package, destination);
  if (!moved) return std::unexpected(std::move(moved.error()));
  // Saved after the copy, which brings the source's own "project.json" along and would overwrite
  // an earlier save.
  if (auto saved = save_project_package(destination, *moved); !saved)
    return std::unexpected(std::move(saved.error()));
  return destination;
}

std::expected<fs::path, PackageError> rename_project_package(const fs::path& package,
                                                             std::string_view title) {
  auto loaded = open_project_package(package);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  Project& project = loaded->project;
  qm_core::model::project::project_name_set(project.metadata, title);

  // Passing `package` as the current folder lets it keep its name when the new title leads to the
  // same one, instead of gaining a number.
  const fs::path destination =
      unique_package_path(parent_folder(package), project.metadata.title, package);
  // When the name stays the same nothing is moved, but the new title is still saved below.
  if (!paths::same(destination, package)) {
    // Never onto a folder that appeared in the meantime.
    if (auto ec = posix::rename_no_replace(package, destination))
      return std::unexpected(PackageError::io(package, ec));
  }
  // The folder has moved by now, so paths still naming the old place must change before the save.
  auto moved = retarget_project_paths(project, package, destination);
  if (!moved) return std::unexpected(std::move(moved.error()));
  if (auto saved = save_project_package(destination, *moved); !saved)
    return std::unexpected(std::move(saved.error()));
  return destination;
}

}  // namespace qm_library::package
