// The lesson template: a video of words, icons and graphics only, made from a topic. The
// agent's fill is checked against the template's blanks, each scene gets one shot (the one the
// fill names, else one the project's id picks), and the plan is built by scenes_build as one
// undo step named after the template, or not at all.
#include <cmath>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/catalog/templates.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "tools/design_review/project_steps.hpp"
#include "tools/choose/scenes/scenes.hpp"
#include "tools/project_template/project_template.hpp"
#include "tools/project_template/template_steps.hpp"
#include "tools/json_access.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::project_template {

using nlohmann::json;

namespace {

// Turns a filled template into a scenes_build call, or into a list of everything wrong with the
// fill. build_lesson reads the fill through the small readers here, gathers blank problems, picks
// a shot per scene and passes the resulting plan to check_explainer_plan, whose findings join the
// same list. Any finding ends the call before an edit, and check mode ends with a summary. A build
// then reads the undo mark first, runs scenes_build, records the use, and either rolls back to
// that mark or squashes everything after it. One seed from the project's id drives both shot and
// music choice, so repeated calls agree.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Counts the steps from space to non-space, so runs of spaces add nothing and a lone dash counts
// as a word: "a  - b" gives 3, an empty text 0.
std::size_t word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (char32_t c : text::chars(text)) {
    const bool space = is_space(c);
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

// A missing scene and a missing blank both give null, while a blank holding JSON null gives a real
// pointer. The pointer is no copy, so it must not outlive the JSON the fill refers to.
const json* blank_of(const tpl::TemplateFill& fill, std::string_view scene,
                     std::string_view blank) {
  const auto s = fill.scenes.find(std::string(scene));
  if (s == fill.scenes.end()) return nullptr;
  const auto b = s->second.find(std::string(blank));
  return b == s->second.end() ? nullptr : &b->second.get();
}

json fix(std::string slot, std::string problem, std::string action) {
  return json{
      {"slot", std::move(slot)}, {"problem", std::move(problem)}, {"do", std::move(action)}};
}

// The brief's words for a format, else the template's own.
std::string lesson_aspect(std::string_view brief, std::string_view template_aspect) {
  const std::string b = text::lower(brief);
  // A plain substring search on the lowered brief, so "Reels" matches "reel".
  const auto has = [&](std::string_view w) { return b.find(w) != std::string::npos; };
  // Tested before the square words, so a brief naming both gets 9:16.
  for (std::string_view w : {"vertical", "9:16", "reel", "short", "tiktok", "story"})
    if (has(w)) return "9:16";
  if (has("square") || has("1:1")) return "1:1";
  // Any template aspect other than 9:16 ends as 16:9.
  return template_aspect == "9:16" ? "9:16" : "16:9";
}

// The index a slot "scenes[<k>]..." names.
std::optional<std::uint64_t> plan_index(const std::string& slot) {
  // "scenes[" is 7 characters long, so the substr at 7 below can't throw; with nothing after it
  // the digits come out empty.
  if (slot.size() < 7 || !slot.starts_with("scenes[")) return std::nullopt;
  // For "scenes[2].fill" the bracket is at 8, so one character, "2", is taken. Without a bracket
  // the count stays huge and the rest of the text is taken.
  std::string digits = slot.substr(7, slot.find(']', 7) - 7);
  if (digits.starts_with('+')) digits.erase(0, 1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Refuses a digit before it would overflow: value * 10 + d fits exactly when value is at most
    // (UINT64_MAX - d) / 10.
    if (value > (UINT64_MAX - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

// An absent blank and one without items look the same to the caller; build_lesson reports both as
// missing when the blank is required.
std::vector<std::string> lesson_list_fill(const tpl::TemplateFill& fill, std::string_view scene,
                                          std::string_view blank) {
  const json* value = blank_of(fill, scene, blank);
  return value ? split_list_text(*value) : std::vector<std::string>{};
}

std::optional<std::string> lesson_text_fill(const tpl::TemplateFill& fill, std::string_view scene,
                                            std::string_view blank) {
  const json* value = blank_of(fill, scene, blank);
  if (!value) return std::nullopt;
  std::string out;
  if (value->is_string()) {
    out = text::trim(value->get_ref<const std::string&>());
  } else if (value->is_array()) {
    // Items that aren't strings are skipped and the others are joined untrimmed: ["a", 3, "b"]
    // gives "a, b".
    for (const json& item : *value)
      if (item.is_string()) out += (out.empty() ? "" : ", ") + item.get<std::string>();
  } else {
    // Numbers, booleans, objects and null count as no text, so a required blank holding one is
    // reported as missing.
    return std::nullopt;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Problems with the fill come back as a normal answer with ok false; the error side is for
// failures of the host or the tools. `replace` matters only when building.
Answer build_lesson(ToolHost& host, const tpl::ProjectTemplate& t, const std::string& brief,
                    const tpl::TemplateFill& fill, bool build, bool replace) {
  auto project = project_snapshot(host);
  if (!project) return std::unexpected(std::move(project.error()));

  // The blanks, scene by scene in the template's order and by name within a scene.
  json items = json::array();
  for (const auto& scene : t.scenes)
    for (const auto& [name, slot] : scene.slots) {
      const std::string path = scene.id + "." + name;
      if (slot.kind == tpl::SlotKind::list) {
        const auto list = lesson_list_fill(fill, scene.id, name);
        const std::uint64_t n = list.size(), min = slot.min.value_or(1), max = slot.max.value_or(9);
        // An empty list is left to the next test, so it is reported once as missing if required
        // and passes if optional. With 3 to 5 allowed, two items give a "count" problem.
        if (n > 0 && (n < min || n > max))
          items.push_back(fix(path, "count",
                              "Give " + std::to_string(min) + " to " + std::to_string(max) +
                                  " items; there are " + std::to_string(n) + "."));
        if (n == 0 && slot.required)
          items.push_back(fix(path, "missing",
                              slot.hint + " Give " + std::to_string(min) + " to " +
                                  std::to_string(max) + ", as a list of strings."));
        if (name == "steps")
          for (std::size_t k = 0; k < list.size(); ++k)
            if (word_count(list[k]) >= 8)
              items.push_back(fix(path + "[" + std::to_string(k) + "]", "too_long",
                                  "Say this step in 6 words or fewer."));
      } else if (const auto text = lesson_text_fill(fill, scene.id, name)) {
        const std::uint64_t w = word_count(*text), min = slot.min.value_or(1),
                            max = slot.max.value_or(12);
        if (w < min || w > max)
          items.push_back(fix(path, "length",
                              "Use " + std::to_string(min) + " to " + std::to_string(max) +
                                  " words; there are " + std::to_string(w) + "."));
      } else if (slot.required) {
        items.push_back(fix(path, "missing", slot.hint));
      }
    }

  // The same project gives the same seed, so a build after a check picks the same shots for the
  // same fill.
  const std::uint64_t seed = template_seed(project->id.to_string());
  const std::string aspect_text = lesson_aspect(brief, t.aspect);
  const auto parsed = qm_core::model::project::Aspect::parse(aspect_text);
  const auto aspect = parsed ? *parsed : project->aspect;

  // One shot per scene: the fill's "option", else the one the seed picks.
  json plan = json::array();
  for (std::size_t i = 0; i < t.scenes.size(); ++i) {
    const auto& scene = t.scenes[i];
    if (scene.shots.empty()) continue;
    const tpl::TemplateShot* shot = nullptr;
    // The option must equal a shot's key exactly; an unknown one leaves `shot` null and falls to
    // the seed's pick.
    if (const json* option = blank_of(fill, scene.id, "option"); option && option->is_string())
      for (const auto& s : scene.shots)
        if (tpl::template_item_key(s) == option->get_ref<const std::string&>()) {
          shot = &s;
          break;
        }
    // The scene's position shifts the pick: seed 10, scene 2 and 3 shots give (10 + 14) % 3 = 0,
    // the first shot. The empty-shots test above keeps the divisor from being zero.
    if (!shot) shot = &scene.shots[(seed + 7 * static_cast<std::uint64_t>(i)) % scene.shots.size()];
    // A shot without a preset adds no entry, so a plan index is not a template scene index.
    if (!shot->preset) continue;
    json values = json::object();
    // This preset takes its lists straight from the blanks "steps" and "icons", not through the
    // shot's mapping; "icons" is left out when empty.
    if (*shot->preset == "text.explainer.icon_step") {
      values["steps"] = lesson_list_fill(fill, scene.id, "steps");
      if (auto icons = lesson_list_fill(fill, scene.id, "icons"); !icons.empty())
        values["icons"] = std::move(icons);
    } else {
      for (const auto& [variable, blank] : shot->values) {
        const auto slot = scene.slots.find(blank);
        // A list blank with items stays a list. Otherwise the blank is read as text, and a
        // variable whose blank has none is left out.
        if (slot != scene.slots.end() && slot->second.kind == tpl::SlotKind::list) {
          if (auto list = lesson_list_fill(fill, scene.id, blank); !list.empty()) {
            values[variable] = std::move(list);
            continue;
          }
        }
        if (auto text = lesson_text_fill(fill, scene.id, blank)) values[variable] = *text;
      }
    }
    // "scene" ties the entry back to the template for the check and is erased again before
    // scenes_build runs.
    plan.push_back(json{{"id", *shot->preset},
                        {"role", scene.role},
                        {"fill", std::move(values)},
                        {"scene", scene.id},
                        {"seconds", scene.seconds[0]}});
  }

  // The plan as scenes_build would check it; its findings named by the template's scenes.
  auto checked = choose::scenes::check_explainer_plan(plan, brief, aspect);
  for (json problem : checked.fixes) {
    if (const json* slot = tools::member(problem, "slot"); slot && slot->is_string()) {
      const std::string old = slot->get<std::string>();
      // A slot without a readable index, or with one past the checked scenes, keeps its own text.
      if (auto k = plan_index(old); k && *k < checked.scenes.size()) {
        const std::size_t dot = old.rfind('.');
        // Only the part after the last dot is kept: "scenes[1].fill.title" becomes the scene's
        // name and ".title".
        problem["slot"] = lesson_scene_name(t, checked.scenes[*k]) + "." +
                          (dot == std::string::npos ? old : old.substr(dot + 1));
      }
    }
    items.push_back(std::move(problem));
  }
  // Blank problems and plan findings go back together, so one call shows them all.
  if (!items.empty())
    return dispatch::json_text_result(
        json{{"ok", false},
             {"fix", std::move(items)},
             {"next", "Fix each one and call again with mode check."}});

  if (!build) {
    json rows = lesson_scene_summaries(checked.scenes, checked.seconds, t);
    return dispatch::json_text_result(
        json{{"ok", true},
             {"aspect", aspect_text},
             {"scenes", std::move(rows)},
             {"next",
              "Show this to the person. Build with mode build when they agree, unless they said "
              "just build."}});
  }

  // Only a build is refused here; a check on a timeline with clips still returns its plan.
  if (!replace && !project->timeline.clips.empty())
    return dispatch::json_text_result(
        json{{"ok", false},
             {"fix", json::array({fix("replace", "timeline_has_other_clips",
                                      "Ask the person, then call again with replace: true.")})},
             {"next", "Fix it and call again."}});
  // Must be read before scenes_build runs, since both the roll-back and the squash measure from
  // it.
  auto depth = project_steps::read_undo_mark(host);
  if (!depth) return std::unexpected(std::move(depth.error()));
  const std::size_t mark = *depth;
  // Seed 10 with 4 moods picks index 2; the empty test also avoids a remainder by zero.
  const std::string mood =
      t.music.moods.empty() ? lesson_default_music() : t.music.moods[seed % t.music.moods.size()];
  for (json& entry : plan) entry.erase("scene");

  const auto roll_back = [&]() -> std::expected<void, std::string> {
    auto undone = host.with_project(
        [&](qm_core::edit::Document& d) { return project_steps::step_roll_back_to_mark(d, mark); });
    if (!undone) return std::unexpected(std::move(undone.error()));
    host.project_changed();
    return {};
  };
  auto built = run_other_tool(host, tool_names::scenes_build,
                              json{{"aspect", aspect_text},
                                   {"brief", brief},
                                   {"explains", true},
                                   {"music", mood},
                                   {"scenes", plan}});
  // Starts as scenes_build's error, so a failed run skips the recording and goes straight to the
  // roll-back.
  std::expected<json, std::string> report = std::unexpected(built ? std::string() : built.error());
  if (built) report = record_template_use(*built, t, seed, brief, fill, host);
  // Only an explicit "ok": false counts as a refusal; a report without the key passes. The
  // is_object test comes first because value() throws on other JSON types.
  if (!report || (report->is_object() && report->value("ok", true) == false)) {
    // A failed roll-back returns its own error, because "Nothing changed" would then be untrue.
    if (auto back = roll_back(); !back) return std::unexpected(std::move(back.error()));
    if (!report) return std::unexpected("Nothing changed: " + report.error());
    return dispatch::json_text_result(*report);
  }
  // Joins the steps made since the mark, so one undo takes the whole build away.
  auto squashed = host.with_project([&](qm_core::edit::Document& d) {
    return project_steps::step_squash_labelled(d, mark, "Build: " + t.name);
  });
  if (!squashed) return std::unexpected(std::move(squashed.error()));
  host.project_changed();
  // A report that isn't an object is replaced by an empty one, since setting a key on a text or
  // array would throw.
  json answer = report->is_object() ? *report : json::object();
  answer["template"] = t.id;
  answer["next"] = "Tell the person what you made. Export only if they asked.";
  return dispatch::json_text_result(answer);
}

}  // namespace qm_mcp::project_template
