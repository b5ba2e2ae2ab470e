/*
 * Tells the caller which caption colours an edit replaced. Two snapshots of the project's
 * captions, from before and after the edit, are compared by clip id, and each colour that was set
 * before and is now different or gone goes into one note at the end of the tool's result.
 * notes_colours decides from the tool's row and the arguments whether a note is wanted.
 */
#include "tools/captions/caption_colours.hpp"

#include <algorithm>
#include <variant>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_row.hpp"

namespace qm_mcp::caption_colours {

using nlohmann::json;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TextContent;

std::vector<CaptionColours> caption_colour_snapshot(
    const qm_core::model::project::Project& project) {
  std::vector<CaptionColours> out;
  for (const auto& clip : project.timeline.clips) {
    if (clip.kind != ClipKind::Caption || !clip.content) continue;
    const auto* text = std::get_if<TextContent>(&*clip.content);
    if (!text) continue;
    CaptionColours c;
    c.key = clip.id.to_string();
    // An empty colour stays unset, so it can't be reported as replaced later.
    if (!text->color.empty()) c.text = text->color;
    // A background hides box_color, which is read only when there is none.
    if (text->background)
      c.box = text->background->color;
    else if (text->box_color)
      c.box = *text->box_color;
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> replaced_colours(const std::vector<CaptionColours>& before,
                                          const std::vector<CaptionColours>& after) {
  std::vector<std::string> out;
  // Walks the old captions only, so captions the edit added are never reported.
  for (const CaptionColours& b : before) {
    const auto now = std::find_if(after.begin(), after.end(),
                                  [&](const CaptionColours& a) { return a.key == b.key; });
    const CaptionColours* a = now != after.end() ? &*now : nullptr;
    // A caption that is gone, or whose colour is now unset, counts as replaced too. "#ff0" before
    // and "#fff" after gives "text #ff0".
    if (b.text && (!a || a->text != b.text)) out.push_back("text " + *b.text);
    if (b.box && (!a || a->box != b.box)) out.push_back("box " + *b.box);
  }
  // unique drops only neighbours that are equal, so the sort must come first. Ten captions that
  // lost the same colour give one entry.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string colour_note(const std::vector<std::string>& replaced) {
  std::string list;
  for (const std::string& r : replaced) {
    if (!list.empty()) list += ", ";
    list += r;
  }
  return "The captions now have the style's colours; the ones set before were replaced (" + list +
         "). To keep them, undo and call again with keep_colours: true (or pass color, or "
         "box_color / background in overrides).";
}

bool notes_colours(std::string_view tool, const json& args) {
  const dispatch::EditRow* row = dispatch::edit_row(tool);
  if (!row || !row->notes_colours) return false;
  const auto keep = args.is_object() ? args.find("keep_colours") : args.end();
  // Only a boolean true turns the note off; the text "true" doesn't.
  return !(args.is_object() && keep != args.end() && keep->is_boolean() && keep->get<bool>());
}

std::optional<std::vector<CaptionColours>> snapshot_of(ToolHost& host) {
  std::vector<CaptionColours> taken;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    taken = caption_colour_snapshot(d.project());
    return json(nullptr);
  });
  // None means the project couldn't be read; an empty list means it has no text captions.
  if (!read) return std::nullopt;
  return taken;
}

void add_colour_note(json& result, const std::vector<CaptionColours>& before,
                     const std::vector<CaptionColours>& after) {
  const auto replaced = replaced_colours(before, after);
  if (replaced.empty() || !result.is_object()) return;
  auto content = result.find("content");
  if (content == result.end() || !content->is_array()) return;
  content->push_back(json{{"type", "text"}, {"text", colour_note(replaced)}});
}

}  // namespace qm_mcp::caption_colours
