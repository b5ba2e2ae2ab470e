#pragma once

#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core {

// A half-open span of project time: `start` is inside it, `end` the first instant after it.
struct Range {
  Time start{};
  Time end{};
  bool operator==(const Range&) const = default;
};

const rec::RecordDesc& describe(const Range*);

}  // namespace qm_core
