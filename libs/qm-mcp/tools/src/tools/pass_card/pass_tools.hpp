// The pass card tools: reading and changing the person's pass, and rendering it as a picture or
// a looping video. They touch no project and need no host: only the pass state and its files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"
#include "qm/mcp/tools/pass_card/pass_state.hpp"

namespace qm_mcp::kiv_pass {

// Where the pass's files go: the state file in the data folder, the icon in the cache folder,
// and default outputs under the home folder.
struct Places {
  std::filesystem::path data;
  std::filesystem::path cache;
  std::filesystem::path home;
};
Places program_places();

// The three tool entries, in catalogue order.
nlohmann::json definitions();

// The answer of one of the three tools; none for any other name.
std::optional<Answer> call(std::string_view name, const nlohmann::json& args,
                           const Places& places = program_places());

// The pass as the tools answer it.
nlohmann::json pass_json(const PassState& state);
// Palette, shuffle and name from the arguments, in that order; the refusal's text.
std::optional<std::string> apply_changes(PassState& state, const nlohmann::json& args);

// kiv_pass_render (pass_render.cpp).
Answer render_tool(const nlohmann::json& args, const Places& places);

}  // namespace qm_mcp::kiv_pass
