// The update service and the notices of a running program, made at first use. The first use of
// the update service merges the version record with the running version.
#pragma once

namespace qm_desktop::app {
class App;
}
namespace qm_desktop::notices {
class Notices;
}

namespace qm_desktop::updates {

class UpdateService;

UpdateService& update_service(app::App& app);
notices::Notices& app_notices(app::App& app);
// When the program exits: a downloaded update is installed unless "about.installOnQuit" is
// false.
void install_update_at_exit(app::App& app);

}  // namespace qm_desktop::updates
