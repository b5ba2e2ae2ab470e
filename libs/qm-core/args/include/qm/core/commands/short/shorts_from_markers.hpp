// Arguments of `shorts_from_markers`: one short per marked part.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::shorts::shorts_from_markers {

struct ShortsFromMarkers {
  std::optional<model::marker::MarkerKind> kind{};  // none: chapters and every range marker
  std::optional<model::project::Aspect> aspect{};   // none: the project's
  bool operator==(const ShortsFromMarkers&) const = default;
};

const rec::RecordDesc& describe(const ShortsFromMarkers*);

// The body (commands/short/short_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShortsFromMarkers& args);

}  // namespace qm_core::commands::shorts::shorts_from_markers
