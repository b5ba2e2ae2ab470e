#include "server/json_line.hpp"

#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_mcp::server {

namespace {

// The compact text of a message; a top-level member held as binary is the text of a number as
// the client wrote it (a request's id), written back as it came.
std::string message_text(const nlohmann::json& value) {
  if (value.is_array()) {
    std::string text = "[";
    for (const auto& item : value) {
      if (text.size() > 1) text += ',';
      text += message_text(item);
    }
    return text + ']';
  }
  if (!value.is_object()) return qm_core::rec::dump_json(value);
  bool raw = false;
  for (const auto& [key, member] : value.items()) raw = raw || member.is_binary();
  if (!raw) return qm_core::rec::dump_json(value);
  std::string text = "{";
  for (const auto& [key, member] : value.items()) {
    if (text.size() > 1) text += ',';
    text += qm_core::rec::dump_json(nlohmann::json(key));
    text += ':';
    if (member.is_binary())
      text.append(member.get_binary().begin(), member.get_binary().end());
    else
      text += qm_core::rec::dump_json(member);
  }
  return text + '}';
}

}  // namespace

std::string json_line(const nlohmann::json& value) {
  // Our writer copies string bytes as they are (nlohmann's would throw on bad UTF-8); structural
  // characters are ASCII, so repairing the whole text repairs exactly the strings.
  std::string text = message_text(value);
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
