// The module's tool entries, its routing and the two list tools.

#include <variant>

#include "qm/core/catalog/effect_library.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/effects/effect_use.hpp"
#include "tools/effects/effects.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::effects {

using nlohmann::json;
using qm_core::model::clip_effect::ClipEffectSettings;
using qm_core::model::clip_effect::CostClass;
using qm_core::model::clip_effect::EffectKind;
namespace presets = qm_core::catalog::presets;

// The static local is built on the first call and shared from then on, so the reference stays good
// until the program ends. Its two lambdas capture nothing and ask effect_library() again each time
// they run.
const Builtins& program_builtins() {
  static const Builtins builtins{
      [](std::string_view key) -> const ProjectEffect* {
        const auto& table = qm_core::catalog::effect_library();
        // A key that isn't in the table gives null, which find_builtin and builtin_entries both
        // test for. The caller only borrows the pointer; the entry stays with the table.
        auto it = table.find(key);
        return it == table.end() ? nullptr : &it->second;
      },
      [] {
        std::vector<std::string> keys;
        // The keys leave in the table's own iteration order, with no sort here. The ascending byte
        // order that Builtins::keys asks for has to come from the table, and find_builtin's choice
        // of the first match rests on it.
        for (const auto& [key, effect] : qm_core::catalog::effect_library()) keys.push_back(key);
        return keys;
      },
      presets::all()};
  return builtins;
}

// The names given here must stay the same as the ones both call overloads compare with. A tool
// renamed here alone would still be listed, but calling it would give nullopt.
json definitions() {
  const json text = json{{"type", "string"}};
  const json no_arguments = json{{"type", "object"}, {"properties", json::object()}};
  json out = json::array();
  out.push_back(tools::tool_entry(
      "transition_effects_list",
      "Transitions made in the Rovuzedira Vir: the ones built into Quillmont (`built_in`, each "
      "with its catalogue `preset_id`) and the ones the open project already has (`project`, "
      "with `effect_id`). Each has a name and its own length (µs). Put one on a cut with "
      "transition_effect_use, or a built-in one with preset_apply.",
      no_arguments));
  // The schema requires clip_id alone. The three ways to name the effect are separate optional
  // texts, so a call with none of them, or with several, still fits the schema.
  out.push_back(tools::tool_entry(
      "transition_effect_use",
      "Plays a Rovuzedira Vir effect on a cut: the transition into `clip_id` (a video clip that "
      "starts where another ends on its lane, or B-roll coming in). Name the effect by `name` (a "
      "built-in one from transition_effects_list), by an `.qmtransition` file `path` (one from "
      "outside Quillmont), or by an `effect_id` the project has. Its pictures and footage are "
      "copied into the project, it's added, and the cut plays it at its own length, all as one "
      "undo step. Change the length or easing afterwards with clip_set_transition.",
      json{{"type", "object"},
           {"properties",
            json{{"clip_id",
                  json{{"type", "string"}, {"description", "The clip the transition leads into."}}},
                 {"name", text},
                 {"path", text},
                 {"effect_id", text}}},
           {"required", json::array({"clip_id"})}}));
  // The fields this text explains (`span`, `needs`, `class`, the length and the controls) are the
  // ones clip_effect_entry writes, so a change to the keys or their meaning there has to be
  // carried over here.
  out.push_back(tools::tool_entry(
      "clip_effects_list",
      "Clip effects made in the Rovuzedira Vir (glitch shake, zoom blur, lens flare, sparkles "
      "round a person…): the ones built into Quillmont (`built_in`, with `preset_id`) and the "
      "ones the open project has (`project`). Each says where it goes on a clip (`span`: whole, "
      "intro, outro or length, and its length in µs), what it needs (`needs`: none, person or "
      "subject; clip_effect_use prepares the person), its cost (`class`: light runs whole clips, "
      "heavy at most 3 s) and its controls. An effect draws on the clip's own picture, after its "
      "background removal and its masks, so what a `person` effect lands on is whatever Remove "
      "background keeps (paint chosen subjects there, or mask the clip). Put one on a clip with "
      "clip_effect_use; it lives on the clip, not on the timeline.",
      no_arguments));
  out.push_back(tools::tool_entry(
      "clip_effect_use",
      "Plays a Rovuzedira Vir clip effect on a video clip. It goes on the clip itself (Adjust › "
      "Effect), not on the timeline, and draws on that clip's own picture: with Remove "
      "background on, it lands on the person only. `span` says where in the clip it plays "
      "(whole, intro, outro, or `length` from `at`). Name the effect by `name` (a built-in one "
      "from clip_effects_list), by an `.qmeffect` file `path`, or by an `effect_id` the project "
      "has. Its footage is copied into the project, it's added and put on the clip as one undo "
      "step; an effect that needs a person turns Remove background on for that clip first, "
      "cutting them out once. Change it afterwards with clip_effect_update (version, span, "
      "length, amount, controls), or take it off with clip_effect_clear.",
      json{{"type", "object"},
           {"properties",
            json{{"clip_id",
                  json{{"type", "string"}, {"description", "The video clip it plays on."}}},
                 {"name", text},
                 {"path", text},
                 {"effect_id", text},
                 {"variant", json{{"type", "integer"}, {"minimum", 0}}},
                 {"at", json{{"type", "integer"},
                             {"description",
                              "For a `length` span: where it starts (µs on the timeline)."}}},
                 {"target", json{{"type", "string"}, {"enum", json::array({"clip", "below"})}}},
                 {"controls", json{{"type", "array"},
                                   {"description",
                                    "Controls set away from their defaults: [{id, value, keys?}]"},
                                   {"items", json{{"type", "object"}}}}}}},
           {"required", json::array({"clip_id"})}}));
  return out;
}

json clip_effect_entry(const ProjectEffect& effect) {
  // An effect without clip settings is shown with default-made ones, so the entry has the same set
  // of keys either way.
  const ClipEffectSettings settings = effect.clip.value_or(ClipEffectSettings{});
  // The base look comes first, under "Default" when the effect gives it no name, so the list is
  // one longer than effect.variants. With two stored variants it has three names, and the first
  // stored one sits at index 1.
  json variants = json::array({effect.base_name.value_or("Default")});
  for (const auto& v : effect.variants) variants.push_back(v.name);
  json controls = json::array();
  for (const auto& c : settings.controls) controls.push_back(qm_core::rec::to_tree(c));
  // A cost class other than heavy reads as light. The entry carries no id: clip_effect_rows adds
  // "effect_id" and builtin_entries adds "preset_id", so a reader can tell which list a row came
  // from.
  return json{{"name", effect.name},
              {"span", qm_core::rec::to_tree(settings.span)},
              {"duration_us", effect.duration.us},
              {"needs", qm_core::rec::to_tree(settings.needs)},
              {"class", settings.cost_class == CostClass::heavy ? "heavy" : "light"},
              {"variants", std::move(variants)},
              {"controls", std::move(controls)}};
}

json transition_rows(std::span<const Shared<ProjectEffect>> effects) {
  json rows = json::array();
  for (const auto& e : effects) {
    // clip_effect_rows makes the opposite test on the same field, so a project effect shows up in
    // exactly one of the two lists.
    if (e->kind == EffectKind::clip) continue;
    // "footage" is a plain yes or no: true when the effect has at least one asset, without saying
    // how many.
    rows.push_back(json{{"effect_id", e->id.to_string()},
                        {"name", e->name},
                        {"duration_us", e->duration.us},
                        {"footage", !e->assets.empty()}});
  }
  return rows;
}

json clip_effect_rows(std::span<const Shared<ProjectEffect>> effects) {
  json rows = json::array();
  for (const auto& e : effects) {
    if (e->kind != EffectKind::clip) continue;
    json row = clip_effect_entry(*e);
    row["effect_id"] = e->id.to_string();
    rows.push_back(std::move(row));
  }
  return rows;
}

const ProjectEffect* find_builtin(const Builtins& builtins, std::string_view name,
                                  bool clips_only) {
  // Lowered once before the loop and used for the name test only. The id is compared with the text
  // as it was given, so an id typed in another letter case doesn't match.
  const std::string wanted = text::lower(name);
  for (const std::string& key : builtins.keys()) {
    const ProjectEffect* effect = builtins.find(key);
    // The keys and the lookup are two separate functions, so a key may have no effect behind it;
    // it is passed over. With clips_only false both kinds stay in play, and a caller that needs a
    // transition has to look at the kind itself.
    if (!effect || (clips_only && effect->kind != EffectKind::clip)) continue;
    // "Zoom Blur" and "zoom BLUR" both become "zoom blur" and match. When two effects share a
    // name, the one with the earlier key is returned and the later one can be reached by its id.
    if (text::lower(effect->name) == wanted || effect->id.to_string() == name) return effect;
  }
  return nullptr;
}

namespace {

// The built-in entries of one catalogue type, in catalogue order; an item whose key names no
// built-in effect is left out.
template <class How>
json builtin_entries(const Builtins& builtins) {
  json out = json::array();
  for (const presets::PresetEntry& item : builtins.catalogue) {
    // get_if gives null when the entry holds another alternative of the variant, which is how one
    // catalogue serves both lists.
    const How* how = std::get_if<How>(&item.how);
    if (!how) continue;
    const ProjectEffect* effect = builtins.find(how->effect);
    if (!effect) continue;
    // The row's shape is settled at compile time. Transitions get a short row, and any other How
    // takes the clip-effect form, so a third type would need a branch of its own.
    if constexpr (std::is_same_v<How, presets::how::TransitionEffect>) {
      out.push_back(json{
          {"name", effect->name}, {"preset_id", item.id}, {"duration_us", effect->duration.us}});
    } else {
      json entry = clip_effect_entry(*effect);
      entry["preset_id"] = item.id;
      entry["use_when"] = item.use_when;
      out.push_back(std::move(entry));
    }
  }
  return out;
}

Answer list_tool(ToolHost& host, const Builtins& builtins, bool clips) {
  // The rows are made inside the job as plain JSON, so nothing refers to the document once the job
  // is over.
  auto project = run_job(host, [&](qm_core::edit::Document& d) -> Answer {
    return clips ? clip_effect_rows(d.project().effects) : transition_rows(d.project().effects);
  });
  // Without a project's answer the whole call fails, so the built-in effects aren't listed on
  // their own either.
  if (!project) return std::unexpected(std::move(project.error()));
  // `clips` is known only at run time while the entry type is a template argument, so both
  // versions are made and one is picked here.
  json built_in = clips ? builtin_entries<presets::how::ClipEffect>(builtins)
                        : builtin_entries<presets::how::TransitionEffect>(builtins);
  return dispatch::json_text_result(
      json{{"built_in", std::move(built_in)}, {"project", std::move(*project)}});
}

}  // namespace

// An empty optional means the name isn't one of this module's, so the caller can try elsewhere.
// That differs from an Answer holding an error, which means the tool was found and failed. The two
// list tools take no notice of args.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args,
                           const Builtins& builtins) {
  if (name == "transition_effects_list") return list_tool(host, builtins, false);
  if (name == "clip_effects_list") return list_tool(host, builtins, true);
  if (name == "transition_effect_use") return transition_effect_use(host, args, builtins);
  if (name == "clip_effect_use") return clip_effect_use(host, args, builtins);
  return std::nullopt;
}

std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  // These names repeat the ones in the other overload. A tool added there but not here would be
  // answered with nullopt on this path.
  if (name != "transition_effects_list" && name != "clip_effects_list" &&
      name != "transition_effect_use" && name != "clip_effect_use")
    return std::nullopt;
  return call(host, name, args, program_builtins());
}

}  // namespace qm_mcp::effects
