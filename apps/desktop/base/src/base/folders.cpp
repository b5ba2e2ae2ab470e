#include "base/folders.hpp"

#include <glib.h>

#include "qm/core/folders.hpp"

namespace qm_desktop::base {

std::filesystem::path pictures_dir() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) return dir;
  return qm_core::folders::home_dir() / "Pictures";
}

std::filesystem::path default_projects_folder() {
  return qm_core::folders::videos_dir() / "Projects";
}

std::filesystem::path logs_dir() { return qm_core::folders::data_dir() / "logs"; }

}  // namespace qm_desktop::base
