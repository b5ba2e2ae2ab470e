/*
 * Answers questions about the built-in guide by topic. `lookup` upper-cases the topic, tries the
 * four reserved words first and otherwise searches the parts that `parse` cuts from the embedded
 * text. CATALOGUE and CODE are built at each call with the current tool list in hand. Nothing is
 * cached: each lookup parses the guide again.
 */
#include "tools/guide/guide.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/embed/guide.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "qm/mcp/tools/signatures.hpp"
#include "tools/json_access.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::guide {

using nlohmann::json;

namespace {

// A catalogue without a `tools` array gives an empty set, and a repeated name is kept once.
std::set<std::string> offered_tools(const json& catalogue) {
  std::set<std::string> out;
  if (auto it = catalogue.find("tools"); it != catalogue.end() && it->is_array())
    for (const json& entry : *it) out.insert(tools::text_or_empty(entry, "name"));
  return out;
}

// The catalogue's opening names only the tools this build offers.
std::string catalogue_summary(const std::set<std::string>& offered) {
  const auto items = qm_core::catalog::presets::all();
  std::string out = "CATALOGUE\n" + std::to_string(items.size()) +
                    " items. preset_apply {preset_id, start, duration, values} adds one;";
  if (offered.contains(std::string(tool_names::presets_list)))
    out += " presets_list {query} gives its blanks and limits;";
  // Without this tool the sentence ends here, so the last `;` is turned into a full stop,
  // whichever of the lines above wrote it.
  if (offered.contains(std::string(tool_names::presets_choose)))
    out += " presets_choose {role, mood, goal} picks for a job.";
  else
    out.back() = '.';
  out += " Effects with `where: layer` take `target`.\n";

  using Key = std::tuple<std::string, std::string, std::string>;
  // Sorted by tab, then section, then group, so groups of one section come out together and the
  // heading below is written once per section. The pointers aim into `items`, which must stay
  // unchanged while they are used.
  std::map<Key, std::vector<const qm_core::catalog::presets::PresetEntry*>> groups;
  for (const auto& item : items) groups[{item.tab, item.section, item.group}].push_back(&item);
  std::string tab, section;
  for (const auto& [key, members] : groups) {
    const auto& [t, s, g] = key;
    if (t != tab || s != section) out += "\n" + t + " / " + s + "\n";
    tab = t;
    section = s;
    out += "- " + g + " (" + std::to_string(members.size()) + "): ";
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i) out += ", ";
      out += members[i]->id;
    }
    out += ". Like: " + members.front()->use_when + "\n";
  }
  return out;
}

// Fixed text but for two inserts: the EditResult type from `signatures` and the tool index from
// the catalogue. The limits and the tools barred from scripts are written out by hand, so a change
// to them elsewhere has to be made here too.
std::string script_text(const json& catalogue) {
  std::string out =
      "CODE (scripts for `run`)\n"
      "Write edits as a short JavaScript program for the `run` tool. Every tool is an async "
      "function on `qm` that takes that tool's arguments: `await qm.clip_move({...})`. The body "
      "runs inside an async function, so await the calls and return what you need: only what "
      "you return (and console output) comes back.\n"
      "\n"
      "  const p = await qm.project_get({fields: [\"clips\"]});\n"
      "  const logos = p.clips.filter(c => c.label === \"Logo\");\n"
      "  for (const c of logos) await qm.clip_modify({clip_ids: [c.id], opacity: 0.8});\n"
      "  return logos.length;\n"
      "\n"
      "- One script is one step and one undo step (name it with `label`); a script that throws is "
      "taken back whole.\n"
      "- A tool's error throws an Error whose message starts with the tool's name.\n"
      "- Edits answer EditResult; reads have the shapes tool_search shows; other answers are "
      "unknown until you look at them.\n"
      "    " +
      std::string(signatures::edit_result_type) +
      "\n"
      "- Pictures come back with the answer (the last 4) and are handles (\"picture 1\") inside "
      "the script. Notes that tools add come back in `notes`.\n"
      "- Limits: 50 s in all and 30 s of the script's own running, 200 tool calls, 64 KB of "
      "script and 20 KB of answer, one step per script. Long jobs such as export run outside "
      "scripts.\n"
      "- No files, network, timers or imports.\n"
      "- Not allowed inside a script: project_open, project_new, project_cut, "
      "open_project_switch, open_project_close, project_show, agent_done, history_undo, "
      "history_redo, export_video, export_variants, export_check, screenshot_export, record_*.\n"
      "- What runs but is not taken back when the script fails (downloads, saved presets and "
      "caption styles, taste notes, project_save, checkpoints, edit scopes, screenshot marks, "
      "files written next to exports) is listed in the answer as `not_undone`; generation with "
      "the person's own key runs at most 5 calls a script.\n"
      "- `dry_run: true` checks a script without keeping anything.\n"
      "- tool_search gives TypeScript signatures.\n"
      "\n"
      "Every tool a script may call, by area:\n";
  return out + script_tool_index(catalogue);
}

}  // namespace

bool is_heading(std::string_view line) {
  if (line.empty() || line.front() == ' ' || line.front() == '-') return false;
  const auto chars = text::chars(line);
  const bool letter = std::any_of(chars.begin(), chars.end(), [](char32_t c) {
    // Setting bit 0x20 turns an ASCII capital into its small letter ('A' 0x41 to 'a' 0x61), so one
    // range covers both.
    return (c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) || text::is_alphabetic(c);
  });
  return letter && text::upper(line) == line;
}

// The lines `INTRO:` and `hello` give one part with title INTRO and body hello plus a line feed,
// even when the text ended without one. Lines before the first heading belong to no part and are
// dropped.
std::vector<GuidePart> parse(std::string_view guide) {
  std::vector<GuidePart> parts;
  while (!guide.empty()) {
    const auto end = guide.find('\n');
    std::string_view line = guide.substr(0, end);
    // Steps past the line feed too; the last line may have none, and then the whole rest is taken
    // so the loop ends.
    guide.remove_prefix(end == std::string_view::npos ? guide.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (is_heading(line)) {
      std::string_view title = line;
      while (title.ends_with(':')) title.remove_suffix(1);
      parts.push_back(GuidePart{std::string(title), {}});
    } else if (!parts.empty()) {
      parts.back().body.append(line).push_back('\n');
    }
  }
  return parts;
}

std::string_view agent_guide() { return qm_embed::guide::agent_guide(); }

std::string part_titles(const std::vector<GuidePart>& parts) {
  std::string out;
  for (const GuidePart& p : parts) {
    if (!out.empty()) out += ", ";
    out += p.title;
  }
  return out;
}

std::string lookup(std::string_view topic) {
  const std::vector<GuidePart> parts = parse(agent_guide());
  const std::string wanted = text::upper(topic);
  if (wanted == "ALL") return std::string(agent_guide());
  if (wanted == "CATALOGUE") return catalogue_summary(offered_tools(dispatch::tools_list()));
  if (wanted == "LIST") return part_titles(parts) + ", CATALOGUE, CODE";
  if (wanted == "CODE") return script_text(dispatch::tools_list());
  // A piece of a title is enough and the first part in guide order wins: with parts TEXT STYLE and
  // TEXT, `text` gives TEXT STYLE. An empty topic is found in every title and so gives the first
  // part.
  for (const GuidePart& p : parts)
    if (p.title.find(wanted) != std::string::npos) return p.title + "\n" + p.body;
  return "No part called \"" + std::string(topic) + "\". There are: " + part_titles(parts) + ".";
}

std::string script_tool_index(const json& catalogue) {
  std::map<std::string, std::vector<std::string>> areas;
  for (const std::string& name : offered_tools(catalogue)) {
    if (name.empty()) continue;
    // Asked with empty arguments, so a tool is listed by the class it has without any.
    if (revision::script_class(name, json::object()) == revision::ScriptClass::DirectOnly) continue;
    // The area is the name up to its first underscore: `clip_move` goes under clip, and a name
    // with none is its own area.
    areas[name.substr(0, name.find('_'))].push_back(name);
  }
  std::string out;
  for (auto& [area, names] : areas) {
    std::sort(names.begin(), names.end());
    out += "- " + area + ": ";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    out += "\n";
  }
  return out;
}

}  // namespace qm_mcp::guide
