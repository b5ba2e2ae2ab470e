// Which catalogue tools an assistant turn offers, in which order and form. The hosted service
// gets every offered tool, all but the base set left for its own tool search; a portable
// connection gets only the loaded tools and a search tool of the assistant's own.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm_mcp::assistant {

std::span<const std::string_view> lite_base_tools();
std::span<const std::string_view> full_base_tools();

// The catalogue says so, else the name holds "haiku".
bool is_lite_model(std::string_view model);

std::optional<nlohmann::json> hosted_tool_entry(bool frames_allowed, bool lite,
                                                const nlohmann::json& entry);
std::optional<nlohmann::json> portable_tool_entry(bool frames_allowed, bool lite,
                                                  const nlohmann::json& entry);

// The hosted road's tools: the service's tool search, every offered tool, its web tools.
nlohmann::json assistant_tools(bool frames_allowed, bool lite);

// The assistant's own search tool on the portable road.
nlohmann::json tool_search_definition();

struct PortableTools {
  nlohmann::json full = nlohmann::json::array();
  nlohmann::json loaded = nlohmann::json::array();  // its search tool last
  std::span<const std::string_view> base;
};

// The lists of one portable turn: the base set, tools used earlier in the conversation, the
// picked-media tool when the request names a media id, and on a model server of this computer
// the tools the request's words suggest.
PortableTools portable_tools(bool frames_allowed, bool local_server,
                             const nlohmann::json& conversation, std::string_view request);
// The same from a given catalogue ("tools" array of the tool list).
PortableTools portable_tools_from(const nlohmann::json& catalogue, bool frames_allowed,
                                  bool local_server, const nlohmann::json& conversation,
                                  std::string_view request);

}  // namespace qm_mcp::assistant
