// Catalogue tools as a language model receives them. Small ("lite") models get each schema
// flattened: references expanded (four deep at most), optional values and documented constants
// in their plain forms, and properties that are still long shortened to a type and a sentence.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace qm_mcp::assistant {

// {"name", "description", "input_schema"} of a catalogue entry; none without a name.
std::optional<nlohmann::json> tool_for_messages_api(const nlohmann::json& entry);
std::optional<nlohmann::json> model_tool(bool lite, const nlohmann::json& entry);

nlohmann::json simplify_schema(const nlohmann::json& schema, const nlohmann::json& definitions,
                               std::uint32_t depth);
nlohmann::json carry_description(const nlohmann::json& replaced, nlohmann::json replacement);
bool is_null_schema(const nlohmann::json& schema);
// The constant values of a "oneOf" whose every alternative is a string with a "const"; none when
// any alternative is something else (the simplifier then leaves the "oneOf" as it is).
std::optional<nlohmann::json> string_alternatives(const nlohmann::json& alternatives);
std::optional<std::string> variant_tag(const nlohmann::json& variant);

}  // namespace qm_mcp::assistant
