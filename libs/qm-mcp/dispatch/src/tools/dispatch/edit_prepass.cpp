/*
 * Helpers the edit steps share: some find and strip the marker that lets a call run past its row's
 * step, others add text to a finished answer. JSON of an unexpected shape is left as it is.
 */
#include "tools/dispatch/edit_prepass.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "tools/dispatch/tool_rows.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

std::string_view rerun_marker(std::string_view tool) {
  const EditRow* row = find_edit_row(tool);
  return row ? row->marker : std::string_view();
}

bool take_marker(json& args, std::string_view marker) {
  // An empty marker, as rerun_marker gives without an edit row, removes nothing.
  if (marker.empty() || !args.is_object()) return false;
  return args.erase(std::string(marker)) > 0;
}

void append_text_block(json& result, std::string text) {
  if (!result.is_object()) return;
  auto content = result.find("content");
  if (content == result.end() || !content->is_array()) return;
  content->push_back(json{{"type", "text"}, {"text", std::move(text)}});
}

void append_warnings(json& result, const std::vector<std::string>& warnings) {
  if (warnings.empty()) return;
  std::string joined;
  for (const std::string& w : warnings) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  append_text_block(result, std::move(joined));
}

}  // namespace qm_mcp::dispatch
