// The program's per-user data folder.
#pragma once

#include <filesystem>

namespace qm_library {

// $XDG_DATA_HOME, else the home folder's ".local/share", joined with "app.quillmont". Does not
// create the folder and never fails.
std::filesystem::path data_dir();

}  // namespace qm_library
