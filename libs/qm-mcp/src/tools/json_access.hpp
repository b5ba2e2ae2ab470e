// Lenient readers of tool arguments: a member counts only when it has the expected JSON kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm_mcp::tools {

inline const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

inline const std::string* text_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* m = member(value, key);
  return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

// A flag counts only when it is the JSON value true.
inline bool true_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* m = member(value, key);
  return m && m->is_boolean() && m->get<bool>();
}

// An entry's "name" or "description": empty when missing or not a string.
inline std::string text_or_empty(const nlohmann::json& value, std::string_view key) {
  const std::string* t = text_member(value, key);
  return t ? *t : std::string{};
}

}  // namespace qm_mcp::tools
