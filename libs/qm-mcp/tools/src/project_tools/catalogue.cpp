/*
 * Builds the list of tool definitions that tell an agent which project tools exist, what each is
 * for and what arguments it takes. Small helpers assemble JSON Schema fragments as plain json
 * values, and definitions() joins each one to a tool name and a description. Nothing is stored
 * between calls: each call builds the whole array anew. The names here must equal the strings that
 * call() in project_tools.cpp compares against, since a tool listed under another spelling would
 * find no arm there.
 */
#include <nlohmann/json.hpp>

#include "project_tools/go_back_args.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/project_tools/project_tools.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::project_tools {

using nlohmann::json;

namespace {

// Schema for tools without arguments. "properties" is given as an explicit empty object because a
// default json value would be written as null.
json empty_schema() { return json{{"type", "object"}, {"properties", json::object()}}; }

// The doubled braces matter: a list holding one key and value pair becomes the object {"type":
// "string"}, while single braces would make the array ["type", "string"].
json typed(const char* type) { return json{{"type", type}}; }

json string_list() { return json{{"type", "array"}, {"items", typed("string")}}; }

// Object schema around a ready map of properties. "required" is written only when names are given,
// so an all-optional tool has no such key. For example, a "title" property with {"title"} gives
// type "object", that one property and "required": ["title"].
json schema_of(json properties, std::initializer_list<const char*> required = {}) {
  json out = json{{"type", "object"}, {"properties", std::move(properties)}};
  if (required.size() != 0) {
    json names = json::array();
    for (const char* r : required) names.push_back(r);
    out["required"] = std::move(names);
  }
  return out;
}

// Limits a string argument to a fixed set, kept in the order given: {"fit", "fill"} becomes
// {"type": "string", "enum": ["fit", "fill"]}.
json enum_of(std::initializer_list<const char*> values) {
  json list = json::array();
  for (const char* v : values) list.push_back(v);
  return json{{"type", "string"}, {"enum", std::move(list)}};
}

// No property is required, so a call without arguments is valid. The time range can be given in
// two units: 2.5 seconds is 2500000 in start_us, which must be an integer, or 2.5 in start_s,
// which may have a fraction. A new part that can be asked for through "fields" has to be added to
// the enum here and to the description of project_get, which repeats the list for the agent.
json project_get_schema() {
  json fields = json{{"type", "array"},
                     {"items", enum_of({"settings", "clips", "media", "brand", "notes", "locks"})}};
  return schema_of(json{{"brief", typed("boolean")},
                        {"full", typed("boolean")},
                        {"transcripts", typed("boolean")},
                        {"fields", std::move(fields)},
                        {"tracks", string_list()},
                        {"clip_ids", string_list()},
                        {"start_us", typed("integer")},
                        {"end_us", typed("integer")},
                        {"start_s", typed("number")},
                        {"end_s", typed("number")}});
}

}  // namespace

// Entries appear in the answer in the order they are pushed. The descriptions are part of the
// behaviour, since an agent chooses tools and arguments by them: when an arm changes its result
// keys, defaults or refusals, the text here has to change with it.
json definitions() {
  json out = json::array();
  out.push_back(tools::tool_entry(
      "notes_get",
      "What to keep in mind for this project: the brand's notes (voice, audience, facts, words "
      "to use and avoid) and the project's notes (goal, audience, decisions), with ids. Read "
      "before editing; follow them. Add a note (project_note_add with by: \"ai\") when the "
      "person states a lasting preference or decision; edit or remove one when it changes.",
      empty_schema()));
  // "topic" is optional: the tool has a standing text for a call without one, and that text names
  // the topics that can follow.
  out.push_back(tools::tool_entry(
      "guide",
      "Read first: how to make a video here, in short rules, and the parts of the reference "
      "(coordinates, time, layers, animation, easings, shapes, generators, fonts). Pass `topic` "
      "for one part of the reference.",
      schema_of(json{{"topic", typed("string")}})));
  out.push_back(tools::tool_entry(
      "project_get",
      "The open project: title, length, background, `mix` (loudness target, peak ceiling, "
      "limiter), `revision` (for expected_revision), "
      "`schema_version`, locks, broken references, and clips. Keep it small: `fields` "
      "(settings, clips, media, brand, notes, locks), `start_us`/`end_us` (or _s), `tracks`, "
      "`clip_ids`, `brief: true` (one line/clip), `full: true` (all fields). Transcripts are "
      "summarized unless `transcripts: true` with a time range. An answer stays under 10 MiB (what "
      "a client reads in one message): a read past that is refused with how to read it in parts.",
      project_get_schema()));
  // The file check is opt-in because it examines the disk for the project's media. project_check
  // acts only on a JSON true, so the string "true" or the number 1 leaves the file part out of the
  // answer.
  out.push_back(tools::tool_entry(
      "project_validate",
      "Read-only project safety check: reports lane overlaps, duplicate IDs, missing "
      "media/parent references, parenting cycles, out-of-range keyframes, invalid clip ranges "
      "and stale stacking metadata. `check_files: true` also checks every media file is there "
      "(a preflight before export): missing files, files on a drive that isn't connected, and "
      "which clips use them. Does not modify the project. Run before export and after "
      "imported/generated project edits; fix errors through typed edit commands (media_relink "
      "for a moved file).",
      schema_of(json{{"check_files", typed("boolean")}})));
  // Only clip_id is required. "time" is written out by hand instead of through typed() because it
  // also carries a minimum: it counts microseconds from the clip's own start, so a negative value
  // has no meaning.
  out.push_back(tools::tool_entry(
      "skeleton_get",
      "Read a native image rig: all bones, rest joints, weights/topology, and optionally its "
      "posed joint coordinates and skin matrices at clip-relative time (µs). project_get gives "
      "a compact summary; use this before editing rest bones or manual weights.",
      schema_of(
          json{{"clip_id", typed("string")}, {"time", json{{"type", "integer"}, {"minimum", 0}}}},
          {"clip_id"})));
  out.push_back(tools::tool_entry(
      "project_list",
      "Projects in the Quillmont library folder (path, title, length). `shown`: in the "
      "person's window. `editing_by`: the agent session editing it (\"this session\" for "
      "yours); another session's project can't be opened until it lets go.",
      empty_schema()));
  out.push_back(tools::tool_entry(
      "project_new",
      "Starts a new, empty project (saved to the library) and makes it this session's project. "
      "With the app open it works in the background, with its own undo, and the person's "
      "window doesn't change (project_show shows it).",
      schema_of(json{{"title", typed("string")}}, {"title"})));
  out.push_back(tools::tool_entry(
      "project_open",
      "Makes a project package (a .quillmont folder, by path) this session's project and lets "
      "go of the last one. Only this session changes: other agents and the person's window "
      "keep theirs. Refused, naming who has it, when another session is editing it. With the "
      "app open, a project the person's window isn't showing works in the background "
      "(project_show shows it).",
      schema_of(json{{"path", typed("string")}}, {"path"})));
  out.push_back(tools::tool_entry(
      "project_show",
      "Shows this session's project in the person's window, so they can watch you edit (app "
      "only). Only when the person asks to see it: it replaces what their window shows (that "
      "project stays open for whoever is editing it).",
      empty_schema()));
  out.push_back(tools::tool_entry(
      "open_projects_list",
      "Every project open in the app: the one in the person's window (`shown`), the others the "
      "person opened (`opened`: they can close it; kept in memory with its undo) and agents' "
      "background projects (`editing_by`: who; \"this session\" for yours). App only.",
      empty_schema()));
  // Switching and closing have separate entries but share one arm, which receives the tool name to
  // tell them apart. Both require a path, so neither falls back to whichever project is current.
  out.push_back(tools::tool_entry(
      "open_project_switch",
      "Shows an open project (a path from open_projects_list) in the person's window, as it "
      "is, undo history included. Only when the person asks: it changes what they see. App "
      "only.",
      schema_of(json{{"path", typed("string")}}, {"path"})));
  out.push_back(tools::tool_entry(
      "open_project_close",
      "Closes a project the person opened (saved first; `opened: true` in open_projects_list). "
      "Only when the person asks. Closing the window's project shows the next open one; the "
      "last open project can't be closed, nor an agent's.",
      schema_of(json{{"path", typed("string")}}, {"path"})));

  // This schema is generated from the VersionGoBack record instead of being written by hand. The
  // arm reads its arguments into the same record, so a field added there shows up in both the
  // schema and the reading.
  json go_back_schema = qm_core::rec::root_schema<VersionGoBack>();
  out.push_back(tools::tool_entry(
      "version_go_back",
      "Asks the person to go back to the version of Quillmont this computer ran before its "
      "last update (one step only; there is no choice of version). Opens the app's Go back "
      "dialog, saying you asked: it lists projects that may not open in the older version, "
      "with Keep a copy, and only the person can confirm. Nothing is installed by this call, "
      "and calling again doesn't confirm. Use it only when the person asks to go back (for "
      "example after the new version keeps crashing). `keep_copies`: package paths to start "
      "ticked. App only.",
      std::move(go_back_schema)));
  out.push_back(tools::tool_entry("project_save", "Saves the open project now (it also autosaves).",
                                  empty_schema()));
  // "fit" may be left out, and project_cut then fills in "fit", the default that the description
  // promises. The aspects listed here are what an agent is offered; the arm itself hands the value
  // on to the reformat command, which does its own reading. A new aspect therefore needs support
  // in that command as well as a place in this list.
  out.push_back(tools::tool_entry(
      "project_cut",
      "Makes another format of the open project as a new project (the master stays as it is): "
      "saves, copies it, refits every layer to `aspect` (9:16 reel, 1:1, 4:5 feed, 16:9) and "
      "opens the copy. Then trim or re-time it (e.g. a 15 s reel or 6 s bumper from a 30 s "
      "master). `fit`: fit (default, all in view) or fill.",
      schema_of(json{{"aspect", enum_of({"16:9", "9:16", "1:1", "4:5"})},
                     {"title", typed("string")},
                     {"fit", enum_of({"fit", "fill"})}},
                {"aspect"})));
  out.push_back(tools::tool_entry(
      "agent_done",
      "Call when you've finished what the person asked (or stopped): the editor stops saying an "
      "agent is at work, and the project is free for the person and other agents at once. "
      "Without it, it's let go after 3 minutes without a call.",
      empty_schema()));
  // Undo and redo take no arguments and go one step per call. Their answers differ in one key,
  // "undone" or "redone", and both use "done" with a note when the history is empty, so running
  // out of steps is not reported as an error.
  out.push_back(tools::tool_entry(
      "history_undo",
      "Undoes the last edit. Answers `undone` with the step's name, or `done` false and a note "
      "when there is nothing to undo.",
      empty_schema()));
  out.push_back(tools::tool_entry(
      "history_redo",
      "Redoes the last undone edit. Answers `redone` with the step's name, or `done` false and a "
      "note when there is nothing to redo.",
      empty_schema()));
  return out;
}

}  // namespace qm_mcp::project_tools
