/*
 * Turns a script into speech with the system's voices or ElevenLabs, then places the recording on
 * the microphone track. The audio is written to the library's "Sounds" folder and probed, and the
 * probe result becomes the media entry that the new clip refers to. Import and placement run as
 * one batch on the project, and the host is told of the change only when that batch succeeds.
 * Every earlier failure returns its text before the project is edited.
 */
#include "tools/cloud/voiceover_tool.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "qm/ai/voice.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/media/media_add.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::voice_tools {

using nlohmann::json;

Answer voiceover_generate(ToolHost& host, const json& args) {
  // A negative start is moved to 0, so the clip can't begin before the timeline does.
  const std::int64_t start = std::max<std::int64_t>(media_tools::start_argument(args), 0);
  const std::string* engine = tools::text_member(args, "engine");
  const std::string engine_name = engine ? *engine : std::string("system");
  // Checked before any speech is made. The call below only asks whether the name is "elevenlabs",
  // so without this test a misspelt engine would quietly use the system voice.
  if (engine_name != "system" && engine_name != "elevenlabs")
    return std::unexpected(std::string("engine must be system or elevenlabs"));
  const std::string* text = tools::text_member(args, "text");
  if (!text) return std::unexpected(std::string("give the `text` to read"));
  // Stay empty when left out, so that voice_over can tell "not given" from a name; the defaults
  // are not chosen here.
  std::optional<std::string> voice;
  std::optional<std::string> model;
  if (const std::string* v = tools::text_member(args, "voice")) voice = *v;
  if (const std::string* m = tools::text_member(args, "model")) model = *m;

  auto made = qm_ai::voice::voice_over(engine_name == "elevenlabs", *text, voice, model,
                                       library_root() / "Sounds");
  if (!made) return std::unexpected(made.error().text());
  const std::string path = qm_core::text::utf8::lossy(made->string());
  // A file this tool has just written: never a built-in catalogue path.
  auto probed = qm_engine::probe::probe_media(path);
  if (!probed) return std::unexpected(probed.error().text());
  auto entry = media_tools::existing_media_or_new(host, std::move(*probed));
  if (!entry) return std::unexpected(std::move(entry.error()));

  qm_core::commands::clip::clip_add_from_media::ClipAddFromMedia place;
  place.media_id = entry->id;
  place.track = qm_core::model::clip::TrackKind::Microphone;
  place.start = qm_core::Time{start};
  // Order matters: the clip names the media entry by id, so the import must run before it. The id
  // was copied into `place` above, and `place` is not used again after the move.
  const std::vector<qm_core::commands::CommandCall> read = {
      qm_core::commands::media::media_import::MediaImport{*entry}, std::move(place)};
  // The lambdas hold `read` by reference, which works because the batch has run by the time the
  // answer comes back.
  auto answer = host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply_batch("Add voiceover", read); });
  });
  // A failed batch leaves here, before the host is told that anything changed.
  if (!answer) return answer;
  host.project_changed();
  // The report from the batch is extended with the file path and then wrapped as text, so the
  // caller gets both in one object.
  json result = *answer;
  result["file"] = path;
  return dispatch::json_text_result(result);
}

// The engine names must match the test in voiceover_generate. Only `text` is required; without an
// engine the system voice reads it.
json voiceover_generate_entry() {
  json p = json::object();
  p["text"] = json{{"type", "string"}, {"description", "What to say."}};
  p["engine"] = json{{"type", "string"}, {"enum", json::array({"system", "elevenlabs"})}};
  p["voice"] = json{{"type", "string"},
                    {"description",
                     "A system voice name (e.g. Samantha) or an ElevenLabs voice id; default voice "
                     "if left out."}};
  p["model"] = json{
      {"type", "string"},
      {"description",
       "ElevenLabs model id (e.g. eleven_v4, eleven_v4_turbo, eleven_v3, eleven_multilingual_v2, "
       "eleven_flash_v2_5, eleven_turbo_v2_5); default eleven_multilingual_v2 if left out."}};
  p["start"] = json{{"type", "integer"}, {"description", "Microseconds."}};
  return tools::tool_entry(
      "voiceover_generate",
      "Reads a script aloud and puts it on the microphone track at `start`. Engines: system (the "
      "computer's own voices; free, on the device) or elevenlabs (the user's key). Returns the new "
      "clip id and file.",
      json{{"type", "object"}, {"properties", std::move(p)}, {"required", json::array({"text"})}});
}

}  // namespace qm_mcp::voice_tools
