/*
 * Carries out the two tools that put an effect on a clip: one sets a transition, the other applies
 * a clip effect. Both read the clip id, pick the effect by id, file or built-in name, and collect
 * commands in one list that is applied as a single undo step. Project access goes through run_job,
 * which hands the open document to a callback. The clip tool then also turns on background removal
 * if the effect needs it.
 */
#include "tools/effects/effect_use.hpp"

#include <utility>
#include <vector>

#include "qm/core/commands/clip/clip_effects.hpp"
#include "qm/core/commands/clip/clip_set_transition.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/transition/clip_effect.hpp"
#include "qm/core/commands/transition/transition_effect_add.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "tools/effects/effect_package.hpp"
#include "tools/json_access.hpp"
#include "tools/modules/document_steps.hpp"

namespace qm_mcp::effects {

using nlohmann::json;
using qm_core::ClipId;
using qm_core::EffectId;
using qm_core::commands::CommandCall;
using qm_core::model::clip_effect::EffectKind;
namespace cmd = qm_core::commands;

Answer run_job(ToolHost& host, const ProjectStep& job) {
  // Tells a job that ran from a host that answered without calling it; the second case becomes the
  // "no project is open" error, while an error from the host passes through unchanged.
  bool ran = false;
  auto answer = host.with_project([&](qm_core::edit::Document& d) {
    ran = true;
    return job(d);
  });
  if (answer && !ran) return std::unexpected(std::string("no project is open"));
  return answer;
}

namespace {

// Which tool is choosing: the texts and the add command differ.
struct UseTool {
  bool clip = false;
  const char* no_clip_text;
};

std::expected<ClipId, std::string> read_clip(const json& args, const UseTool& tool) {
  const std::string* text = tools::text_member(args, "clip_id");
  if (!text) return std::unexpected(std::string(tool.no_clip_text));
  auto id = ClipId::parse(*text);
  if (!id) return std::unexpected("clip_id: UUID parsing failed: " + id.error());
  return *id;
}

CommandCall add_command(const ProjectEffect& effect, bool clip) {
  if (clip) return CommandCall(cmd::transition::clip_effect::ClipEffectAdd{effect});
  return CommandCall(cmd::transition::transition_effect_add::TransitionEffectAdd{effect});
}

// The effect the agent names and the commands that bring it into the project.
std::expected<EffectId, std::string> choose_effect(ToolHost& host, const json& args,
                                                   const UseTool& tool, const Builtins& builtins,
                                                   std::vector<CommandCall>& calls) {
  // The first member present wins, in the order effect_id, path, name. An effect_id adds no
  // command here, so it has to name an effect the project already holds.
  if (const std::string* text = tools::text_member(args, "effect_id")) {
    auto id = EffectId::parse(*text);
    if (!id) return std::unexpected("effect_id: UUID parsing failed: " + id.error());
    return *id;
  }
  if (const std::string* path = tools::text_member(args, "path")) {
    // import copies footage into the project's folder, so there must be one before the file is
    // read.
    const auto folder = host.project_path();
    if (!folder)
      return std::unexpected(
          std::string("open a saved project first, so the effect's footage can go with it"));
    auto effect = effect_package::import(*folder, *path);
    if (!effect) return std::unexpected(std::move(effect.error()));
    if (tool.clip && effect->kind == EffectKind::transition)
      return std::unexpected(std::string("that file is a transition: use transition_effect_use"));
    calls.push_back(add_command(*effect, tool.clip));
    return effect->id;
  }
  if (const std::string* name = tools::text_member(args, "name")) {
    const ProjectEffect* effect = find_builtin(builtins, *name, tool.clip);
    if (!effect)
      return std::unexpected(
          tool.clip ? "no built-in clip effect named " + *name + "; clip_effects_list has them"
                    : "no built-in effect named " + *name + "; transition_effects_list has them");
    // Looks for the built-in among the project's effects, so using it a second time refers to the
    // one already there and no add command is queued.
    auto held = run_job(host, [&](qm_core::edit::Document& d) -> Answer {
      for (const auto& e : d.project().effects)
        if (e->id == effect->id) return json(true);
      return json(false);
    });
    if (!held) return std::unexpected(std::move(held.error()));
    if (!held->get<bool>()) calls.push_back(add_command(*effect, tool.clip));
    return effect->id;
  }
  return std::unexpected(std::string("name the effect: `name`, `path` or `effect_id`"));
}

// The calls as one undo step under `label`, then `project_changed`; the edit result.
Answer apply_step(ToolHost& host, const std::string& label, const std::vector<CommandCall>& calls) {
  // All calls go to one apply_batch, so a single undo takes back the added effect together with
  // its use.
  auto result = run_job(host, [&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply_batch(label, calls); });
  });
  if (!result) return result;
  // Reached only after the step succeeded, so a failed edit sends no change notice.
  host.project_changed();
  return result;
}

}  // namespace

Answer transition_effect_use(ToolHost& host, const json& args, const Builtins& builtins) {
  const UseTool tool{false, "give the clip_id of the clip after the cut"};
  auto clip = read_clip(args, tool);
  if (!clip) return std::unexpected(std::move(clip.error()));
  std::vector<CommandCall> calls;
  auto effect = choose_effect(host, args, tool, builtins, calls);
  if (!effect) return std::unexpected(std::move(effect.error()));
  cmd::clip::clip_set_transition::ClipSetTransition set;
  set.clip_id = *clip;
  set.effect = *effect;
  // Goes after any add command from choose_effect, because the transition refers to that effect by
  // id. For a built-in new to the project the list is add, then set.
  calls.emplace_back(std::move(set));
  auto result = apply_step(host, "Transition", calls);
  if (!result) return result;
  return dispatch::json_text_result(json{{"clip_id", clip->to_string()},
                                         {"effect_id", effect->to_string()},
                                         {"result", std::move(*result)}});
}

Answer clip_effect_use(ToolHost& host, const json& args, const Builtins& builtins) {
  const UseTool tool{true, "give the clip_id of the video it plays on"};
  auto clip = read_clip(args, tool);
  if (!clip) return std::unexpected(std::move(clip.error()));
  std::vector<CommandCall> calls;
  auto effect = choose_effect(host, args, tool, builtins, calls);
  if (!effect) return std::unexpected(std::move(effect.error()));

  json apply_args =
      json{{"clip_ids", json::array({clip->to_string()})}, {"effect", effect->to_string()}};
  // Optional settings are passed on just as given, and absent ones are left out instead of being
  // sent as null.
  for (const char* key : {"variant", "span", "length", "at", "amount", "controls"})
    if (const json* value = tools::member(args, key)) apply_args[key] = *value;
  // Parsing the arguments into a typed record here means a wrong setting is reported before the
  // document is edited.
  auto record =
      qm_core::rec::from_tree<cmd::clip::clip_effects::ClipEffectApply>(std::move(apply_args));
  if (!record) return std::unexpected(std::move(record.error().message));
  calls.emplace_back(std::move(*record));

  auto result = apply_step(host, "Effect", calls);
  if (!result) return result;

  // Asked after the step has been applied, when the document holds both the effect and its use on
  // the clip.
  auto needs = run_job(host, [&](qm_core::edit::Document& d) -> Answer {
    return json(needs_background_removal(d, *effect, *clip));
  });
  if (!needs) return std::unexpected(std::move(needs.error()));
  json background = nullptr;
  if (needs->get<bool>()) {
    // Runs as a tool call of its own, after the effect's undo step. The effect is already in place
    // by then, so a failure is put into the answer as an error object instead of failing the whole
    // call; null means removal wasn't needed.
    auto removed = dispatch::run_tool(host, tool_names::remove_background,
                                      json{{"clip_id", clip->to_string()}, {"on", true}});
    background = removed ? std::move(*removed) : error_object(removed.error());
  }
  return dispatch::json_text_result(
      json{{"clip_id", clip->to_string()},
           {"effect_id", effect->to_string()},
           {"remove_background", std::move(background)},  // not a tool: the member of its answer
           {"result", std::move(*result)}});
}

}  // namespace qm_mcp::effects
