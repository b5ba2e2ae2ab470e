/*
 * Runs a list of edit commands as one labelled batch, or previews it. batch_tool reads every
 * argument before it opens the document, so a malformed one is refused with nothing touched.
 * batch_step then works inside the host's with_project step, with the edit context narrowed to the
 * scope for that time only.
 */
#include "tools/dispatch/main_tools.hpp"

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/json_access.hpp"
#include "tools/revision/scope_args.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;

namespace {

// Puts the document's context back however the body ends.
struct ContextRestore {
  Document& document;
  std::optional<qm_core::edit::EditContext> kept;
  ~ContextRestore() { document.set_context(std::move(kept)); }
};

Answer batch_step(Document& document, const std::vector<CommandCall>& calls,
                  const std::string& label, const std::optional<qm_core::edit::EditScope>& scope,
                  bool dry_run) {
  // Keeps a copy of the context from before the narrowing, so early error returns put it back too.
  ContextRestore restore{document, document.context()};
  if (scope) {
    // Starts from the context already in force, so only its scope is replaced.
    qm_core::edit::EditContext narrowed = document.context().value_or(qm_core::edit::EditContext{});
    narrowed.scope = scope;
    document.set_context(std::move(narrowed));
  }
  if (dry_run) {
    // Copied after the context is narrowed; the batch runs on the copy, and the diff compares it
    // with the untouched document.
    Document copy = document;
    auto r = copy.apply_batch(label, calls);
    if (!r) return std::unexpected(r.error().message());
    json out = json::object();
    out["ok"] = true;
    out["dry_run"] = true;
    out["applied"] = false;
    out["would_change"] = revision::diff_projects(document.project(), copy.project());
    return out;
  }
  return apply_and_report(document, [&](Document& d) { return d.apply_batch(label, calls); });
}

}  // namespace

Answer batch_tool(ToolHost& host, const json& args) {
  const std::string* given_label = tools::text_member(args, "label");
  const std::string label = given_label ? *given_label : "Agent edit";

  const json* calls_value = tools::member(args, "calls");
  // Missing calls are handed on as null, so the reader words that refusal as well.
  auto calls = read_command_list(calls_value ? *calls_value : json(nullptr));
  if (!calls) return std::unexpected("calls: " + calls.error());

  std::optional<qm_core::edit::EditScope> scope;
  if (const json* s = tools::member(args, "scope")) {
    auto read = revision::read_edit_scope(*s);
    if (!read) return std::unexpected("scope: " + read.error());
    scope = std::move(*read);
  }
  const bool dry_run = tools::true_member(args, "dry_run");

  auto answer = host.with_project(
      [&](Document& d) { return batch_step(d, *calls, label, scope, dry_run); });
  if (!answer) return answer;
  // A dry run left the document as it was, so there is no change to announce.
  if (!dry_run) host.project_changed();
  attach_revision(host, *answer);
  return json_text_result(*answer);
}

}  // namespace qm_mcp::dispatch
