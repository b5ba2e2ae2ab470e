// Files kept in a synced folder whose content may not be on the computer yet: a sync service
// leaves a placeholder named ".<name>.icloud" in their place until it downloads them.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace qm_desktop::library {

// The placeholder's path for a file; none when the path has no (UTF-8) file name.
std::optional<std::filesystem::path> synced_placeholder_path(const std::filesystem::path& path);
// For a placeholder's path, the file it stands for; none for any other path.
std::optional<std::filesystem::path> synced_real_path(const std::filesystem::path& path);
// Makes sure the file's content is here: waits (checking every 100 ms) up to `limit` for a file
// that only has its placeholder, then reads one byte of it. True when the file exists and could
// be read; never fails otherwise.
bool synced_file_fetch(const std::filesystem::path& path, std::chrono::milliseconds limit);

}  // namespace qm_desktop::library
