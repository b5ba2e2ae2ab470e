// The cache prune's code-layer step: finished renders that no project uses are deleted, whole,
// once they are over a day old or past 2 GB of such renders, the newest kept first. Renders of
// the open project are never touched, nor those of projects in the library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "qm/core/model/project/project.hpp"

namespace qm_desktop::code {

// The render keys of the project's code layers.
std::set<std::string> code_render_keys(const qm_core::model::project::Project& project);

// Deletes the unused renders under `code_folder` (every sub-folder but "lib", "preview",
// "pictures" and half-written ".part-" ones); answers the bytes deleted. A render's time is that
// of its "done" marker, else of its folder.
std::uint64_t prune_code_renders(const std::filesystem::path& code_folder,
                                 const std::set<std::string>& open_keys,
                                 const std::set<std::string>& library_keys,
                                 std::filesystem::file_time_type now);

// The same over the program's code folder, with the keys of every project package in
// `library` gathered first; nothing when the program has no code folder.
std::uint64_t prune_program_code_renders(const std::set<std::string>& open_keys,
                                         const std::filesystem::path& library);

}  // namespace qm_desktop::code
