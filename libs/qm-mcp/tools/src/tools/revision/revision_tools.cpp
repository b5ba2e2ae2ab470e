/*
 * Answers the four tools for checkpoints, diffs and edit scopes, and describes them to the client.
 * call picks the handler by name; checkpoints and diffs go through the revision store, while
 * scopes are kept under the host's session key. Handlers give either a result or an error text,
 * and definitions builds the matching input schemas, so a tool's name and arguments have to be
 * kept alike in both places.
 */
#include "qm/mcp/tools/revision.hpp"

#include <chrono>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/edit_aspect.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/revision/diff_frames.hpp"
#include "tools/revision/revision_store.hpp"
#include "tools/revision/scope_args.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::revision {

// Defined in edit_scope.cpp; name, namespace and parameters must match there or the link fails.
void set_session_scope(std::uint64_t key, qm_core::edit::EditScope scope);
void clear_session_scope(std::uint64_t key);

namespace {

using nlohmann::json;

// A clock set before 1970 gives a negative count, which is held at 0 rather than wrapped into a
// huge unsigned number.
std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

Answer checkpoint(ToolHost& host, const json& args) {
  std::string name;
  // Trimming comes before the empty test, so a name of blanks counts as none and gets a made-up
  // one such as "checkpoint 1700000000".
  if (const std::string* given = tools::text_member(args, "name")) name = text::trim(*given);
  if (name.empty()) name = fmt::format("checkpoint {}", now_seconds());
  // Filled in by the callback, because the Answer that with_project passes back only says whether
  // it worked. It stays empty if the callback never ran.
  std::optional<std::string> remembered;
  auto r = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    remembered = remember_revision(d, name);
    return json(nullptr);
  });
  if (!r || !remembered) return std::unexpected(std::string("No project is open."));
  const std::string id = std::move(*remembered);
  json out = json::object();
  out["name"] = name;
  out["next"] = "project_diff {from: name} later shows what changed since.";
  out["revision"] = id;
  return dispatch::json_text_result(out);
}

// Compares two remembered states, or one with the project as it is now. The current state is
// copied out of the host first, so the comparison and the drawing work on copies and not on the
// open document.
Answer project_diff(ToolHost& host, const json& args) {
  auto project = open_project_copy(host);
  if (!project) return std::unexpected(project.error());
  // Remembered without a label, so the id put in the answer can be named in a later call, while
  // the state doesn't become a checkpoint by being looked at.
  const std::string now = remember_revision(*project, std::nullopt);

  std::optional<std::pair<Project, std::string>> from;
  if (const std::string* name = tools::text_member(args, "from")) {
    from = find_revision(*name);
    if (!from)
      return std::unexpected(fmt::format(
          "No revision or checkpoint called \"{}\" is remembered (they last while Quillmont "
          "runs). Make one with project_checkpoint.",
          *name));
  } else {
    from = newest_checkpoint();
    if (!from)
      return std::unexpected(std::string(
          "No checkpoint yet: call project_checkpoint before the edits, then project_diff."));
  }
  // The end defaults to the current state; a `to` argument replaces it below.
  std::pair<Project, std::string> to{std::move(*project), now};
  if (const std::string* name = tools::text_member(args, "to")) {
    auto found = find_revision(*name);
    if (!found)
      return std::unexpected(
          fmt::format("No revision or checkpoint called \"{}\" is remembered.", *name));
    to = std::move(*found);
  }
  json diff = diff_projects(from->first, to.first);
  // These are revision ids even when the caller gave a checkpoint name, since find_revision hands
  // back the id of the entry it matched.
  diff["from"] = from->second;
  diff["to"] = to.second;
  json result = dispatch::json_text_result(diff);
  // The text result exists already, so frames that can't be drawn cost only the picture and not
  // the diff.
  if (tools::true_member(args, "frames"))
    add_diff_frames(result, diff, diff_frames_jpeg(host, from->first, to.first, diff));
  return result;
}

Answer scope_set(ToolHost& host, const json& args) {
  auto scope = read_edit_scope(args);
  if (!scope) return std::unexpected("scope: " + scope.error());
  // The null pointer only selects the describe overload for this enum.
  const auto& names =
      describe(static_cast<const qm_core::model::project::EditAspect*>(nullptr)).values;
  std::string aspects;
  for (auto a : scope->allow) {
    if (!aspects.empty()) aspects += ", ";
    // Indexes by the enumerator's number, so the described values must stand in the enum's order,
    // starting at 0.
    aspects += names[static_cast<std::size_t>(a)].name;
  }
  if (aspects.empty()) aspects = "anything";
  std::string clips;
  if (scope->clip_ids) clips = fmt::format(", on {} clips", scope->clip_ids->size());
  // The scope is moved away here, so the aspect names and the clip count were put into text
  // before. Aspects text and timing with two clips read "only text, timing may change, on 2 clips
  // until edit_scope_clear".
  set_session_scope(host.session_key(), std::move(*scope));
  return dispatch::text_result(
      fmt::format("Scope set: only {} may change{} until edit_scope_clear.", aspects, clips));
}

json object_schema(json properties) {
  json s = json::object();
  s["type"] = "object";
  s["properties"] = std::move(properties);
  return s;
}

json typed(const char* type) { return json{{"type", type}}; }

}  // namespace

// nullopt means the name isn't one of these tools, which differs from an Answer holding an error:
// that one was handled and failed.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "project_checkpoint") return checkpoint(host, args);
  if (name == "project_diff") return project_diff(host, args);
  if (name == "edit_scope_set") return scope_set(host, args);
  if (name == "edit_scope_clear") {
    clear_session_scope(host.session_key());
    return dispatch::text_result("Scope cleared.");
  }
  return std::nullopt;
}

json definitions() {
  // Taken from the enum's own description, so a new aspect shows up in the schema without a change
  // here; the list in edit_scope_set's text is written by hand.
  json aspect_names = json::array();
  for (const auto& v :
       describe(static_cast<const qm_core::model::project::EditAspect*>(nullptr)).values)
    aspect_names.push_back(std::string(v.name));
  json allow = json{{"type", "array"}, {"items", {{"type", "string"}, {"enum", aspect_names}}}};
  json scope_schema = object_schema({{"allow", allow},
                                     {"clip_ids", {{"type", "array"}, {"items", typed("string")}}},
                                     {"label", typed("string")}});
  // Must agree with the field marked rec::required in ScopeArgs' description.
  scope_schema["required"] = json::array({"allow"});

  json out = json::array();
  out.push_back(tools::tool_entry(
      "project_checkpoint",
      "Names the project as it is now (e.g. \"before captions\") and returns its revision. "
      "Compare against it later with project_diff, or pass the revision as expected_revision to "
      "an edit. Checkpoints last while Quillmont runs; undo is separate.",
      object_schema({{"name", typed("string")}})));
  out.push_back(tools::tool_entry(
      "project_diff",
      "What changed between two revisions (checkpoint names or revision ids; default: the last "
      "checkpoint → now): clips added and removed; per clip, changed words (before → after), "
      "moved or trimmed timing, position and size, colours, fonts and other style values, "
      "replaced or slipped sources, sound, animation; cuts added, removed or moved; effects "
      "added; project settings. `frames: true` adds before/after frames (left before, right "
      "after) at up to 4 changed moments. Read-only.",
      object_schema(
          {{"from", typed("string")}, {"to", typed("string")}, {"frames", typed("boolean")}})));
  out.push_back(tools::tool_entry(
      "edit_scope_set",
      "Limits what your following edits may change, until edit_scope_clear: `allow` aspects "
      "(text, timing, geometry, style, brand, animation, media, audio, structure = adding or "
      "removing clips, project) and optionally only `clip_ids`. Any edit outside it is refused "
      "whole with OutOfScope, saying what it would have changed. Use it when the person says "
      "what may change (\"only fix the wording\", \"retime, don't restyle\"). A single batch can "
      "take `scope` instead. Locks set with prop_lock apply as well, always.",
      std::move(scope_schema)));
  out.push_back(tools::tool_entry("edit_scope_clear", "Ends the scope set with edit_scope_set.",
                                  object_schema(json::object())));
  return out;
}

}  // namespace qm_mcp::revision
