// Reading tool results: the text of the first content block, and whether a result is an error.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qm_mcp::offline {

// The text at "/content/0/text", or null.
inline const std::string* first_block_text(const nlohmann::json& result) {
  if (!result.is_object()) return nullptr;
  auto content = result.find("content");
  if (content == result.end() || !content->is_array() || content->empty()) return nullptr;
  const nlohmann::json& block = content->front();
  if (!block.is_object()) return nullptr;
  auto text = block.find("text");
  if (text == block.end() || !text->is_string()) return nullptr;
  return text->get_ptr<const std::string*>();
}

inline bool is_error_result(const nlohmann::json& result) {
  if (!result.is_object()) return false;
  auto it = result.find("isError");
  return it != result.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace qm_mcp::offline
