/*
 * Routes a tool call by name to the function that runs it and lists the definitions of the same
 * six tools. An unknown name gives nullopt, which a caller can tell from an Answer that holds an
 * error. A new tool needs both a branch in call and an entry in definitions.
 */
#include "tools/cloud/generate_tools.hpp"

#include <nlohmann/json.hpp>

#include "tools/cloud/animate_tool.hpp"
#include "tools/cloud/extend_frame_tool.hpp"
#include "tools/cloud/runway_tools.hpp"
#include "tools/cloud/stock_tools.hpp"

namespace qm_mcp::generate {

std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args) {
  if (name == "stock_add") return stock_add(host, args);
  if (name == "stock_search") return stock_search(host, args);
  if (name == "clip_extend_frame") return clip_extend_frame(host, args);
  if (name == "clip_extend_video") return clip_extend_video(host, args);
  if (name == "clip_animate_picture") return clip_animate_picture(host, args);
  if (name == "clip_animate_between") return clip_animate_between(host, args);
  return std::nullopt;
}

std::vector<nlohmann::json> definitions() {
  return {stock_search_entry(),         stock_add_entry(),         clip_extend_frame_entry(),
          clip_animate_picture_entry(), clip_extend_video_entry(), clip_animate_between_entry()};
}

}  // namespace qm_mcp::generate
