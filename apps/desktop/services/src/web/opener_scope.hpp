// Which window may open which address or file with the desktop's default handler. The windows
// of the shared group may open the named sites' pages and mail links; "main" also any web
// address; every window files below the home folder. Showing an item in its folder is allowed
// for every window of the group.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm_desktop::web {

// A case-sensitive glob over the whole text: "*" is any run of characters, also none.
bool glob_match(std::string_view pattern, std::string_view text);

// Whether the window label is one of the program's shared window group ("pick-*" included).
bool in_shared_window_group(std::string_view label);

// "Not allowed to open url <url>" when no scope of the window admits it.
std::expected<void, std::string> check_open_url(std::string_view label, std::string_view url);
// "Not allowed to open path <path>" outside the home folder.
std::expected<void, std::string> check_open_path(std::string_view label,
                                                 const std::filesystem::path& path,
                                                 const std::filesystem::path& home);

}  // namespace qm_desktop::web
