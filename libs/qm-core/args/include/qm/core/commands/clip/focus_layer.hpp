// Arguments of `focus_layer_add`.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/blur.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::focus_layer {

struct FocusLayerAdd {
  std::optional<Time> start{};
  std::optional<Time> duration{};
  std::optional<ClipId> above{};
  std::optional<model::focus::Focus> focus{};  // band, spot or fade; none: a band across the middle
  bool operator==(const FocusLayerAdd&) const = default;
};

const rec::RecordDesc& describe(const FocusLayerAdd*);

// The body (commands/clip/focus_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const FocusLayerAdd& args);

}  // namespace qm_core::commands::clip::focus_layer
