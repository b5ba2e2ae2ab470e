/*
 * Makes code layers from a page of HTML or a preset, and edits the ones already on the timeline. A
 * new layer settles its page first, then merges its values, picks fields, length and box, and goes
 * to place_new_clip. An edit works on a copy of the clip, in the order page, fields, values, and
 * yields one change. Where no preset is set, the fields are guessed from the page and the merged
 * values, so both must be final by then.
 */
#include "commands/clip/code_layer_body.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "commands/text_cleanup.hpp"
#include "logic/new_clips.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/core/logic/place.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::code_layer {

namespace {

using clip_add_content::CanvasRect;
using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::CodeContent;

constexpr Time default_length = Time::from_secs(3);

// A timer laid out for 16:9 shrunk (never grown) to fit within 90% of this canvas, about the
// same centre.
CanvasRect fit_timer_box(CanvasRect box, const Project& project) {
  const auto [canvas_w, canvas_h] = project.canvas_size();
  const float shorter = std::min(canvas_w, canvas_h);
  // Width is read against a 16:9 canvas whose height is the shorter side. On 1080×1920, a 0.9 by
  // 0.2 box is 1728×216 px; the scale is 972/1728 = 0.5625, which gives a width of 0.9 and a
  // height of about 0.063 of this canvas.
  const float w_px = box.width * shorter * 16.0f / 9.0f;
  const float h_px = box.height * shorter;
  const float scale = std::fmin(std::fmin(0.9f * canvas_w / w_px, 0.9f * canvas_h / h_px), 1.0f);
  const float width = scale * w_px / canvas_w;
  const float height = scale * h_px / canvas_h;
  box.x = box.x + box.width / 2 - width / 2;
  box.y = box.y + box.height / 2 - height / 2;
  box.width = width;
  box.height = height;
  return box;
}

std::string preset_ids(const logic::CodeLibrary& library) {
  std::string out;
  for (const logic::CodePreset& p : library.presets) out += (out.empty() ? "" : ", ") + p.id;
  return out;
}

}  // namespace

Result add_code(const Project& project, const ClipAddCode& args,
                const logic::CodeLibrary& library) {
  const logic::CodePreset* preset = nullptr;
  if (args.preset) {
    preset = library.find_preset(*args.preset);
    if (!preset)
      return std::unexpected(CoreError::invalid("no preset " + *args.preset +
                                                " (presets: " + preset_ids(library) + ")"));
  }

  std::string page;
  // Blank html counts as not given and falls back to the preset, but a page that is used is stored
  // untrimmed. Html given along with a preset replaces only the page; the preset still supplies
  // values, length, box and name where the arguments don't.
  if (args.html && !text::trim_space(*args.html).empty())
    page = *args.html;
  else if (preset)
    page = std::string(library.file(preset->id + ".html"));
  else
    return std::unexpected(CoreError::invalid("give html or a preset"));

  // Given field defaults beat the preset's, and given values beat both.
  std::map<std::string, std::string> values;
  if (preset)
    for (const model::clip::CodeVar& v : preset->vars) values[v.name] = v.default_value;
  for (const model::clip::CodeVar& f : args.fields) values[f.name] = f.default_value;
  for (const auto& [name, value] : args.vars) values[name] = value;

  std::vector<model::clip::CodeVar> fields;
  // With a preset the list stays empty, and args.fields then count only through their default
  // values above.
  if (!preset) fields = logic::guess_code_fields(page, values, args.fields);

  const Time length = args.duration ? *args.duration
                      : preset      ? Time::from_ms(preset->duration_ms)
                                    : default_length;
  Clip clip =
      Clip::make(model::clip::ClipKind::Shape, model::clip::TrackKind::Shapes, args.start, length);

  std::optional<CanvasRect> box = args.rect;
  // A rect in the arguments is used as given; only a timer preset's own rect is fitted to the
  // canvas.
  if (!box && preset && preset->rect)
    box = preset->category == "timers" ? fit_timer_box(*preset->rect, project) : *preset->rect;
  if (auto placed = logic::put_in_rect(clip.transform, box); !placed)
    return std::unexpected(std::move(placed.error()));

  clip.label = args.name ? *args.name : preset ? preset->name : std::string("Code");
  CodeContent content;
  content.html = std::move(page);
  content.vars = std::move(values);
  if (preset) content.preset = preset->id;
  content.fields = std::move(fields);
  clip.content = ClipContent(std::move(content));
  return logic::place_new_clip(project, std::move(clip));
}

Result run(const Project& project, const ClipAddCode& args) {
  return add_code(project, args, logic::builtin_code_library());
}

Result run(const Project& project, const CodeEdit& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& before = **found;
  if (!before.content || !std::holds_alternative<CodeContent>(*before.content))
    return std::unexpected(CoreError::invalid("that clip isn't a code layer"));

  Clip after = before;
  auto& code = std::get<CodeContent>(*after.content);
  if (args.html) {
    if (text::trim_space(*args.html).empty())
      return std::unexpected(CoreError::invalid("html can't be empty"));
    code.html = *args.html;
  }
  if (args.fields) {
    // try_emplace keeps a value the layer already has, so a field's default fills only names
    // without one. Values of fields dropped from the list stay in vars.
    for (const model::clip::CodeVar& f : *args.fields)
      code.vars.try_emplace(f.name, f.default_value);
    code.fields = *args.fields;
  }
  for (const auto& [name, value] : args.vars) code.vars[name] = value;
  if (!code.preset) code.fields = logic::guess_code_fields(code.html, code.vars, code.fields);

  // An edit that ends up equal to the stored clip is an error here, not an empty change list.
  if (after == before) return std::unexpected(CoreError::invalid("nothing changed"));
  edit::ChangeList out;
  edit::push_clip_changed(out, before, std::move(after));
  return out;
}

}  // namespace qm_core::commands::clip::code_layer
