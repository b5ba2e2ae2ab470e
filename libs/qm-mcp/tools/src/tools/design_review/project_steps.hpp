// The project steps the tool modules share. Each runs once inside ToolHost::with_project against
// the open document, reads what its caller lends it and writes its findings back there; none
// keeps anything after the call. All answer JSON null unless said otherwise.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::edit {
class Document;
}
namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::project_steps {

using qm_core::commands::CommandCall;
using qm_core::edit::Document;
using qm_core::model::project::Project;

// Each call applied in order as its own undo step; a call that fails is skipped without a word.
Answer step_apply_each(Document& document, std::span<const CommandCall> calls);
// The undo depth stored in `mark` first, then as step_apply_each, adding one to `applied` per
// call that applied.
Answer step_apply_each_counted(Document& document, std::span<const CommandCall> calls,
                               std::size_t& mark, std::size_t& applied);
// Takes back every undo step above the mark (not to the redo list); the error's text when a
// revert fails.
Answer step_roll_back_to_mark(Document& document, std::size_t mark);
// Folds every undo step above the mark into one labelled "Polish".
Answer step_squash_polish(Document& document, std::size_t mark);
// The current undo depth into `mark`.
Answer step_read_mark(Document& document, std::size_t& mark);
// Folds every undo step above the mark into one with the given label.
Answer step_squash_labelled(Document& document, std::size_t mark, const std::string& label);
// A full copy of the open project into the slot, dropping what it held.
Answer step_snapshot_project(Document& document, std::optional<Project>& slot);
// The calls as one undo step labelled "Template", all or none; `added` becomes the ids of the
// clips the step added, in clip order (unchanged on failure, which answers the error's text).
Answer step_apply_template(Document& document, std::span<const CommandCall> calls,
                           std::vector<std::string>& added);

// A copy of the open project through the host's project access (step_snapshot_project): the
// host's error text, or "no project is open" when the host ran no step.
std::expected<Project, std::string> open_project_copy(ToolHost& host);

// The open project's undo depth through step_read_mark: the host's error text, or "no project is
// open" when the host ran no step.
std::expected<std::size_t, std::string> read_undo_mark(ToolHost& host);

}  // namespace qm_mcp::project_steps
