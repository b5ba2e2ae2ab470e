// Arguments of `zoom_delete`.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::zoom::zoom_delete {

struct ZoomDelete {
  std::vector<ZoomId> zoom_ids{};
  bool operator==(const ZoomDelete&) const = default;
};

const rec::RecordDesc& describe(const ZoomDelete*);

// The body (commands/zoom/zoom_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ZoomDelete& args);

}  // namespace qm_core::commands::zoom::zoom_delete
