// Arguments of `project_set_backdrop`: what fills the canvas.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/project/backdrop.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_set_backdrop {

struct ProjectSetBackdrop {
  std::optional<model::project::Backdrop> backdrop{};  // none: the plain canvas colour
  bool operator==(const ProjectSetBackdrop&) const = default;
};

const rec::RecordDesc& describe(const ProjectSetBackdrop*);

// The body (commands/project/canvas_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectSetBackdrop& args);

}  // namespace qm_core::commands::project::project_set_backdrop
