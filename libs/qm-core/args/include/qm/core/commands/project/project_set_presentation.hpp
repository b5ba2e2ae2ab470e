// Arguments of `project_set_presentation`: how recorded input shows. Only the parts given
// change.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/project/presentation.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_set_presentation {

struct ProjectSetPresentation {
  std::optional<model::presentation::CursorStyle> cursor{};
  std::optional<model::presentation::KeysStyle> keys{};
  std::optional<model::presentation::SoundsStyle> sounds{};
  std::optional<model::presentation::MixStyle> mix{};
  bool operator==(const ProjectSetPresentation&) const = default;
};

const rec::RecordDesc& describe(const ProjectSetPresentation*);

// The body (commands/project/presentation_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectSetPresentation& args);

}  // namespace qm_core::commands::project::project_set_presentation
