/*
 * Turns a path stored in a project into a file path, joining a relative one to the package folder
 * when there is one.
 */
#include "library/project_file.hpp"

namespace qm_desktop::library {

namespace fs = std::filesystem;

std::optional<fs::path> project_file(const std::optional<fs::path>& package,
                                     const std::string& stored) {
  if (stored.empty() || stored.starts_with("qm:")) return std::nullopt;
  const fs::path p(stored);
  if (p.is_absolute()) return p;
  if (package) return *package / p;
  return std::nullopt;
}

}  // namespace qm_desktop::library
