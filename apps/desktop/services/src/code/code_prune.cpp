/*
 * Collects the render keys that projects use and deletes the render folders that none of them
 * names. A folder under the code cache is named by its key, so comparing names with the two key
 * sets settles whether it is in use. The unused ones are sorted newest first and walked once with
 * a running total, which applies the age and size rules in one test.
 */
#include "code/code_prune.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "qm/core/logic/code_layers.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/library/package/package.hpp"
#include "qm/library/projects/listing.hpp"

namespace qm_desktop::code {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kUnusedKept = 2'000'000'000;
constexpr auto kUnusedAge = std::chrono::seconds(86'400);

struct Render {
  fs::path folder;
  fs::file_time_type time;
  std::uint64_t bytes = 0;
};

// Links are left out because is_regular_file follows them and would count the target's bytes. An
// error in the walk ends it with the sum so far.
std::uint64_t folder_bytes(const fs::path& folder) {
  std::uint64_t bytes = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator
           it(folder, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (it->is_regular_file(fec) && !it->is_symlink(fec)) {
      const auto size = it->file_size(fec);
      if (!fec) bytes += size;
    }
  }
  return bytes;
}

}  // namespace

std::set<std::string> code_render_keys(const qm_core::model::project::Project& project) {
  std::set<std::string> keys;
  for (const auto& clip : project.timeline.clips)
    if (const auto job = qm_core::logic::code_layer::inputs(project, clip)) keys.insert(job->key);
  return keys;
}

std::uint64_t prune_code_renders(const fs::path& code_folder,
                                 const std::set<std::string>& open_keys,
                                 const std::set<std::string>& library_keys,
                                 fs::file_time_type now) {
  std::vector<Render> unused;
  std::error_code ec;
  for (fs::directory_iterator it(code_folder, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    // Kept apart from `ec`, which is the loop's condition: trouble with one entry must not end the
    // whole pass.
    std::error_code dec;
    // This also passes over the "<key>.lock" files that lie beside the render folders.
    if (!it->is_directory(dec) || it->is_symlink(dec)) continue;
    const std::string name = it->path().filename().string();
    if (name == "lib" || name == "preview" || name == "pictures" ||
        name.find(".part-") != std::string::npos)
      continue;
    if (open_keys.contains(name) || library_keys.contains(name)) continue;
    Render r{it->path(), {}, folder_bytes(it->path())};
    r.time = fs::last_write_time(it->path() / "done", dec);
    if (dec) r.time = fs::last_write_time(it->path(), dec);
    unused.push_back(std::move(r));
  }
  std::ranges::stable_sort(unused, std::greater{}, &Render::time);
  std::uint64_t kept = 0, freed = 0;
  for (const Render& r : unused) {
    // With renders of 1.5, 0.8 and 0.4 GB, all an hour old, the first is kept, the second would
    // make 2.3 GB and is deleted, and the third is kept at 1.9 GB. A deleted render adds nothing
    // to `kept`.
    if (now - r.time <= kUnusedAge && kept + r.bytes <= kUnusedKept) {
      kept += r.bytes;
      continue;
    }
    std::error_code rec;
    // On an error remove_all answers the largest value, so bytes count as freed only when the
    // whole folder went.
    if (fs::remove_all(r.folder, rec) != static_cast<std::uintmax_t>(-1) && !rec) freed += r.bytes;
  }
  return freed;
}

std::uint64_t prune_program_code_renders(const std::set<std::string>& open_keys,
                                         const fs::path& library) {
  const auto folder = qm_engine::code::code_cache_dir();
  if (!folder) return 0;
  std::set<std::string> library_keys;
  for (const auto& entry : qm_library::projects::library_folder_listing(library))
    if (const auto project = qm_library::package::open_project_package_simple(entry.path))
      library_keys.merge(code_render_keys(*project));
  return prune_code_renders(*folder, open_keys, library_keys, fs::file_time_type::clock::now());
}

}  // namespace qm_desktop::code
