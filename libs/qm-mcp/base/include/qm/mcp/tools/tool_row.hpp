// A tool's row: everything about a tool that is not an edit command, in one place; and an edit
// command's row: everything the tool server knows of the command beyond its arguments, body and
// undo label (which are the core's). The rows themselves live with the dispatcher, a floor above
// every tool; the tools' own readers (the classes, the call labels, the path grants, the caption
// steps, script mode's answer types) reach a row by name through the doors here, which the
// dispatcher opens before the first call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/revision.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::dispatch {

// A column every row must fill: it has no default, so a row without it doesn't compile, and a
// null handler or an empty text is refused while the table is compiled.
template <class T>
struct Required {
  T value;
  // NOLINTNEXTLINE(google-explicit-constructor): a row writes the bare value.
  consteval Required(T v) : value(v) {
    if constexpr (std::is_same_v<T, std::string_view>) {
      if (v.empty()) throw "a tool's row needs this column";
    }
  }
  Required(std::nullptr_t) = delete;
  template <std::size_t N>
    requires std::is_same_v<T, std::string_view>
  // NOLINTNEXTLINE(google-explicit-constructor): a row writes the bare text.
  consteval Required(const char (&text)[N]) : Required(std::string_view(text, N - 1)) {}
  constexpr operator T() const { return value; }  // NOLINT(google-explicit-constructor)
  template <class... A>
  decltype(auto) operator()(A&&... args) const {
    return value(static_cast<A&&>(args)...);
  }
  friend constexpr bool operator==(const Required& a, const T& b) { return a.value == b; }
  friend constexpr bool operator==(const Required&, const Required&) = default;
  template <class Out>
    requires requires(Out& out, const T& t) { out << t; }
  friend Out& operator<<(Out& out, const Required& r) {
    out << r.value;
    return out;
  }
};

// What the activity log files a call under.
enum class Category : std::uint8_t { edit, read, export_file, record };

// How the call's paths are checked: as every tool's, not at all (the tools that only read the
// project and the guide), with "path" naming a file the tool writes, or with a path that names
// a folder asked for as itself (a folder it reads whole), not its parent.
enum class PathGrants : std::uint8_t { checked, unchecked, writes, whole_folder };

// What a tool needs of the open project: one (as most do), none, none because it opens one (its
// answer's "path" names the project it opened), or none because it lists the ones to open.
enum class ProjectNeed : std::uint8_t { open, none, opens, finds };

// A tool that makes, opens or finds a project: the window does that for its assistant, and a
// script lists these beside its own tools.
constexpr bool reaches_projects(ProjectNeed need) {
  return need == ProjectNeed::opens || need == ProjectNeed::finds;
}

// What an agent's call of it does, as the window's Agents feed shows it: edits (or anything
// else), looks at frames and previews, or exports.
enum class Activity : std::uint8_t { edits, looks, exports };

// How the in-app assistant treats a tool; by default, as one more tool it may search for.
struct AssistantUse {
  // Loaded from the start of a turn on a lite model, and on a full one.
  bool lite_base = false;
  bool full_base = false;
  // Its calls change nothing, so they don't count as the turn's changes.
  bool reads = false;
  // It shows the model a picture: offered only when frames may be sent.
  bool picture = false;
  // A whole-video build whose answer says whether it built and what is left to fix.
  bool builds = false;
  // The tools a turn on such a server loads after a call of it (space-separated): what its
  // answer leads to.
  std::string_view leads_to = {};
};

// The rest of the dispatch after a step: the tool's own handler for that name (or the edit
// command of it), with the arguments the step hands on.
using Next = Answer (*)(ToolHost& host, std::string_view name, nlohmann::json args);
// Work around a tool's run: it may complete or check the arguments, run `next` (or not, or run
// it for another name), and add to its answer.
using Step = Answer (*)(ToolHost& host, std::string_view name, nlohmann::json args, Next next);

// Script mode's type of an answer that is no edit result; and of one that is.
inline constexpr std::string_view unknown_answer = "unknown";
inline constexpr std::string_view edit_result_answer = "EditResult";

struct ToolRow {
  Required<std::string_view> name;
  // The entries of this tool and the tools listed with it (a module makes its tools' entries
  // together), as an array; the row's own is the one with its name.
  Required<nlohmann::json (*)()> listing;
  // The tool's answer. None hands the call on to the edit commands.
  Required<std::optional<Answer> (*)(ToolHost& host, std::string_view name,
                                     const nlohmann::json& args)>
      run;
  // Where a script may call it, and the answer's type as script mode declares it.
  Required<revision::ScriptClass> script;
  Required<std::string_view> answer;
  Category category = Category::edit;
  ProjectNeed project = ProjectNeed::open;
  // When set, the calls it says true of spend credits whatever `script` says.
  bool (*spends_credits)(const nlohmann::json& args) = nullptr;
  // The person's line for its calls; empty: its name made readable.
  std::string_view label = {};
  // The line of a call read from its arguments; none (or no function): `label`.
  std::optional<std::string> (*describe)(const nlohmann::json& args) = nullptr;
  // An agent's call of it is a change it proposes (filed under its review); false for a
  // decision on the review itself.
  bool proposes = true;
  // The member of its arguments holding edit calls it runs as one step; empty: none.
  std::string_view calls = {};
  PathGrants grants = PathGrants::checked;
  // The folder a relative "path" it writes is placed in; null: none of its own.
  std::filesystem::path (*write_folder)(ToolHost& host, const nlohmann::json& args) = nullptr;
  // Members of its arguments that name a file under a key that doesn't always name one, by
  // spaces ("logo_mark source"): the path check judges them as files; empty: none.
  std::string_view names_files = {};
  // Members of its arguments that may instead hold a web link the tool fetches itself, by
  // spaces: only there is a well-formed link no path; empty: none.
  std::string_view fetches_links = {};
  // Among the tools agents see before any search, when the list is searched.
  bool common = false;
  // Among the few a lite session offers: with them it can make, find and open a project.
  bool lite = false;
  AssistantUse assistant = {};
  // A step around its run; null: none.
  Step step = nullptr;
  // A prefix of names that have no row: this row's handler answers them too (it refuses them
  // by its own rules before any path is read).
  std::string_view family = {};
  // A read a client may have answered while a long call (a render, an export) runs: it sees the
  // project as the running call left it, and never waits for it to end.
  bool served_alongside = false;
  // It shows, saves, switches, closes or lets go of projects rather than working inside one: an
  // agent's call of it in the window claims no project.
  bool handles_projects = false;
  Activity activity = Activity::edits;
  // Its calls make or change code layers: a call through the desktop program says when the
  // window can't draw them yet.
  bool draws_code = false;
};

// An edit command's row. The rows stand in the core's command list's order, one for every
// command: a row for a command that isn't there, or a command without its row, doesn't compile.
struct EditRow {
  Required<std::string_view> name;
  // Among the tools agents see before any search, when the list is searched.
  bool common = false;
  // How the in-app assistant treats it (only `lite_base` and `full_base` are read).
  AssistantUse assistant = {};
  // The person's line for its calls; empty: its name made readable.
  std::string_view label = {};
  // The line of a call read from its arguments; none (or no function): `label`.
  std::optional<std::string> (*describe)(const nlohmann::json& args) = nullptr;
  // Members of its arguments that name a file under a key that doesn't always name one, by
  // spaces: the path check judges them as files; empty: none.
  std::string_view names_files = {};
  // Its calls make or change code layers (as `ToolRow::draws_code`).
  bool draws_code = false;
  // A caption command: it takes the starred caption style (the brand kit's, else the person's)
  // and a saved style named by "saved", and lists both members in its arguments.
  bool caption_style = false;
  // A restyle that may replace the captions' colours: its answer says which, and how to keep
  // them, unless the call asks to keep them.
  bool notes_colours = false;
  // Captions it places over the speaker's face move clear of it after its edit.
  bool clears_faces = false;
  // A step around its run; null: none.
  Step step = nullptr;
  // A call carrying this member runs with `marked_step` instead (none when null); the member
  // never reaches the edit command.
  std::string_view marker = {};
  Step marked_step = nullptr;
  // The command its step runs instead when the call moves one layer of an auto-layout group:
  // the whole group moves.
  std::string_view group_move = {};
};

// The row of that name, through the dispatcher's door; null for an edit command, an unknown
// name, or a program without the dispatcher.
const ToolRow* tool_row(std::string_view name);
void set_row_door(const ToolRow* (*find)(std::string_view name));
// The edit command's row, through the dispatcher's door; null for a tool, an unknown name, or a
// program without the dispatcher.
const EditRow* edit_row(std::string_view name);
void set_edit_row_door(const EditRow* (*find)(std::string_view name));

}  // namespace qm_mcp::dispatch
