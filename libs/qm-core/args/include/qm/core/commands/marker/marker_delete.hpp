// Arguments of `marker_delete`.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::marker::marker_delete {

struct MarkerDelete {
  std::vector<MarkerId> marker_ids{};
  bool operator==(const MarkerDelete&) const = default;
};

const rec::RecordDesc& describe(const MarkerDelete*);

// The body (commands/marker/marker_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MarkerDelete& args);

}  // namespace qm_core::commands::marker::marker_delete
