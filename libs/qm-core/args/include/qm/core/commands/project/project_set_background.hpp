// Arguments of `project_set_background`: the canvas colour.
#pragma once

#include <optional>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_set_background {

struct ProjectSetBackground {
  std::optional<std::string> color{};  // "#RRGGBB" or "#RRGGBBAA"; none: the default dark canvas
  bool operator==(const ProjectSetBackground&) const = default;
};

const rec::RecordDesc& describe(const ProjectSetBackground*);

// The body (commands/project/canvas_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectSetBackground& args);

}  // namespace qm_core::commands::project::project_set_background
