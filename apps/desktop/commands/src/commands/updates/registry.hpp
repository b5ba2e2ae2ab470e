// The update service and the notices of a running program, made at first use. The first use of
// the update service merges the version record with the running version.
#pragma once

#include <filesystem>

namespace qm_desktop::services {
class Host;
}
namespace qm_desktop::notices {
class Notices;
}

namespace qm_desktop::commands {

class UpdateService;

// The program the service and the notices belong to: its host, and the folders that tell it
// apart from an earlier program made at the same address (test programs, one after another).
struct UpdateOwner {
  services::Host& host;
  std::filesystem::path config_dir;
  std::filesystem::path projects_folder;
};

UpdateService& update_service(const UpdateOwner& owner);
notices::Notices& app_notices(const UpdateOwner& owner);
// When the program exits: a downloaded update is installed unless "about.installOnQuit" is
// false.
void install_update_at_exit(const UpdateOwner& owner);

}  // namespace qm_desktop::commands
