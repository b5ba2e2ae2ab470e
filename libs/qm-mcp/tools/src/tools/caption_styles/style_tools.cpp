/*
 * Describes the three style tools to the agent and runs them over the style store. call picks the
 * handler by name. A save builds its style either from a caption clip in the open project or from
 * the call's fields, and both ways end in save_style, which checks the name and writes the file.
 * Listing joins the saved styles with the brand kit's stars, while deleting needs no project at
 * all. Failures travel back as the error text of the Answer.
 */
#include <algorithm>
#include <utility>

#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "qm/mcp/tools/caption_styles/style_store.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::caption_styles {

using nlohmann::json;

namespace {

// Without a description the key is left out, not set to an empty text.
json text_property(const char* description = nullptr) {
  json p = {{"type", "string"}};
  if (description) p["description"] = description;
  return p;
}

json list_entries(ToolHost& host) {
  // "in_brand" looks at the kit's stars only; the person's own stars, which prepare_arguments
  // falls back on, don't count here.
  json entries = caption_style_rows(list_saved_styles(), brand_kit_stars(host));
  // Puts the kit's styles first and keeps the name order within both groups: A, B, C, D with B and
  // D starred become B, D, A, C. `at` finds its key because caption_style_rows sets "in_brand" on
  // every row.
  std::ranges::stable_partition(entries, [](const json& e) { return e.at("in_brand") == true; });
  return json{{"styles", std::move(entries)}};
}

std::expected<SavedStyle, std::string> style_of_clip(ToolHost& host, const std::string& clip_id,
                                                     const std::string& name) {
  // Reads the text as a clip id first, so a malformed one is refused before the project is
  // touched.
  auto id = qm_core::rec::from_tree<qm_core::ClipId>(json(clip_id));
  if (!id) return std::unexpected(std::move(id.error().message));
  // The outer optional tells whether the callback ran, the inner expected whether the clip gave a
  // style. The callback's own Answer is only a filler.
  std::optional<std::expected<SavedStyle, std::string>> read;
  auto ran = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    read = style_from_clip(d.project(), *id, name);
    return json(nullptr);
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  // Guards the dereference below for a run that succeeded without calling back.
  if (!read) return std::unexpected(std::string("no project open"));
  return std::move(*read);
}

std::expected<SavedStyle, std::string> style_of_fields(const json& args) {
  json copy = args;
  // A call that gives only changes still needs a base: {"name": "Mine", "accent": "red"} is saved
  // on top of "highlight".
  if (copy.is_object() && !copy.contains("style")) copy["style"] = "highlight";
  auto read = qm_core::rec::from_tree<SavedStyle>(std::move(copy));
  if (!read) return std::unexpected(std::move(read.error().message));
  return std::move(*read);
}

Answer save(ToolHost& host, const json& args) {
  // A missing name becomes an empty one, which save_style refuses with its own message.
  const std::string name = tools::text_or_empty(args, "name");
  const std::string* clip_id = tools::text_member(args, "clip_id");
  // A clip id decides the source alone: "style", "accent" and the other fields are then ignored,
  // and just the name is used.
  auto style = clip_id ? style_of_clip(host, *clip_id, name) : style_of_fields(args);
  if (!style) return std::unexpected(std::move(style.error()));
  if (auto saved = save_style(*style); !saved) return std::unexpected(std::move(saved.error()));
  return dispatch::json_text_result(json{{"saved", style_json(*style)}});
}

Answer remove(const json& args) {
  const std::string name = tools::text_or_empty(args, "name");
  if (!delete_style(name)) return std::unexpected("no saved caption style called \"" + name + "\"");
  return dispatch::json_text_result(json{{"deleted", name}});
}

}  // namespace

// The names given here must stay equal to those call compares, or a listed tool gets no answer.
json definitions() {
  json tools = json::array();
  tools.push_back(tools::tool_entry(
      "caption_styles",
      "The person's saved caption styles (My styles in the Captions panel): each one's name, the "
      "built-in style underneath and its changes. Use one with `saved: \"<name>\"` on "
      "captions_generate, captions_restyle or caption_add.",
      json{{"type", "object"}, {"properties", json::object()}}));

  // save reads "name" and "clip_id" itself; style_of_fields hands the whole call to the SavedStyle
  // reader, so the other keys have to match that type's fields. Only "name" is required, since the
  // look may come from either source.
  json save_properties = json::object();
  save_properties["name"] = text_property();
  save_properties["clip_id"] = text_property("A caption to read the look from.");
  save_properties["style"] = text_property("Built-in base style (when not from a clip).");
  save_properties["accent"] = text_property();
  save_properties["color"] = text_property();
  save_properties["font"] = text_property();
  save_properties["scale"] = {{"type", "number"}};
  save_properties["position"] = {{"type", "string"},
                                 {"enum", json::array({"bottom", "middle", "top"})}};
  save_properties["lines"] = {{"type", "integer"}};
  save_properties["overrides"] = {{"type", "object"},
                                  {"description", "Content fields on top of the style."}};
  tools.push_back(tools::tool_entry(
      "caption_style_save",
      "Saves a caption look as a named style (My styles), for the person and agents to reuse. "
      "Save it from a caption on the timeline (`clip_id`: its whole look is read back, including "
      "what was changed by hand), or from fields: `style` (the built-in base) with accent, "
      "color, font, scale, position, lines and `overrides` (content fields as clip_modify's "
      "style takes them: stroke, stroke_width, shadow, background, box_color, weight, animator, "
      "active and the like). To match a screenshot or a reference, style the captions until "
      "they match (render_frame to compare), then save from one of them. Saving under a name "
      "that is already saved replaces that style.",
      json{{"type", "object"},
           {"properties", std::move(save_properties)},
           {"required", json::array({"name"})}}));

  // The braces around "name" hold one pair starting with a string, which nlohmann::json turns into
  // an object; json::array keeps "required" a list even with a single entry.
  tools.push_back(tools::tool_entry("caption_style_delete",
                                    "Deletes a saved caption style by name.",
                                    json{{"type", "object"},
                                         {"properties", {{"name", text_property()}}},
                                         {"required", json::array({"name"})}}));
  return tools;
}

std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "caption_styles") return dispatch::json_text_result(list_entries(host));
  if (name == "caption_style_save") return save(host, args);
  if (name == "caption_style_delete") return remove(args);
  // None means the name belongs to no tool here, which differs from an Answer holding an error.
  return std::nullopt;
}

}  // namespace qm_mcp::caption_styles
