// Stored absolute paths inside a project's JSON, rewritten when the package moved.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qm_library::package {

// Gives the new path for a stored path text, or none to leave it.
using PathRule = std::function<std::optional<std::filesystem::path>(std::string_view)>;

// Offers every path-like text of `value` (an absolute Unix path, a "\\" path or a drive-letter
// path; member names never) to `rule` and replaces it by the path the rule gives.
void rewrite_path_strings(nlohmann::json& value, const PathRule& rule);
// The same for one text: true with `out` set to the text that takes its place.
bool rewrite_path_string(std::string_view text, const PathRule& rule, std::string& out);

// A path that no longer exists but whose file is found inside `package` (the package was moved,
// copied or renamed): that file's path; otherwise none.
std::optional<std::filesystem::path> relocate_into_package(const std::filesystem::path& package,
                                                           std::string_view text);

}  // namespace qm_library::package
