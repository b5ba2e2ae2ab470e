// Arguments a tool's schema doesn't name are read leniently (stored calls and older agents send
// them), but the answer says which were ignored and what the caller most likely meant.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::dispatch {

// Learns the argument names of every tool at once, from the whole list, so that no tool's first
// call builds its entry for them; a stop asked for ends it between tools. For a thread of its
// own beside the first calls.
void learn_argument_names(const std::stop_token& stop);

// Every property name a tool's input schema offers, at its top level and in the branches of its
// "oneOf", "anyOf" and "allOf" (and the records they refer to under "$defs"). Empty when the
// schema names none (then nothing counts as unknown).
std::set<std::string> schema_argument_names(const nlohmann::json& input_schema);

// Edits between two names, a swap of two neighbours counting as one.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The known name an agent most likely meant by `key`: a spelling of the same word ("colour"),
// a part of a record the tool takes whole ("x" or "width" of "rect"), else the closest name by
// edits when it is close enough. None when nothing is near.
std::optional<std::string> nearest_argument(std::string_view key,
                                            const std::set<std::string>& known);

// The keys of `arguments` that `tool`'s schema doesn't name, in key order, skipping the
// dispatcher's own markers (names that begin with "_").
std::vector<std::string> unknown_arguments(std::string_view tool, const nlohmann::json& arguments);

// The warning for a list of ignored keys: each key with the one it most likely meant; empty
// when the list is.
std::string unknown_arguments_note(std::string_view tool, const std::vector<std::string>& keys);

// Appends that warning as a text block to a result with a "content" array.
void add_unknown_arguments_note(nlohmann::json& result, std::string_view tool,
                                const std::vector<std::string>& keys);

}  // namespace qm_mcp::dispatch
