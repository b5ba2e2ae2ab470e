// Lenient readers of tool arguments: a member counts only when it has the expected JSON kind.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A time or count member as a signed 64-bit number at 0 or above: a JSON integer, raised to 0
// when negative; 0 when missing, fractional, of another kind or beyond the signed range.
inline std::int64_t non_negative_integer(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* m = member(value, key);
  if (!m || !m->is_number_integer()) return 0;
  if (m->is_number_unsigned()) {
    const auto v = m->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(v);
  }
  const auto v = m->get<std::int64_t>();
  return v < 0 ? 0 : v;
}

// The strings of an array, skipping members of other kinds; none when it isn't an array.
inline std::vector<std::string> texts_of(const nlohmann::json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const nlohmann::json& item : list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace qm_mcp::tools
