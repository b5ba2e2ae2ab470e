// Arguments of `fillers_remove`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::captions::fillers_remove {

struct FillersRemove {
  std::optional<MediaId> media_id{};  // none: every transcribed speech media
  std::vector<std::string> words{};   // on top of the built-in list and the brand's own
  bool operator==(const FillersRemove&) const = default;
};

const rec::RecordDesc& describe(const FillersRemove*);

// The body (commands/captions/fillers_remove_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const FillersRemove& args);

}  // namespace qm_core::commands::captions::fillers_remove
