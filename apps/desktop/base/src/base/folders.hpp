// The desktop's own folders, on top of the program's shared ones (qm/core/folders.hpp).
#pragma once

#include <filesystem>

namespace qm_desktop::base {

// The person's pictures folder (XDG "PICTURES"), else the home's "Pictures".
std::filesystem::path pictures_dir();
// Where new projects go unless "general.projectsFolder" says otherwise: "Projects" in the
// program's videos folder.
std::filesystem::path default_projects_folder();
// The data folder's "logs": the crash log and the launch markers.
std::filesystem::path logs_dir();

}  // namespace qm_desktop::base
