#include "qm/library/package/package.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include <fcntl.h>

#include "package/file_stamp.hpp"
#include "package/load_repairs.hpp"
#include "fs/posix_file.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/text_rewrite.hpp"
#include "qm/library/package/fingerprint.hpp"
#include "qm/library/package/path_strings.hpp"

namespace qm_library::package {

namespace fs = std::filesystem;
namespace rec = qm_core::rec;

namespace {

// A newer program may have changed the document's shape, so its format number is looked at
// before the document is read as a project.
std::optional<std::uint32_t> newer_format(const nlohmann::json& doc) {
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find("schema_version");
  if (it == doc.end() || !it->is_number_unsigned()) return std::nullopt;
  const auto v = it->get<std::uint64_t>();
  if (v <= newest_schema_version || v > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// The document as a tree, its path strings placed, read as a project: the road whose messages
// callers see.
std::expected<Project, PackageError> read_through_tree(const std::string& bytes,
                                                       const fs::path& json_path,
                                                       const PathRule& place) {
  auto doc = rec::parse_json(bytes);
  if (!doc) return std::unexpected(PackageError::json(json_path, doc.error().message));
  if (auto format = newer_format(*doc)) return std::unexpected(error::TooNew{*format});

  rewrite_path_strings(*doc, place);
  auto project = rec::from_tree<Project>(std::move(*doc));
  if (!project) return std::unexpected(PackageError::json(json_path, project.error().message));
  return std::move(*project);
}

// A media item's file as the package names it: a text with a NUL byte names none and is
// refused; a relative one lies inside the package and is placed there, so that no reader finds
// it in whatever folder the program runs in. Built-in names ("qm:…") and links stay as they are.
// "scheme://…": a link, no path.
bool is_link(std::string_view text) {
  const std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon < 2 ||
      !std::isalpha(static_cast<unsigned char>(text[0])))
    return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

std::optional<std::string> place_media_file(const fs::path& package, std::string& path,
                                            std::string_view what, const std::string& id) {
  if (path.find('\0') != std::string::npos)
    return "media " + id + ": its " + std::string(what) +
           " holds a NUL byte, and a path with a NUL byte names no file";
  if (path.empty() || path.starts_with("qm:") || is_link(path)) return std::nullopt;
  if (const fs::path p(path); p.is_relative()) path = (package / p).lexically_normal().string();
  return std::nullopt;
}

std::optional<std::string> place_media_files(const fs::path& package, Project& project) {
  for (auto& m : project.media) {
    const std::string id = m.id.to_string();
    if (auto bad = place_media_file(package, m.path, "path", id)) return bad;
    if (m.input)
      if (auto bad = place_media_file(package, *m.input, "input log", id)) return bad;
  }
  return std::nullopt;
}

}  // namespace

std::expected<LoadedPackage, PackageError> open_project_package(const fs::path& package) {
  const fs::path json_path = package / "project.json";
  auto read = read_stamped(AT_FDCWD, json_path.c_str());
  if (!read) return std::unexpected(PackageError::io(json_path, read.error()));
  const std::string* bytes = &read->bytes;
  const std::uint64_t fingerprint = content_fingerprint(*bytes);

  // The same three steps in one pass over the text, each path string placed as it is read.
  // A text this reader refuses (a syntax fault, a repeated key, a wrong value) is read again
  // through the tree, so that what is refused is refused with the tree road's words.
  const PathRule place = [&](std::string_view text) {
    return relocate_into_package(package, text);
  };
  auto placed = [&](std::string_view text, std::string& out) {
    return rewrite_path_string(text, place, out);
  };
  std::expected<Project, PackageError> project;
  if (auto direct = rec::from_text_rewritten<Project>(*bytes, placed))
    project = std::move(*direct);
  else
    project = read_through_tree(*bytes, json_path, place);
  if (!project) return std::unexpected(std::move(project.error()));
  if (project->schema_version > newest_schema_version)
    return std::unexpected(error::TooNew{project->schema_version});
  if (auto bad = place_media_files(package, *project))
    return std::unexpected(PackageError::json(json_path, std::move(*bad)));
  // A clip past the longest timeline is refused before the repairs and checks add its times up.
  if (auto times = qm_core::model::project::check_times(*project); !times)
    return std::unexpected(PackageError::json(json_path, times.error().message()));
  // The text is done with: the repairs below don't hold it beside the project.
  std::string().swap(read->bytes);

  project->metadata.recovery_notes.clear();
  run_load_repairs(*project, package);
  // A file may hold its clips in any order, while every edit leaves them in the order edits
  // keep. Writing an empty change list puts them in that order now, so an edit and its undo
  // bring back exactly the project that was opened.
  if (auto ordered = qm_core::edit::patch::apply(qm_core::edit::ChangeList{}, *project); !ordered)
    return std::unexpected(PackageError::json(json_path, ordered.error().message()));
  return LoadedPackage{std::move(*project), fingerprint, read->stamp};
}

std::expected<Project, PackageError> open_project_package_simple(const fs::path& package) {
  auto loaded = open_project_package(package);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::move(loaded->project);
}

fs::path project_cover_path(const fs::path& package) { return package / "thumbnails/cover.jpg"; }

}  // namespace qm_library::package
