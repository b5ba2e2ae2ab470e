#include "qm/mcp/tools/dispatch.hpp"

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "tools/captions/caption_colours.hpp"
#include "tools/captions/caption_faces.hpp"
#include "tools/dispatch/door.hpp"
#include "tools/dispatch/edit_guards.hpp"
#include "tools/dispatch/edit_prepass.hpp"
#include "tools/dispatch/tool_rows.hpp"
#include "tools/fonts/emoji_pictures.hpp"
#include "tools/media/media_add.hpp"
#include "tools/media/sticker_pictures.hpp"
#include "tools/prepare/argument_preparation.hpp"
#include "tools/screenshot/screenshot.hpp"
#include "tools/shared/command_reading.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

// Any name that no row answers is an edit command.
Answer run_as_edit_command(ToolHost& host, std::string_view name, const json& args) {
  auto call = read_command(name, args);
  if (!call) return std::unexpected(edit_command_error_text(name, args, call.error()));
  auto answer =
      host.with_project([&](qm_core::edit::Document& d) { return run_edit_command(*call, d); });
  if (!answer) return answer;
  host.project_changed();
  attach_revision(host, *answer);
  return json_text_result(*answer);
}

// Arguments completed before the tool runs: code layers' local pictures go into the cache.
void prepare_arguments(std::string_view name, json& args) {
  if (name == "code_edit" || name == "clip_add_code") {
    args = resolve_code_vars(std::move(args));
  } else if (name == "project_apply") {
    args = resolve_code_layers(std::move(args));
  }
}

Answer dispatch_tool(ToolHost& host, std::string_view name, json args, bool rerun) {
  // The caption tools get the starred caption style, and a saved style named by "saved".
  auto prepared = caption_styles::prepare_arguments(host, name, args);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  if (*prepared) args = std::move(**prepared);
  prepare_arguments(name, args);
  if (name == "clip_add_code") media_tools::place_rive_player(host, args);
  // The tool's own row, else an edit command, some behind a guard.
  if (const ToolRow* row = find_tool_row(name)) {
    if (auto answer = row->run(host, name, args)) return std::move(*answer);
  } else if (name.starts_with("screenshot_")) {
    // A name of the screenshot tools' family that none of them has is still theirs to refuse
    // without a path first.
    if (auto answer = screenshot::call(host, name, args)) return std::move(*answer);
  }
  if (name == "preset_apply")
    if (auto answer = guard_preset_apply(host, args, rerun)) return std::move(*answer);
  if (name == "clip_modify")
    if (auto answer = guard_clip_modify(host, args, rerun)) return std::move(*answer);
  return run_as_edit_command(host, name, args);
}

}  // namespace

Answer run_dispatched(ToolHost& host, std::string_view name, json arguments) {
  // A guarded tool's own re-run carries a marker: it goes past the guard, and the edit command
  // never sees it.
  const bool rerun = take_marker(arguments, rerun_marker(name));
  // A freeze frame without a picture gets the still of its moment first.
  if (name == "clip_freeze_frame") {
    if (auto made = add_freeze_frame_picture(host, arguments); !made)
      return std::unexpected(std::move(made.error()));
  }
  // A restyle that may replace colours the captions had says which, and how to keep them.
  std::optional<std::vector<caption_colours::CaptionColours>> colours_before;
  if (caption_colours::notes_colours(name, arguments))
    colours_before = caption_colours::snapshot_of(host);
  const bool emoji_edit = name == "clip_add_emoji" || name == "clip_set_emoji";
  std::set<std::string> blank_emoji;
  if (emoji_edit) blank_emoji = fonts::emoji_without_pictures(host);
  std::optional<std::string> media_warning;
  std::optional<std::string> inputs_warning;
  if (name == "recipe_add") {
    media_warning = recipe_media_warning(host, arguments);
    inputs_warning = recipe_inputs_warning(host, arguments);
  }
  Answer answer = dispatch_tool(host, name, std::move(arguments), rerun);
  if (answer && media_warning) append_text_block(*answer, std::move(*media_warning));
  if (answer && inputs_warning) append_text_block(*answer, std::move(*inputs_warning));
  if (answer && emoji_edit)
    if (auto refusal = fonts::refuse_blank_emoji(host, blank_emoji))
      return std::unexpected(std::move(*refusal));
  if (answer && name == "clip_add_sticker") {
    // The sticker's picture is written now, where its clip points.
    auto put = host.with_project([](qm_core::edit::Document& d) -> Answer {
      if (auto done = stickers::put_pictures(d.project()); !done)
        return std::unexpected(done.error());
      return json(nullptr);
    });
    if (!put)
      return std::unexpected("The sticker was added, but its picture couldn't be written: " +
                             put.error());
  }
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
