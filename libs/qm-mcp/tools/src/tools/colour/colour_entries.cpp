// The colour tools as the tool list shows them.

#include <nlohmann/json.hpp>

#include "tools/colour/colour.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::color {

using nlohmann::json;

namespace {

// Builds the argument schema of one tool. Passing std::nullopt leaves the "required" key out
// altogether, which is how a tool whose arguments are all optional is described.
json schema(json properties, std::optional<json> required) {
  json out{{"type", "object"}, {"properties", std::move(properties)}};
  if (required) out["required"] = std::move(*required);
  return out;
}

// A property with its type alone, for arguments that the tool's own description explains;
// described adds a text to the property itself.
json typed(const char* type) { return json{{"type", type}}; }
json described(const char* type, const char* description) {
  return json{{"type", type}, {"description", description}};
}

}  // namespace

// Builds the list anew on each call. The names here have to match the texts that call compares in
// the module's routing: a tool renamed only here would still be listed, but call would answer none
// for it.
json definitions() {
  // One schema for a list of clip ids, copied into each tool that takes one, so the argument looks
  // the same to the agent everywhere.
  const json ids = json{{"type", "array"}, {"items", typed("string")}};
  // Shared by color_white_balance and color_key_pick, which both read a colour from a point at a
  // moment. A change here reaches both tools, though `clip_id` means a clip to correct in the
  // first and either a color layer or a video clip in the second.
  const json point_properties{{"clip_id", typed("string")},
                              {"x", typed("number")},
                              {"y", typed("number")},
                              {"time_us", typed("integer")}};
  // All four are needed: the point says where on the canvas to look, the time says in which frame,
  // and neither has a default in the descriptions.
  const json point_required = json::array({"clip_id", "x", "y", "time_us"});
  json out = json::array();
  // Only `clip_ids` is required; a call without `dry_run` is still valid under this schema.
  out.push_back(tools::tool_entry(
      "color_auto",
      "Auto colour: looks at each clip's picture and sets Exposure, Blacks, Shadows, Highlights, "
      "Temperature and Tint so the brightest parts sit near white, the darkest near black, and "
      "most of a colour cast is gone. Careful: a picture that is already fine is left alone. The "
      "rest of the grade (look, LUT, wheels, curves) stays. One undo step; returns what it set "
      "for each clip.",
      schema({{"clip_ids", ids}, {"dry_run", typed("boolean")}}, json::array({"clip_ids"}))));
  out.push_back(tools::tool_entry(
      "color_white_balance",
      "White balance from a point: `x`, `y` (0–1 of the canvas, from the top left) is something "
      "in the frame at `time_us` that should be white or grey; the clip's Temperature and Tint "
      "are moved until it is. Returns the new values.",
      schema(point_properties, point_required)));
  // The description walks through the follow-up calls because the key is only the first step: the
  // agent needs `layer_id` from the answer to grade the new layer, view its selection or narrow
  // it.
  out.push_back(tools::tool_entry(
      "color_key_pick",
      "Selective grading from a point of the picture (the Color panel's eyedropper): the colour "
      "at `x`, `y` (0–1 of the canvas, from the top left) at `time_us` becomes a color layer's "
      "colour key, so the layer grades only that colour: its hue ±20°, its saturation and "
      "brightness ±25, softness 20. `clip_id` a color layer: its key is replaced, read from the "
      "picture under it. `clip_id` a video clip: a new color layer is added over that clip's "
      "time with the key (`layer_id` in the answer). One undo step. Then grade the layer "
      "(`clip_modify {clip_ids: [layer_id], grade}`), look at what it takes with `color_key_view "
      "{clip_id: layer_id, time}`, and widen or narrow with `clip_set_color_key`. Masks on the "
      "layer (`clip_set_masks`, `mask_track`) cut the selection down to one object.",
      schema(point_properties, point_required)));
  // The moment can be given as `time` in seconds or `time_us` in microseconds. A schema that
  // required either one would refuse the other form, so only the layer is required and the choice
  // is left to the description.
  out.push_back(tools::tool_entry(
      "color_key_view",
      "Show selection, as an image: what a color layer selects (its colour key times its masks) "
      "at a moment, in the picture's own colour, and everything else flat grey. For checking a "
      "key or a tracked mask before trusting the grade. Changes nothing.",
      schema({{"clip_id", described("string", "The color layer.")},
              {"time", described("number", "Seconds (or time_us in µs).")},
              {"time_us", typed("integer")},
              {"width", described("integer", "Default 960.")}},
             json::array({"clip_id"}))));
  // The reference is an argument of its own, apart from the clips that change. The default of 85
  // for `amount` is told in words only; the schema carries no default, so the text has to be kept
  // in step with the tool.
  out.push_back(tools::tool_entry(
      "color_match",
      "Makes clips look like another clip (a webcam and a B-roll shot that should feel like one "
      "video): the Red, Green and Blue curves of each clip in `clip_ids` are set so its dark, "
      "middle and bright tones follow `reference_id`'s picture as the viewer shows it now (its "
      "own grade and any colour layer over it). `amount` 0–100 (default 85). The curves can be "
      "edited afterwards. One undo step.",
      schema({{"clip_ids", ids}, {"reference_id", typed("string")}, {"amount", typed("number")}},
             json::array({"clip_ids", "reference_id"}))));
  // The targets come either from `clip_ids` or from `scope`, so neither can be required and only
  // the source clip is. The two scope words correspond to the lookups same_media_clips and
  // same_lane_clips, which both leave the source clip out.
  out.push_back(tools::tool_entry(
      "grade_apply",
      "Puts one clip's whole colour grade on other clips in one undo step: `clip_ids`, or "
      "`scope` \"media\" (every clip cut from the same recording) or \"lane\" (every clip on its "
      "lane).",
      schema({{"from_clip_id", typed("string")},
              {"clip_ids", ids},
              {"scope", json{{"type", "string"}, {"enum", json::array({"media", "lane"})}}}},
             json::array({"from_clip_id"}))));
  // json::array is spelled out for the one-name list because plain braces around a single value
  // can, depending on the compiler, be read as the value itself instead of an array holding it.
  out.push_back(tools::tool_entry(
      "grade_export_lut",
      "Writes a clip's whole colour grade as a `.cube` LUT (33 points a side) for other apps. "
      "`path` is optional: by default it goes to the Exports folder under the clip's name.",
      schema({{"clip_id", typed("string")}, {"path", typed("string")}}, json::array({"clip_id"}))));
  // Moments can be picked in four ways or not at all, so nothing is required and the schema gets
  // no "required" key. The range 2 to 12 for `samples` stands in the description only; the schema
  // sets no minimum or maximum, so it doesn't stop a client from sending 50.
  out.push_back(tools::tool_entry(
      "scope_read",
      "The scopes as numbers: what the waveform, histogram and vectorscope show for the frame at "
      "each of several moments, measured on the real output (the same renderer as export, every "
      "grade and colour layer applied). For each frame: `clipped_high` / `clipped_low` (percent "
      "of pixels burnt out or crushed), `channel_clipped_high` (red, green, blue clipping alone), "
      "`black_point` · `median` · `white_point` · `mean` · `contrast` (brightness, 0–100), "
      "`shadows` · `midtones` · `highlights` (each: `share` percent of the picture, `level`, "
      "average `rgb` and `saturation`; unequal rgb is a colour cast in that zone), `histogram` "
      "(16 columns dark to bright, percent), `saturation` and `saturation_peak` (0–100), "
      "`cast_hue` (degrees: 0 red, 60 yellow, 120 green, 180 cyan, 240 blue, 300 magenta) and "
      "`cast_strength`. `issues` says in words what stands out across the frames. Pick the "
      "moments with `times` (seconds) or `times_us`, or `clip_id` (three moments of that clip, "
      "or `samples` of them); with none, five moments spread over the video. Check several "
      "frames of a shot, not one: clipping often shows only in part of it. Changes nothing.",
      schema(
          {{"times",
            json{{"type", "array"}, {"items", typed("number")}, {"description", "Seconds."}}},
           {"times_us", json{{"type", "array"}, {"items", typed("integer")}}},
           {"clip_id", typed("string")},
           {"samples", described("integer", "How many moments of the clip or the video (2–12).")}},
          std::nullopt)));
  // Which other arguments are needed depends on `action`: "save" uses `name` and `clip_id`,
  // "apply" uses `name` and `clip_ids`, "delete" uses `name`, and "list" uses none. This schema
  // can't say that, so only `action` is required and the description carries the rest.
  out.push_back(tools::tool_entry(
      "looks",
      "Your saved looks (grades saved to reuse in any project): `action` \"list\"; \"save\" "
      "(`name`, from `clip_id`'s grade; the same name replaces it); \"apply\" (`name` onto "
      "`clip_ids`, one undo step); \"delete\" (`name`).",
      schema({{"action", json{{"type", "string"},
                              {"enum", json::array({"list", "save", "apply", "delete"})}}},
              {"name", typed("string")},
              {"clip_id", typed("string")},
              {"clip_ids", ids}},
             json::array({"action"}))));
  return out;
}

}  // namespace qm_mcp::color
