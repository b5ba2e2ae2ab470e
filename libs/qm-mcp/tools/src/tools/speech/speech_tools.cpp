/*
 * Routes four speech tool names to two handlers: one reads the script, the other serves all three
 * clean-ups and is told them apart by a kind string. Each handler sorts out its arguments first,
 * does its document work inside one with_project callback, and wraps the JSON that comes back as a
 * text result. Errors from that work are passed on unwrapped. The tool names stand both in the
 * dispatch chain and in the definitions, so adding or renaming a tool means changing both.
 */
#include "tools/speech/speech_tools.hpp"

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/speech/speech_steps.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::speech {

using nlohmann::json;

namespace {

// Reads an optional switch. A missing key and a value of another type both count as false, so the
// string "true" does not turn a switch on.
bool flag(const json& args, const char* key) {
  const json* v = tools::member(args, key);
  return v && v->is_boolean() && v->get<bool>();
}

Answer script_get(ToolHost& host, const json& args) {
  std::optional<qm_core::MediaId> media;
  // A media_id that is absent or not a string leaves the choice empty and read_script gets no id;
  // a string that does not parse is an error, so a mistyped id is not quietly replaced by the
  // default.
  if (const json* id = tools::member(args, "media_id"); id && id->is_string()) {
    auto parsed = qm_core::MediaId::parse(id->get<std::string>());
    if (!parsed) return std::unexpected("media_id: " + parsed.error());
    media = *parsed;
  }
  // The script is built into plain JSON inside the callback, so no pointer or reference into the
  // document is used after it returns.
  auto snapshot = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    json answer;
    read_script(d, media, answer);
    return answer;
  });
  if (!snapshot) return snapshot;
  // The test is on spoken words alone: a timeline that has captions but no words still gets this
  // message, and its captions are not returned.
  if (snapshot->value("transcribed", false) == false)
    return std::unexpected(
        std::string("Nothing spoken is on the timeline yet. If a video isn't transcribed, use "
                    "transcribe; if it is, "
                    "media_overview has its lines."));
  return dispatch::json_text_result(*snapshot);
}

// The one path behind dead_air_remove, fillers_find and retakes_remove. It splits the arguments in
// two: the planner gets a copy of the request with its kind set, while the switches that decide
// what happens to the found cuts go to cleanup_step as separate values.
Answer cleanup(ToolHost& host, const json& args, const char* kind) {
  json request = args;
  if (request.is_object()) {
    // These two switches are taken out of the planner's copy only; they are read from the
    // untouched args below.
    request.erase("dry_run");
    request.erase("include_long");
    // Set last and from the tool's own name, so a "kind" sent by the caller is overwritten and
    // cannot turn one tool into another.
    request["kind"] = kind;
  }
  const bool include_long = flag(args, "include_long");
  // Finding fillers is a dry run whatever the caller sends, which is what keeps fillers_find from
  // editing. The comparison goes through string_view because comparing two char pointers would
  // compare addresses.
  const bool dry_run = std::string_view(kind) == "fillers" || flag(args, "dry_run");
  // The id is passed on as raw JSON, null when none was given, because the cut command is built
  // from JSON as well. The contains check is needed: operator[] on a const object requires the key
  // to exist.
  const json media_value =
      args.is_object() && args.contains("media_id") ? args["media_id"] : json(nullptr);
  auto ran = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    return cleanup_step(d, request, include_long, dry_run, media_value);
  });
  if (!ran) return ran;
  // Comes after the error return, so a failed clean-up does not announce a change, and neither
  // does a listing.
  if (!dry_run) host.project_changed();
  return dispatch::json_text_result(*ran);
}

// Builds one schema entry for a simple argument; definitions() writes the array argument "words"
// out by hand because it also needs "items".
json property(const char* type, const char* description) {
  return {{"type", type}, {"description", description}};
}

}  // namespace

// An empty optional means the name belongs to another module, which differs from an answer holding
// an error: that means the tool was found and failed.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "script_get") return script_get(host, args);
  if (name == "dead_air_remove") return cleanup(host, args, "dead_air");
  if (name == "fillers_find") return cleanup(host, args, "fillers");
  if (name == "retakes_remove") return cleanup(host, args, "retakes");
  return std::nullopt;
}

// The descriptions are what a client reads to choose and fill in a tool, and they quote defaults
// and limits. The 8 s named for include_long is k_long_pause_us, so a change to that constant has
// to be repeated in the text.
json definitions() {
  const json media_id = property("string", "Default: the first transcribed speech recording.");
  const json dry_run = property("boolean", "Only list what would be cut (default false).");
  // Wraps a set of properties as an object schema with no "required" list, since each argument of
  // these four tools is optional.
  const auto schema = [](json properties) {
    return json{{"type", "object"}, {"properties", std::move(properties)}};
  };
  return json::array({
      tools::tool_entry("script_get",
                        "The script: what's said, as it plays on the timeline now (after cuts and "
                        "moves), in lines with every "
                        "word's start and end (µs), fillers marked; and the captions on the "
                        "timeline (clip_id, start, end, text). "
                        "Edit the video by its words: cut words or lines with speech_cut {cuts: "
                        "[{start, end}], natural: true} "
                        "using a word's start and the last word's end (natural keeps a natural "
                        "pause at the join; close_gap: false "
                        "cuts but leaves the gap so music and B-roll keep their timing; the "
                        "captions over them lose those words "
                        "too); move words with speech_move {start, end, to}; fix a misheard word "
                        "without cutting with "
                        "transcript_word_set {at: the word's start, text}; fix a caption's words "
                        "with caption_edit {clip_id, "
                        "text}; fit captions to the speech with captions_retime. Transcribe first.",
                        schema({{"media_id", media_id}})),
      tools::tool_entry(
          "dead_air_remove",
          "Cuts long pauses from a transcribed recording (and from everything with it on the "
          "timeline), keeping a "
          "little silence beside the speech. On-device, from the transcript; transcribe first. One "
          "undo step. "
          "Returns the cuts and the time saved.",
          schema({{"media_id", media_id},
                  {"min_gap",
                   property("integer", "Pauses at least this long are cut (µs, default 700000).")},
                  {"keep", property("integer", "Silence kept beside speech (µs, default 150000).")},
                  {"include_long", property("boolean",
                                            "Also cut silences over 8 s (left alone by default: in "
                                            "screen recordings the picture may "
                                            "be showing something while nobody talks).")},
                  {"dry_run", dry_run}})),
      tools::tool_entry(
          "fillers_find",
          "Lists the fillers in a transcribed recording without cutting anything, each with its "
          "word, kind (filler: "
          "a sound like um or uh, or the person's or brand's own filler words; repeat: a word said "
          "twice by "
          "accident, \"the the\"; maybe_filler: a word that is often real, \"so\", \"like\", "
          "\"kasi\", \"yung\"), "
          "the words round it, its timeline start and end (with half the pauses round it, for a "
          "natural join) and "
          "`suggested`: what fillers_remove would cut (sounds, repeats, and maybe-words only when "
          "alone between "
          "pauses). Cut a different set with speech_cut {cuts: [{start, end}]} (each find's start "
          "and end). "
          "On-device, from the transcript; transcribe first.",
          schema(
              {{"media_id", media_id},
               {"words",
                {{"type", "array"},
                 {"items", {{"type", "string"}}},
                 {"description", "More filler words of the person's own, as they name them."}}}})),
      tools::tool_entry(
          "retakes_remove",
          "Cuts bad takes: when the speaker starts a sentence again (the same words said again "
          "soon after), the "
          "earlier tries are cut and the last kept. On-device, from the transcript; transcribe "
          "first. One undo "
          "step. Returns the cuts with the words dropped. Check them with dry_run when the script "
          "repeats phrases "
          "on purpose.",
          schema({{"media_id", media_id},
                  {"match_words", property("integer",
                                           "Words that must repeat to count as a restart (default "
                                           "4). Both tries must begin a "
                                           "clause, the repeated words must say something (not "
                                           "just \"so I want to\"), and the "
                                           "restart must come within 15 s.")},
                  {"window",
                   property("integer", "How many words later a restart may come (default 25).")},
                  {"dry_run", dry_run}})),
  });
}

}  // namespace qm_mcp::speech
