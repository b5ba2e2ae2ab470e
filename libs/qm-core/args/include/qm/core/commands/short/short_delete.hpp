// Arguments of `short_delete`.
#pragma once

#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::shorts::short_delete {

struct ShortDelete {
  std::vector<ShortId> short_ids{};
  bool operator==(const ShortDelete&) const = default;
};

const rec::RecordDesc& describe(const ShortDelete*);

}  // namespace qm_core::commands::shorts::short_delete
