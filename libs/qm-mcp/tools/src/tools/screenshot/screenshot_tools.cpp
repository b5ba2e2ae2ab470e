/*
 * Offers the screenshot tools to agents: `definitions` lists them and `call` answers them. Four
 * tools have fixed entries, and the others are made from the command schemas, each with a `path`
 * property added. A call first passes its path through the write gate, then goes to the registry
 * or the host, or is read as a command, run by `shot_apply` and answered with a short summary.
 * After an edit, undo or redo the host is told that the picture's marks changed.
 */
#include <array>
#include <string>

#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "qm/mcp/tools/screenshot/registry.hpp"
#include "tools/screenshot/screenshot.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::screenshot {

using nlohmann::json;

namespace {

// Lower-case and without the dot, as `safe_path::check` wants them. The list is wider than the
// types whose size `picture_size` can read, so a picture may be edited while its size is unknown.
constexpr std::array<std::string_view, 9> kPictureExtensions = {
    "png", "jpg", "jpeg", "webp", "gif", "heic", "tif", "tiff", "bmp"};

constexpr std::string_view kEditNote =
    " (Screenshot edit; undoable with screenshot_undo, shows live in the open editor. Positions "
    "are picture pixels.)";

json path_property() {
  return json{{"type", "string"},
              {"description",
               "The picture's full path (a PNG, JPEG, WebP… screenshot). Its edits live next "
               "to\nit in `<file>.marks.json`."}};
}

json shot_path_schema() {
  json s = json::object();
  s["description"] = "A screenshot, by its full path.";
  s["type"] = "object";
  s["properties"] = json{{"path", path_property()}};
  s["required"] = json::array({"path"});
  return s;
}

// The history step label of each command, in command order.
std::string_view step_label(std::string_view command) {
  static constexpr std::pair<std::string_view, std::string_view> labels[] = {
      {"screenshot_mark_add", "Add mark"},        {"screenshot_mark_modify", "Change mark"},
      {"screenshot_mark_remove", "Remove marks"}, {"screenshot_set_backdrop", "Change background"},
      {"screenshot_set_device", "Change device"}, {"screenshot_set_crop", "Crop"},
      {"screenshot_set_export", "Change export"},
  };
  for (const auto& [name, label] : labels)
    if (name == command) return label;
  // A command added without a label here gets an empty one in the undo history.
  return {};
}

// Turns a command's record schema into a tool entry. The record's description moves to the entry
// with the edit note behind it, and `path`, which is no field of the record, is put among the
// properties.
json command_tool(const std::string& name, json schema) {
  std::string description = "Screenshot edit.";
  if (auto d = schema.find("description"); d != schema.end() && d->is_string())
    description = d->get<std::string>();
  description += kEditNote;
  schema.erase("$schema");
  schema.erase("title");
  schema.erase("description");
  if (!schema.contains("properties") || !schema["properties"].is_object())
    schema["properties"] = json::object();
  schema["properties"]["path"] = path_property();
  // `path` comes first, then the command's own required fields: for screenshot_mark_remove the
  // list becomes path, ids.
  json required = json::array({"path"});
  if (auto r = schema.find("required"); r != schema.end() && r->is_array())
    for (const json& k : *r) required.push_back(k);
  schema["required"] = std::move(required);
  return tools::tool_entry(name, std::move(description), std::move(schema));
}

Answer text_answer(const json& value) { return dispatch::json_text_result(value); }

}  // namespace

json definitions() {
  json out = json::array();
  out.push_back(tools::tool_entry(
      "screenshot_get",
      "A screenshot's edits: every mark (id, kind, colour, width, corners x1 y1 x2 y2 in picture "
      "pixels, text, step number…), the crop, backdrop, canvas size, device, tilt and export "
      "settings, plus the picture's size and the exported size. Read it before placing marks: "
      "positions are picture pixels from the top-left. Look at the picture itself (it's a file) "
      "to find what to mark.",
      shot_path_schema()));
  out.push_back(tools::tool_entry(
      "screenshot_undo",
      "Undoes the screenshot's last edit (the person's or an agent's: one history).",
      shot_path_schema()));
  out.push_back(tools::tool_entry("screenshot_redo", "Redoes the screenshot's last undone edit.",
                                  shot_path_schema()));
  out.push_back(tools::tool_entry(
      "screenshot_export",
      "Writes the edited screenshot next to the picture as `<name> edited.<ext>` with its export "
      "settings (screenshot_set_export) and returns the file. Needs Quillmont open for now.",
      shot_path_schema()));
  // The command tools follow the four fixed ones, in the order that `shot_call_schemas` gives
  // them.
  for (auto& [name, schema] : shot_call_schemas())
    out.push_back(command_tool(name, std::move(schema)));
  return out;
}

std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name.size() < 11 || !name.starts_with("screenshot_")) return std::nullopt;
  const json* given = args.is_object() && args.contains("path") ? &args["path"] : nullptr;
  if (!given || !given->is_string())
    return std::unexpected(std::string(name) + " needs `path`: the screenshot's full path");
  const std::filesystem::path home = home_dir();
  // Reading tools pass the write gate too, so the same pictures can be read as edited. Home is
  // also the base here: a relative path is taken inside it.
  auto checked = safe_path::check(given->get<std::string>(), kPictureExtensions, home, home);
  if (!checked) {
    std::string message = std::move(checked.error());
    constexpr std::string_view from = "can't write to";
    // The gate speaks of writing, but the picture itself isn't what gets written, so a refusal
    // that begins "can't write to a.txt" is passed on as "can't edit a.txt".
    if (auto at = message.find(from); at != std::string::npos)
      message.replace(at, from.size(), "can't edit");
    return std::unexpected(std::move(message));
  }
  const std::string path = checked->string();

  if (name == "screenshot_get") {
    auto state = shot_state(path);
    if (!state) return std::unexpected(std::move(state.error()));
    return text_answer(*state);
  }
  if (name == "screenshot_undo" || name == "screenshot_redo") {
    auto done = shot_undo_or_redo(path, name == "screenshot_redo");
    if (!done) return std::unexpected(std::move(done.error()));
    host.screenshot_changed(path);
    json out = json::object();
    // Null tells the agent that there was no step to undo or redo; the state comes along either
    // way.
    out["undid_or_redid"] = done->label ? json(*done->label) : json(nullptr);
    out["state"] = std::move(done->state);
    return text_answer(out);
  }
  if (name == "screenshot_export") {
    auto exported = host.screenshot_export(path);
    if (!exported) return std::unexpected(std::move(exported.error()));
    return text_answer(*exported);
  }

  json command_args = args;
  // `path` belongs to the tool and not to the command, so it's taken out of a copy before the rest
  // is read as the command's fields.
  command_args.erase("path");
  auto read = rec::from_tree<ShotCall>(
      json{{"command", std::string(name)}, {"args", std::move(command_args)}});
  if (!read) {
    // An unknown command means the name isn't one of this module's, which is answered with none
    // and not with an error. This rests on the wording of the reader's message, so the two must
    // change together.
    if (read.error().message.find("unknown variant") != std::string::npos) return std::nullopt;
    return std::unexpected(std::string(name) + ": " + read.error().message);
  }
  const std::array<ShotCall, 1> calls{std::move(*read)};
  auto applied = shot_apply(path, std::string(step_label(name)), calls, std::nullopt);
  if (!applied) return std::unexpected(std::move(applied.error()));
  host.screenshot_changed(path);
  const json& state = applied->state;
  json out = json::object();
  out["changed"] = touched_json(applied->touched);
  out["output"] = state.contains("output") ? state["output"] : json(nullptr);
  const json* marks =
      state.contains("doc") && state["doc"].contains("marks") ? &state["doc"]["marks"] : nullptr;
  // Only the number of marks is returned; screenshot_get gives the marks themselves.
  out["marks"] = marks && marks->is_array() ? marks->size() : 0;
  return text_answer(out);
}

}  // namespace qm_mcp::screenshot
