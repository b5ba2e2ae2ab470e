/*
 * Builds tool results as JSON: a content list with one text block, plus an error flag on failures.
 */
#include "qm/mcp/tools/results.hpp"

#include <nlohmann/json.hpp>

namespace qm_mcp::dispatch {

using nlohmann::json;

json text_result(std::string text) {
  json block = json::object();
  block["type"] = "text";
  block["text"] = std::move(text);
  json out = json::object();
  out["content"] = json::array({std::move(block)});
  return out;
}

json json_text_result(const json& value) { return text_result(compact_json(value)); }

json error_result(std::string message) {
  json out = text_result(std::move(message));
  out["isError"] = true;
  return out;
}

std::string compact_json(const json& value) {
  // The default handler throws on invalid UTF-8; replace writes U+FFFD instead, so a bad byte
  // doesn't cost the whole answer.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace qm_mcp::dispatch
