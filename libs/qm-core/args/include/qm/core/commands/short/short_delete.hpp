// Arguments of `short_delete`.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::shorts::short_delete {

struct ShortDelete {
  std::vector<ShortId> short_ids{};
  bool operator==(const ShortDelete&) const = default;
};

const rec::RecordDesc& describe(const ShortDelete*);

// The body (commands/short/short_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShortDelete& args);

}  // namespace qm_core::commands::shorts::short_delete
