// What the tool layer tells the edit document about an agent's edits: on whose behalf they are
// made, what they may change, and the review they join. The person's own edits have none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/project/edit_aspect.hpp"

namespace qm_core::edit {

// What a guarded edit may change.
struct EditScope {
  std::vector<model::project::EditAspect> allow{};  // empty: every aspect
  std::optional<std::vector<ClipId>> clip_ids{};  // none: any clip; new clips are always allowed
  std::optional<std::string> label{};          // named in refusals
  bool operator==(const EditScope&) const = default;
};

// The review change an undo step belongs to.
struct ReviewTag {
  std::uint64_t review_id = 0;
  std::uint64_t change_id = 0;
  bool operator==(const ReviewTag&) const = default;
};

// The review change that the steps made under a context are filed as.
struct ReviewPart {
  ReviewTag tag{};
  std::string label{};   // the change's
  std::string source{};  // the review's: "assistant", an agent's client label
  bool operator==(const ReviewPart&) const = default;
};

struct EditContext {
  std::optional<std::uint64_t> owner{};  // the agent run
  std::optional<EditScope> scope{};
  std::optional<ReviewPart> review{};
  bool operator==(const EditContext&) const = default;
};

}  // namespace qm_core::edit
