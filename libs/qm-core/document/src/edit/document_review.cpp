// The AI edit review on the document's history: a change is ticked exactly while its steps are
// on the undo stack, and unticked while their lists are parked with it.
#include <algorithm>
#include <string>
#include <utility>

#include "qm/core/edit/document.hpp"
#include "qm/core/edit/undo_steps.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/check.hpp"

namespace qm_core::edit {

namespace ch = change;

namespace {

constexpr const char* edited_after_text =
    "the project was edited after these AI changes: accept them as they are, or undo those edits "
    "first";

struct TaggedCounts {
  std::size_t total = 0;  // steps of the review anywhere on the stack
  std::size_t run = 0;    // of them, those in one run from the top
};

// Walks from the top of the stack down; the first step without this review's tag ends the run but
// not the total. With steps A, x, A, A from bottom to top, review A has total 3 and run 2.
TaggedCounts count_tagged(const std::vector<UndoStep>& undo, std::uint64_t review_id) {
  TaggedCounts c;
  bool in_run = true;
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    const bool tagged = it->review && it->review->review_id == review_id;
    if (tagged) ++c.total;
    if (in_run && tagged)
      ++c.run;
    else
      in_run = false;
  }
  return c;
}

// True when some step of the review lies under a step that isn't its own: A, x, A gives total 2,
// run 1. A review with no steps on the stack counts 0 and 0, so it is false.
bool edited_after(const std::vector<UndoStep>& undo, std::uint64_t review_id) {
  if (undo.empty()) return false;
  const TaggedCounts c = count_tagged(undo, review_id);
  return c.total != c.run;
}

std::unexpected<CoreError> no_review(std::uint64_t id) {
  return std::unexpected(CoreError::invalid("no open AI review " + std::to_string(id)));
}

}  // namespace

// The pointer leads into reviews_, so don't hold it across review_open or review_close, which add
// and erase entries.
AiReview* Document::open_review(std::uint64_t review_id) {
  for (AiReview& r : reviews_)
    if (r.id == review_id) return &r;
  return nullptr;
}

const AiReview* Document::open_review(std::uint64_t review_id) const {
  for (const AiReview& r : reviews_)
    if (r.id == review_id) return &r;
  return nullptr;
}

// Opening an id that is already open only replaces its title; its source and changes stay. Other
// reviews that hold no changes are dropped on the way, so abandoned ones don't pile up.
void Document::review_open(std::uint64_t review_id, std::string source, std::string title) {
  std::erase_if(reviews_,
                [&](const AiReview& r) { return r.changes.empty() && r.id != review_id; });
  if (AiReview* r = open_review(review_id))
    r->title = std::move(title);
  else
    reviews_.push_back(AiReview{std::move(source), std::move(title), {}, review_id});
}

// Gathers a change's lists from its tagged undo steps and from its parked lists, so it works for
// ticked and unticked changes alike. The result is pointers, not copies: use it before the stack
// or the parked lists change.
std::vector<const ChangeList*> Document::change_lists_of(const AiReview& review,
                                                         std::uint64_t change_id) const {
  std::span<const ChangeList> parked;
  for (const AiReviewChange& c : review.changes)
    if (c.id == change_id) {
      parked = c.parked;
      break;
    }
  return review_entries_with(undo_, ReviewTag{review.id, change_id}, parked);
}

// Entry i belongs to review.changes[i]; the dependencies worked out from it are read by the same
// positions.
std::vector<Footprint> Document::change_footprints(const AiReview& review) const {
  std::vector<Footprint> out;
  out.reserve(review.changes.size());
  for (const AiReviewChange& c : review.changes)
    out.push_back(footprint_of(change_lists_of(review, c.id)));
  return out;
}

std::vector<std::vector<std::size_t>> Document::review_dependencies(const AiReview& review) const {
  return dependencies_of(change_footprints(review));
}

AiReviewSummary Document::review_summary(const AiReview& review) const {
  AiReviewSummary out;
  out.id = review.id;
  out.source = review.source;
  out.title = review.title;
  const auto deps = review_dependencies(review);
  for (std::size_t i = 0; i < review.changes.size(); ++i) {
    const AiReviewChange& change = review.changes[i];
    AiChangeSummary s;
    s.id = change.id;
    s.label = change.label;
    s.accepted = change.accepted;
    // Dependencies come as positions in review.changes; the summary gives ids instead.
    for (std::size_t j : deps[i]) s.depends_on.push_back(review.changes[j].id);
    Touched t;
    for (const ChangeList* list : change_lists_of(review, change.id)) {
      t.merge(patch::touched(*list));
      // Widens the change's time span to take in one more clip: clips at 2-5 s and 4-9 s give 2-9
      // s. Both ends stay unset when the change touches no clip.
      const auto span_of = [&s](const model::clip::Clip& c) {
        s.start_us = s.start_us ? std::min(*s.start_us, c.start.us) : c.start.us;
        s.end_us = s.end_us ? std::max(*s.end_us, model::timeline::clip_end(c).us)
                            : model::timeline::clip_end(c).us;
      };
      for (const Change& c : *list) {
        if (const auto* a = std::get_if<ch::ClipAdded>(&c)) {
          span_of(a->clip);
        } else if (const auto* r = std::get_if<ch::ClipRemoved>(&c)) {
          span_of(r->clip);
        } else if (const auto* cc = std::get_if<ch::ClipChanged>(&c)) {
          // Both sides count, so a clip moved from 1-3 s to 6-8 s gives the span 1-8 s.
          span_of(cc->before);
          span_of(cc->after);
        }
      }
    }
    s.clips = t.clips;
    s.project = !t.lanes.empty() || !t.markers.empty() || !t.zooms.empty() || t.play_area_changed ||
                t.stack_changed || t.project_changed;
    out.changes.push_back(std::move(s));
  }
  const TaggedCounts c = count_tagged(undo_, review.id);
  // The opposite of edited_after, the test by which review_select refuses to alter the ticks. It
  // also holds when every change is parked.
  out.decidable = c.total == c.run;
  return out;
}

std::vector<AiReviewSummary> Document::review_summaries() const {
  std::vector<AiReviewSummary> out;
  for (const AiReview& r : reviews_)
    if (!r.changes.empty()) out.push_back(review_summary(r));
  return out;
}

// A review that is open but has no changes yet gives nothing, just like an unknown id.
std::optional<AiReviewSummary> Document::open_review_summary(std::uint64_t review_id) const {
  const AiReview* r = open_review(review_id);
  if (!r || r->changes.empty()) return std::nullopt;
  return review_summary(*r);
}

std::optional<AiReviewOutcome> Document::ended_review(std::uint64_t review_id) const {
  // Newest first, so the latest outcome wins should an id have ended more than once. review_close
  // keeps only the last 16.
  for (auto it = outcomes_.rbegin(); it != outcomes_.rend(); ++it)
    if (it->id == review_id) return *it;
  return std::nullopt;
}

// Works out the full set of ticked positions, then leaves the stack and the project to
// review_select. All ids are looked up first, so an unknown one fails before anything changes.
std::expected<Touched, CoreError> Document::review_set(std::uint64_t review_id,
                                                       std::span<const std::uint64_t> change_ids,
                                                       bool accepted) {
  const AiReview* review = open_review(review_id);
  if (!review) return no_review(review_id);
  const auto& changes = review->changes;
  const auto index_of = [&](std::uint64_t id) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < changes.size(); ++i)
      if (changes[i].id == id) return i;
    return std::nullopt;
  };
  std::vector<std::size_t> work;
  for (std::uint64_t id : change_ids) {
    const auto i = index_of(id);
    if (!i)
      return std::unexpected(CoreError::invalid("change " + std::to_string(id) +
                                                " isn't in review " + std::to_string(review_id)));
    work.push_back(*i);
  }

  const auto deps = review_dependencies(*review);
  std::set<std::size_t> ticked;
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (changes[i].accepted) ticked.insert(i);
  // Ticking brings along what a change builds on, unticking what builds on it.
  while (!work.empty()) {
    const std::size_t i = work.back();
    work.pop_back();
    if (accepted) {
      // Dependencies are followed only when the change is newly ticked, which ends the walk even
      // where changes share them. If 2 builds on 1 and 1 on 0, ticking 2 ticks all three.
      if (ticked.insert(i).second) work.insert(work.end(), deps[i].begin(), deps[i].end());
    } else if (ticked.erase(i) > 0) {
      // The dependencies point only one way, so the changes building on i are found by scanning.
      // With the same chain, unticking 0 unticks 1 and 2 as well.
      for (std::size_t j = 0; j < changes.size(); ++j)
        if (std::find(deps[j].begin(), deps[j].end(), i) != deps[j].end()) work.push_back(j);
    }
  }
  return review_select(review_id, ticked, true);
}

// Takes off every step from the first change whose tick differs, then replays the wanted ones in
// review order; earlier changes aren't touched. With 0 to 3 ticked and {0, 2, 3} wanted, the steps
// of 3, 2 and 1 come off, 2 and 3 go back, and 1 stays parked.
std::expected<Touched, CoreError> Document::review_select(std::uint64_t review_id,
                                                          const std::set<std::size_t>& wanted,
                                                          bool check) {
  AiReview* review = open_review(review_id);
  if (!review) return no_review(review_id);
  auto& changes = review->changes;

  // Kept so that a selection failing the final check can be turned back.
  std::set<std::size_t> before;
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (changes[i].accepted) before.insert(i);
  std::size_t first = changes.size();
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (changes[i].accepted != wanted.contains(i)) {
      first = i;
      break;
    }
  // Nothing to alter. This comes before the edited_after test, so an unchanged selection succeeds
  // even with later edits on top, and redo_ is kept.
  if (first == changes.size()) return Touched{};

  if (edited_after(undo_, review_id)) return std::unexpected(CoreError::invalid(edited_after_text));

  // Reads s.review without a test, so pass only steps inside the run, which all carry the tag.
  const auto in_suffix = [&](const UndoStep& s) {
    for (std::size_t i = first; i < changes.size(); ++i)
      if (s.review->change_id == changes[i].id) return true;
    return false;
  };
  const std::size_t run = count_tagged(undo_, review_id).run;
  // k counts the suffix's steps lying together on top. With first = 1 and the changes 2, 1, 0 from
  // the top down, k is 2; with 2, 0, 1 it stops at 1, and the loop below finds change 1 under
  // change 0 and refuses.
  std::size_t k = 0;
  while (k < run && in_suffix(undo_[undo_.size() - 1 - k])) ++k;
  for (std::size_t d = k; d < run; ++d)
    if (in_suffix(undo_[undo_.size() - 1 - d]))
      return std::unexpected(CoreError::invalid(
          "these AI changes are interleaved and can't be decided one by one: accept or reject "
          "them all"));

  // Take the suffix's steps off, top first. Deciding reviews is rare: every kept text goes.
  text_cache_.forget_all();
  // Reset before the first write, so the error returns further down leave them reset too.
  set_checked(false);
  length_.reset();
  Touched touched;
  std::vector<UndoStep> popped;
  for (std::size_t n = 0; n < k; ++n) {
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    // Written in place; a refused list takes back the ones already written, so the project is
    // as this step left it.
    std::vector<ChangeList> undone;
    // Last list first, since a later list of the step may build on an earlier one.
    for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
      if (auto r = write(patch::invert(*it), undone); !r) {
        (void)revert_steps(undone);
        // The steps taken off so far stay parked with their changes.
        undo_.push_back(std::move(step));
        for (auto p = popped.rbegin(); p != popped.rend(); ++p)
          for (AiReviewChange& c : changes)
            if (c.id == p->review->change_id) {
              for (ChangeList& l : p->changes) c.parked.push_back(std::move(l));
              c.accepted = false;
            }
        return std::unexpected(std::move(r.error()));
      }
    for (const ChangeList& l : step.changes) touched.merge(patch::touched(l));
    popped.push_back(std::move(step));
  }
  // `popped` runs from the top down, so walking it backwards parks each change's lists in the
  // order they were first applied, the order the replay needs.
  for (auto p = popped.rbegin(); p != popped.rend(); ++p)
    for (AiReviewChange& c : changes)
      if (c.id == p->review->change_id)
        for (ChangeList& l : p->changes) c.parked.push_back(std::move(l));

  // Put back the wanted ones, each as one step.
  for (std::size_t i = first; i < changes.size(); ++i) {
    AiReviewChange& c = changes[i];
    c.accepted = false;
    // A change with nothing parked has no step to push and stays unticked.
    if (!wanted.contains(i) || c.parked.empty()) continue;
    std::size_t written = 0;
    for (; written < c.parked.size(); ++written)
      if (!patch::apply_whole(c.parked[written], project_)) break;
    // One of the change's lists no longer applies: those already written are reverted, the change
    // stays parked and unticked, and the call goes on. Success therefore doesn't mean every wanted
    // change is ticked; read `accepted` for that.
    if (written < c.parked.size()) {
      if (auto r = revert_steps(std::span(c.parked).first(written)); !r)
        return std::unexpected(std::move(r.error()));
      continue;
    }
    for (const ChangeList& l : c.parked) touched.merge(patch::touched(l));
    // The exchange empties `parked` as the lists move to the stack, so they are never in both
    // places. A change that had several steps comes back as one.
    undo_.push_back(UndoStep{std::nullopt, ReviewTag{review_id, c.id}, c.label,
                             std::exchange(c.parked, {}), std::nullopt});
    c.accepted = true;
  }
  // The redo steps followed on from a stack that has just been rebuilt.
  redo_.clear();

  // Checked once the whole replay is done, as the states in between may not pass. Going back runs
  // with `check` off, so this calls itself at most once, and the caller still gets the original
  // problem.
  if (check)
    if (auto problem = model::project::check_after_edit(project_); !problem) {
      if (auto back = review_select(review_id, before, false); !back)
        return std::unexpected(std::move(back.error()));
      return std::unexpected(std::move(problem.error()));
    }
  return touched;
}

std::expected<ReviewFinished, CoreError> Document::review_finish(std::uint64_t review_id,
                                                                 ReviewKeepChoice keep,
                                                                 std::string label) {
  const AiReview* review = open_review(review_id);
  if (!review) return no_review(review_id);
  // With later edits on top the stack can't be rearranged, so finishing works only if it needs no
  // rearranging: every change ticked and the choice not `none`.
  const bool some_unticked = std::any_of(review->changes.begin(), review->changes.end(),
                                         [](const AiReviewChange& c) { return !c.accepted; });

  if (edited_after(undo_, review_id)) {
    if (keep == ReviewKeepChoice::none || some_unticked)
      return std::unexpected(CoreError::invalid(edited_after_text));
    // Everything stays as it is: the steps remain where they lie.
    return ReviewFinished{Touched{}, review_close(review_id, false)};
  }

  std::set<std::size_t> wanted;
  for (std::size_t i = 0; i < review->changes.size(); ++i)
    if (keep == ReviewKeepChoice::all ||
        (keep == ReviewKeepChoice::ticked && review->changes[i].accepted))
      wanted.insert(i);
  // On failure this returns before review_close, so the review stays open and can be decided
  // again.
  auto touched = review_select(review_id, wanted, true);
  if (!touched) return std::unexpected(std::move(touched.error()));

  // Counted only now, because review_select may have rebuilt the stack.
  const std::size_t run = count_tagged(undo_, review_id).run;
  bool squashed = false;
  if (run > 0) {
    // Folds the review's steps into one, so a single undo takes back all that was kept.
    const auto from = undo_.end() - static_cast<std::ptrdiff_t>(run);
    std::vector<UndoStep> taken(std::make_move_iterator(from),
                                std::make_move_iterator(undo_.end()));
    undo_.erase(from, undo_.end());
    // The run keeps the agent run it was made under when it was one run throughout.
    std::optional<std::uint64_t> owner = taken.front().owner;
    // Owners 7, 7 keep 7; 7, 8 give none. Steps put back by review_select have no owner, so one of
    // them is enough to clear it.
    for (const UndoStep& s : taken)
      if (s.owner != owner) owner.reset();
    // Carries no review tag, so review_close can't find it by tag and is told of it through
    // `squashed`.
    undo_.push_back(UndoStep{owner, std::nullopt, std::move(label),
                             change_lists_of_steps(std::move(taken)), std::nullopt});
    squashed = true;
  }
  return ReviewFinished{std::move(*touched), review_close(review_id, squashed)};
}

AiReviewOutcome Document::review_close(std::uint64_t review_id, bool squashed) {
  const auto it = std::find_if(reviews_.begin(), reviews_.end(),
                               [&](const AiReview& r) { return r.id == review_id; });
  // An unknown id gives an empty outcome, which isn't recorded in outcomes_.
  if (it == reviews_.end()) return AiReviewOutcome{{}, {}, review_id, 0};
  AiReviewOutcome out;
  out.id = review_id;
  // Steps left in place become ordinary history, each counted: three of them give 3, while a
  // squashed review finds no tags and gives 1.
  for (UndoStep& s : undo_)
    if (s.review && s.review->review_id == review_id) {
      s.review.reset();
      ++out.steps;
    }
  if (squashed) ++out.steps;
  // The labels must be gathered before the erase below, which ends the life of `it`.
  for (const AiReviewChange& c : it->changes)
    (c.accepted ? out.accepted : out.rejected).push_back(c.label);
  reviews_.erase(it);
  outcomes_.push_back(out);
  if (outcomes_.size() > 16) outcomes_.erase(outcomes_.begin());
  return out;
}

// The project as it was before the steps of open reviews, whichever review they belong to, rewound
// on a copy. Gives nothing when no such step exists or an inverse doesn't apply.
std::optional<Project> Document::review_baseline() const {
  const auto pending = [&](const UndoStep& s) {
    return s.review && open_review(s.review->review_id) != nullptr;
  };
  if (std::none_of(undo_.begin(), undo_.end(), pending)) return std::nullopt;
  Project copy = project_;
  // Stops at the first step that isn't pending: with x, A, B from the bottom up and both reviews
  // open, the copy ends up as x left it.
  for (auto step = undo_.rbegin(); step != undo_.rend() && pending(*step); ++step)
    for (auto it = step->changes.rbegin(); it != step->changes.rend(); ++it)
      if (!patch::apply_whole(invert_changes(*it), copy)) return std::nullopt;
  return copy;
}

}  // namespace qm_core::edit
