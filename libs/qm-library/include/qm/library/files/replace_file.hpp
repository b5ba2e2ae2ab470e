// Replacing a small file whole (settings, records): written to a temporary beside it, flushed
// and renamed over it, so a reader or a crash sees the old bytes or the new, never part.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qm_library::files {

// The temporary is named after the file, `temp_tag` and a random suffix; it never stays behind.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view bytes,
                                                  std::string_view temp_tag = ".tmp");

}  // namespace qm_library::files
