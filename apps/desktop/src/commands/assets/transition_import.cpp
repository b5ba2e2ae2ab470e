#include "commands/assets/transition_import.hpp"

#include "app/app.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/transition/transition_effect_add.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/effects/effect_files.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

Result transition_effect_import(Context& c) {
  const auto package = c.app.state().project_path();
  if (!package)
    return reject(app::app_error_coded("project.saveFirst", {},
                                       "Save the project first, so the effect can go with it."));
  auto effect = qm_mcp::effect_files::import_effect_file(*package, c.args.at<std::string>("path"));
  if (!effect) return reject(app::app_error_internal(effect.error()));
  // The same check the edit command makes, on the project as it stands; the project itself is
  // left as it is: adding the effect is the page's next step.
  qm_core::model::project::Project project;
  {
    auto doc = c.app.state().lock_document();
    project = doc->project();
  }
  const qm_core::commands::CommandCall add(
      qm_core::commands::transition::transition_effect_add::TransitionEffectAdd{*effect});
  if (auto checked = add.apply(project); !checked) return reject(app::app_error_internal(checked.error().message()));
  return qm_core::rec::to_tree(*effect);
}

}  // namespace qm_desktop::commands
