/*
 * Walks the library folder and turns its media files into assets, and its sub-folders into a list
 * of keys. list_assets loads the index once and lends it to Walk, which gives a file its stored
 * label or, failing that, a guessed kind. Both walks pass over hidden entries and go at most three
 * folders below the root, which also ends loops made by linked folders.
 */
#include "qm/library/assets/listing.hpp"

#include <algorithm>

#include "qm/library/assets/index.hpp"
#include "qm/library/assets/keys.hpp"

namespace qm_library::assets {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> sorted_entries(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that can't be opened counts as empty, so one bad folder doesn't stop the walk.
  if (ec) return out;
  for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  // Directory order is arbitrary; sorting by bytes makes the listing repeatable.
  std::sort(out.begin(), out.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return out;
}

bool hidden(const fs::path& p) { return p.filename().native().starts_with('.'); }

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// "Brands/Acme/Logos" gives "Acme"; "Brands" alone has no slash after it and gives none.
std::optional<std::string> brand_of(const std::string& folder) {
  constexpr std::string_view prefix = "Brands/";
  if (!folder.starts_with(prefix)) return std::nullopt;
  const std::string rest = folder.substr(prefix.size());
  return rest.substr(0, rest.find('/'));
}

// Holds references only, so what it is built from has to outlive the walk.
struct Walk {
  const fs::path& root;
  const Index& index;
  const DurationProbe& probe;
  std::vector<LibraryAsset>& out;

  void folder(const fs::path& dir, int depth) {
    for (const fs::path& entry : sorted_entries(dir)) {
      if (hidden(entry)) continue;
      if (is_folder(entry)) {
        // The root is depth 0, so "a/b/c/x.png" is found and "a/b/c/d/x.png" isn't.
        if (depth < 3) folder(entry, depth + 1);
        continue;
      }
      const auto cls = media_class(entry);
      if (!cls) continue;
      auto key = relative_key(root, entry);
      if (!key) continue;
      LibraryAsset asset;
      asset.path = entry;
      asset.media_class = *cls;
      const auto slash = key->rfind('/');
      asset.folder = slash == std::string::npos ? std::string() : key->substr(0, slash);
      asset.brand = brand_of(asset.folder);
      const auto it = index.items.find(*key);
      if (it != index.items.end()) asset.tags = it->second.tags;
      // A stored category counts only when it is a known kind; otherwise the kind is guessed,
      // while the tags are kept.
      if (it != index.items.end() && it->second.category && is_kind(*it->second.category)) {
        asset.kind = *it->second.category;
        asset.labelled = true;
      } else {
        // The probe runs only for files without a usable label.
        const std::optional<double> secs = probe ? probe(entry) : std::nullopt;
        asset.kind = guess_kind(entry, *cls, secs);
      }
      out.push_back(std::move(asset));
    }
  }
};

void collect_folders(const fs::path& root, const fs::path& dir, int depth,
                     std::vector<std::string>& out) {
  if (depth >= 4) return;
  for (const fs::path& entry : sorted_entries(dir)) {
    if (hidden(entry) || !is_folder(entry)) continue;
    if (auto key = relative_key(root, entry)) out.push_back(std::move(*key));
    collect_folders(root, entry, depth + 1, out);
  }
}

}  // namespace

std::vector<LibraryAsset> list_assets(const fs::path& root, const DurationProbe& probe) {
  const Index index = load_index(root);
  std::vector<LibraryAsset> out;
  Walk{root, index, probe, out}.folder(root, 0);
  return out;
}

std::vector<std::string> list_folders(const fs::path& root) {
  std::vector<std::string> out;
  collect_folders(root, root, 1, out);
  // Drops only the "Brands" folder itself; the folders below it stay in the list.
  std::erase(out, std::string("Brands"));
  // The walk puts "a/b" before "a-b", but as plain text "a-b" comes first, hence the sort over
  // whole keys.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qm_library::assets
