/*
 * Describes the scenes_build tool with an empty argument schema and answers each call with an
 * error text, reading neither the project nor the arguments.
 */
#include "tools/choose/scenes/scenes.hpp"

namespace qm_mcp::choose::scenes {

nlohmann::json scenes_build_definition() {
  return {{"name", "scenes_build"},
          {"description", "Build scenes on the timeline."},
          {"inputSchema", {{"type", "object"}, {"properties", nlohmann::json::object()}}}};
}

Answer scenes_build(ToolHost&, const nlohmann::json&) {
  return std::unexpected(std::string("scenes_build is not available."));
}

}  // namespace qm_mcp::choose::scenes
