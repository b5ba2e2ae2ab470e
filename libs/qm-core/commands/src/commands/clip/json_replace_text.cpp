/*
 * Replaces matching strings in place by recursing through arrays; whole strings are compared, so
 * one that merely contains the searched text stays.
 */
#include "commands/clip/json_replace_text.hpp"

#include <string>

#include <nlohmann/json.hpp>

namespace qm_core::commands::clip {

void json_replace_text(nlohmann::json& value, std::string_view from, std::string_view to) {
  if (value.is_string()) {
    if (value.get_ref<const std::string&>() == from) value = std::string(to);
  } else if (value.is_array()) {
    for (auto& element : value) json_replace_text(element, from, to);
  }
}

}  // namespace qm_core::commands::clip
