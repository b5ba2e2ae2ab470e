#include "qm/core/edit/document.hpp"
#include "qm/core/edit/undo_steps.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "commands/preset/items.hpp"
#include "qm/core/edit/default_font.hpp"
#include "qm/core/edit/locks.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/clip/text_limits.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/prop_lock.hpp"
#include "qm/core/protect.hpp"
#include "qm/core/recovery.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::edit {

namespace ch = change;

std::vector<ChangeList> change_lists_of_steps(std::vector<UndoStep> steps) {
  std::vector<ChangeList> out;
  for (UndoStep& s : steps)
    for (ChangeList& l : s.changes) out.push_back(std::move(l));
  return out;
}

Document::Document(Project project) : project_(std::move(project)) {
  const auto& clips = project_.timeline.clips;
  auto& hints = project_.timeline.clip_hints;
  hints.clear();
  for (const model::clip::Clip& c : clips) hints.note(c);
  const auto written_order = [](const model::clip::Clip& a, const model::clip::Clip& b) {
    if (a.track != b.track) return a.track < b.track;
    if (a.lane_index != b.lane_index) return a.lane_index < b.lane_index;
    if (a.start != b.start) return a.start < b.start;
    return a.id < b.id;
  };
  clips_in_order_ = std::is_sorted(clips.begin(), clips.end(), written_order);
}

void Document::set_checked(bool checked) {
  checked_ = checked;
  // The check refuses an id used twice and clips overlapping on a lane, so, with the clips in
  // the written order, a clip found by its hints is the first with its id and a lane's clips
  // can be searched by time.
  project_.timeline.clip_hints.on = checked && clips_in_order_;
}

void Document::set_title(std::string title) {
  project_.metadata.title = std::move(title);
  text_cache_.forget_all();
}

void Document::forget_texts(std::span<const ChangeList> lists) {
  for (const ChangeList& l : lists) text_cache_.forget(l);
  set_checked(false);
  // Either side of an entry may be what the project holds once it is written.
  auto& hints = project_.timeline.clip_hints;
  for (const ChangeList& l : lists)
    for (const Change& c : l) {
      if (const auto* a = std::get_if<ch::ClipAdded>(&c)) {
        hints.note(a->clip);
      } else if (const auto* r = std::get_if<ch::ClipRemoved>(&c)) {
        hints.note(r->clip);
      } else if (const auto* cc = std::get_if<ch::ClipChanged>(&c)) {
        hints.note(cc->before);
        hints.note(cc->after);
      }
    }
  // A list may be written either way (undo writes its inverse), so a clip reaching the length on
  // either side of an entry may move it.
  const auto reaches = [this](const model::clip::Clip& c) {
    return model::timeline::clip_end(c) >= *length_;
  };
  for (const ChangeList& l : lists)
    for (const Change& c : l) {
      if (!length_) return;
      if (const auto* a = std::get_if<ch::ClipAdded>(&c)) {
        if (reaches(a->clip)) length_.reset();
      } else if (const auto* r = std::get_if<ch::ClipRemoved>(&c)) {
        if (reaches(r->clip)) length_.reset();
      } else if (const auto* cc = std::get_if<ch::ClipChanged>(&c)) {
        if (reaches(cc->before) || reaches(cc->after)) length_.reset();
      }
    }
}

Time Document::length() {
  if (!length_) length_ = project_.timeline.duration();
  return *length_;
}

std::string Document::revision_id() {
  static constexpr char digits[] = "0123456789abcdef";
  const std::uint64_t h = fingerprint();
  std::string id(17, '0');
  id[0] = 'r';
  for (int i = 0; i < 16; ++i) id[16 - i] = digits[(h >> (4 * i)) & 0xF];
  return id;
}

void Document::prepare(const std::stop_token& stop) {
  (void)package_snapshot();
  if (stop.stop_requested()) return;
  (void)fingerprint();
  if (stop.stop_requested()) return;
  // A project that passes as it stands lets the first edit check only what it touches.
  if (!checked_) set_checked(model::project::check_after_edit(project_).has_value());
  text_cache_.make_jumps(stop);
}

std::vector<ReviewTag> review_tags_of_entries(std::span<const UndoStep> steps) {
  std::vector<ReviewTag> out;
  for (const UndoStep& s : steps)
    if (s.review) out.push_back(*s.review);
  return out;
}

std::vector<const ChangeList*> review_entries_with(std::span<const UndoStep> steps,
                                                   const ReviewTag& key,
                                                   std::span<const ChangeList> further) {
  std::vector<const ChangeList*> out;
  for (const UndoStep& s : steps)
    if (s.review && *s.review == key)
      for (const ChangeList& l : s.changes) out.push_back(&l);
  for (const ChangeList& l : further) out.push_back(&l);
  return out;
}

namespace {

Touched summary_of(std::span<const ChangeList> lists) {
  Touched t;
  for (const ChangeList& l : lists) t.merge(patch::touched(l));
  return t;
}

// The characters of a clip's text and spans together; 0 for a clip without text.
std::size_t text_chars(const model::clip::Clip& c) {
  const auto* t = c.content ? std::get_if<model::clip::TextContent>(&*c.content) : nullptr;
  if (!t) return 0;
  std::size_t n = text::utf8::char_count(t->text);
  for (const auto& span : t->spans) n += text::utf8::char_count(span.text);
  return n;
}

// A text past the longest a layer lays out is refused where it is written; a clip that
// already held one (an older project) may still be moved and styled.
std::optional<CoreError> text_too_long(const ChangeList& list) {
  for (const Change& c : list) {
    const model::clip::Clip* after = nullptr;
    std::size_t had = 0;
    if (const auto* a = std::get_if<ch::ClipAdded>(&c)) after = &a->clip;
    if (const auto* cc = std::get_if<ch::ClipChanged>(&c)) {
      after = &cc->after;
      had = text_chars(cc->before);
    }
    if (!after) continue;
    const std::size_t n = text_chars(*after);
    if (n > model::clip::kLongestText && n != had)
      return CoreError::invalid(
          fmt::format("text is too long: {} characters at most (this one has {})",
                      model::clip::kLongestText, n));
  }
  return std::nullopt;
}

// An entry that leaves its record as it found it (a clip "moved" to where it stands).
bool changes_nothing(const Change& c) {
  return std::visit(
      [](const auto& e) {
        if constexpr (requires { e.before == e.after; }) {
          if constexpr (requires { e.before_stored; })
            if (e.before_stored != e.after_stored) return false;
          return e.before == e.after;
        } else {
          return false;
        }
      },
      static_cast<const ChangeBase&>(c));
}

// Drops the entries that change nothing; true when nothing is left, so no undo step is due.
bool drop_no_ops(std::vector<ChangeList>& lists) {
  for (ChangeList& l : lists) std::erase_if(l, changes_nothing);
  std::erase_if(lists, [](const ChangeList& l) { return l.empty(); });
  return lists.empty();
}

// The inversions of `lists`, last list first, written into `project`.
std::expected<void, CoreError> write_inverted(std::span<const ChangeList> lists, Project& project) {
  for (auto it = lists.rbegin(); it != lists.rend(); ++it)
    if (auto r = patch::apply_whole(patch::invert(*it), project); !r) return r;
  return {};
}

// Writes the lists in order straight into the project; when one is refused (each list is
// checked whole before it is written), the ones written are taken back, so the project is as
// it was. No copy of the project is made, however large it is.
std::expected<void, CoreError> write_all_or_none(std::vector<ChangeList> lists, Project& project) {
  for (std::size_t k = 0; k < lists.size(); ++k)
    if (auto r = patch::apply_whole(lists[k], project); !r) {
      (void)write_inverted(std::span<const ChangeList>(lists).first(k), project);
      return r;
    }
  return {};
}

// The clips the lists leave in the project, each as the last entry naming it left it (none for
// a clip they removed), in ascending id order, and whether an entry added one.
struct ClipsLeft {
  std::vector<const model::clip::Clip*> now{};
  bool added = false;
  bool only_clips = true;  // no entry changes anything but clips and lane states
};

ClipsLeft clips_left(std::span<const ChangeList> lists) {
  ClipsLeft out;
  std::vector<std::pair<ClipId, const model::clip::Clip*>> last;
  for (const ChangeList& l : lists)
    for (const Change& c : l) {
      if (const auto* a = std::get_if<ch::ClipAdded>(&c)) {
        last.emplace_back(a->clip.id, &a->clip);
        out.added = true;
      } else if (const auto* r = std::get_if<ch::ClipRemoved>(&c)) {
        last.emplace_back(r->clip.id, nullptr);
      } else if (const auto* cc = std::get_if<ch::ClipChanged>(&c)) {
        last.emplace_back(cc->after.id, &cc->after);
      } else if (!std::holds_alternative<ch::LaneChanged>(c)) {
        out.only_clips = false;
      }
    }
  std::stable_sort(last.begin(), last.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < last.size(); ++i) {
    if (i + 1 < last.size() && last[i + 1].first == last[i].first) continue;
    if (last[i].second) out.now.push_back(last[i].second);
  }
  return out;
}

std::vector<ChangeList> inversions(std::span<const ChangeList> lists) {
  std::vector<ChangeList> out;
  out.reserve(lists.size());
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) out.push_back(patch::invert(*it));
  return out;
}

}  // namespace

std::optional<ReviewTag> Document::context_review() const {
  if (!context_ || !context_->review) return std::nullopt;
  return context_->review->tag;
}

std::optional<std::uint64_t> Document::context_owner() const {
  return context_ ? context_->owner : std::nullopt;
}

bool Document::folds_into_last(const std::string& merge_key) const {
  if (!redo_.empty() || undo_.empty()) return false;
  const UndoStep& last = undo_.back();
  return last.merge_key == merge_key && last.owner == context_owner() &&
         last.review == context_review();
}

std::unexpected<CoreError> Document::fail_batch(std::size_t index, std::size_t count,
                                                CoreError error,
                                                std::span<const ChangeList> written) {
  if (auto r = revert_steps(written); !r) return std::unexpected(std::move(r.error()));
  if (count == 1) return std::unexpected(std::move(error));
  return std::unexpected(CoreError::batch_failed(index, std::move(error)));
}

void Document::push_step(std::string label, std::vector<ChangeList> changes,
                         std::optional<std::string> merge_key) {
  undo_.push_back(UndoStep{context_owner(), context_review(), std::move(label), std::move(changes),
                           std::move(merge_key)});
  redo_.clear();
  record_review_step();
}

void Document::record_review_step() {
  if (!context_ || !context_->review) return;
  const ReviewPart& part = *context_->review;
  if (undo_.empty() || undo_.back().review != part.tag) return;
  AiReview* review = open_review(part.tag.review_id);
  if (!review) {
    reviews_.push_back(AiReview{part.source, {}, {}, part.tag.review_id});
    review = &reviews_.back();
  }
  const bool known =
      std::any_of(review->changes.begin(), review->changes.end(),
                  [&](const AiReviewChange& c) { return c.id == part.tag.change_id; });
  if (!known) review->changes.push_back(AiReviewChange{part.label, {}, part.tag.change_id, true});
}

std::expected<Touched, CoreError> Document::apply(const EditCall& call) {
  return apply_batch(call.label, std::span(&call, 1));
}

std::expected<Touched, CoreError> Document::apply_batch(std::string label,
                                                        std::span<const EditCall> calls) {
  std::vector<ChangeList> written;
  written.reserve(calls.size());
  for (std::size_t k = 0; k < calls.size(); ++k) {
    // A command may change the default font; each one sees the font as it stands.
    DefaultFontScope font(project_.default_font);
    if (auto r = apply_one(calls[k], written, nullptr); !r)
      return fail_batch(k, calls.size(), std::move(r.error()), written);
  }
  if (drop_no_ops(written)) return Touched{};
  Touched t = summary_of(written);
  push_step(std::move(label), std::move(written), std::nullopt);
  return t;
}

std::expected<Touched, CoreError> Document::apply_coalescing(const EditCall& call,
                                                             const std::string& merge_key) {
  if (!folds_into_last(merge_key)) {
    const std::size_t steps = undo_.size();
    auto t = apply_batch(call.label, std::span(&call, 1));
    if (t && undo_.size() > steps) undo_.back().merge_key = merge_key;
    return t;
  }
  std::vector<ChangeList> written;
  if (auto r = apply_under_font(call, written); !r)
    return fail_batch(0, 1, std::move(r.error()), written);
  Touched t = summary_of(written);
  auto& changes = undo_.back().changes;
  for (ChangeList& l : written) changes.push_back(std::move(l));
  return t;
}

std::expected<Touched, CoreError> Document::apply_batch_coalescing(std::string label,
                                                                   std::span<const EditCall> calls,
                                                                   const std::string& merge_key) {
  const bool fold = folds_into_last(merge_key);
  FollowUpState shared;
  std::vector<ChangeList> written;
  written.reserve(calls.size() + 1);
  for (std::size_t k = 0; k < calls.size(); ++k) {
    DefaultFontScope font(project_.default_font);
    if (auto r = apply_one(calls[k], written, &shared); !r)
      return fail_batch(k, calls.size(), std::move(r.error()), written);
  }
  {
    DefaultFontScope font(project_.default_font);
    if (auto layout = follow_ups::group_finish(project_, shared); layout && !layout->empty()) {
      forget_texts(std::span(&*layout, 1));
      if (auto r = patch::apply_whole(*layout, project_); !r)
        return fail_batch(0, 1, std::move(r.error()), written);
      written.push_back(std::move(*layout));
      if (auto r = model::project::check_after_edit(project_); !r)
        return fail_batch(0, 1, std::move(r.error()), written);
      set_checked(true);
    }
  }
  if (drop_no_ops(written)) return Touched{};
  Touched t = summary_of(written);
  if (fold) {
    auto& changes = undo_.back().changes;
    for (ChangeList& l : written) changes.push_back(std::move(l));
  } else {
    push_step(std::move(label), std::move(written), merge_key);
  }
  return t;
}

std::expected<std::optional<Touched>, CoreError> Document::undo() {
  if (undo_.empty()) return std::nullopt;
  UndoStep step = std::move(undo_.back());
  undo_.pop_back();
  if (step.owner) undone_owners_.insert(*step.owner);

  // A list failing half-way leaves the project as it was.
  forget_texts(step.changes);
  if (auto r = write_all_or_none(inversions(step.changes), project_); !r)
    return std::unexpected(std::move(r.error()));

  Touched t = summary_of(step.changes);
  // A redo of the step is an ordinary edit.
  leave_review(step);
  redo_.push_back(std::move(step));
  return t;
}

void Document::leave_review(UndoStep& step) {
  if (!step.review) return;
  const ReviewTag tag = *step.review;
  step.review.reset();
  const bool still_held =
      std::any_of(undo_.begin(), undo_.end(), [&](const UndoStep& s) { return s.review == tag; });
  if (AiReview* review = open_review(tag.review_id); review && !still_held) {
    drop_undone_review_change(*review, tag.change_id);
    if (review->changes.empty())
      std::erase_if(reviews_, [&](const AiReview& r) { return r.id == tag.review_id; });
  }
}

std::expected<std::optional<Touched>, CoreError> Document::redo() {
  if (redo_.empty()) return std::nullopt;
  UndoStep step = std::move(redo_.back());
  redo_.pop_back();

  forget_texts(step.changes);
  if (auto r = write_all_or_none(step.changes, project_); !r)
    return std::unexpected(std::move(r.error()));

  Touched t = summary_of(step.changes);
  step.merge_key.reset();  // a redone step never absorbs later edits
  undo_.push_back(std::move(step));
  return t;
}

std::expected<void, CoreError> Document::revert_steps(std::span<const ChangeList> lists) {
  forget_texts(lists);
  return write_inverted(lists, project_);
}

void Document::fold_top(std::size_t keep, std::string label, std::optional<std::uint64_t> owner,
                        bool review_from_context) {
  std::vector<UndoStep> taken(
      std::make_move_iterator(undo_.begin() + static_cast<std::ptrdiff_t>(keep)),
      std::make_move_iterator(undo_.end()));
  undo_.resize(keep);

  std::optional<ReviewTag> chosen = review_from_context ? context_review() : std::nullopt;
  if (!chosen)
    for (const UndoStep& s : taken)
      if (s.review) {
        chosen = s.review;
        break;
      }
  const std::vector<ReviewTag> folded = review_tags_of_entries(taken);

  undo_.push_back(UndoStep{owner, chosen, std::move(label), change_lists_of_steps(std::move(taken)),
                           std::nullopt});
  if (chosen)
    if (AiReview* review = open_review(chosen->review_id))
      drop_squashed_review_changes(*review, chosen->change_id, chosen->review_id, folded);
}

void Document::squash_since(std::size_t depth, std::string label) {
  if (undo_.size() <= depth) return;
  fold_top(depth, std::move(label), context_owner(), true);
  record_review_step();
}

std::expected<void, CoreError> Document::roll_back_to(std::size_t depth) {
  while (undo_.size() > depth) {
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    forget_texts(step.changes);
    if (auto r = write_all_or_none(inversions(step.changes), project_); !r) return r;
    leave_review(step);
  }
  return {};
}

namespace {

struct OwnerCounts {
  std::size_t run = 0;    // newest steps in a row that carry the owner
  std::size_t total = 0;  // steps that carry it
};

OwnerCounts count_owned(const std::vector<UndoStep>& undo, std::uint64_t owner) {
  OwnerCounts c;
  bool in_run = true;
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    const bool owned = it->owner == owner;
    if (owned) ++c.total;
    if (in_run && owned)
      ++c.run;
    else
      in_run = false;
  }
  return c;
}

}  // namespace

OwnedStepsOutcome Document::squash_owned(std::uint64_t owner, std::string label) {
  using K = OwnedStepsOutcome::Kind;
  const bool was_undone = undone_owners_.erase(owner) > 0;
  const OwnerCounts c = count_owned(undo_, owner);
  if (c.total == 0) return {K::nothing, 0};
  if (c.run != c.total || was_undone) {
    for (auto* stack : {&undo_, &redo_})
      for (UndoStep& s : *stack)
        if (s.owner == owner) s.owner.reset();
    return {K::interleaved, c.total};
  }
  fold_top(undo_.size() - c.run, std::move(label), std::nullopt, false);
  return {K::done, c.run};
}

std::expected<OwnedStepsOutcome, CoreError> Document::roll_back_owned(std::uint64_t owner) {
  using K = OwnedStepsOutcome::Kind;
  const bool was_undone = undone_owners_.erase(owner) > 0;
  const OwnerCounts c = count_owned(undo_, owner);
  if (c.total == 0) return OwnedStepsOutcome{K::nothing, 0};
  if (c.run != c.total || was_undone) {
    for (auto* stack : {&undo_, &redo_})
      for (UndoStep& s : *stack)
        if (s.owner == owner) s.owner.reset();
    return OwnedStepsOutcome{K::interleaved, c.total};
  }
  if (auto r = roll_back_to(undo_.size() - c.run); !r) return std::unexpected(std::move(r.error()));
  return OwnedStepsOutcome{K::done, c.run};
}

// ---- one call ----

std::optional<Time> Document::length_once_written(const ChangeList& list) const {
  // Without clips the length is 0 whatever the ends of the clips coming in.
  if (!length_ || project_.timeline.clips.empty()) return std::nullopt;
  Time end = *length_;
  for (const Change& c : list) {
    const model::clip::Clip* out = nullptr;
    const model::clip::Clip* in = nullptr;
    if (const auto* a = std::get_if<ch::ClipAdded>(&c)) {
      in = &a->clip;
    } else if (const auto* r = std::get_if<ch::ClipRemoved>(&c)) {
      out = &r->clip;
    } else if (const auto* cc = std::get_if<ch::ClipChanged>(&c)) {
      out = &cc->before;
      in = &cc->after;
    }
    if (out && model::timeline::clip_end(*out) >= *length_) return std::nullopt;
    if (in) end = std::max(end, model::timeline::clip_end(*in));
  }
  return end;
}

std::expected<void, CoreError> Document::write(ChangeList list, std::vector<ChangeList>& written) {
  // Clips added one after another past the end lengthen it here, not by a walk of every clip.
  const std::optional<Time> length_after = length_once_written(list);
  forget_texts(std::span(&list, 1));
  const auto before = clips_in_order_ ? patch::ClipsBefore::in_order : patch::ClipsBefore::unknown;
  if (auto r = patch::apply_whole(list, project_, before); !r) return r;
  length_ = length_after;
  clips_in_order_ = true;
  written.push_back(std::move(list));
  return {};
}

std::expected<void, CoreError> Document::apply_under_font(const EditCall& call,
                                                          std::vector<ChangeList>& written) {
  DefaultFontScope font(project_.default_font);
  return apply_one(call, written, nullptr);
}

std::expected<void, CoreError> Document::apply_one(const EditCall& call,
                                                   std::vector<ChangeList>& written,
                                                   FollowUpState* shared) {
  const bool checked_before = checked_;
  // 1. The call's own list, computed from the project as it stands.
  auto computed = call.changes(project_);
  if (!computed) return std::unexpected(std::move(computed.error()));
  ChangeList list = std::move(*computed);
  if (auto e = text_too_long(list)) return std::unexpected(std::move(*e));

  // 2. Locked properties: the person's edit keeps them, an agent's edit is refused.
  const EditScope* scope = context_ && context_->scope ? &*context_->scope : nullptr;
  if (!context_) {
    enforce_prop_locks(list);
  } else {
    for (const Change& c : list)
      if (const auto* cc = std::get_if<ch::ClipChanged>(&c)) {
        const auto parts = prop_lock::changed_parts(cc->before, cc->after);
        if (!parts.empty()) return std::unexpected(CoreError::property_locked(parts.front()));
      }
  }

  // 3. Protections and scope, for an agent's edit.
  if (context_) {
    const auto& protections = project_.presentation.protections;
    for (const Change& c : list) {
      std::optional<CoreError> e;
      if (const auto* a = std::get_if<ch::ClipAdded>(&c))
        e = protect::check_clip_change(nullptr, &a->clip, protections, scope);
      else if (const auto* r = std::get_if<ch::ClipRemoved>(&c))
        e = protect::check_clip_change(&r->clip, nullptr, protections, scope);
      else if (const auto* cc = std::get_if<ch::ClipChanged>(&c))
        e = protect::check_clip_change(&cc->before, &cc->after, protections, scope);
      if (e) return std::unexpected(std::move(*e));
    }
    for (const std::string& label : project_part_labels(list))
      if (auto e = protect::check_project_part(label, scope)) return std::unexpected(std::move(*e));
  }

  // 4. Write.
  const std::size_t command_at = written.size();
  if (auto r = write(std::move(list), written); !r) return r;

  // 5. Group re-layout.
  std::optional<ChangeList> layout;
  if (shared) {
    layout = follow_ups::group_follow_up(project_, written[command_at], *shared);
  } else {
    FollowUpState fresh;
    layout = follow_ups::group_follow_up(project_, written[command_at], fresh);
    if (!layout) {
      layout = follow_ups::group_finish(project_, fresh);
    } else if (fresh.has_deferred()) {
      // The deferred re-layouts see the project with this re-layout written: it is written for
      // them and taken back, so the whole list is written below as one.
      ChangeList trial = *layout;
      forget_texts(std::span(&trial, 1));
      if (patch::apply_whole(trial, project_)) {
        auto more = follow_ups::group_finish(project_, fresh);
        const ChangeList back = patch::invert(trial);
        forget_texts(std::span(&back, 1));
        if (auto r = patch::apply_whole(back, project_); !r) return r;
        if (more)
          for (Change& c : *more) layout->push_back(std::move(c));
      }
    }
  }
  if (layout && !layout->empty())
    if (auto r = write(std::move(*layout), written); !r) return r;

  // 6. Preset values of grouped text clips.
  if (auto presets = preset_value_changes(written[command_at]))
    if (auto r = write(std::move(*presets), written); !r) return r;
  // Words retyped on a catalogue item's layers become its values, so a rebuild keeps them.
  if (auto typed = commands::preset::preset_text_follow_up(project_, written[command_at]))
    if (auto r = write(std::move(*typed), written); !r) return r;

  // 7. Keyframes back inside their clips.
  if (auto keys = keyframe_changes(written))
    if (auto r = write(std::move(*keys), written); !r) return r;

  // 8. The project: after lists of clips alone on a project that passed, what they touched.
  const std::span<const ChangeList> mine = std::span<const ChangeList>(written).subspan(command_at);
  const ClipsLeft left = clips_left(mine);
  const bool touched_only = checked_before && left.only_clips;
  // The ids are counted from here on, every write keeping the counts (a copy starts again).
  auto& hints = project_.timeline.clip_hints;
  if (touched_only && left.added && !hints.ids_repeated()) hints.count(project_.timeline.clips);
  auto checked = touched_only
                     ? model::project::check_after_clip_edit(project_, left.now, left.added)
                     : model::project::check_after_edit(project_);
  set_checked(checked.has_value());
  return checked;
}

namespace {

using commands::preset::same_words;
const std::string* text_of(const model::clip::Clip& clip) {
  return commands::preset::layer_text(clip);
}

struct TextEdit {
  std::string before;
  std::string after;
  GroupId group;
};

}  // namespace

std::optional<ChangeList> Document::preset_value_changes(const ChangeList& command_list) const {
  std::vector<TextEdit> edits;
  for (const Change& c : command_list) {
    const auto* cc = std::get_if<ch::ClipChanged>(&c);
    if (!cc) continue;
    // A command that sets the preset reference itself decides the values.
    if (cc->before.preset_ref != cc->after.preset_ref) return std::nullopt;
    const std::string* before = text_of(cc->before);
    const std::string* after = text_of(cc->after);
    if (before && after && *before != *after && cc->after.flex && cc->after.group)
      edits.push_back(TextEdit{*before, *after, cc->after.group->id});
  }
  if (edits.empty()) return std::nullopt;

  ChangeList out;
  for (const model::clip::Clip& clip : project_.timeline.clips) {
    if (!clip.preset_ref || !clip.group) continue;
    const GroupId group = clip.group->id;
    auto values = clip.preset_ref->values;
    const TextEdit* first = nullptr;
    for (const TextEdit& e : edits) {
      if (e.group != group) continue;
      if (!first) first = &e;
      for (auto& [key, value] : values) {
        const nlohmann::json& j = value.get();
        if (j.is_string() && same_words(j.get_ref<const std::string&>(), e.before))
          value = rec::JsonValue(nlohmann::json(e.after));
      }
    }
    if (!first) continue;
    if (values == clip.preset_ref->values)
      if (auto derived = follow_ups::preset_values_from_group(project_, first->group))
        values = std::move(*derived);
    if (values == clip.preset_ref->values) continue;
    model::clip::Clip after = clip;
    after.preset_ref->values = std::move(values);
    push_clip_changed(out, clip, std::move(after));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<ChangeList> Document::keyframe_changes(std::span<const ChangeList> written) const {
  const auto outside = [](const model::clip::Clip& c) {
    return std::any_of(c.keyframes.begin(), c.keyframes.end(),
                       [&](const auto& k) { return k.time.us < 0 || k.time > c.duration; });
  };
  // Only a clip the lists wrote can have been given a stray keyframe; each stands as the last
  // entry naming it left it. The changes go in ascending id order.
  ChangeList out;
  for (const model::clip::Clip* c : clips_left(written).now) {
    if (!outside(*c)) continue;
    model::clip::Clip pulled = *c;
    if (recovery::pull_keyframes_into_clips(std::span(&pulled, 1)) > 0)
      push_clip_changed(out, *c, std::move(pulled));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace qm_core::edit
