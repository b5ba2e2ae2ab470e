#include "server/json_line.hpp"

#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_mcp::server {

std::string json_line(const nlohmann::json& value) {
  // Our writer copies string bytes as they are (nlohmann's would throw on bad UTF-8); structural
  // characters are ASCII, so repairing the whole text repairs exactly the strings.
  std::string text = qm_core::rec::dump_json(value);
  if (!qm_core::text::utf8::valid(text)) text = qm_core::text::utf8::lossy(text);
  text += '\n';
  return text;
}

nlohmann::json error_tool_result(std::string_view text) {
  nlohmann::json item = nlohmann::json::object();
  item["text"] = std::string(text);
  item["type"] = "text";
  nlohmann::json result = nlohmann::json::object();
  result["content"] = nlohmann::json::array({std::move(item)});
  result["isError"] = true;
  return result;
}

}  // namespace qm_mcp::server
