// Replacing a file so that readers see the old bytes or the new ones, never part of them, and
// a crash leaves one of the two.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qm_library::assets {

// Writes `bytes` to a temporary file of its own beside `target` (named `target`'s file name,
// `temp_tag` and a random suffix), flushes it to the device, renames it over `target` and
// flushes the folder. The temporary file is removed when a step before the rename fails.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes,
                                                           std::string_view temp_tag);

// Renames `from` to `to` only when nothing is at `to` (then the error is `file_exists`).
std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

}  // namespace qm_library::assets
