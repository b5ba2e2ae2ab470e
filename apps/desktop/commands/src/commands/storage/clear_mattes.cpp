// Clearing the mattes and subject cut-outs that no project names: the cache's "mattes", each
// package's ".cache/subjects" and the videos folder's "Mattes".
#include <algorithm>
#include <set>

#include "services/host.hpp"
#include "commands/storage/storage_commands.hpp"
#include "qm/core/folders.hpp"
#include "qm/library/package/package.hpp"
#include "qm/library/projects/listing.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;

namespace {

// A matte name as its project gives it: absolute, or relative to the package folder.
void add_used(std::set<std::string>& used, const std::optional<fs::path>& package,
              const std::string& name) {
  // An empty name is skipped, since joined to the package it would mark the package folder itself
  // as used.
  if (name.empty()) return;
  // The name also goes in as written, because files under "Mattes" are looked up by their path
  // below that folder as well as by their full path.
  used.insert(name);
  const fs::path p(name);
  // With the package "/lib/A", the name "x/../y.png" is stored as "/lib/A/y.png", the form in
  // which the found files are compared.
  if (p.is_relative() && package)
    used.insert((*package / p).lexically_normal().string());
  else
    used.insert(p.lexically_normal().string());
}

void regular_files_under(const fs::path& folder, std::vector<fs::path>& out) {
  // A missing folder sets ec at construction, so the loop doesn't run and nothing is added; an
  // error later on ends the walk with the files found so far kept.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind)) out.push_back(it->path());
  }
}

}  // namespace

std::uint64_t clear_unused_mattes(services::Host& host) {
  auto& state = host.state();
  std::set<std::string> used;
  std::vector<fs::path> packages;
  for (const auto& entry : qm_library::projects::library_folder_listing(state.library_folder())) {
    packages.emplace_back(entry.path);
    if (auto project = qm_library::package::open_project_package_simple(entry.path))
      for (const auto& m : project->media)
        if (m.matte) add_used(used, fs::path(entry.path), *m.matte);
  }
  {
    // The open project is also read from memory, so mattes set by edits not yet saved count as
    // used. The block ends the document lock before the slow walk over the disk.
    const auto package = state.project_path();
    auto doc = state.lock_document();
    for (const auto& m : doc->project().media)
      if (m.matte) add_used(used, package, *m.matte);
  }

  const fs::path mattes = qm_core::folders::videos_dir() / "Mattes";
  std::vector<fs::path> files;
  regular_files_under(qm_core::folders::cache_dir() / "mattes", files);
  for (const auto& package : packages) regular_files_under(package / ".cache/subjects", files);
  std::vector<fs::path> named;
  regular_files_under(mattes, named);

  std::uint64_t freed = 0;
  const auto remove_counted = [&](const fs::path& file) {
    std::error_code ec;
    // The size has to be read before the file goes, and it counts only when this call removed the
    // file.
    const auto size = fs::file_size(file, ec);
    if (!ec && fs::remove(file, ec) && !ec) freed += size;
  };
  for (const auto& file : files)
    if (!used.contains(file.lexically_normal().string())) remove_counted(file);
  for (const auto& file : named) {
    // The file "/v/Mattes/Subjects/s1/a.png" gives "Subjects/s1/a.png", which matches a name
    // stored relative to "Mattes".
    const std::string below = file.lexically_relative(mattes).generic_string();
    if (!used.contains(below) && !used.contains(file.lexically_normal().string()))
      remove_counted(file);
  }
  // Empty folders left directly in "Subjects" go; anything else stays.
  std::error_code ec;
  // This comes after the deletions so that folders they emptied are found too.
  for (fs::directory_iterator it(mattes / "Subjects", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind) && fs::is_empty(it->path(), kind)) fs::remove(it->path(), kind);
  }
  return freed;
}

Result storage_clear_mattes(StorageContext& c) {
  return Answer(nlohmann::json(clear_unused_mattes(c.host)));
}

}  // namespace qm_desktop::commands
