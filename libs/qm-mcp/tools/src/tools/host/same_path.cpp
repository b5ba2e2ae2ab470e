/*
 * Tells whether two paths name the same file, trying the spellings first and the disk only when
 * they differ.
 */
#include "qm/mcp/tools/same_path.hpp"

#include <system_error>

namespace qm_mcp {

namespace fs = std::filesystem;

namespace {

// "." components dropped and a trailing separator ignored; ".." stays a component.
fs::path without_dots(const fs::path& p) {
  fs::path out;
  for (const fs::path& part : p) {
    // `/a/./b/` and `/a/b` both become `/a/b`.
    if (part == "." || part.empty()) continue;
    out /= part;
  }
  return out;
}

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) {
  if (a.native() == b.native()) return true;
  if (without_dots(a) == without_dots(b)) return true;
  std::error_code ea, eb;
  const fs::path ra = fs::canonical(a, ea);
  const fs::path rb = fs::canonical(b, eb);
  // Two paths that still differ in spelling match only if both exist.
  return !ea && !eb && ra.native() == rb.native();
}

}  // namespace qm_mcp
