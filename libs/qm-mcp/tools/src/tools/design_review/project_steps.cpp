/*
 * Runs small edits and reads against the open document, handing results back through references
 * the caller owns. An undo mark ties several of them together: it is read first, calls are applied
 * on top of it, and the steps above it are then either rolled back or squashed into one. The two
 * functions that take a ToolHost wrap a step in with_project and turn a step that never ran into
 * an error.
 */
#include "tools/design_review/project_steps.hpp"

#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_mcp::project_steps {

using nlohmann::json;

Answer step_apply_each(Document& document, std::span<const CommandCall> calls) {
  // The result is dropped on purpose, so one failing call doesn't stop those after it.
  for (const CommandCall& call : calls) (void)document.apply_single(call);
  return json(nullptr);
}

Answer step_apply_each_counted(Document& document, std::span<const CommandCall> calls,
                               std::size_t& mark, std::size_t& applied) {
  // Read before the first call applies; read later, a roll back to it would leave some of these
  // calls in place.
  mark = document.undo_steps().size();
  // The counter is added to and not reset, so the caller must start it at zero.
  for (const CommandCall& call : calls)
    if (document.apply_single(call)) ++applied;
  return json(nullptr);
}

Answer step_roll_back_to_mark(Document& document, std::size_t mark) {
  if (auto back = document.roll_back_to(mark); !back)
    return std::unexpected(back.error().message());
  return json(nullptr);
}

Answer step_squash_polish(Document& document, std::size_t mark) {
  return step_squash_labelled(document, mark, "Polish");
}

Answer step_read_mark(Document& document, std::size_t& mark) {
  mark = document.undo_steps().size();
  return json(nullptr);
}

Answer step_squash_labelled(Document& document, std::size_t mark, const std::string& label) {
  document.squash_since(mark, label);
  return json(nullptr);
}

Answer step_snapshot_project(Document& document, std::optional<Project>& slot) {
  slot = document.project();
  return json(nullptr);
}

std::expected<Project, std::string> open_project_copy(ToolHost& host) {
  std::optional<Project> slot;
  auto ran = host.with_project([&](Document& d) { return step_snapshot_project(d, slot); });
  if (!ran) return std::unexpected(std::move(ran.error()));
  // The host reported no error and yet the slot is empty, which means the step was never run.
  if (!slot) return std::unexpected(std::string("no project is open"));
  return std::move(*slot);
}

std::expected<std::size_t, std::string> read_undo_mark(ToolHost& host) {
  std::optional<std::size_t> slot;
  // emplace() fills the slot only when the step runs, so a real undo depth of 0 stays distinct
  // from no open project.
  auto ran = host.with_project([&](Document& d) { return step_read_mark(d, slot.emplace()); });
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (!slot) return std::unexpected(std::string("no project is open"));
  return *slot;
}

Answer step_apply_template(Document& document, std::span<const CommandCall> calls,
                           std::vector<std::string>& added) {
  std::set<qm_core::ClipId> before;
  // The ids from before the batch; whatever clip is not among them afterwards was added by it.
  for (const auto& c : document.project().timeline.clips) before.insert(c.id);
  auto done = document.apply_batch("Template", calls);
  if (!done) return std::unexpected(done.error().message());
  // Cleared only once the batch has succeeded, which leaves the caller's list untouched on
  // failure.
  added.clear();
  for (const auto& c : document.project().timeline.clips)
    if (!before.contains(c.id)) added.push_back(c.id.to_string());
  return json(nullptr);
}

}  // namespace qm_mcp::project_steps
