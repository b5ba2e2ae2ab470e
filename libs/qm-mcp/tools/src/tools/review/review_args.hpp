// The arguments of the review tools, as agents give them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/edit/review.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_mcp::review {

struct ReviewSetArgs {
  std::uint64_t review_id = 0;
  std::vector<std::uint64_t> change_ids{};
  bool accepted = false;
  bool operator==(const ReviewSetArgs&) const = default;
};

struct ReviewFinishArgs {
  std::uint64_t review_id = 0;
  // The default is also the one choice `review_finish` lets through for an agent.
  qm_core::edit::ReviewKeepChoice keep = qm_core::edit::ReviewKeepChoice::none;
  bool operator==(const ReviewFinishArgs&) const = default;
};

struct StoryboardDecide {
  std::uint64_t storyboard_id = 0;
  bool approve = false;
  bool operator==(const StoryboardDecide&) const = default;
};

struct StoryboardEdit {
  std::uint64_t storyboard_id = 0;
  // Zero-based; the edit functions check it against the scene count before they use it.
  std::uint64_t scene = 0;
  // An entry replaces the held word with the same key; words not named here stay as they are.
  std::map<std::string, std::string> fields{};
  bool remove = false;
  // Unset leaves the scene where it is, which differs from 0, the first place. In a scenes build
  // `remove` wins over it.
  std::optional<std::uint64_t> move_to{};
  bool operator==(const StoryboardEdit&) const = default;
};

const qm_core::rec::RecordDesc& describe(const ReviewSetArgs*);
const qm_core::rec::RecordDesc& describe(const ReviewFinishArgs*);
const qm_core::rec::RecordDesc& describe(const StoryboardDecide*);
const qm_core::rec::RecordDesc& describe(const StoryboardEdit*);

}  // namespace qm_mcp::review
