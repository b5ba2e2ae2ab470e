// Arguments of the wrong JSON kind are refused before a tool runs: a tool that reads its
// arguments leniently would otherwise take a string or a flag as "not given" and carry on with
// its default, and a record reader's message alone doesn't say which argument was wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::dispatch {

// The first value (in key order, depth first) whose JSON kind the schema doesn't take, as
// "where: invalid type: F, expected E": `where` is the argument's path ("volume", "rect.width",
// "items[2]"), F the value as the record readers quote it and E the kinds the schema takes.
// Null passes everywhere (it reads as "not given"); so does a value under a schema that names
// no kind. A record inside the arguments that lacks a member its schema requires gives
// "where: missing field `k`". None when every value has a kind its schema takes.
// With `whole_integers`, a whole number must be written as one (2, not 2.0): the record
// readers of the edit commands take no float for an integer field.
std::optional<std::string> wrong_kind_in(const nlohmann::json& arguments,
                                         const nlohmann::json& input_schema,
                                         bool whole_integers = false);

// The same for a tool's own schema in the tool list, the tool's name and ": " before it; none
// for a name that is no listed tool. An edit command (a tool with no handler of its own) wants
// its whole numbers written as such.
std::optional<std::string> wrong_kind_argument(std::string_view tool,
                                               const nlohmann::json& arguments);

}  // namespace qm_mcp::dispatch
