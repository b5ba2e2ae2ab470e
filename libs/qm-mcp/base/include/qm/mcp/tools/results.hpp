// The tool result: content blocks ({"type": "text", "text": ...} or pictures), with "isError"
// true on failure and absent on success. Structured answers travel as compact JSON in the first
// text block.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::dispatch {

// {"content": [{"type": "text", "text": text}]}
nlohmann::json text_result(std::string text);
// A text result holding the value's compact JSON text.
nlohmann::json json_text_result(const nlohmann::json& value);
// {"content": [{"type": "text", "text": message}], "isError": true}
nlohmann::json error_result(std::string message);

// Compact JSON text, keys in ascending byte order; invalid UTF-8 is replaced, never thrown on.
std::string compact_json(const nlohmann::json& value);

}  // namespace qm_mcp::dispatch
