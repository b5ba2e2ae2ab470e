/*
 * Compares an edited copy of the presentation with the stored one as a whole, so an edit that ends
 * where it began records nothing.
 */
#include "commands/project/presentation_change.hpp"

#include <utility>

#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::project {

using model::presentation::Presentation;

edit::ChangeList presentation_change(const Project& project, Presentation after) {
  edit::ChangeList out;
  if (!(after == project.presentation))
    edit::push_presentation_changed(out, project.presentation, std::move(after));
  return out;
}

}  // namespace qm_core::commands::project
