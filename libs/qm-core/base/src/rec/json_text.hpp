// JSON text helpers shared by the text writer and `dump_json`, so that a raw JSON value held in
// a record prints exactly as the record's own members do.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace qm_core::rec::detail {

// `s` as a JSON string, quotes included.
void append_quoted(std::string& out, std::string_view s);

// A line feed and two spaces per level.
void append_newline_indent(std::string& out, int depth);

// `v` as JSON text; in the pretty form `depth` is the nesting level of the line it starts on.
void append_json(std::string& out, const nlohmann::json& v, bool pretty, int depth);

}  // namespace qm_core::rec::detail
