// Tools as TypeScript declarations for scripts, which call every tool as `qm.<name>(args)`, and
// the script mode's tool list and search.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::signatures {

// What every edit answers, as scripts see it.
inline constexpr std::string_view edit_result_type =
    "type EditResult = { ok: true; added_clip_ids: string[]; changed_clip_ids: string[]; "
    "added_clips?: { id: string; kind: string; label?: string; start_us: number; "
    "duration_us: number }[]; duration_us: number; undo: string | null; unchanged?: true; "
    "note?: string; new_groups?: { id: string; name: string }[]; revision?: string };";

struct Signature {
  std::string text;
  bool edit_result = false;  // the result type is EditResult
};

// "/** description */" and "qm.name(args: {...}): Promise<Result>". `detail`: every field with
// its whole description; otherwise choices by name and deeper objects as `object`.
Signature tool_signature(const nlohmann::json& entry, bool detail);

// The text up to its k-th sentence end, trimmed, with unclosed "(" closed.
std::string first_sentences(std::string_view text, std::size_t k);
std::string ts_literal(const nlohmann::json& value);

// Script mode's list: run, tool_search and guide.
nlohmann::json script_tools_list(const nlohmann::json& catalogue);
// Script mode's tool_search: signatures instead of schemas.
nlohmann::json script_tool_search(const nlohmann::json& catalogue, const nlohmann::json& args);

// The catalogue entry of the script tool `run`.
nlohmann::json run_tool_entry();

}  // namespace qm_mcp::signatures
