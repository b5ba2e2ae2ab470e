// Arguments of `project_set_template_use`: which project template built the project.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/project/presentation.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_set_template_use {

struct ProjectSetTemplateUse {
  std::optional<model::presentation::TemplateUse> template_use{};  // none clears it
  bool operator==(const ProjectSetTemplateUse&) const = default;
};

const rec::RecordDesc& describe(const ProjectSetTemplateUse*);

// The body (commands/project/presentation_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectSetTemplateUse& args);

}  // namespace qm_core::commands::project::project_set_template_use
