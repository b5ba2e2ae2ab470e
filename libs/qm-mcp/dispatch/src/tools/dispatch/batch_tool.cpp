/*
 * Runs a list of edit commands on the open project as one batch, and builds the entry that
 * describes the tool to its callers. The batch_tool function checks and reads the arguments first,
 * then hands the parsed calls to batch_step inside host.with_project. After that it announces the
 * change, attaches the revision and wraps the JSON as a text result. A refusal or a read error
 * returns its text at once, so none of the later steps run.
 */
#include "tools/dispatch/batch_tool.hpp"

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "tools/dispatch/edit_guards.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/json_access.hpp"
#include "tools/revision/scope_args.hpp"
#include "tools/tool_entry.hpp"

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
  // Has to be made before set_context below: it keeps the context as read here, and one read later
  // would keep the narrowed one.
  ContextRestore restore{document, document.context()};
  if (scope) {
    // Starts from the context already set, so its other fields carry over and just the scope is
    // replaced. A document without one gets a default context to hold the scope.
    qm_core::edit::EditContext narrowed = document.context().value_or(qm_core::edit::EditContext{});
    narrowed.scope = scope;
    document.set_context(std::move(narrowed));
  }
  if (dry_run) {
    // The batch runs on the copy, so document.project() still holds the state before it and the
    // diff below has both of its sides.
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
  // Comes before the calls are parsed, so a budget refusal, or the host's own error, is answered
  // ahead of a complaint about a malformed call.
  if (auto refusal = batch_cutout_refusal(host, args)) return std::unexpected(std::move(*refusal));
  const std::string* given_label = tools::text_member(args, "label");
  const std::string label = given_label ? *given_label : "Agent edit";

  const json* calls_value = tools::member(args, "calls");
  // A missing "calls" goes to the reader as null, so the reader decides the answer and its error
  // gets the same prefix.
  auto calls = read_command_list(calls_value ? *calls_value : json(nullptr));
  if (!calls) return std::unexpected("calls: " + calls.error());

  std::optional<qm_core::edit::EditScope> scope;
  if (const json* s = tools::member(args, "scope")) {
    // A scope that is given but doesn't read ends the call; going on without it would run the
    // batch without the limit that was asked for.
    auto read = revision::read_edit_scope(*s);
    if (!read) return std::unexpected("scope: " + read.error());
    scope = std::move(*read);
  }
  const bool dry_run = tools::true_member(args, "dry_run");

  auto answer =
      host.with_project([&](Document& d) { return batch_step(d, *calls, label, scope, dry_run); });
  if (!answer) return answer;
  // A dry run has applied nothing, so no change is announced, but its answer still gets the
  // revision.
  if (!dry_run) host.project_changed();
  attach_revision(host, *answer);
  return json_text_result(*answer);
}

// The property names have to match the members batch_tool reads. The exception is
// expected_revision, which call_tool checks and takes out of the arguments before the tool runs.
json batch_entry() {
  json call_item =
      json{{"type", "object"},
           {"properties", {{"command", {{"type", "string"}}}, {"args", {{"type", "object"}}}}},
           {"required", json::array({"command", "args"})}};
  json scope = json{
      {"type", "object"},
      {"properties",
       {{"allow", {{"type", "array"}, {"items", {{"type", "string"}}}}},
        {"clip_ids", {{"type", "array"}, {"items", {{"type", "string"}}}}},
        {"label", {{"type", "string"}}}}},
      {"description",
       "Only these may change in this batch, else nothing applies: {allow: "
       "[text|timing|geometry|style|brand|animation|media|audio|structure|project], clip_ids?: "
       "[...], label?}."}};
  json properties = json::object();
  properties["label"] = json{{"type", "string"}};
  properties["calls"] = json{{"type", "array"}, {"items", std::move(call_item)}};
  properties["scope"] = std::move(scope);
  properties["dry_run"] = json{
      {"type", "boolean"},
      {"description",
       "Check it (locks, scope, every command) and return what it would change (project_diff's "
       "format) without applying anything."}};
  properties["expected_revision"] =
      json{{"type", "string"},
           {"description",
            "The revision you planned from (from project_get or an edit's result): refused if the "
            "person has since changed clips this batch touches."}};
  return tools::tool_entry(
      "batch",
      "Runs several edit commands as one undo step (all or nothing). Each call is {\"command\": "
      "name, \"args\": {...}}. Returns the ids of clips added or changed and the new revision. "
      "`dry_run` previews the change; `scope` limits what may change; `expected_revision` "
      "refuses it if the person changed the same clips since.",
      json{{"type", "object"},
           {"properties", std::move(properties)},
           {"required", json::array({"calls"})}});
}

}  // namespace qm_mcp::dispatch
