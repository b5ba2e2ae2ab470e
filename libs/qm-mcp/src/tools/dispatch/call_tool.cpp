/*
 * Takes one tool call from its name and arguments to a JSON result. call_tool asks the grants
 * first, builds the call's context, wraps the host in a ScopedHost that carries it, settles
 * expected_revision and hands the rest to run_tool. When a revision was given, check_revision
 * works out which clips the call would touch and refuses, passes, or passes with a note. Failures
 * end here as error results, not as errors for the caller to unwrap.
 */
#include "qm/mcp/tools/dispatch.hpp"

#include <atomic>
#include <set>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/call_labels.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "tools/dispatch/command_reading.hpp"
#include "tools/host/project_steps.hpp"
#include "tools/host/scoped_host.hpp"
#include "tools/text/unbuilt_tools.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;
using qm_core::edit::Document;

namespace {

// fetch_add returns the value before the increment, so the first call gets 1 and the next 2, and
// calls running at the same time still get different numbers.
std::atomic<std::uint64_t> call_sequence{1};

// Searches values at any depth and under any key, so a clip id counts whether it stands alone, in
// a list or inside a batch's nested args. Object keys themselves are not compared.
void ids_named(const json& value, const std::unordered_set<std::string>& clips,
               std::set<std::string>& touched) {
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (clips.contains(s)) touched.insert(s);
  } else if (value.is_array() || value.is_object()) {
    for (const json& member : value) ids_named(member, clips, touched);
  }
}

// The clips a call would touch: the ids its arguments name, and what a dry run of it on a copy
// of the document changes.
std::set<std::string> touched_by(const Document& copy, std::string_view name, const json& args) {
  std::unordered_set<std::string> clips;
  for (const auto& clip : copy.project().timeline.clips) clips.insert(clip.id.to_string());
  std::set<std::string> touched;
  ids_named(args, clips, touched);

  std::expected<std::vector<qm_core::commands::CommandCall>, std::string> calls;
  if (name == "batch") {
    const json* value = args.is_object() && args.contains("calls") ? &args["calls"] : nullptr;
    calls = read_command_list(value ? *value : json(nullptr));
  } else if (auto one = read_command(name, args)) {
    calls = std::vector<qm_core::commands::CommandCall>{std::move(*one)};
  } else {
    calls = std::unexpected(one.error());
  }
  // A tool that isn't an edit command can't be read as one, so only the ids its arguments name
  // count. The same holds below when the dry run fails.
  if (!calls) return touched;
  // apply_batch changes the document it runs on, so it gets a scratch copy.
  Document scratch = copy;
  auto dry = scratch.apply_batch("check", *calls);
  if (!dry) return touched;
  for (const auto& id : dry->clips) touched.insert(id.to_string());
  // "project" stands in the set beside the clip ids, for changes to the project itself.
  if (dry->project_changed) touched.insert("project");
  return touched;
}

// Nothing: run with no note. A note: run and add it. An error: refuse with it.
std::expected<std::optional<std::string>, std::string> check_revision(ToolHost& host,
                                                                      std::string_view name,
                                                                      const json& args,
                                                                      const std::string& expected) {
  // The document is copied out, so the dry run in touched_by happens outside the host's project
  // step.
  std::optional<Document> copy;
  auto copied = host.with_project(steps::copy_document(copy));
  if (!copied) return std::unexpected(copied.error());
  if (!copy) return std::nullopt;
  const std::set<std::string> touched = touched_by(*copy, name, args);
  copy.reset();

  auto current = host.with_project(steps::current_revision_text());
  if (!current) return std::unexpected(current.error());
  // The caller planned from the current state, so there is nothing to compare and no note.
  if (current->is_string() && current->get_ref<const std::string&>() == expected)
    return std::nullopt;

  std::optional<qm_core::model::project::Project> snapshot;
  auto taken = host.with_project([&](Document& d) -> Answer {
    // Read afresh here, so the verdict is reached on the project as it is now and not on the copy
    // used for the dry run.
    snapshot = d.project();
    return json(nullptr);
  });
  if (!taken) return std::unexpected(taken.error());
  if (!snapshot) return std::nullopt;

  auto verdict = revision::check_expected_revision(*snapshot, expected, touched);
  if (auto* refuse = std::get_if<revision::Refuse>(&verdict))
    return std::unexpected(std::move(refuse->text));
  if (auto* note = std::get_if<revision::PassWithNote>(&verdict)) return std::move(note->note);
  return std::nullopt;
}

}  // namespace

json call_tool(ToolHost& host, std::string_view name, json arguments) {
  revision::set_current_session_key(host.session_key());
  // A refused call returns before a sequence number is taken.
  if (auto refusal = grants::check_call(host, name, arguments)) return error_result(*refusal);

  CallContext context;
  context.scope = revision::current_edit_scope();
  context.session = host.session_id();
  const auto author = host.edit_author();
  context.sequence = call_sequence.fetch_add(1);
  // Without an author, or for storyboard_decide, the context carries no agent label and no review
  // part.
  if (author && name != "storyboard_decide") {
    const std::string label = activity::describe_tool_call(name, arguments);
    context.agent = AgentCall{label, author->name, author->id};
    // One open review per agent; each call is one proposed change of it.
    if (host.agent_edits_reviewed())
      context.review = qm_core::edit::ReviewPart{{author->id, context.sequence}, label, author->name};
  }
  ScopedHost scoped(host, std::move(context));

  std::optional<std::string> expected;
  if (arguments.is_object()) {
    if (auto it = arguments.find("expected_revision"); it != arguments.end()) {
      if (it->is_string()) expected = it->get<std::string>();
      // Removed whatever its type, so the tools never meet this key; a value that isn't a string
      // is dropped without a check.
      arguments.erase(it);
    }
  }
  std::optional<std::string> note;
  if (expected) {
    auto checked = check_revision(scoped, name, arguments, *expected);
    if (!checked) return error_result(std::move(checked.error()));
    note = std::move(*checked);
  }

  auto answer = run_tool(scoped, name, std::move(arguments));
  if (!answer)
    return error_result(text::without_unoffered_tools(std::move(answer.error()), text::catalogue_offers));
  // The note becomes one more text block after the tool's own content. A result without a content
  // list is returned as it is.
  if (note && answer->is_object()) {
    auto content = answer->find("content");
    if (content != answer->end() && content->is_array())
      content->push_back(json{{"type", "text"}, {"text", std::move(*note)}});
  }
  return std::move(*answer);
}

}  // namespace qm_mcp::dispatch
