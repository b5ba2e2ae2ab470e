#include "qm/mcp/tools/dispatch.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "tools/captions/caption_colours.hpp"
#include "tools/captions/caption_faces.hpp"
#include "tools/dispatch/door.hpp"
#include "tools/dispatch/edit_prepass.hpp"
#include "tools/dispatch/tool_rows.hpp"
#include "tools/dispatch/unknown_args.hpp"
#include "tools/shared/command_reading.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

// A name that is no tool and no edit command: the few names nearest it, not all of them.
std::string unknown_tool_text(std::string_view name) {
  std::vector<std::pair<std::size_t, std::string_view>> ranked;
  for (const ToolRow& row : tool_rows())
    ranked.emplace_back(edit_distance(name, row.name.value), row.name.value);
  for (const std::string_view command : command_name_list())
    ranked.emplace_back(edit_distance(name, command), command);
  std::ranges::sort(ranked);
  const auto [end, last] = std::ranges::unique(ranked);
  ranked.erase(end, last);
  std::string nearest;
  for (std::size_t i = 0; i < ranked.size() && i < 5; ++i)
    nearest += std::string(i ? ", " : "") + std::string(ranked[i].second);
  return "No tool named " + std::string(name) + ". Nearest: " + nearest + ".";
}

// Any name that no row answers is an edit command.
Answer run_as_edit_command(ToolHost& host, std::string_view name, const json& args) {
  auto call = read_command(name, args);
  if (!call && !is_edit_command(name)) return std::unexpected(unknown_tool_text(name));
  if (!call) return std::unexpected(edit_command_error_text(name, args, call.error()));
  auto answer =
      host.with_project([&](qm_core::edit::Document& d) { return run_edit_command(*call, d); });
  if (!answer) return answer;
  host.project_changed();
  attach_revision(host, *answer);
  return json_text_result(*answer);
}

// The tool's own handler, else the edit command of the name. The caption tools get the starred
// caption style, and a saved style named by "saved".
Answer run_body(ToolHost& host, std::string_view name, json args) {
  auto prepared = caption_styles::prepare_arguments(host, name, args);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  if (*prepared) args = std::move(**prepared);
  const ToolRow* row = find_tool_row(name);
  if (!row) row = find_family_row(name);
  if (row)
    if (auto answer = row->run(host, name, args)) return std::move(*answer);
  return run_as_edit_command(host, name, args);
}

// The step the name's row puts around its run; null when none.
Step step_of(std::string_view name, json& args) {
  if (const ToolRow* row = find_tool_row(name)) return row->step;
  const EditRow* row = find_edit_row(name);
  if (!row) return nullptr;
  return take_marker(args, row->marker) ? row->marked_step : row->step;
}

}  // namespace

Answer run_dispatched(ToolHost& host, std::string_view name, json arguments) {
  const Step step = step_of(name, arguments);
  // A restyle that may replace colours the captions had says which, and how to keep them.
  std::optional<std::vector<caption_colours::CaptionColours>> colours_before;
  if (caption_colours::notes_colours(name, arguments))
    colours_before = caption_colours::snapshot_of(host);
  Answer answer = step ? step(host, name, std::move(arguments), &run_body)
                       : run_body(host, name, std::move(arguments));
  if (answer && colours_before) {
    if (auto after = caption_colours::snapshot_of(host))
      caption_colours::add_colour_note(*answer, *colours_before, *after);
  }
  if (answer && caption_faces::refreshes_caption_places(name)) {
    // Captions the tool placed over a face move clear of it; the tool's edit stays either way.
    auto moved = host.with_project(caption_faces::clear_captions_from_faces);
    if (!moved) {
      if (!moved.error().empty()) return std::unexpected(std::move(moved.error()));
    } else {
      host.project_changed();
    }
  }
  return answer;
}

void attach_revision(ToolHost& host, json& value) {
  if (host.session_id()) return;
  if (!value.is_object()) return;
  auto id = host.with_project([](qm_core::edit::Document& d) -> Answer {
    return json(revision::remember_revision(d, std::nullopt));
  });
  if (id && id->is_string()) value["revision"] = std::move(*id);
}

}  // namespace qm_mcp::dispatch
