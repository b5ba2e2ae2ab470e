#include "qm/mcp/tools/dispatch.hpp"

#include <atomic>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/rec/uuid.hpp"
#include "qm/mcp/tools/call_labels.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/dispatch/argument_kinds.hpp"
#include "tools/dispatch/tool_rows.hpp"
#include "tools/dispatch/unknown_args.hpp"
#include "tools/host/scoped_host.hpp"
#include "tools/text/unbuilt_tools.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;
using qm_core::edit::Document;

namespace {

std::atomic<std::uint64_t> call_sequence{1};

// Every string in the arguments, once each.
void strings_named(const json& value, std::set<std::string>& out) {
  if (value.is_string()) {
    out.insert(value.get<std::string>());
  } else if (value.is_array() || value.is_object()) {
    for (const json& member : value) strings_named(member, out);
  }
}

// The clips a call would touch: the ids its arguments name, and what a dry run of it changes.
// The dry run writes into the document itself and takes its lists back at once, so the
// project, its history and its reviews end as they were, and nothing is copied.
std::expected<std::set<std::string>, std::string> touched_by(Document& document,
                                                             std::string_view name,
                                                             const json& args) {
  // Strings that read as ids, matched against the clips by their bytes: one pass, no texts.
  std::set<std::string> strings;
  strings_named(args, strings);
  std::vector<std::pair<qm_core::rec::Uuid, const std::string*>> named;
  for (const std::string& s : strings)
    if (auto u = qm_core::rec::Uuid::parse(s); u && u->to_string() == s) named.emplace_back(*u, &s);
  std::set<std::string> touched;
  if (!named.empty())
    for (const auto& clip : document.project().timeline.clips)
      for (const auto& [uuid, text] : named)
        if (clip.id.uuid == uuid) touched.insert(*text);

  std::expected<std::vector<qm_core::commands::CommandCall>, std::string> calls;
  const ToolRow* row = find_tool_row(name);
  if (row && !row->calls.empty()) {
    const std::string member(row->calls);
    const json* value = args.is_object() && args.contains(member) ? &args[member] : nullptr;
    calls = read_command_list(value ? *value : json(nullptr));
  } else if (auto one = read_command(name, args)) {
    calls = std::vector<qm_core::commands::CommandCall>{std::move(*one)};
  } else {
    calls = std::unexpected(one.error());
  }
  if (!calls) return touched;

  // As the batch would run: each call under the font as it stands, its lists written in turn.
  std::vector<qm_core::edit::ChangeList> written;
  bool ran = true;
  for (const auto& call : *calls) {
    const qm_core::edit::EditCall edit = qm_core::edit::edit_call(call);
    if (!document.apply_under_font(edit, written)) {
      ran = false;
      break;
    }
  }
  qm_core::edit::Touched dry;
  if (ran)
    for (const auto& list : written) dry.merge(qm_core::edit::patch::touched(list));
  if (auto back = document.revert_steps(written); !back)
    return std::unexpected(back.error().message());
  if (!ran) return touched;
  for (const auto& id : dry.clips) touched.insert(id.to_string());
  if (dry.project_changed) touched.insert("project");
  return touched;
}

// Nothing: run with no note. A note: run and add it. An error: refuse with it.
std::expected<std::optional<std::string>, std::string> check_revision(ToolHost& host,
                                                                      std::string_view name,
                                                                      const json& args,
                                                                      const std::string& expected) {
  std::optional<revision::RevisionVerdict> verdict;
  std::optional<std::string> failed;
  auto ran = host.with_project([&](Document& d) -> Answer {
    const std::string now = d.revision_id();
    if (now == expected) return json(nullptr);
    auto touched = touched_by(d, name, args);
    if (!touched) {
      failed = std::move(touched.error());
      return json(nullptr);
    }
    verdict = revision::check_expected_revision(d.project(), expected, *touched);
    return json(nullptr);
  });
  if (!ran) return std::unexpected(ran.error());
  if (failed) return std::unexpected(std::move(*failed));
  if (!verdict) return std::nullopt;
  if (auto* refuse = std::get_if<revision::Refuse>(&*verdict))
    return std::unexpected(std::move(refuse->text));
  if (auto* note = std::get_if<revision::PassWithNote>(&*verdict)) return std::move(note->note);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> arguments_refusal(std::string_view name, const json& arguments) {
  // The same words as the call itself would answer: an argument of the wrong kind named first,
  // then the reader.
  if (auto wrong = wrong_kind_argument(name, arguments)) return wrong;
  if (const ToolRow* row = find_tool_row(name)) {
    if (row->calls.empty() || !arguments.is_object()) return std::nullopt;
    const auto member = arguments.find(std::string(row->calls));
    if (member == arguments.end()) return std::nullopt;
    if (auto calls = read_command_list(*member); !calls) return std::move(calls.error());
    return std::nullopt;
  }
  // The caption edits take styles the person saved or starred into their arguments first.
  if (find_family_row(name) || !is_edit_command(name) || name.starts_with("caption"))
    return std::nullopt;
  json args = arguments;
  if (args.is_object()) args.erase("expected_revision");
  if (auto call = read_command(name, args); !call)
    return edit_command_error_text(name, args, call.error());
  return std::nullopt;
}

json call_tool(ToolHost& host, std::string_view name, json arguments) {
  revision::set_current_session_key(host.session_key());
  // A value of a kind the tool doesn't take is refused, naming the argument, before anything
  // reads it (as a path, or as "not given").
  if (auto wrong = wrong_kind_argument(name, arguments)) return error_result(std::move(*wrong));
  if (auto refusal = grants::check_and_place(host, name, arguments)) return error_result(*refusal);

  CallContext context;
  context.scope = revision::current_edit_scope();
  context.session = host.session_id();
  const auto author = host.edit_author();
  context.sequence = call_sequence.fetch_add(1);
  const ToolRow* row = find_tool_row(name);
  if (author && (!row || row->proposes)) {
    const std::string label = activity::describe_tool_call(name, arguments);
    context.agent = AgentCall{label, author->name, author->id};
    // One open review per agent; each call is one proposed change of it.
    if (host.agent_edits_reviewed())
      context.review =
          qm_core::edit::ReviewPart{{author->id, context.sequence}, label, author->name};
  }
  ScopedHost scoped(host, std::move(context));

  std::optional<std::string> expected;
  if (arguments.is_object()) {
    if (auto it = arguments.find("expected_revision"); it != arguments.end()) {
      if (it->is_string()) expected = it->get<std::string>();
      arguments.erase(it);
    }
  }
  std::optional<std::string> note;
  if (expected) {
    auto checked = check_revision(scoped, name, arguments, *expected);
    if (!checked) return error_result(std::move(checked.error()));
    note = std::move(*checked);
  }

  const std::vector<std::string> ignored = unknown_arguments(name, arguments);
  auto answer = run_tool(scoped, name, std::move(arguments));
  if (!answer)
    return error_result(
        text::without_unoffered_tools(std::move(answer.error()), text::catalogue_offers));
  if (!ignored.empty()) add_unknown_arguments_note(*answer, name, ignored);
  if (note && answer->is_object()) {
    auto content = answer->find("content");
    if (content != answer->end() && content->is_array())
      content->push_back(json{{"type", "text"}, {"text", std::move(*note)}});
  }
  return std::move(*answer);
}

}  // namespace qm_mcp::dispatch
