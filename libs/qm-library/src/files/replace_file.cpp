/*
 * Passes a whole-file replacement on to posix::write_file_atomically and returns its result
 * unchanged, so readers see old bytes or new ones.
 */
#include "qm/library/files/replace_file.hpp"

#include "fs/atomic_write.hpp"

namespace qm_library::files {

std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view bytes,
                                                  std::string_view temp_tag) {
  return posix::write_file_atomically(target, bytes, temp_tag);
}

}  // namespace qm_library::files
