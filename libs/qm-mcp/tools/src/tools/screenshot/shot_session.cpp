/*
 * Runs edits on a screenshot document as undoable steps. A batch of calls is worked out on a copy,
 * which replaces the document only after the last call succeeds, so a failed batch changes
 * nothing. Each change carries a before and an after value: redo writes the afters in recorded
 * order, undo the befores in reverse. Steps move between undo_steps and redo_steps, newest at the
 * back of both.
 */
#include "qm/mcp/tools/screenshot/shot_session.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace qm_mcp::screenshot {

nlohmann::json touched_json(const ShotTouched& t) {
  nlohmann::json out = nlohmann::json::object();
  out["added"] = t.added;
  out["changed"] = t.changed;
  out["removed"] = t.removed;
  out["settings"] = t.settings;
  return out;
}

namespace {

// Which optionals are set picks the edit: only `to` inserts, only `from` erases, both replace. An
// insert index past the end is lowered to the end; an erase or replace there is ignored.
void set_mark(ShotDoc& doc, const std::optional<Mark>& from, const std::optional<Mark>& to,
              std::size_t index) {
  auto& marks = doc.marks;
  if (!from && to) {
    marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(std::min(index, marks.size())), *to);
  } else if (from && !to) {
    if (index < marks.size()) marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(index));
  } else if (from && to) {
    if (index < marks.size()) marks[index] = *to;
  }
}

void apply_change(ShotDoc& doc, const ShotChange& change, bool forward) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        // Going backward swaps the two sides, so an added mark reaches set_mark as an erase at the
        // same index.
        const auto& to = forward ? c.after : c.before;
        if constexpr (std::is_same_v<C, MarkChange>)
          set_mark(doc, forward ? c.before : c.after, to, c.index);
        else if constexpr (std::is_same_v<C, CropChange>)
          doc.crop = to;
        else if constexpr (std::is_same_v<C, BackdropChange>)
          doc.backdrop = to;
        else
          doc.export_settings = to;
      },
      change);
}

void push_once(std::vector<std::string>& list, const std::string& id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

ShotTouched touched_of(const ShotChanges& changes) {
  ShotTouched t;
  for (const ShotChange& change : changes) {
    if (const auto* m = std::get_if<MarkChange>(&change)) {
      if (!m->before && m->after)
        push_once(t.added, m->after->id);
      else if (m->before && m->after)
        push_once(t.changed, m->after->id);
      else if (m->before)
        push_once(t.removed, m->before->id);
    } else {
      t.settings = true;
    }
  }
  std::erase_if(t.changed, [&](const std::string& id) {
    return std::find(t.added.begin(), t.added.end(), id) != t.added.end();
  });
  return t;
}

// The newest change of a step takes the new one's after when both set the same thing.
bool fold_into(ShotChange& last, const ShotChange& next) {
  if (last.index() != next.index()) return false;
  if (auto* m = std::get_if<MarkChange>(&last)) {
    const auto& n = std::get<MarkChange>(next);
    // Only two edits of the same slot fold, since an insert or erase shifts the slots after it.
    // The older before is kept: A to B, then B to C at index 2, becomes A to C, and undo lands on
    // A.
    if (!(m->before && m->after && n.before && n.after && m->index == n.index)) return false;
    m->after = n.after;
    return true;
  }
  std::visit(
      [&](auto& l) {
        using C = std::decay_t<decltype(l)>;
        if constexpr (!std::is_same_v<C, MarkChange>) l.after = std::get<C>(next).after;
      },
      last);
  return true;
}

}  // namespace

void apply_forward(ShotDoc& doc, const ShotChange& change) { apply_change(doc, change, true); }
void apply_backward(ShotDoc& doc, const ShotChange& change) { apply_change(doc, change, false); }

std::expected<ShotTouched, CoreError> ShotSession::apply(
    std::span<const ShotCall> calls, const std::string& label,
    const std::optional<std::string>& merge_key) {
  if (calls.empty()) return ShotTouched{};
  ShotDoc copy = doc;
  ShotChanges batch;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    auto changes = apply_call(calls[i], copy, picture);
    if (!changes) {
      if (calls.size() == 1) return std::unexpected(std::move(changes.error()));
      return std::unexpected(CoreError::invalid("call " + std::to_string(i + 1) + " (" +
                                                std::string(calls[i].command_name()) +
                                                "): " + changes.error().message()));
    }
    for (ShotChange& c : *changes) {
      apply_forward(copy, c);
      batch.push_back(std::move(c));
    }
  }
  // Calls that change nothing add no step and leave the redo steps usable.
  if (batch.empty()) return ShotTouched{};
  ShotTouched touched = touched_of(batch);
  doc = std::move(copy);
  redo_steps.clear();
  // Two empty optionals compare equal, so testing merge_key first keeps steps without a key apart.
  // A merged step keeps its first label.
  if (!undo_steps.empty() && merge_key && undo_steps.back().merge_key == merge_key) {
    ShotChanges& into = undo_steps.back().changes;
    for (ShotChange& c : batch)
      if (into.empty() || !fold_into(into.back(), c)) into.push_back(std::move(c));
  } else {
    undo_steps.push_back(ShotStep{label, std::move(batch), merge_key});
    while (undo_steps.size() > kMaxUndoSteps) undo_steps.pop_front();
  }
  return touched;
}

std::optional<std::string> ShotSession::undo() {
  if (undo_steps.empty()) return std::nullopt;
  ShotStep step = std::move(undo_steps.back());
  undo_steps.pop_back();
  // An index only fits the state right after its own change. If a step adds a mark at 0 and then
  // edits it, undoing the add first would make the edit's undo overwrite the mark that slid into
  // slot 0.
  for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it) apply_backward(doc, *it);
  step.merge_key.reset();
  // Undo closes the step that is now newest as well, so a later call with the same key starts a
  // step of its own.
  if (!undo_steps.empty()) undo_steps.back().merge_key.reset();
  std::string label = step.label;
  redo_steps.push_back(std::move(step));
  return label;
}

std::optional<std::string> ShotSession::redo() {
  if (redo_steps.empty()) return std::nullopt;
  ShotStep step = std::move(redo_steps.back());
  redo_steps.pop_back();
  for (const ShotChange& c : step.changes) apply_forward(doc, c);
  step.merge_key.reset();
  std::string label = step.label;
  undo_steps.push_back(std::move(step));
  return label;
}

}  // namespace qm_mcp::screenshot
