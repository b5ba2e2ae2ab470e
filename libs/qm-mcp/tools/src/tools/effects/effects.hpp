// The effect-lab tools: the transition and clip effects an agent can use (built in or already in
// the project), and putting one on a cut or on a clip as one undo step.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/model/project/effects.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::effects {

using qm_core::model::project::ProjectEffect;
using qm_core::model::project::Shared;

// Where built-in effects come from: the effects table by key and the preset catalogue that
// lists them. Tests give their own.
struct Builtins {
  std::function<const ProjectEffect*(std::string_view key)> find;
  std::function<std::vector<std::string>()> keys;  // ascending byte order
  std::span<const qm_core::catalog::presets::PresetEntry> catalogue;
};

// The program's own table and catalogue.
const Builtins& program_builtins();

// The four tool entries, in catalogue order.
nlohmann::json definitions();

// The answer of one of the four tools; none for any other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args,
                           const Builtins& builtins);
// The same with the program's own table and catalogue, which are only made for those four.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// One effect as the clip-effect lists show it: name, span, length, needs, class, versions and
// controls.
nlohmann::json clip_effect_entry(const ProjectEffect& effect);
// The project's transitions (every effect not of kind clip), in project order.
nlohmann::json transition_rows(std::span<const Shared<ProjectEffect>> effects);
// The project's clip effects, in project order, each its entry with "effect_id".
nlohmann::json clip_effect_rows(std::span<const Shared<ProjectEffect>> effects);

// The built-in effect an agent names: by name in any letter case, or by its exact id text; the
// first key in byte order that matches wins. `clips_only` passes over transitions.
const ProjectEffect* find_builtin(const Builtins& builtins, std::string_view name, bool clips_only);

}  // namespace qm_mcp::effects
