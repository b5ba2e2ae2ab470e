// Arguments of the `marker_add` edit command.
#pragma once

#include <optional>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::marker::marker_add {

// The arguments of the `marker_add` edit command.
struct MarkerAdd {
  model::marker::MarkerKind kind = model::marker::MarkerKind::chapter;
  Time time{};
  std::string title{};
  std::optional<Time> range_end{};
  std::optional<std::string> color{};
  bool operator==(const MarkerAdd&) const = default;
};

const rec::RecordDesc& describe(const MarkerAdd*);

// The body (commands/marker/marker_add_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MarkerAdd& args);

}  // namespace qm_core::commands::marker::marker_add
