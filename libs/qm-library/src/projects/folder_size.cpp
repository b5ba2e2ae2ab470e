/*
 * Adds up the byte lengths of a folder's entries at every depth; a folder that can't be opened
 * counts as 0.
 */
#include <sys/stat.h>

#include "qm/library/projects/listing.hpp"

namespace qm_library::projects {

namespace fs = std::filesystem;

std::uint64_t folder_size(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  std::uint64_t total = 0;
  for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) break;
    struct stat st{};
    // lstat measures a symbolic link itself, so a link to a parent folder can't cause endless
    // recursion.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      total += folder_size(it->path());
    else
      total += static_cast<std::uint64_t>(st.st_size);
  }
  return total;
}

}  // namespace qm_library::projects
