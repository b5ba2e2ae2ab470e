// The program's folders and file names: configuration, data, cache, the user's videos, saved
// presets ("shots") and stickers; the pointer files through which the person moves the cache and
// presets folders; files installed beside the program; and safe file names. Nothing here makes
// a folder except the two pointer writers, and the folder functions never fail.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qm_core::folders {

using Path = std::filesystem::path;

// HOME, else USERPROFILE, else empty.
Path home_dir();
// The XDG folders (an unset or relative variable falls back to the home's usual place), each
// joined with "app.quillmont".
Path config_dir();
Path data_dir();
Path default_cache_dir();
// The XDG_VIDEOS_DIR entry of user-dirs.dirs (else the home's "Videos"), joined with "Quillmont".
Path videos_dir();
Path default_presets_dir();  // videos_dir/Shots
// cache_dir/Stickers: a sticker's picture is written there when the sticker is used, so
// nothing lands in the person's videos folder that they didn't ask for.
Path stickers_dir();
// A built-in sticker's picture: <id>.png, in stickers_dir.
std::string sticker_file_name(std::string_view id);
Path sticker_file_path(std::string_view id);

// QM_CACHE_DIR as it is, else the absolute path in data_dir/cache-folder.txt; none otherwise.
std::optional<Path> configured_cache_dir();
// The configured cache folder as it was at this process's first call, else default_cache_dir.
Path cache_dir();
// The absolute path in data_dir/presets-folder.txt; none otherwise.
std::optional<Path> presets_dir_from_pointer();
// QM_PRESETS_DIR as it is, else the pointer file's folder, else default_presets_dir.
Path presets_dir();

// Write (replacing through a rename) or, given none, remove the pointer file.
std::expected<void, std::error_code> set_cache_dir_pointer(const std::optional<Path>& folder);
// The same for the presets pointer, written in place.
std::expected<void, std::error_code> set_presets_dir_pointer(const std::optional<Path>& folder);

// The first of <program folder>/name, ../lib/Quillmont/name and ../lib/Quillmont/lib/name that
// exists; none when none does or the program's own path is unknown.
std::optional<Path> program_resource_path(std::string_view name);

// `text` made safe as a file name on every common system: reserved and control characters as
// "-", no leading dots, no trailing dots or spaces, reserved device names prefixed with "_".
std::string safe_file_name(std::string_view text);

}  // namespace qm_core::folders
