// The edit document: the open project with its history. Every edit reaches the project through
// it: it asks each call for its change list, checks and writes the list, runs the follow-ups,
// and records what was written as one labelled undo step per call or batch. Undo and redo never
// re-run commands; they write the recorded lists back (inverted for undo).
//
// Plain data: no lock, no threads, no input or output. Whoever holds it serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/project_text.hpp"
#include "qm/core/edit/context.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/edit/follow_ups.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/edit/review.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands {
struct CommandCall;
}

namespace qm_core::edit {

using model::project::Project;

// What one call of a batch contributes: the label of its undo step and the change list it
// computes from the project as it stands (without changing it).
using ChangeSource = std::function<std::expected<ChangeList, CoreError>(const Project&)>;

struct EditCall {
  std::string label{};
  ChangeSource changes{};
};

// An edit command as an EditCall; the call must outlive it.
EditCall edit_call(const commands::CommandCall& call);

struct UndoStep {
  std::optional<std::uint64_t> owner{};
  std::optional<ReviewTag> review{};
  std::string label{};
  std::vector<ChangeList> changes{};       // in the order written
  std::optional<std::string> merge_key{};  // only steps made by the coalescing applies
  bool operator==(const UndoStep&) const = default;
};

// The change lists of the steps, step by step, each step's lists in order.
std::vector<ChangeList> change_lists_of_steps(std::vector<UndoStep> steps);

struct OwnedStepsOutcome {
  enum class Kind : std::uint8_t { nothing, done, interleaved };
  Kind kind = Kind::nothing;
  std::size_t count = 0;  // done: steps settled; interleaved: steps that carried the owner
  bool operator==(const OwnedStepsOutcome&) const = default;
};

// What finishing a review touched, and how it ended.
struct ReviewFinished {
  Touched touched{};
  AiReviewOutcome outcome{};
  bool operator==(const ReviewFinished&) const = default;
};

class Document {
 public:
  explicit Document(Project project);

  const Project& project() const { return project_; }
  // The timeline's length (`Timeline::duration`), kept between the edits that leave it be.
  Time length();
  const std::optional<EditContext>& context() const { return context_; }
  const std::vector<UndoStep>& undo_steps() const { return undo_; }  // newest last
  const std::vector<UndoStep>& redo_steps() const { return redo_; }  // newest undone last
  const std::vector<AiReview>& reviews() const { return reviews_; }  // open, oldest first
  const std::vector<AiReviewOutcome>& review_outcomes() const { return outcomes_; }  // last 16
  const std::set<std::uint64_t>& undone_owners() const { return undone_owners_; }

  void set_context(std::optional<EditContext> context) { context_ = std::move(context); }
  // Renames the project outside the history: a package's title follows its folder name.
  void set_title(std::string title);

  // The project's compact JSON text and its 64-bit FNV-1a, from texts kept per clip and media
  // entry: the same bytes as rec::to_text(project()), re-written only where edits changed them.
  std::string compact_text() { return text_cache_.compact_text(project_); }
  // The same text as shared pieces: taking it copies no text, and later edits leave it as it is.
  CompactSnapshot compact_snapshot() { return text_cache_.compact_snapshot(project_); }
  std::uint64_t fingerprint() { return text_cache_.fingerprint(project_); }
  // The text a package saves (indented, no recovery notes), once it is known to read back.
  std::expected<std::string, UnreadableText> package_text() {
    return text_cache_.package_text(project_);
  }
  // The same text as shared parts: taking it writes only what changed since the last one.
  std::expected<PackageSnapshot, UnreadableText> package_snapshot() {
    return text_cache_.package_snapshot(project_);
  }
  // "r" and the fingerprint as 16 lower-case hex digits.
  std::string revision_id();
  // What the first edit or read would otherwise do, done ahead while nobody else holds the
  // document (a worker after opening): its texts, its revision, the jumps its later revisions
  // step over and the project check. Stops between steps when asked; nothing else changes.
  void prepare(const std::stop_token& stop);
  // The revision's jumps that edits since the last `prepare` or `make_jumps` left out (a
  // revision after an edit hashes the edited part as it is), made between calls, stopping
  // between pieces when asked. The revision is the same either way. It reads only the kept
  // texts, which the call's revision or save brought up to date.
  bool jumps_due() const { return text_cache_.jumps_due(); }
  void make_jumps(const std::stop_token& stop) { text_cache_.make_jumps(stop); }
  // The same jumps left on the desk for a thread that makes them beside the calls, reading
  // only the pieces handed out (never the document); the next revision takes in those made
  // for texts that still stand. False when the texts aren't up to date (nothing handed).
  bool hand_out_jumps() { return text_cache_.hand_out_jumps(); }
  const std::shared_ptr<project_text::JumpDesk>& jump_desk() { return text_cache_.jump_desk(); }
  // How the kept texts followed the clip lists' reshaping so far (whole walks, followed changes).
  const ProjectTextCache::Walks& text_walks() const { return text_cache_.walks(); }

  // One call as one step labelled with the call's label; a failure is the call's own error.
  std::expected<Touched, CoreError> apply(const commands::CommandCall& call);
  std::expected<Touched, CoreError> apply(const EditCall& call);
  // The same single step for a caller that needs only whether it held: nothing, or the call's
  // own error.
  std::expected<void, CoreError> apply_single(const commands::CommandCall& call);

  // The calls in order as one step. A failing call k takes the project back to where it was
  // before the batch and answers BatchFailed with k (a batch of one: the call's own error).
  std::expected<Touched, CoreError> apply_batch(std::string label,
                                                std::span<const commands::CommandCall> calls);
  std::expected<Touched, CoreError> apply_batch(std::string label, std::span<const EditCall> calls);

  // Repeated edits under one merge key fold into the last step when nothing was undone since,
  // the step was made under the same key, and owner and review match the context.
  std::expected<Touched, CoreError> apply_coalescing(const commands::CommandCall& call,
                                                     const std::string& merge_key);
  std::expected<Touched, CoreError> apply_coalescing(const EditCall& call,
                                                     const std::string& merge_key);
  std::expected<Touched, CoreError> apply_batch_coalescing(
      std::string label, std::span<const commands::CommandCall> calls,
      const std::string& merge_key);
  std::expected<Touched, CoreError> apply_batch_coalescing(std::string label,
                                                           std::span<const EditCall> calls,
                                                           const std::string& merge_key);

  // None: nothing to undo (or redo). A failing undo or redo leaves the project as it was and
  // drops the step.
  std::expected<std::optional<Touched>, CoreError> undo();
  std::expected<std::optional<Touched>, CoreError> redo();

  // Folds every step above the first `depth` into one.
  void squash_since(std::size_t depth, std::string label);
  // Undoes and drops every step above the first `depth`; nothing goes to the redo stack.
  std::expected<void, CoreError> roll_back_to(std::size_t depth);
  // Writes the inversions of the lists, last list first.
  std::expected<void, CoreError> revert_steps(std::span<const ChangeList> lists);

  // Settles an agent run's steps: folds them into one, or undoes them. Interleaved (owner only
  // stripped) when other steps lie between them or one of them was undone.
  OwnedStepsOutcome squash_owned(std::uint64_t owner, std::string label);
  std::expected<OwnedStepsOutcome, CoreError> roll_back_owned(std::uint64_t owner);

  // One call: its list, the lock, protection and scope checks, the write, then the follow-ups
  // (group re-layout, preset values of grouped text, keyframes back inside their clips) and the
  // project check. Every list written is appended to `written`; on failure the lists already
  // there stay for the caller to revert. Without `shared` the group re-layouts finish at once.
  std::expected<void, CoreError> apply_one(const EditCall& call, std::vector<ChangeList>& written,
                                           FollowUpState* shared);
  // apply_one under the project's default font.
  std::expected<void, CoreError> apply_under_font(const EditCall& call,
                                                  std::vector<ChangeList>& written);

  // ---- AI edit review ----
  // The steps made while the context carries a review part are filed as changes of that
  // review; the person ticks and unticks them and finally keeps some, all or none.

  // Opens the review (or retitles it), first dropping open reviews without changes.
  void review_open(std::uint64_t review_id, std::string source, std::string title);
  // Open reviews with at least one change.
  std::vector<AiReviewSummary> review_summaries() const;
  std::optional<AiReviewSummary> open_review_summary(std::uint64_t review_id) const;
  // The newest outcome of the review.
  std::optional<AiReviewOutcome> ended_review(std::uint64_t review_id) const;
  // Ticks (or unticks) the changes with what must follow them; the project then shows exactly
  // the ticked changes.
  std::expected<Touched, CoreError> review_set(std::uint64_t review_id,
                                               std::span<const std::uint64_t> change_ids,
                                               bool accepted);
  // Ends the review; the kept changes become one undo step under `label`.
  std::expected<ReviewFinished, CoreError> review_finish(std::uint64_t review_id,
                                                         ReviewKeepChoice keep, std::string label);
  // The project with the pending AI steps taken back; none when there are none.
  std::optional<Project> review_baseline() const;
  // For each change of the review, the indices of the earlier changes it builds on.
  std::vector<std::vector<std::size_t>> review_dependencies(const AiReview& review) const;
  std::vector<Footprint> change_footprints(const AiReview& review) const;

 private:
  bool folds_into_last(const std::string& merge_key) const;
  std::optional<ReviewTag> context_review() const;
  std::optional<std::uint64_t> context_owner() const;
  std::unexpected<CoreError> fail_batch(std::size_t index, std::size_t count, CoreError error,
                                        std::span<const ChangeList> written);
  void push_step(std::string label, std::vector<ChangeList> changes,
                 std::optional<std::string> merge_key);
  void record_review_step();
  void fold_top(std::size_t keep, std::string label, std::optional<std::uint64_t> owner,
                bool review_from_context);
  std::expected<void, CoreError> write(ChangeList list, std::vector<ChangeList>& written);
  std::optional<ChangeList> preset_value_changes(const ChangeList& command_list) const;
  std::optional<ChangeList> keyframe_changes(std::span<const ChangeList> written) const;

  AiReview* open_review(std::uint64_t review_id);
  const AiReview* open_review(std::uint64_t review_id) const;
  AiReviewSummary review_summary(const AiReview& review) const;
  // The lists of one change: those of its steps on the undo stack (bottom first), then its
  // parked ones.
  std::vector<const ChangeList*> change_lists_of(const AiReview& review,
                                                 std::uint64_t change_id) const;
  std::expected<Touched, CoreError> review_select(std::uint64_t review_id,
                                                  const std::set<std::size_t>& wanted, bool check);
  AiReviewOutcome review_close(std::uint64_t review_id, bool squashed);
  // A step taken off the stack leaves its review change, and the change the review when no
  // other step holds it and nothing of it is parked.
  void leave_review(UndoStep& step);
  // Every list written into the project passes through here first.
  void forget_texts(std::span<const ChangeList> lists);
  // The length once `list` is written as listed, when the one known now tells it: no clip the
  // list takes out reaches the length, so the longest clip stays and the clips it brings in can
  // only lengthen it. None when the length must be found again.
  std::optional<Time> length_once_written(const ChangeList& list) const;
  // Whether the project passed the check with nothing written since; its clips' id hints are
  // used only then.
  void set_checked(bool checked);

  Project project_;
  ProjectTextCache text_cache_;
  std::optional<EditContext> context_;
  std::vector<UndoStep> undo_;
  std::vector<UndoStep> redo_;
  std::vector<AiReview> reviews_;
  std::vector<AiReviewOutcome> outcomes_;
  std::set<std::uint64_t> undone_owners_;
  // The project passed the check after an edit, and nothing was written since: the next edit's
  // check may then look only at what its lists touch.
  bool checked_ = false;
  // The clips stand in the written order: every whole write leaves them so (and a refused one
  // writes nothing), so only the project as it came in is looked at.
  bool clips_in_order_ = false;
  // The length as last found; dropped by a list with a clip reaching it or past it, but for
  // an edit written as listed that only brings clips in past it (`length_once_written`).
  std::optional<Time> length_;
};

}  // namespace qm_core::edit
