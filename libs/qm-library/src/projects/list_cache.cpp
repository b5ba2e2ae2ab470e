/*
 * Keeps cards in one map behind one mutex, which each call holds until it returns.
 */
#include "projects/list_cache.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "fs/path_compare.hpp"

namespace qm_library::projects::list_cache {

namespace fs = std::filesystem;

namespace {

// Keyed by the path as given, not made canonical.
struct Table {
  std::mutex lock;
  std::map<std::string, CachedCard> cards;
};

// Built on first use; the language makes that initialisation thread-safe.
Table& table() {
  static Table t;
  return t;
}

}  // namespace

// A card with another stamp counts as missing but stays until it is replaced or pruned. The answer
// is a copy, so it stays valid after the lock is released.
std::optional<CachedCard> find(const fs::path& package, const FileStamp& stamp) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  const auto it = t.cards.find(package.native());
  if (it == t.cards.end() || !(it->second.stamp == stamp)) return std::nullopt;
  return it->second;
}

void store(const fs::path& package, CachedCard card) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  t.cards.insert_or_assign(package.native(), std::move(card));
}

void prune(const fs::path& folder, const std::vector<fs::path>& keep) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  std::erase_if(t.cards, [&](const auto& entry) {
    const fs::path p(entry.first);
    // Entries outside `folder` stay, so listing one folder doesn't empty the cache of another.
    if (!paths::inside(folder, p)) return false;
    return std::none_of(keep.begin(), keep.end(),
                        [&](const fs::path& k) { return paths::same(k, p); });
  });
}

}  // namespace qm_library::projects::list_cache
