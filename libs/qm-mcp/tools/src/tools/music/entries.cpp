// The eight tool entries, in list order.

#include <optional>

#include "tools/music/music.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::music {

using nlohmann::json;

namespace {

// Builds the schemas and descriptions that tell a client which music, sound and background tools
// there are and what arguments they take. Small helpers each return one piece of JSON Schema and
// can be nested, so a typed value can be wrapped with limits. For each tool, definitions gathers
// the properties in an object, wraps them with object_schema and appends the finished entry, so
// the order of the code is the order of the list.
json typed(const char* type) { return json{{"type", type}}; }
json typed(const char* type, const char* description) {
  return json{{"type", type}, {"description", description}};
}
// Takes the schema by value and returns it with limits added, so it can wrap a call to typed. The
// maximum is written only when given: fades have a lower limit of 0 and no upper one.
json ranged(json schema, double least, std::optional<double> most = std::nullopt) {
  schema["minimum"] = least;
  if (most) schema["maximum"] = *most;
  return schema;
}
json strings() { return json{{"type", "array"}, {"items", typed("string")}}; }
json strings(const char* description) {
  json s = strings();
  s["description"] = description;
  return s;
}
// The client must send one of these strings exactly; they become the schema's `enum` list.
json choice(std::initializer_list<const char*> values) {
  json e = json::array();
  for (const char* v : values) e.push_back(v);
  return json{{"type", "string"}, {"enum", std::move(e)}};
}
// Without a `required` list, every property is optional to the client.
json object_schema(json properties) {
  return json{{"type", "object"}, {"properties", std::move(properties)}};
}
// Takes one name and puts it in an array, because JSON Schema expects `required` to be a list.
json object_schema(json properties, const char* required) {
  json s = object_schema(std::move(properties));
  s["required"] = json::array({required});
  return s;
}

}  // namespace

json definitions() {
  json out = json::array();

  json list = json::object();
  // Left as free text, while `kind` is limited to two values, because a mood is any word to look
  // for.
  list["mood"] = typed("string");
  list["kind"] = choice({"track", "loop"});
  // The value is a lower limit for the filter, as the description says: 3 asks for music of energy
  // 3 to 5.
  list["energy"] = json{{"type", "integer"}, {"minimum", 1}, {"maximum", 5}};
  list["exclude"] = strings();
  list["include_recent"] = typed("boolean");
  // The counts and lengths in this description are plain text, so they have to be changed by hand
  // when the bundled music changes.
  out.push_back(tools::tool_entry(
      "music_list",
      "The bundled music (free to use in exports): 82 tracks (10–60 s, from launch and sports "
      "hype to lofi, piano, jazz, reggaeton, folk and ambient) and 20 seamless loops (2.5–5 s, "
      "extend them to any length). Each has a title, moods, energy 1–5, length and BPM. Filter "
      "by `mood` (a word: energetic, tech, luxury, playful, cinematic, warm, minimal…), `kind` "
      "(track | loop) and `energy` (a minimum); `exclude` takes ids. The list comes least "
      "recently used first and its order changes between calls; tracks used in the last three "
      "weeks are not offered unless `include_recent` is true. Pick the best fit that is offered, "
      "not just the first, so that videos don't all sound alike. Tracks that show when they were "
      "last "
      "used were in the person's videos before. When `generate` is true, music_generate can make "
      "an original "
      "score instead.",
      object_schema(std::move(list))));

  // Neither `id` nor `path` is marked as required, because a caller gives one or the other; the
  // description explains the choice.
  json add = json::object();
  add["id"] = typed("string");
  add["path"] = typed("string");
  // Times go in as whole microseconds, while the beat and bar times that come back are in seconds.
  add["start"] = typed("integer", "µs (default 0).");
  // The minimum of 1 rules out an empty length; leaving the key out is how a caller asks for the
  // default.
  add["duration"] =
      ranged(typed("integer", "µs (default: the project's length, else the music's own)."), 1);
  add["volume"] = ranged(typed("number", "0–2 (default 0.8)."), 0, 2);
  add["fade_in"] = ranged(typed("integer", "µs (default 0)."), 0);
  // Zero is allowed and differs from leaving the key out, which lets a fade be chosen when the
  // music is cut short.
  add["fade_out"] =
      ranged(typed("integer", "µs (default: about a bar when the music is cut short)."), 0);
  add["duck"] = ranged(typed("number", "0–1: how much quieter under a voice (default 0.6)."), 0, 1);
  add["replace"] = strings(
      "Audio clip ids to swap this music into instead of adding a clip (they keep their place).");
  out.push_back(tools::tool_entry(
      "music_add",
      "Puts music on the music track, fitted to `duration` (µs): a loop repeats seamlessly to "
      "fill it; a longer track is cut on the nearest bar line with a fade-out; a shorter track "
      "loops. Ducks under voice by default. `id` from music_list, or `path` for the person's own "
      "audio. Returns the clip id and its beat and bar times on the timeline (seconds) to cut, "
      "animate and place sounds on.",
      object_schema(std::move(add))));

  // The group is one of a fixed set and the query is free text; both are optional, so a call
  // without arguments is valid.
  json sfx = json::object();
  sfx["group"] = choice({"ui", "motion", "impacts", "game", "texture", "ambience"});
  sfx["query"] = typed("string");
  out.push_back(tools::tool_entry(
      "sfx_list",
      "Every built-in sound effect for sfx_generate {preset}: the synthesized presets (made on "
      "this Mac; `pitch`, `duration` and `seed` vary them) and the recorded sounds (`fx-…`: UI, "
      "motion, impacts, game, texture (glitch, film burn, VHS) and ambience beds). Filter by "
      "`group` or a word in `query`. Put sounds on the 2–3 biggest moments, not every cut.",
      object_schema(std::move(sfx))));

  json bg = json::object();
  bg["group"] = choice({"desktop", "minimal", "pastel", "tech"});
  // The set names in this text repeat the values of `group` above, so the two need to change
  // together.
  out.push_back(tools::tool_entry(
      "background_list",
      "The bundled background pictures (square 4K, they fit any canvas shape), 12 per set: "
      "desktop (rich colour abstracts), minimal (calm, quiet), pastel (soft, friendly) and tech "
      "(dark, glowing, circuit). The list comes in a changing order: pick the one whose colours "
      "suit the brand, not the first. Use one with project_set_backdrop {backdrop: {style: "
      "\"image\", path: \"qm:bg/<id>\", blur: 0}}; blur 20–60 softens it behind product shots.",
      object_schema(std::move(bg))));

  // Both keys are optional because they select two ways of working: one clip's own beat, or
  // several clips heard together for the timeline's beat.
  json detect = json::object();
  detect["clip_id"] = typed("string");
  detect["clip_ids"] = strings();
  out.push_back(tools::tool_entry(
      "beats_detect",
      "Finds the beat in a clip's sound (the person's own music, a voice-over with a beat, a "
      "sound effect, a video's sound) when it has none yet, so the timeline shows its beats and "
      "bars and cuts snap to them. Built-in music already has its beats. Returns the BPM and the "
      "beat and bar times like music_beats. With `clip_ids` (several clips, such as a group of "
      "sound) it listens to them together as they play on the timeline and keeps the result as "
      "the timeline's own beat, across their span.",
      object_schema(std::move(detect))));

  // An empty object is passed so that the schema still has a `properties` object, just with
  // nothing in it; the tool takes no arguments.
  out.push_back(tools::tool_entry(
      "edit_to_beats",
      "Lines the edit up with the music: starts the music at the point where most cuts fall on "
      "its beats, moves sounds near a beat onto it, and lists the cuts still off the beat so you "
      "can retime them. Needs music on the timeline.",
      object_schema(json::object())));

  // Here the clip id is required, unlike in beats_detect, as there is no second way to name what
  // to read.
  json beats = json::object();
  beats["clip_id"] = typed("string");
  out.push_back(tools::tool_entry(
      "music_beats",
      "Beat and bar times (seconds, on the timeline) of a music clip, loops included: cut "
      "scenes, start animations and place sounds on these so the edit feels in time.",
      object_schema(std::move(beats), "clip_id")));

  // Only the prompt is required; the other keys refine the result or its place on the timeline.
  json gen = json::object();
  gen["prompt"] = typed("string");
  // The range is given in the description for the client to read; the schema itself carries no
  // minimum or maximum for this key.
  gen["seconds"] = typed("number", "3–300 (default: the project's length, else 20).");
  gen["engine"] = choice({"elevenlabs", "stable_audio"});
  gen["start"] = typed("integer");
  gen["volume"] = typed("number");
  gen["duck"] = typed("number");
  out.push_back(tools::tool_entry(
      "music_generate",
      "Generates new instrumental music from a description (genre, mood, instruments, tempo) "
      "with the person's ElevenLabs (Eleven Music) or Stable Audio key, saves it to "
      "~/Movies/Quillmont/Music and adds it like music_add. The music is made for this video "
      "alone: use it for hero pieces (a launch, an ad, a story) when the person has a key "
      "(music_list says `generate: true`), and describe the brief's own genre, instruments and "
      "tempo. The built-in music is instant and free for quick edits.",
      object_schema(std::move(gen), "prompt")));
  return out;
}

}  // namespace qm_mcp::music
