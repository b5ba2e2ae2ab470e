// Arguments of `marker_modify`: only the values given change.
#pragma once

#include <optional>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::marker::marker_modify {

struct MarkerModify {
  MarkerId marker_id{};
  std::optional<std::string> title{};
  std::optional<Time> time{};
  std::optional<model::marker::MarkerKind> kind{};
  // Three states: none keeps the colour, a held none puts back the neutral marker colour, a
  // text sets it.
  std::optional<std::optional<std::string>> color{};
  bool operator==(const MarkerModify&) const = default;
};

const rec::RecordDesc& describe(const MarkerModify*);

// The body (commands/marker/marker_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MarkerModify& args);

}  // namespace qm_core::commands::marker::marker_modify
