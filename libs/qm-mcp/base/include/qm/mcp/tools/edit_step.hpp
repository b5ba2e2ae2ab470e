// Every tool edit as exactly one labelled undo step, answering what changed.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::edit {
struct Touched;
struct CoreError;
}  // namespace qm_core::edit
namespace qm_core::commands {
struct CommandCall;
}

namespace qm_mcp::dispatch {

// The part of an edit that differs between tools: one command, or a batch under a label.
using EditAction = std::function<std::expected<qm_core::edit::Touched, qm_core::edit::CoreError>(
    qm_core::edit::Document&)>;

// Runs the action as one undo step and answers the edit result ("added_clip_ids",
// "changed_clip_ids", "duration_us", "ok", "undo", and "new_groups" and "shorts" when there are
// any), or the edit error's text with the project and its history as they were.
Answer apply_and_report(qm_core::edit::Document& document, const EditAction& action);

// One edit command as one undo step under its own label.
Answer run_edit_command(const qm_core::commands::CommandCall& call,
                        qm_core::edit::Document& document);

// The error of a tool name read as an edit command that did not read.
std::string edit_command_error_text(std::string_view name, const nlohmann::json& arguments,
                                    std::string_view reader_message);

// The edit command names, in the command list's order.
std::span<const std::string_view> command_name_list();
bool is_edit_command(std::string_view name);

}  // namespace qm_mcp::dispatch
