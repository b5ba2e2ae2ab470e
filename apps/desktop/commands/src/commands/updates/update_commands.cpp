#include "commands/updates/update_commands.hpp"

#include <cstdlib>
#include <string_view>

#include "services/host.hpp"
#include "shell/shell.hpp"
#include "web/asset_scope.hpp"
#include "app/window_close.hpp"
#include "base/folders.hpp"
#include "notices/notices.hpp"
#include "qm/core/folders.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "updates/at_risk.hpp"
#include "updates/go_back.hpp"
#include "commands/updates/registry.hpp"
#include "commands/updates/service.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

Result update_check(UpdatesContext& c) {
  commands::update_service(c.owner).check_and_download(true);
  return json(nullptr);
}

Result update_status(UpdatesContext& c) {
  return updates::to_json(commands::update_service(c.owner).updates().status());
}

Result update_restart(UpdatesContext& c) {
  // The main window's close steps: the project saved and remembered, the launch settled.
  app::on_window_close(c.owner.host, "main", base::logs_dir());
  // Installed as the kind this copy was installed as: a copy run from its build folder installs
  // nothing (a package of another kind would be laid over the system's own).
  const std::string kind(updates::bundle_kind_name(updates::running_bundle_kind()));
  if (commands::update_service(c.owner).updates().install_pending(updates::system_installer(),
                                                                  kind)) {
    c.owner.host.shell().quit();
    return json(nullptr);
  }
  return reject(
      base::app_error_coded("update.installFailed", {}, "the update couldn't be installed"));
}

Result version_updates_resume(UpdatesContext& c) {
  auto& service = commands::update_service(c.owner);
  if (service.resume_updates()) (void)c.owner.host.settings().put("about.autoUpdate", true);
  service.check_and_download(true);
  return json(nullptr);
}

Result version_go_back_projects(UpdatesContext& c) {
  const updates::Versions v = commands::update_service(c.owner).versions_snapshot();
  json out = json::array();
  if (!v.previous) return out;
  for (const auto& p :
       updates::list_projects_at_risk(c.owner.host.state().library_folder(), *v.previous))
    out.push_back(updates::to_json(p));
  return out;
}

Result version_go_back_cancel(UpdatesContext& c) {
  commands::update_service(c.owner).go_back_cancel.store(true);
  return json(nullptr);
}

Result update_wrong_chip(UpdatesContext&) {
  const char* flag = std::getenv("QM_WRONG_CHIP");
  return Answer(nlohmann::json(flag != nullptr && std::string_view(flag) == "1"));
}

Result announcements_list(UpdatesContext& c) {
  // The page shows the notices' pictures from the cache folder in use, which a moved cache
  // leaves outside the scope the window starts with.
  c.owner.host.asset_scope().allow_folder(qm_core::folders::cache_dir() / "notices");
  return notices::to_json(commands::app_notices(c.owner).list());
}

}  // namespace qm_desktop::commands
