// Paths as text and paths compared component by component.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm_library::package {

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal invalid
// prefix, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);
inline std::string path_text(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

// The components of a path as compared: the root "/" when absolute, then the names; repeated
// and trailing slashes and "." steps after the first component do not count.
std::vector<std::string> path_components(const std::filesystem::path& p);

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
bool path_starts_with(const std::filesystem::path& p, const std::filesystem::path& prefix);
// `p` with the components of `prefix` taken off its front; `p` must start with `prefix`.
std::filesystem::path path_rest(const std::filesystem::path& p,
                                const std::filesystem::path& prefix);

}  // namespace qm_library::package
