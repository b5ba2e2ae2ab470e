// What the tool layer tells the edit document about an agent's edits: on whose behalf they are
// made, what they may change, and the review they join. The person's own edits have none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/project/edit_aspect.hpp"

namespace qm_core::edit {

struct EditScope {
  std::vector<protect::EditAspect> allowed{};
  std::optional<std::vector<ClipId>> clips{};  // none: any clip
  std::optional<std::string> label{};
  bool operator==(const EditScope&) const = default;
};

struct ReviewTarget {
  std::string batch_label{};
  std::string step_label{};
  std::uint64_t batch_id = 0;
  std::uint64_t step_id = 0;
  bool operator==(const ReviewTarget&) const = default;
};

// (batch id, step id)
using ReviewPair = std::pair<std::uint64_t, std::uint64_t>;

struct EditContext {
  std::optional<std::uint64_t> owner{};  // the agent run
  std::optional<EditScope> scope{};
  std::optional<ReviewTarget> review{};
  bool operator==(const EditContext&) const = default;
};

}  // namespace qm_core::edit
