// Arguments of `clip_set_privacy`.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/privacy.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_privacy {

struct ClipSetPrivacy {
  std::vector<ClipId> clip_ids{};
  std::optional<std::vector<model::clip::PrivacyFind>> finds{};  // none keeps the list
  std::optional<model::clip::Privacy> style{};                   // none keeps the look
  bool operator==(const ClipSetPrivacy&) const = default;
};

const rec::RecordDesc& describe(const ClipSetPrivacy*);

// The body (commands/clip/clip_set_privacy_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetPrivacy& args);

}  // namespace qm_core::commands::clip::clip_set_privacy
