/*
 * Stands between a tool call and its edit command: the steps check the arguments against the open
 * project, then refuse them, rewrite them, send them to another command or pass them on through
 * `next`. Preset calls go through the cut-out budget, alone or inside a batch, and
 * preset_apply_step also settles the layout of the clips that were added. The recipe functions
 * change nothing and just word warnings. The project is reached through host.with_project; a
 * failure there ends a step with an error, while a recipe warning is simply left out.
 */
#include "tools/dispatch/edit_guards.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/recipe_catalog.hpp"
#include "qm/core/commands/recipe.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/choose/cutout.hpp"
#include "tools/design_review/clip_modify_checks.hpp"
#include "tools/design_review/design_fix.hpp"
#include "tools/dispatch/edit_prepass.hpp"
#include "tools/dispatch/edit_steps.hpp"
#include "tools/dispatch/tool_rows.hpp"
#include "tools/host/project_steps.hpp"
#include "tools/shared/command_reading.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/commands/command_call.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;
using qm_core::edit::Document;
using qm_core::model::project::Project;

namespace {

// A copy of the open project, or the host's error text (no project open, say).
std::expected<std::optional<Project>, std::string> project_now(ToolHost& host) {
  std::optional<Project> copy;
  // The null answer is a placeholder: the project leaves through `copy`, and `read` matters just
  // for the host's error.
  auto read = host.with_project([&](Document& d) -> Answer {
    copy = d.project();
    return json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return copy;
}

}  // namespace

// Call it after the preset has run, since it compares the clips present then with `before`. An
// answer that isn't an array gives an empty list, which preset_apply_step takes as nothing to
// settle.
std::expected<std::vector<std::string>, std::string> preset_new_clip_ids(
    ToolHost& host, const std::set<std::string>& before) {
  auto listed = host.with_project(steps::new_clip_ids(before));
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<std::string> added;
  if (listed->is_array())
    for (const json& id : *listed) added.push_back(id.get<std::string>());
  return added;
}

ClipModifyPrechecks clip_modify_prechecks(const Project& project, const json& args) {
  ClipModifyPrechecks out;
  out.content = design_fix::content_as_style(project, args);
  // Skipped when the content was rewritten, because clip_modify_step then starts over with the new
  // arguments and the move is checked on those. Until then `move` keeps its default value.
  if (!out.content) out.move = design_fix::group_move(project, args);
  return out;
}

std::vector<std::string> clip_modify_warnings(const Project& project, const json& args) {
  return design_fix::geometry_warnings(project, args);
}

// With calls of clip_modify, preset_apply and the number 7, a cursor of 0 gives the second element
// and leaves the cursor at 2. The next call passes over the 7, which is no object, and returns
// null with the cursor at 3. The pointer leads into `calls`, which has to outlive it.
const json* next_preset_apply_call(const json& calls, std::size_t& cursor) {
  if (!calls.is_array()) return nullptr;
  while (cursor < calls.size()) {
    // The cursor moves on before the element is tested; otherwise the loop in batch_cutout_refusal
    // would get the same preset call again and never end.
    const json& element = calls[cursor++];
    if (!element.is_object()) continue;
    auto command = element.find("command");
    if (command != element.end() && command->is_string() &&
        command->get_ref<const std::string&>() ==
            qm_core::commands::CommandCall::name_of<
                qm_core::commands::preset::apply::PresetApply>())
      return &element;
  }
  return nullptr;
}

std::optional<std::string> batch_cutout_refusal(ToolHost& host, const json& args) {
  // Read where the project stands, without a copy: every batch passes here.
  std::optional<std::string> refusal;
  auto read = host.with_project([&](Document& d) -> Answer {
    // Arguments of another shape raise no refusal here; batch_tool reads "calls" itself afterwards
    // and answers for them.
    if (!args.is_object()) return json(nullptr);
    auto calls = args.find("calls");
    if (calls == args.end() || !calls->is_array()) return json(nullptr);
    std::size_t cursor = 0;
    while (const json* call = next_preset_apply_call(*calls, cursor)) {
      auto member = call->find("args");
      // A preset call without "args" is still checked, with null in their place.
      const json given = member == call->end() ? json(nullptr) : *member;
      if ((refusal = choose::person_cutout_guard(d.project(), given))) break;
    }
    return json(nullptr);
  });
  // The host's error takes the same way out as a refusal, so batch_tool stops on either.
  if (!read) return std::move(read.error());
  return refusal;
}

namespace {

// The cut-out budget of a preset, checked against the project as it stands; none to let it run.
std::expected<std::optional<Project>, std::string> preset_budget(ToolHost& host, const json& args) {
  auto project = project_now(host);
  if (!project) return project;
  if (*project)
    if (auto refusal = choose::person_cutout_guard(**project, args))
      return std::unexpected(std::move(*refusal));
  // The copy goes back to the caller so that preset_apply_step can take the earlier clip ids from
  // it without a second read.
  return project;
}

}  // namespace

// The budget check alone: the project copy is dropped and the clips the preset adds are not looked
// at afterwards.
Answer preset_budget_step(ToolHost& host, std::string_view name, json args, Next next) {
  if (auto checked = preset_budget(host, args); !checked)
    return std::unexpected(std::move(checked.error()));
  return next(host, name, std::move(args));
}

// The clip ids and the undo depth have to be taken before `next` runs, because the difference from
// them afterwards tells which clips are new and which undo steps were added.
Answer preset_apply_step(ToolHost& host, std::string_view name, json args, Next next) {
  auto project = preset_budget(host, args);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!*project) return next(host, name, std::move(args));

  const std::set<std::string> before = steps::clip_id_set(**project);
  const auto depth = design_fix::undo_depth(host);
  if (!depth) return std::unexpected(depth.error());
  Answer result = next(host, name, std::move(args));
  if (!result) return result;
  auto new_ids = preset_new_clip_ids(host, before);
  if (!new_ids) return std::unexpected(std::move(new_ids.error()));
  const std::vector<std::string>& added = *new_ids;
  if (added.empty()) return result;
  // The new layers' layout problems get their fixes; what is still wrong is said.
  auto settled = design_fix::settle_new_clips(host, added);
  if (!settled) return std::unexpected(std::move(settled.error()));
  // The fixes belong to the preset's own step: one undo takes the preset away, fixes and all.
  auto folded = host.with_project([&](Document& d) -> Answer {
    // With a depth of 4, the preset's own step sits at index 4 and brings the count to 5. Two
    // fixes make it 7, which is more than 5, so everything since 4 is folded under the label at
    // index 4. Without fixes the count stays at 5 and there is nothing to fold.
    if (d.undo_steps().size() > *depth + 1) d.squash_since(*depth, d.undo_steps()[*depth].label);
    return json(nullptr);
  });
  if (!folded) return std::unexpected(std::move(folded.error()));
  const std::vector<std::string>& items = *settled;
  if (!items.empty()) {
    std::string text(display_note_start);
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? " " : "") + items[i];
    // The note goes on with its own full stop.
    while (!text.empty() && text.back() == '.') text.pop_back();
    text += display_note_end;
    append_text_block(*result, std::move(text));
  }
  return result;
}

// After the checks, rewritten content starts the step over, a group refusal ends it, and a group
// move runs the row's other command. In the remaining cases the edit runs with the arguments as
// given.
Answer clip_modify_step(ToolHost& host, std::string_view name, json args, Next next) {
  // The checks read the project where it stands: a copy of a big project costs many times the
  // edit itself.
  ClipModifyPrechecks checks;
  std::vector<std::string> warnings;
  auto read = host.with_project([&](Document& d) -> Answer {
    checks = clip_modify_prechecks(d.project(), args);
    // Worked out before the edit, from the project it is about to change. With a rewrite or a
    // group verdict the list stays empty, and append_warnings then adds nothing.
    if (!checks.content && std::holds_alternative<design_fix::NotAMove>(checks.move))
      warnings = clip_modify_warnings(d.project(), args);
    return json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  // Rewritten arguments are checked again as a call of their own.
  if (checks.content) return clip_modify_step(host, name, std::move(*checks.content), next);
  if (auto* refusal = std::get_if<design_fix::GroupRefusal>(&checks.move))
    return std::unexpected(std::move(refusal->text));
  const EditRow* row = find_edit_row(name);
  // A group move whose row is missing or names no group command falls through to the ordinary edit
  // below, with the original arguments.
  if (auto* nudge = std::get_if<json>(&checks.move); nudge && row && !row->group_move.empty()) {
    // A move of one layer of an auto-layout group moves the whole group, by the command its
    // row names.
    Answer result = next(host, row->group_move, std::move(*nudge));
    if (result) append_text_block(*result, std::string(group_moved_note));
    return result;
  }
  Answer result = next(host, name, std::move(args));
  if (result) append_warnings(*result, warnings);
  return result;
}

namespace {

// The strings of the list at `key` of `object` (non-strings passed over); none without a list.
std::vector<std::string> strings_at(const json& object, const char* key) {
  std::vector<std::string> out;
  if (!object.is_object()) return out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  // Entries are trimmed here, so " a.png " is later looked up as "a.png".
  for (const json& item : *it)
    if (item.is_string())
      out.emplace_back(qm_core::text::utf8::trim_white_space(item.get_ref<const std::string&>()));
  return out;
}

}  // namespace

std::optional<std::string> recipe_media_warning(ToolHost& host, const json& args) {
  // The lists a recipe takes media by id or path in: its media, and the pictures of its walls
  // and the avatars of its comments among its options.
  const json no_options = json::object();
  // Both branches are const objects that already exist, so `options` refers to one of them without
  // a copy, and no_options has to live as long as it is used.
  const json& options = args.is_object() && args.contains("options") ? args["options"] : no_options;
  const std::pair<const char*, std::vector<std::string>> lists[] = {
      {"media", strings_at(args, "media")},
      {"options.pictures", strings_at(options, "pictures")},
      {"options.avatars", strings_at(options, "avatars")}};
  // A recipe that names no media returns here, before the project is copied.
  if (std::all_of(std::begin(lists), std::end(lists),
                  [](const auto& l) { return l.second.empty(); }))
    return std::nullopt;
  // Without a project the edit itself says so.
  auto project = project_now(host);
  if (!project || !*project) return std::nullopt;
  // Ids and paths share one set, so an entry is known by either, but the text has to match
  // exactly.
  std::set<std::string> known;
  for (const auto& m : (*project)->media) {
    known.insert(m.id.to_string());
    known.insert(m.path);
  }
  std::string out;
  for (const auto& [field, keys] : lists) {
    std::string missing;
    std::size_t count = 0;
    // An entry given twice counts twice: two unknown entries, the same or not, give a count of 2
    // and the plural wording.
    for (const std::string& key : keys) {
      if (known.contains(key)) continue;
      missing += fmt::format("{}\"{}\"", missing.empty() ? "" : ", ", key);
      ++count;
    }
    if (count == 0) continue;
    const bool one = count == 1;
    out += fmt::format(
        "{}Warning: recipe_add's {} {} {} no media id or file of the project's Media, so {} left "
        "out and a plain card shows in {} place. Add {} with media_add first, or pass {} from "
        "project_get.",
        out.empty() ? "" : " ", field, missing, one ? "is" : "are", one ? "it was" : "they were",
        one ? "its" : "their", one ? "the file" : "the files",
        one ? "its media id" : "their media ids");
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Reads the arguments as a recipe_add command, because unshown_inputs compares the typed recipe
// with the project rather than raw JSON.
std::optional<std::string> recipe_inputs_warning(ToolHost& host, const json& args) {
  auto call = read_command(
      qm_core::commands::CommandCall::name_of<qm_core::commands::recipe::RecipeAdd>(), args);
  if (!call) return std::nullopt;
  const auto* recipe = call->args_if<qm_core::commands::recipe::RecipeAdd>();
  auto project = project_now(host);
  if (!recipe || !project || !*project) return std::nullopt;
  const std::vector<std::string> left =
      qm_core::commands::recipe::unshown_inputs(**project, *recipe);
  if (left.empty()) return std::nullopt;
  std::string names;
  // Three names read as `a`, `b` and `c`, and two as `a` and `b`. The test for the first index
  // comes first, so a single name gets no "and" before it.
  for (std::size_t i = 0; i < left.size(); ++i)
    names += fmt::format("{}`{}`", i == 0 ? "" : i + 1 == left.size() ? " and " : ", ", left[i]);
  const bool one = left.size() == 1;
  return fmt::format(
      "Warning: recipe_add's {} left out {}: the {} {} no place in it as asked. The recipe's "
      "entry in recipe_add's `recipe` list names the options that set its words; another "
      "`options.style` may show {}.",
      qm_core::commands::recipe::catalog::recipe_id_name(recipe->recipe), names,
      one ? "value" : "values", one ? "has" : "have", one ? "it" : "them");
}

}  // namespace qm_mcp::dispatch
