/*
 * Compares paths by their components instead of their text, so "lib" is not a prefix of
 * "library/a". The prefix functions all rest on one helper that strips the leading components.
 */
#include "fs/path_compare.hpp"

#include <algorithm>
#include <system_error>

namespace qm_library::paths {

namespace fs = std::filesystem;

// "a//b/./c/" gives a, b, c; the trailing separator shows up as an empty part. A ".." step is
// kept, as dropping it could change the meaning across links.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const fs::path& part : path) {
    if (part.empty() || part == ".") continue;
    out.push_back(part);
  }
  return out;
}

bool same(const fs::path& a, const fs::path& b) {
  if (a.native() == b.native() || components(a) == components(b)) return true;
  // Spellings through links or ".." steps: the same when both resolve to one real path. Only
  // then is the disk asked.
  std::error_code ea, eb;
  const fs::path ra = fs::canonical(a, ea);
  const fs::path rb = fs::canonical(b, eb);
  // A path that doesn't exist fails to resolve, and then the two count as different.
  return !ea && !eb && ra.native() == rb.native();
}

std::optional<std::vector<fs::path>> after(const fs::path& prefix, const fs::path& path) {
  const auto head = components(prefix);
  auto all = components(path);
  // The size test comes first because std::equal reads as many parts of `all` as `head` has.
  if (all.size() < head.size() || !std::equal(head.begin(), head.end(), all.begin()))
    return std::nullopt;
  all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(head.size()));
  return all;
}

bool starts_with(const fs::path& path, const fs::path& prefix) {
  return after(prefix, path).has_value();
}

// Empty both when the paths are equal and when `prefix` doesn't match.
fs::path rest(const fs::path& path, const fs::path& prefix) {
  fs::path out;
  if (const auto parts = after(prefix, path))
    for (const fs::path& part : *parts) out /= part;
  return out;
}

bool inside(const fs::path& folder, const fs::path& path) {
  const auto parts = after(folder, path);
  return parts && !parts->empty();
}

}  // namespace qm_library::paths
