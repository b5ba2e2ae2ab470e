// What review_status answers the review list: the open AI reviews with their changes, how the
// one asked about ended, and the storyboards waiting for approval. Fields stand in the order the
// answer is written (by key).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/edit/review.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_desktop::records {

using qm_core::edit::AiChangeSummary;
using qm_core::edit::AiReviewOutcome;

struct ReviewChange {
  bool accepted = true;
  decltype(AiChangeSummary::clips) clips;
  decltype(AiChangeSummary::depends_on) depends_on;
  std::optional<std::int64_t> end_us;
  std::uint64_t id = 0;
  std::string label;
  bool project = false;
  std::optional<std::int64_t> start_us;
};

struct OpenReview {
  std::vector<ReviewChange> changes;
  bool decidable = false;
  std::uint64_t id = 0;
  std::string source;
  std::string title;
};

struct EndedReview {
  decltype(AiReviewOutcome::accepted) accepted;
  std::uint64_t id = 0;
  decltype(AiReviewOutcome::rejected) rejected;
  decltype(AiReviewOutcome::steps) steps;
};

struct WaitingStoryboard {
  std::uint64_t id = 0;
  bool movable = false;
  qm_core::rec::JsonValue scene;  // its scenes as the tool that made it wrote them
  std::string source;
  std::string title;
};

struct ReviewStatus {
  std::optional<EndedReview> ended;
  std::vector<OpenReview> reviews;
  std::vector<WaitingStoryboard> storyboards;
};

const qm_core::rec::RecordDesc& describe(const ReviewChange*);
const qm_core::rec::RecordDesc& describe(const OpenReview*);
const qm_core::rec::RecordDesc& describe(const EndedReview*);
const qm_core::rec::RecordDesc& describe(const WaitingStoryboard*);
const qm_core::rec::RecordDesc& describe(const ReviewStatus*);

}  // namespace qm_desktop::records
