// The AI edit review's records: edits proposed by an AI are filed as changes of an open review,
// which a person ticks and unticks and finally keeps or drops. The document owns them and
// runs the operations (Document::review_*); here are the records, their JSON forms, and the
// footprints that decide which change builds on which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/context.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::edit {

// One proposed change. While it is ticked its steps are on the undo stack; while unticked its
// lists are parked here, in the order they were applied.
struct AiReviewChange {
  std::string label{};
  std::vector<ChangeList> parked{};
  std::uint64_t id = 0;  // unique within its review
  bool accepted = true;  // ticked
  bool operator==(const AiReviewChange&) const = default;
};

struct AiReview {
  std::string source{};  // who proposed: "assistant", an agent's client label
  std::string title{};   // empty unless the opener gave one
  std::vector<AiReviewChange> changes{};  // in the order first recorded
  std::uint64_t id = 0;
  bool operator==(const AiReview&) const = default;
};

// An ended review.
struct AiReviewOutcome {
  std::vector<std::string> accepted{};  // labels of the changes ticked at the end, change order
  std::vector<std::string> rejected{};
  std::uint64_t id = 0;
  std::uint64_t steps = 0;  // undo steps the review left behind
  bool operator==(const AiReviewOutcome&) const = default;
};

struct AiChangeSummary {
  std::uint64_t id = 0;
  std::string label{};
  bool accepted = true;
  std::vector<std::uint64_t> depends_on{};  // earlier changes of the review it builds on
  std::vector<ClipId> clips{};              // added, removed or changed; first-seen order
  std::optional<std::int64_t> start_us{};   // over every state of those clips
  std::optional<std::int64_t> end_us{};
  bool project = false;  // lanes, markers, zooms, play area, stack order or project settings
  bool operator==(const AiChangeSummary&) const = default;
};

struct AiReviewSummary {
  std::uint64_t id = 0;
  std::string source{};
  std::string title{};
  std::vector<AiChangeSummary> changes{};
  bool decidable = true;  // its steps lie in one unbroken run at the top of the undo stack
  bool operator==(const AiReviewSummary&) const = default;
};

enum class ReviewKeepChoice : std::uint8_t { ticked, all, none };

// Arguments of the review callers.
struct ReviewSet {
  std::uint64_t review_id = 0;
  std::vector<std::uint64_t> change_ids{};
  bool accepted = true;
  bool operator==(const ReviewSet&) const = default;
};

struct ReviewFinish {
  std::uint64_t review_id = 0;
  ReviewKeepChoice keep = ReviewKeepChoice::ticked;
  bool operator==(const ReviewFinish&) const = default;
};

const rec::RecordDesc& describe(const AiReviewOutcome*);
const rec::RecordDesc& describe(const AiChangeSummary*);
const rec::RecordDesc& describe(const AiReviewSummary*);
const rec::EnumDesc& describe(const ReviewKeepChoice*);
const rec::RecordDesc& describe(const ReviewSet*);
const rec::RecordDesc& describe(const ReviewFinish*);

// The items a change touches: every clip, lane, media item, marker, zoom, short and clip effect
// of its lists, the play area, the stack order and the project settings, and the media and the
// parent of every clip state in them. Two changes overlap when they share an item.
using Footprint = std::set<std::string>;

Footprint footprint_of(std::span<const ChangeList* const> lists);

// For each change, the ascending indices of the earlier changes whose footprints overlap its own.
std::vector<std::vector<std::size_t>> dependencies_of(std::span<const Footprint> footprints);

// When steps are squashed into one: the changes other than the surviving one that owned one of
// the squashed steps leave the review.
void drop_squashed_review_changes(AiReview& review, std::uint64_t surviving,
                                  std::uint64_t review_id, std::span<const ReviewTag> squashed);

// When the last step of a change is undone: the change leaves the review unless it has lists
// parked.
void drop_undone_review_change(AiReview& review, std::uint64_t change_id);

}  // namespace qm_core::edit
