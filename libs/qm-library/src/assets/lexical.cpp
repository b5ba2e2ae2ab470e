/*
 * Compares paths by their components as written, without asking the file system, so links aren't
 * resolved and ".." stays an ordinary component. The comparisons rest on components(), which makes
 * "/a/./b/" the same as "/a/b".
 */
#include "assets/lexical.hpp"

#include <algorithm>

namespace qm_library::assets::lexical {

namespace fs = std::filesystem;

std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const fs::path& part : path) {
    if (part.empty() || part == ".") continue;
    out.push_back(part);
  }
  return out;
}

bool same(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

std::optional<std::vector<fs::path>> after(const fs::path& prefix, const fs::path& path) {
  const auto head = components(prefix);
  auto all = components(path);
  // Whole components are compared, so "/a/bc" doesn't count as lying under "/a/b".
  if (all.size() < head.size() || !std::equal(head.begin(), head.end(), all.begin()))
    return std::nullopt;
  all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(head.size()));
  return all;
}

bool inside(const fs::path& folder, const fs::path& path) {
  const auto rest = after(folder, path);
  // An empty rest means the folder itself, which isn't inside itself.
  return rest && !rest->empty();
}

}  // namespace qm_library::assets::lexical
