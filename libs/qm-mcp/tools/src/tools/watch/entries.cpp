// The four tool entries and the module's routing.

#include <nlohmann/json.hpp>

#include "tools/tool_entry.hpp"
#include "tools/watch/watch.hpp"

namespace qm_mcp::watch {

using nlohmann::json;

namespace {

// The short form leaves `description` out altogether, so bare names such as start_s rest on the
// text of the start_us beside them.
json typed(const char* type) { return json{{"type", type}}; }
json typed(const char* type, const char* description) {
  return json{{"type", type}, {"description", description}};
}

// start_us, end_us, start_s, end_s as the timeline tools publish them.
json timeline_range_properties() {
  // None of the four is marked as required, so the schema accepts a call with no range or with one
  // end. Limits stand in the descriptions as text, with no `maximum` to enforce them.
  json p = json::object();
  p["start_us"] = typed("integer", "Timeline µs (or start_s in seconds).");
  p["end_us"] = typed("integer", "Timeline µs (or end_s). At most 20 s after the start.");
  p["start_s"] = typed("number");
  p["end_s"] = typed("number");
  return p;
}

// Apart from the timeline version because the same four names run on another clock: 0 is the start
// of the file that media_id names.
json source_range_properties() {
  json p = json::object();
  p["media_id"] = typed("string");
  p["start_us"] = typed("integer", "Source µs (time in the file, or start_s).");
  p["end_us"] = typed("integer", "Source µs (or end_s); at most 20 s after the start.");
  p["start_s"] = typed("number");
  p["end_s"] = typed("number");
  return p;
}

// Writes no `required` list, which in JSON Schema leaves every property optional; a tool that
// needs one adds it to the result, as media_preview does.
json object_schema(json properties) {
  return json{{"type", "object"}, {"properties", std::move(properties)}};
}

}  // namespace

json definitions() {
  json out = json::array();

  // `frames` goes into this copy alone: audio_analyze builds its properties afresh and so offers
  // no frame count.
  json range = timeline_range_properties();
  range["frames"] = typed("integer",
                          "Frames on the sheet, 4–16 (default 10): spread over the range plus one "
                          "each side of every cut.");
  out.push_back(tools::tool_entry(
      "preview_range",
      "Watch and listen to part of the timeline before you call it done: renders up to 20 s at "
      "480p, 24 fps, with sound, by the same renderer as export, into a cached MP4 (`video`, a "
      "path to play). Also returns a sheet of frames labelled with their timeline time (one each "
      "side of every cut), the clips and cuts in the range with exact µs, when sounds start, the "
      "mix's levels, and `sync`: each cut with the nearest sound onset (a whoosh or hit that "
      "should land on a cut but is 300 ms off shows here). Use it to judge rhythm, transitions, "
      "speech cuts and sound placement; render_frame only shows one moment. Read-only.",
      object_schema(std::move(range))));

  json source = source_range_properties();
  source["frames"] = typed("integer", "Frames on the sheet, 4–16 (default 10).");
  json media_schema = object_schema(std::move(source));
  // Set beside `properties`, since inside it this would declare a property called required.
  // json::array keeps the single name a list, the form JSON Schema wants here.
  media_schema["required"] = json::array({"media_id"});
  out.push_back(tools::tool_entry(
      "media_preview",
      "Watch and listen to part of a source file before placing it (B-roll, a take, a music "
      "bed): up to 20 s of the file at 480p with sound, as a cached MP4, plus a frame sheet "
      "labelled with source times and its picture and sound measures. Times are in the file "
      "(source µs), so pass the range you like to media_add / clip_add_from_media as source_in. "
      "Read-only.",
      std::move(media_schema)));

  // Either `sound` or `media_id` can name what to hear, so neither is required, and the schema
  // alone lets through a call with both or none.
  json audition = json::object();
  audition["sound"] = typed("string", "A preset, synth voice, fx-… or music id.");
  audition["media_id"] = typed("string");
  audition["pitch"] = typed("number");
  audition["seed"] = typed("integer");
  audition["start_s"] = typed("number");
  audition["end_s"] = typed("number");
  out.push_back(tools::tool_entry(
      "audio_audition",
      "Listen to a sound before adding it: a built-in effect preset or synth voice "
      "(sfx_generate's names, with pitch and seed), a recorded fx-… sound or music track of "
      "the built-in catalogue, or project media (media_id). Writes it to a cached WAV "
      "(`audio`, a path to play) without changing the project, and measures it: length, "
      "loudness, peaks, where it hits (onsets; put a hit's onset on the cut), its level over "
      "time. `start_s`/`end_s` audition part of a long track (up to 30 s). Read-only.",
      object_schema(std::move(audition))));

  out.push_back(tools::tool_entry(
      "audio_analyze",
      "Measures the real mix (what export plays, before the loudness target's levelling): "
      "integrated and loudest 3 s loudness (LUFS), sample and true peak (dBFS), clipped samples, "
      "a level envelope, silences, sound onsets, and problems: clipping, peaks over −1 dBTP, "
      "music not ducked under the voice, sound effects piled on each other, a mix far from the "
      "project's loudness target. Defaults to the play area, else the whole timeline (up to 10 "
      "minutes). Read-only.",
      object_schema(timeline_range_properties())));
  return out;
}

// Matches the exact, case-sensitive names that definitions() publishes; a tool added there but not
// here would be listed and still fall through to nullopt. nullopt means the name isn't one of this
// module's, which a caller can tell apart from a tool's own answer.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "audio_audition") return audio_audition(host, args);
  if (name == "preview_range") return preview_range(host, args);
  if (name == "media_preview") return media_preview(host, args);
  if (name == "audio_analyze") return audio_analyze(host, args);
  return std::nullopt;
}

}  // namespace qm_mcp::watch
