/*
 * Moves library files into one of the library's folders while keeping the index in step, and finds
 * a file again from a path it no longer has. A move renames on disk first, then carries the labels
 * to the file's new key and records old key to new key; the index is saved once, after the last
 * file. Looking up a lost path tries those records first, then a search by file name.
 */
#include "qm/library/assets/move.hpp"

#include <string>

#include "assets/index_update.hpp"
#include "fs/path_compare.hpp"
#include "fs/posix_file.hpp"
#include "qm/library/assets/keys.hpp"

namespace qm_library::assets {

namespace fs = std::filesystem;

namespace {

bool exists_at(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::status(p, ec));
}

// Renames `source` into `folder` under its own name or the first free numbered one.
std::expected<fs::path, std::error_code> move_into(const fs::path& source, const fs::path& folder) {
  std::string stem = source.stem().native();
  if (stem.empty() || stem == "." || stem == "..") stem = "File";
  const std::string suffix = source.extension().native();
  // With "clip.mov" taken, the names tried are "clip 2.mov", then "clip 3.mov" and so on.
  for (unsigned n = 1;; ++n) {
    fs::path candidate =
        folder / (n == 1 ? stem + suffix : stem + " " + std::to_string(n) + suffix);
    if (exists_at(candidate)) continue;
    // A link whose target is gone passes the check above, and a name can be taken in between; the
    // rename refuses both with file_exists and the next number is tried.
    const std::error_code ec = posix::rename_no_replace(source, candidate);
    if (!ec) return candidate;
    if (ec != std::errc::file_exists) return std::unexpected(ec);
  }
}

void find_by_name(const fs::path& folder, const fs::path& name, int depth,
                  std::vector<fs::path>& found) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    const fs::path file = entry.path().filename();
    if (file.native().starts_with('.')) continue;
    std::error_code sec;
    const fs::file_status st = entry.status(sec);
    if (sec) continue;
    if (fs::is_directory(st)) {
      // The search starts with depth 1 at the root, so it reaches root/a/b/c but no deeper. The
      // bound also ends a walk through folder links that form a loop.
      if (depth < 4) find_by_name(entry.path(), name, depth + 1, found);
    } else if (fs::is_regular_file(st) && file == name) {
      found.push_back(entry.path());
    }
  }
}

}  // namespace

std::expected<Moved, AssetError> move_assets(const fs::path& root, std::span<const fs::path> paths,
                                             std::string_view folder) {
  auto dest = folder_path(root, folder);
  if (!dest) return std::unexpected(AssetError::message(std::move(dest.error())));
  std::error_code ec;
  fs::create_directories(*dest, ec);
  if (ec) return std::unexpected(AssetError::io(ec));
  const IndexRead loaded = read_index(root);
  Index index = loaded.index;
  Moved out;
  for (const fs::path& source : paths) {
    auto old_key = relative_key(root, source);
    if (!old_key) return std::unexpected(AssetError::message(std::move(old_key.error())));
    if (paths::same(source.parent_path(), *dest)) {
      out.paths.push_back(source);
      continue;
    }
    auto target = move_into(source, *dest);
    if (!target) return std::unexpected(AssetError::io(target.error()));
    auto new_key = relative_key(root, *target);
    if (!new_key) return std::unexpected(AssetError::message(std::move(new_key.error())));
    if (auto it = index.items.find(*old_key); it != index.items.end()) {
      Labels labels = std::move(it->second);
      index.items.erase(it);
      index.items.insert_or_assign(*new_key, std::move(labels));
    }
    // A file now lives at the new key, so a record leading away from it is stale. With A to B
    // recorded, moving B back to A would otherwise turn that record into A to A.
    index.moved.erase(*new_key);
    // Keeps every record one step long: with A to B recorded, moving B to C gives A to C as well
    // as B to C, so a lookup needs no chain.
    for (auto& [from, to] : index.moved)
      if (to == *old_key) to = *new_key;
    index.moved[*old_key] = *new_key;
    out.paths.push_back(std::move(*target));
  }
  auto saved = save_over(root, loaded, index);
  if (!saved) return std::unexpected(std::move(saved.error()));
  out.kept_index = std::move(*saved);
  return out;
}

std::optional<fs::path> find_moved(const fs::path& root, const fs::path& path) {
  const auto key = relative_key(root, path);
  if (!key) return std::nullopt;
  if (exists_at(path)) return std::nullopt;
  const Index index = load_index(root);
  if (auto it = index.moved.find(*key); it != index.moved.end()) {
    const fs::path target = root / fs::path(it->second);
    std::error_code ec;
    if (fs::is_regular_file(target, ec)) return target;
  }
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::vector<fs::path> found;
  find_by_name(root, name, 1, found);
  // Two files of the same name leave no way to tell which one was meant, so only a single match
  // counts.
  if (found.size() == 1) return found.front();
  return std::nullopt;
}

}  // namespace qm_library::assets
