/*
 * Edits the open project's document for automatic captions, through commands built as JSON. The
 * steps lean on each other: clearing records the undo depth, the shade is measured against the new
 * captions, and spelling comes last because it merges everything above that depth into one undo
 * step. Nothing is remembered here between steps; the shade is found again by its label, and the
 * depth travels through the caller.
 */
#include "tools/choose/captions.hpp"

#include <algorithm>
#include <map>
#include <variant>

#include "qm/core/catalog/templates.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/caption_style.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/shared/timeline_facts.hpp"
#include "qm/core/commands/captions/caption_edit.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"

namespace qm_mcp::choose {

using nlohmann::json;
using qm_core::edit::Document;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TextContent;

namespace {

const TextContent* text_of(const Clip& c) {
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}

bool is_shade(const Clip& c) { return c.label && *c.label == caption_shade_label; }

bool has_non_space(std::string_view s) { return !qm_core::text::utf8::trim_white_space(s).empty(); }

json id_list(const std::vector<std::string>& ids) { return json(ids); }

// Builds the typed command from JSON, applies it, and returns null on success. With `prefix_name`
// false, as many characters as the command name has plus two are cut from a reading error, so that
// error has to begin with the name and a two-character separator.
template <class Record>
Answer apply_one(Document& d, const json& args, bool prefix_name) {
  auto call = command_call<Record>(args);
  if (!call) {
    // Without the prefix the reader's own words stand alone.
    if (!prefix_name)
      return std::unexpected(
          call.error().substr(qm_core::commands::CommandCall::name_of<Record>().size() + 2));
    return std::unexpected(std::move(call.error()));
  }
  if (auto applied = d.apply_single(*call); !applied)
    return std::unexpected(applied.error().message());
  return json(nullptr);
}

Answer delete_clips(Document& d, const std::vector<std::string>& ids, bool prefix_name) {
  json args = json::object();
  args["clip_ids"] = id_list(ids);
  return apply_one<qm_core::commands::clip::clip_delete::ClipDelete>(d, args, prefix_name);
}

}  // namespace

Answer clear_captions(Document& document, std::size_t& depth) {
  // Taken before the early return below, so the caller has a depth to merge from even when there
  // was no caption to delete.
  depth = document.undo_steps().size();
  std::vector<std::string> ids;
  for (const Clip& c : document.project().timeline.clips)
    if (c.kind == ClipKind::Caption) ids.push_back(c.id.to_string());
  if (ids.empty()) return json(nullptr);
  return delete_clips(document, ids, false);
}

Answer add_caption_shade(Document& document) {
  const auto& clips = document.project().timeline.clips;
  if (clips.empty() || std::any_of(clips.begin(), clips.end(), is_shade)) return json(nullptr);
  // Under the captions only, from the first one's start to the last one's end; the whole
  // video when there are none yet.
  std::int64_t start = -1, end = 0;
  // A start of -1 means no caption has been seen yet. Captions at 2,000,000 lasting 1,000,000 and
  // at 5,000,000 lasting 500,000 give start 2,000,000 and end 5,500,000, so one shade 3,500,000
  // long that also spans the gap.
  for (const Clip& c : clips) {
    if (c.kind != ClipKind::Caption) continue;
    start = start < 0 ? c.start.us : std::min(start, c.start.us);
    end = std::max(end, c.start.us + c.duration.us);
  }
  if (start < 0) {
    start = 0;
    for (const Clip& c : clips) end = std::max(end, c.start.us + c.duration.us);
  }
  if (end <= start) return json(nullptr);
  // apply_one returns no id for what it made, so the ids present now are kept and compared with
  // those present after the add.
  std::set<std::string> before;
  dispatch::extend_with_clip_ids(before, clips);

  json args = json::object();
  args["shape"] = "rectangle";
  args["start"] = start;
  args["duration"] = end - start;
  args["rect"] = {{"x", 0.0}, {"y", 0.35}, {"width", 1.0}, {"height", 0.65}};
  args["fill"] = "#000000";
  args["label"] = std::string(caption_shade_label);
  args["gradient"] = {
      {"kind", "linear"}, {"from", "#00000000"}, {"to", "#000000E0"}, {"angle", 90.0}};
  if (auto added =
          apply_one<qm_core::commands::clip::clip_add_content::ClipAddShape>(document, args, true);
      !added)
    return added;

  std::vector<std::string> fresh;
  for (const Clip& c : document.project().timeline.clips)
    if (!before.contains(c.id.to_string())) fresh.push_back(c.id.to_string());
  if (fresh.empty()) return json(nullptr);
  // Sets the label on each clip the add made; without it is_shade would miss them, and
  // settle_caption_shade could neither report nor delete them.
  json label = json::object();
  label["clip_ids"] = id_list(fresh);
  label["label"] = std::string(caption_shade_label);
  return apply_one<qm_core::commands::clip::clip_modify::ClipModify>(document, label, true);
}

Answer caption_settings(
    Document& document, std::optional<std::string>& font,
    std::optional<qm_core::catalog::project_template::TemplateCaptions>& settings) {
  const auto& project = document.project();
  font = most_used_text_font(project);
  // Cleared first, so a project without a template, or with a template id that is not found, ends
  // with no settings.
  settings.reset();
  if (const auto& use = project.presentation.template_use)
    if (const auto* t = qm_core::catalog::project_template::find(use->id)) settings = t->captions;
  return json(nullptr);
}

Answer settle_caption_shade(Document& document, bool& present, std::optional<bool> request) {
  const auto& clips = document.project().timeline.clips;
  // One caption with a background or a non-empty box colour is enough to turn the default off;
  // with no captions it stays on.
  bool wanted_by_default = true;
  for (const Clip& c : clips) {
    if (c.kind != ClipKind::Caption) continue;
    const TextContent* t = text_of(c);
    if (t && (t->background || (t->box_color && !t->box_color->empty()))) wanted_by_default = false;
  }
  std::vector<std::string> shades;
  for (const Clip& c : clips)
    if (is_shade(c)) shades.push_back(c.id.to_string());
  // Set before the delete, so a failed delete still reports the shade as there. A wanted shade
  // that is missing is not made here.
  present = !shades.empty();
  const bool wanted = request.value_or(wanted_by_default);
  if (wanted || shades.empty()) return json(nullptr);
  if (auto gone = delete_clips(document, shades, true); !gone) return gone;
  present = false;
  return json(nullptr);
}

Answer spell_captions(Document& document, std::vector<std::string>& lines,
                      const Spellings& spellings, std::set<std::string>& not_found,
                      std::size_t depth) {
  lines.clear();
  const auto& clips = document.project().timeline.clips;
  // These pointers can be relied on only while the document is unedited, so corrections are
  // collected as calls and applied after both loops. A call that cannot be read therefore returns
  // before any text is changed.
  std::vector<const Clip*> captions;
  for (const Clip& c : clips)
    if (c.kind == ClipKind::Caption) captions.push_back(&c);
  std::stable_sort(captions.begin(), captions.end(),
                   [](const Clip* a, const Clip* b) { return a->start.us < b->start.us; });

  std::vector<qm_core::commands::CommandCall> calls;
  for (const Clip* c : captions) {
    const TextContent* t = text_of(*c);
    if (!t) continue;
    std::string text = t->text;
    // When the text is blank, the spans are joined without a separator, and the joined string is
    // what gets corrected and reported.
    if (!has_non_space(text)) {
      text.clear();
      for (const auto& span : t->spans) text += span.text;
    }
    Spelled fixed = apply_spelling(text, spellings);
    for (const std::string& w : fixed.used) not_found.erase(w);
    if (fixed.text != text) {
      json args = json::object();
      args["clip_id"] = c->id.to_string();
      args["text"] = fixed.text;
      auto call = command_call<qm_core::commands::captions::caption_edit::CaptionEdit>(args);
      if (!call) return std::unexpected(std::move(call.error()));
      calls.push_back(std::move(*call));
    }
    lines.push_back(std::move(fixed.text));
  }
  for (const Clip& c : clips) {
    if (c.kind == ClipKind::Caption) continue;
    const TextContent* t = text_of(c);
    if (!t) continue;
    Spelled fixed = apply_spelling(t->text, spellings);
    for (const std::string& w : fixed.used) not_found.erase(w);
    if (fixed.text == t->text || !has_non_space(t->text)) continue;
    json args = json::object();
    args["clip_ids"] = json::array({c.id.to_string()});
    args["style"] = {{"text", fixed.text}};
    auto call = command_call<qm_core::commands::clip::clip_modify::ClipModify>(args);
    if (!call) return std::unexpected(std::move(call.error()));
    calls.push_back(std::move(*call));
  }
  if (!calls.empty()) {
    if (auto applied = document.apply_batch("Spell captions", calls); !applied)
      return std::unexpected(applied.error().message());
  }
  // Reached even with no corrections, since the earlier steps still have to be merged; an error
  // return above leaves them separate.
  document.squash_since(depth, "Captions");
  return json(nullptr);
}

std::optional<std::string> most_used_text_font(const qm_core::model::project::Project& project) {
  // Caption clips that name a font count too, which is why captions_auto asks after the old ones
  // are deleted. The map runs in byte order: 2 clips each for "Arial" and "Inter" give "Inter".
  std::map<std::string, std::size_t> counts;
  for (const Clip& c : project.timeline.clips)
    if (const TextContent* t = text_of(c); t && t->font) ++counts[*t->font];
  std::optional<std::string> best;
  std::size_t best_count = 0;
  for (const auto& [font, n] : counts) {
    // Later fonts in byte order win ties.
    if (n >= best_count) {
      best = font;
      best_count = n;
    }
  }
  return best;
}

std::optional<std::string> favourite_caption_style(std::span<const std::string> keys) {
  for (const std::string& key : keys) {
    const std::string_view k = key;
    const bool saved = k.starts_with("saved-caption:");
    if (!saved && !k.starts_with("caption:")) continue;
    // 14 and 8 are the lengths of the two prefixes: "caption:karaoke" leaves "karaoke".
    const std::string_view rest = k.substr(saved ? 14 : 8);
    const std::string one[] = {key};
    // Saved styles are asked first with the whole key, for "caption:" keys too; only if that
    // misses is the bare name tried as a built-in style. A key that names nothing is passed over.
    if (caption_styles::saved_style_in_tags(one)) return std::string(rest);
    if (!saved &&
        qm_core::rec::from_tree<qm_core::model::project::CaptionStyle>(json(std::string(rest))))
      return std::string(rest);
  }
  return std::nullopt;
}

}  // namespace qm_mcp::choose
