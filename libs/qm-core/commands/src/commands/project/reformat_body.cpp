/*
 * Works out the edits that take a project to another canvas aspect and returns them as a change
 * list; the given project stays untouched. The reformat command hands the whole job to the
 * reformat logic. The aspect command edits a copy in two passes, compares it with the original and
 * then adds the aspect itself.
 */
#include "commands/body.hpp"
#include "qm/core/commands/project/project_reformat.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"

#include <utility>

#include "commands/preset/items.hpp"
#include "logic/reformat.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::project {

namespace project_reformat {

Result run(const Project& project, const ProjectReformat& args) {
  return logic::reformat::reformat_changes(project, args.aspect, args.fit);
}

}  // namespace project_reformat

namespace project_set_aspect {

Result run(const Project& project, const ProjectSetAspect& args) {
  if (args.aspect == project.aspect) return edit::ChangeList{};
  Project after = project;
  after.aspect = args.aspect;
  // Catalogue items are rebuilt for the new canvas first; the other passes leave them be.
  auto rest = preset::reflow_catalogue_items(after, project.aspect, std::nullopt);
  if (!rest) return std::unexpected(std::move(rest.error()));
  logic::reformat::reflow_for_aspect(after, project.aspect, *rest);
  auto out = logic::reformat::changes_between(project, after);
  // `project.aspect` is still the old value here, because the copy alone was edited.
  out.push_back(edit::change::AspectChanged{project.aspect, args.aspect});
  return out;
}

}  // namespace project_set_aspect

}  // namespace qm_core::commands::project
