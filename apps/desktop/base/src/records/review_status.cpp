/*
 * Describes the records that make up one answer about AI edits, each with a constant table held
 * for the life of the program. They nest: ReviewStatus holds open reviews, each with its changes,
 * and also the waiting storyboards and at most one ended review. A table lists only its own
 * record's members, so a member added to a nested record is described in that record's table, not
 * in the outer one.
 */
#include "records/review_status.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ReviewChange*) {
  using R = ReviewChange;
  // The order goes by key, not by meaning, which is why end_us stands well before start_us. Both
  // times are std::optional in the struct and marked optional here; the two must agree when a
  // member's type changes.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::accepted>("accepted", rec::required, "Ticked: the project shows it."),
      rec::field<&R::clips>("clips", rec::required, "Clips it adds, removes or changes."),
      rec::field<&R::depends_on>("depends_on", rec::required,
                                 "Earlier changes of the review that this one builds on."),
      rec::field<&R::end_us>("end_us", rec::optional, "Latest end of those clips (µs)."),
      rec::field<&R::id>("id", rec::required, "The change, unique within its review."),
      rec::field<&R::label>("label", rec::required, "What the change does."),
      rec::field<&R::project>("project", rec::required,
                              "It touches more of the project than clips."),
      rec::field<&R::start_us>("start_us", rec::optional, "Earliest start of those clips (µs)."),
  };
  static constexpr rec::RecordDesc desc{"ReviewChange", fields,
                                        "One proposed change of an open AI review.",
                                        "qm_desktop::records::ReviewChange"};
  return desc;
}

// The id of a change is unique only within its review, so picking out one change takes this
// record's id as well as the change's own.
const rec::RecordDesc& describe(const OpenReview*) {
  using R = OpenReview;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::changes>("changes", rec::required, "Its changes, in the order proposed."),
      rec::field<&R::decidable>("decidable", rec::required, "Changes can be ticked and unticked."),
      rec::field<&R::id>("id", rec::required, "The review."),
      rec::field<&R::source>("source", rec::required, "Who proposed the changes."),
      rec::field<&R::title>("title", rec::required, "The review's title; may be empty."),
  };
  static constexpr rec::RecordDesc desc{"OpenReview", fields, "An open AI review.",
                                        "qm_desktop::records::OpenReview"};
  return desc;
}

const rec::RecordDesc& describe(const EndedReview*) {
  using R = EndedReview;
  // Here accepted and rejected hold labels, while accepted in ReviewChange is a yes or no for one
  // change. The types follow AiReviewOutcome through decltype, so a change there reaches this
  // record too.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::accepted>("accepted", rec::required, "Labels of the changes kept."),
      rec::field<&R::id>("id", rec::required, "The review."),
      rec::field<&R::rejected>("rejected", rec::required, "Labels of the changes dropped."),
      rec::field<&R::steps>("steps", rec::required, "Undo steps the review left behind."),
  };
  static constexpr rec::RecordDesc desc{"EndedReview", fields, "How an AI review ended.",
                                        "qm_desktop::records::EndedReview"};
  return desc;
}

const rec::RecordDesc& describe(const WaitingStoryboard*) {
  using R = WaitingStoryboard;
  // The scene key is singular but carries all the scenes as one JSON value, so no table here
  // describes what is inside it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::id>("id", rec::required, "The storyboard."),
      rec::field<&R::movable>("movable", rec::required, "Its scenes can be moved."),
      rec::field<&R::scene>("scene", rec::required, "Its scenes."),
      rec::field<&R::source>("source", rec::required, "Who prepared it."),
      rec::field<&R::title>("title", rec::required, "Its title."),
  };
  static constexpr rec::RecordDesc desc{"WaitingStoryboard", fields,
                                        "A storyboard waiting for approval.",
                                        "qm_desktop::records::WaitingStoryboard"};
  return desc;
}

const rec::RecordDesc& describe(const ReviewStatus*) {
  using R = ReviewStatus;
  // Only ended may be missing. The two lists are required, so having nothing open shows as empty
  // lists and not as absent keys.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::ended>("ended", rec::optional, "How the review asked about ended."),
      rec::field<&R::reviews>("reviews", rec::required, "The open reviews."),
      rec::field<&R::storyboards>("storyboards", rec::required,
                                  "The storyboards waiting for approval, oldest first."),
  };
  static constexpr rec::RecordDesc desc{"ReviewStatus", fields,
                                        "The AI edits waiting for the person.",
                                        "qm_desktop::records::ReviewStatus"};
  return desc;
}

}  // namespace qm_desktop::records
