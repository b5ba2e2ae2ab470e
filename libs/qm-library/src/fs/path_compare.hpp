// Paths compared component by component: repeated separators, "." steps and a trailing
// separator make no difference. Only `same` touches the disk, and only for paths that differ.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace qm_library::paths {

// The root "/" when absolute, then the names.
std::vector<std::filesystem::path> components(const std::filesystem::path& path);

// Equal component by component, or else both resolve to one real path (links followed).
bool same(const std::filesystem::path& a, const std::filesystem::path& b);

// The components of `path` after those of `prefix`; none when `path` doesn't start with it.
std::optional<std::vector<std::filesystem::path>> after(const std::filesystem::path& prefix,
                                                        const std::filesystem::path& path);

bool starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);

// `path` with the components of `prefix` taken off its front; `path` must start with `prefix`.
std::filesystem::path rest(const std::filesystem::path& path, const std::filesystem::path& prefix);

// `path` lies inside `folder` (and is not the folder itself).
bool inside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace qm_library::paths
