/*
 * Turns the built-in preset catalogue into a JSON listing and describes the tool that returns it.
 * A request enters through call, which checks the tool name and hands the catalogue to
 * presets_answer; that keeps the presets of the wanted category and has summary shape each one.
 * Nothing is held between calls and the host isn't used.
 */
#include "tools/code/code_presets.hpp"

#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::code {

using nlohmann::json;

namespace {

json summary(const qm_core::catalog::CodePreset& preset) {
  // Starts as an array so a preset without values still lists [] and not null.
  json values = json::array();
  for (const auto& var : preset.vars) {
    json v = json::object();
    v["name"] = var.name;
    v["kind"] = var.kind;
    v["default"] = var.default_value;
    v["label"] = var.label;
    // These three kinds hold bare numbers in text, so the unit tells the agent what they measure
    // and in which order; the other kinds get no unit.
    if (var.kind == "point" || var.kind == "points" || var.kind == "area")
      v["unit"] = "% of the layer's box: x, y (point); x y, … (points); x, y, width, height (area)";
    values.push_back(std::move(v));
  }
  json out = json::object();
  out["id"] = preset.id;
  out["name"] = preset.name;
  out["category"] = preset.category;
  out["does"] = preset.note;
  // Dividing as a double keeps the fraction: 2500 ms becomes 2.5.
  out["seconds"] = static_cast<double>(preset.duration_ms) / 1000.0;
  out["values"] = std::move(values);
  return out;
}

}  // namespace

json definitions() {
  // This list is written by hand, while presets_answer compares with each preset's own category
  // text. A category added to the catalogue has to be added here too for agents to be offered it.
  json category = {{"type", "string"},
                   {"enum",
                    {"charts", "cursors", "carousels", "text", "promo", "mockups", "brand", "3d",
                     "scenes", "transitions"}},
                   {"description", "Only this group."}};
  return json::array({tools::tool_entry(
      "code_presets",
      "The code layer catalog: premium animated presets (charts and bar races, cursors that "
      "click, drag, select and annotate, 3D carousels, kinetic text animations, UI scenes, "
      "overlay transitions, phone/laptop/browser mockups showing a screenshot or screen "
      "recording, logo call-to-action end cards and an app icon showcase, 3D (three.js: a 3D "
      "card, a 3D phone, particle text, a particle wave), Lottie animations (lottie-player plays "
      "a .json file) and Rive characters (rive-player plays a .riv: its state machine stepped "
      "frame by frame, inputs on a timeline, a talk input for lip sync)). Your own pages can use "
      "three.js too: put {{@three}} in the page, then `import * as THREE from \"three\"` "
      "(add-ons from \"three/addons/RoundedBoxGeometry.js\") in a module script, render with "
      "preserveDrawingBuffer: true, and draw each moment in window.qmSeek; {{@lottie}} gives "
      "lottie-web, {{@rive}} the Rive runtime (window.RiveCanvas). Picture values (kind "
      "image/images) take file:// or web addresses; videos play in device screens. Each has an "
      "id, what it does, its length and its values (name, kind, default). Add one with "
      "clip_add_code {preset, start, vars, rect?}; change it later with code_edit {clip_id, "
      "vars}. For anything else write your own page with clip_add_code {html}.",
      {{"type", "object"}, {"properties", {{"category", std::move(category)}}}})});
}

json presets_answer(std::span<const qm_core::catalog::CodePreset> presets, const json& args) {
  const std::string* filter = tools::text_member(args, "category");
  json kept = json::array();
  // A null filter keeps each preset. The match is exact, so a category that no preset has, or one
  // in other letter case, gives an empty list and not an error.
  for (const auto& preset : presets)
    if (!filter || preset.category == *filter) kept.push_back(summary(preset));
  json out = json::object();
  out["presets"] = std::move(kept);
  return dispatch::json_text_result(out);
}

std::optional<Answer> call(ToolHost&, std::string_view name, const json& args) {
  // None means the name belongs to some other module, which differs from an answer with no presets
  // in it.
  if (name != "code_presets") return std::nullopt;
  return presets_answer(qm_core::catalog::code_presets(), args);
}

}  // namespace qm_mcp::code
