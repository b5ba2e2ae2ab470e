// The three tool entries and the module's routing.

#include "tools/footage/footage.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::footage {

using nlohmann::json;

namespace {

json typed(const char* type) { return json{{"type", type}}; }
// For example, typed("integer", "Default 8.") gives {"type": "integer", "description": "Default
// 8."}.
json typed(const char* type, const char* description) {
  return json{{"type", type}, {"description", description}};
}

}  // namespace

// Builds the list anew on each call. Each name here must be spelled exactly as in `call` below, or
// a listed tool could not be reached.
json definitions() {
  json out = json::array();

  json sheet = json::object();
  sheet["media_id"] = typed("string");
  // The range is told only in words: the schema sets no minimum or maximum, so a number outside it
  // still fits the schema.
  sheet["frames"] = typed("integer", "4–24 (default 12).");
  // Times can be given in microseconds or in seconds, and the schema allows both at once.
  sheet["start_us"] = typed("integer");
  sheet["end_us"] = typed("integer");
  sheet["start_s"] = typed("number");
  sheet["end_s"] = typed("number");
  // json::array keeps `required` a list although it holds a single name. `sheet` is moved into the
  // entry and must not be used after this.
  out.push_back(tools::tool_entry(
      "media_contact_sheet",
      "A source file's frames in a grid, each labelled with its time in the file (source "
      "seconds), to see what happens inside it before placing it. Default: 12 frames across the "
      "whole file; `start_us`/`end_us` (source µs, or _s) look closer. Read-only; nothing is "
      "placed.",
      json{{"type", "object"},
           {"properties", std::move(sheet)},
           {"required", json::array({"media_id"})}}));

  // Has no `required` list, because leaving out media_id is a valid request for the whole project.
  // The words quoted in the text are those of camera_word, focus_word, light_word and
  // picture_problem_words, and "at least 1 s" is the limit in usable_ranges; a change there needs
  // a change here.
  out.push_back(tools::tool_entry(
      "media_describe",
      "What's in a video or picture, worked out on this computer (no cloud model): its shots "
      "(where the picture changes), each with camera motion (still, slow, moving, fast), "
      "sharpness (sharp, soft, blurred), brightness (black, dark, normal, bright), colour and its "
      "main colours, quality flags (blurry, too dark, too bright, shaky), the text on screen and "
      "what the picture shows (tags such as ui, code, chart, text-heavy, outdoor, sky, computer), "
      "faces (once the person is prepared) and what's said (once transcribed); `usable` ranges "
      "(steady, sharp, not black, at least 1 s) to choose B-roll from; and which ranges are "
      "already on the timeline. Cached per file, so asking again is instant. No media_id: every "
      "video and picture in the project, briefly. Read-only.",
      json{{"type", "object"}, {"properties", json{{"media_id", typed("string")}}}}));

  json search = json::object();
  search["query"] = typed("string",
                          "e.g. \"steady bright product close shot\", \"person talking\", "
                          "\"reports chart\", \"drag a card to Done\", \"logo on white\".");
  search["usable_only"] = typed("boolean");
  search["unused_only"] = typed("boolean");
  search["min_length_us"] = typed("integer");
  search["limit"] = typed("integer", "Default 8.");
  // The text is made of adjacent literals that the compiler joins, so each piece needs its own
  // space at the end.
  out.push_back(tools::tool_entry(
      "media_search",
      "Find moments in the project's footage (the media index, made on this computer): words are "
      "matched against each shot's description (still, moving, fast, sharp, blurred, dark, "
      "bright, colourful, white, blue…, face, speech, blurry, shaky…), the text on screen in it "
      "(\"Pricing\", \"Reports\"), what the picture shows (ui, code, chart, text-heavy, outdoor, "
      "sky, computer…), what's said in it, the clicks, drags and typing of a Quillmont "
      "recording, and the file name. Filters: `usable_only` (default true), `unused_only` (skip "
      "ranges already on the timeline), `min_length_us`. Returns media_id, source range, score "
      "and why, best first, with the source_in and duration to place it. Read-only.",
      json{{"type", "object"},
           {"properties", std::move(search)},
           {"required", json::array({"query"})}}));
  return out;
}

// None means the name belongs to no tool of this module, which a caller can tell apart from a
// tool's own answer. The arguments are passed on unchecked, so each tool has to validate its own.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "media_search") return media_search(host, args);
  if (name == "media_describe") return media_describe(host, args);
  if (name == "media_contact_sheet") return media_contact_sheet(host, args);
  return std::nullopt;
}

}  // namespace qm_mcp::footage
