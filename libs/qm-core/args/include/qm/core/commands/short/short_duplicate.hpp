// Arguments of `short_duplicate`.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::shorts::short_duplicate {

struct ShortDuplicate {
  ShortId short_id{};
  std::optional<model::project::Aspect> aspect{};  // none: the same
  bool operator==(const ShortDuplicate&) const = default;
};

const rec::RecordDesc& describe(const ShortDuplicate*);

// The body (commands/short/short_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShortDuplicate& args);

}  // namespace qm_core::commands::shorts::short_duplicate
