/*
 * Takes one step back or forward in a document's history and reports it as JSON.
 */
#include <string>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/project_tools/project_reads.hpp"

namespace qm_mcp::project_reads {

std::expected<nlohmann::json, std::string> history_step(qm_core::edit::Document& document,
                                                        HistoryDirection direction) {
  const bool back = direction == HistoryDirection::undo;
  // The newest step is at the back of either list.
  const auto& steps = back ? document.undo_steps() : document.redo_steps();
  // The step's name is read first: once taken it is on the other list.
  const std::string label = steps.empty() ? std::string() : steps.back().label;
  auto stepped = back ? document.undo() : document.redo();
  // A step that fails becomes an error text. An empty history is a normal answer instead, with
  // "done" false and a note.
  if (!stepped) return std::unexpected(stepped.error().message());
  nlohmann::json out = nlohmann::json::object();
  // The document's own result decides "done", not the label, so a step with an empty name still
  // counts as taken.
  out["done"] = stepped->has_value();
  if (stepped->has_value())
    out[back ? "undone" : "redone"] = label;
  else
    out["note"] = back ? "Nothing to undo: no edit of this project is left to take back."
                       : "Nothing to redo: nothing was undone since the last edit.";
  return out;
}

}  // namespace qm_mcp::project_reads
