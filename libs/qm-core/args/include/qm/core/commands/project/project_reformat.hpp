// Arguments of `project_reformat`: a new canvas shape with the layers refitted.
#pragma once

#include <cstdint>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_reformat {

// How layers fit a new canvas shape.
enum class ReformatFit : std::uint8_t { fit, fill, keep };

struct ProjectReformat {
  model::project::Aspect aspect{};
  ReformatFit fit = ReformatFit::fit;
  bool operator==(const ProjectReformat&) const = default;
};

const rec::EnumDesc& describe(const ReformatFit*);
const rec::RecordDesc& describe(const ProjectReformat*);

// The body (commands/project/reformat_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectReformat& args);

}  // namespace qm_core::commands::project::project_reformat
