/*
 * Builds the short tool list offered when tools are called from scripts, and answers the search
 * that hands out signatures for the rest. script_tools_list filters the full catalogue down to the
 * script runner, the search, the guide and the tools that reach projects. script_tool_search has
 * the catalogue ranked by query or by exact names, then turns the entries it gets into signature
 * text. Both read the catalogue they are given and keep nothing between calls.
 */
#include "qm/mcp/tools/signatures.hpp"

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/deferred.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::signatures {

using nlohmann::json;

namespace {

// The schema has no required list, because a caller may give either a query or names. The default
// and the cap of `limit` stand only in the description; the number itself is passed on to
// rank_tools with the other arguments.
json search_entry() {
  json props = json::object();
  props["query"] = {{"type", "string"}};
  props["names"] = {{"type", "array"}, {"items", {{"type", "string"}}}};
  props["limit"] = {{"type", "integer"},
                    {"description", "How many matches (default 6, at most 20)."}};
  props["detail"] = {{"type", "boolean"},
                     {"description", "Every field, nested settings included, with descriptions."}};
  return tools::tool_entry(
      "tool_search",
      "Finds Quillmont tools for your scripts and gives their TypeScript signatures (call them as "
      "`await qm.<name>(args)` inside `run`). `query`: a few words of what you want to do "
      "(\"caption style\", \"blur background\", \"move clip\"). `names`: exact tool names. "
      "Signatures are compact (lists of choices by name, nested settings as `object`); `detail: "
      "true` gives every field with what it means. The guide's CODE section lists every tool's "
      "name by area.",
      {{"type", "object"}, {"properties", std::move(props)}});
}

}  // namespace

// Only `code` is required. The limits and the names of tools barred from scripts are plain text
// here, so a change to the rules of the script runner has to be repeated in this description.
json run_tool_entry() {
  json props = json::object();
  props["code"] = {{"type", "string"},
                   {"description",
                    "The script's body, run inside an async function: use await, and return what "
                    "you want back."}};
  props["label"] = {{"type", "string"},
                    {"description", "The undo step's name, e.g. \"Fade B-roll\"."}};
  props["dry_run"] = {{"type", "boolean"},
                      {"description",
                       "Run it, return what it would change (project_diff's format) and take "
                       "everything back."}};
  return tools::tool_entry(
      "run",
      "Runs a JavaScript script that edits the open project. Every Quillmont tool is an async "
      "function on `qm`, taking the tool's arguments: `const p = await qm.project_get({brief: "
      "true}); await qm.clip_modify({clip_ids: [...], opacity: 0.8}); return {done: true};`. The "
      "whole script is one undo step, and nothing it did stays if it fails. It returns what the "
      "script returns (JSON), its console.log lines, notes from the tools, and up to 4 pictures "
      "(from render_frame and the like). Only the language itself plus `qm` and `console`: no "
      "files, network, timers or imports. Calls run one at a time, in order. A tool's error "
      "throws (catch it to carry on). Limits: 50 s in all, 200 tool calls, 64 KB of script. Not "
      "inside a script (call them directly): project_open, project_new, project_cut, "
      "open_project_switch/close, project_show, agent_done, history_undo/redo, export_video, "
      "export_variants, export_check, screenshot_export, record_*. `label` names the undo step. "
      "`dry_run: true` runs it, returns what it would change, and takes it all back. Find tools "
      "and their TypeScript signatures with tool_search. Creative craft: for interactive product "
      "UIs, clicking cursors, app mockups, timelines or animated charts, use `clip_add_code` "
      "(HTML/CSS/SVG/JS animated over clip time) instead of raw `clip_add_shape` wireframes; "
      "use `camera_move_add` / `clip_add_camera` + `clip_group_create` / `clip_group_depth` "
      "for real camera moves and clean grouped scenes, and `preset_apply` for kinetic titles; "
      "trim audio to match the last visual clip and verify with `project_validate` + "
      "`render_frame`.",
      {{"type", "object"}, {"properties", std::move(props)}, {"required", json::array({"code"})}});
}

// The order is fixed: run, tool_search, the guide, then the project tools in catalogue order.
json script_tools_list(const json& catalogue) {
  // A bare guide entry stands in until the catalogue's own is found, so the list has its first
  // three entries even for an empty catalogue.
  json guide = {{"name", tool_names::guide}, {"inputSchema", {{"type", "object"}}}};
  // A script works on the open project, so the tools that make or open one are listed too.
  json project_tools = json::array();
  // A catalogue without a `tools` array is not an error: the loop is skipped and the fixed entries
  // are still returned.
  if (const json* tools = tools::member(catalogue, "tools"); tools && tools->is_array())
    for (const json& e : *tools) {
      const std::string name = tools::text_or_empty(e, "name");
      if (name == tool_names::guide) guide = e;
      // A name that has no row in the dispatch table is left out, as there is no project access to
      // judge it by.
      if (const dispatch::ToolRow* row = dispatch::tool_row(name);
          row && dispatch::reaches_projects(row->project))
        project_tools.push_back(e);
    }
  json out = json::object();
  out["tools"] = json::array({run_tool_entry(), search_entry(), std::move(guide)});
  for (json& e : project_tools) out["tools"].push_back(std::move(e));
  return out;
}

// The ranking is one of three things: a failure, the matches of a query, or names split into found
// and not found. The two successful forms are brought down to one pair of lists, so that the text
// below is written once for both.
json script_tool_search(const json& catalogue, const json& args) {
  const bool detail = tools::true_member(args, "detail");
  deferred::ToolRanking ranking = deferred::rank_tools(catalogue, args);
  // A failed ranking becomes an error result carrying its message; the std::get calls below rely
  // on this case being gone.
  if (auto* f = std::get_if<deferred::Failed>(&ranking)) return dispatch::error_result(f->message);

  const bool query_mode = std::holds_alternative<deferred::Query>(ranking);
  // These references point into `ranking`, which has to stay alive and unchanged until the text is
  // built.
  const std::vector<json>& entries = query_mode ? std::get<deferred::Query>(ranking).entries
                                                : std::get<deferred::Names>(ranking).found;
  // An empty list with a lasting address gives the conditional an lvalue on both sides, so
  // `missing` binds without copying the vector.
  static const std::vector<std::string> none;
  const std::vector<std::string>& missing =
      query_mode ? none : std::get<deferred::Names>(ranking).not_found;

  // Names that were all unknown do not end here, since `missing` is then filled and they are
  // listed further down. A query without matches does.
  if (entries.empty() && missing.empty()) {
    const std::string* query = tools::text_member(args, "query");
    return dispatch::text_result(
        "No tool matches \"" + (query ? *query : std::string{}) +
        "\". Try other words (what you want to change or make), or see the guide's CODE section "
        "for every name.");
  }

  std::string text;
  bool edit_result = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Only the first three matches of a query get a full signature; later ones get one comment
    // line with the first sentence of their description. Six matches give three signatures and
    // three lines. Exact names are not shortened, however many there are.
    if (query_mode && i >= 3) {
      text += "// qm." + tools::text_or_empty(entries[i], "name") + ": " +
              first_sentences(tools::text_or_empty(entries[i], "description"), 1) + "\n";
      continue;
    }
    Signature s = tool_signature(entries[i], detail);
    // The flag gathers over all signatures, so the shared result type is printed once after them,
    // and only if at least one of them refers to it.
    edit_result = edit_result || s.edit_result;
    text += s.text + "\n";
  }
  if (edit_result) text += std::string(edit_result_type) + "\n";
  if (!missing.empty()) {
    text += "// Not tools: ";
    // The separator goes before each name but the first, so two unknown names a and b read "// Not
    // tools: a, b".
    for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
    text += "\n";
  }
  // More than three entries is the same limit as in the loop, so the hint appears exactly when
  // some match was cut to a single line.
  if (query_mode && entries.size() > 3)
    text += "// tool_search {names: [...]} gives any of the others' signatures.\n";
  return dispatch::text_result(std::move(text));
}

}  // namespace qm_mcp::signatures
