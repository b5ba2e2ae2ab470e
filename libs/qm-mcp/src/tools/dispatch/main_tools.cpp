/*
 * Builds the JSON catalogue of the main tools. main_tools walks the project tools' definitions,
 * slips related entries in behind certain names, and then appends the batch entry and those of the
 * other modules in a fixed order. Only the batch entry is written out here. The list describes
 * tools and runs none of them: the dispatcher matches names by itself, so an entry also needs an
 * arm there, or its calls end up being read as edit commands.
 */
#include "tools/dispatch/main_tools.hpp"

#include <nlohmann/json.hpp>

#include "qm/mcp/project_tools/project_tools.hpp"
#include "tools/captions/caption_faces.hpp"
#include "tools/dispatch/stagger_tool.hpp"
#include "tools/checks/check_tools.hpp"
#include "tools/export/export_tools.hpp"
#include "tools/figma/design_import.hpp"
#include "tools/frames/frame_tools.hpp"
#include "tools/media/media_add.hpp"
#include "tools/media/folder_import.hpp"
#include "tools/media/media_fetch.hpp"
#include "tools/media/media_intake.hpp"
#include "tools/record/capture_script.hpp"
#include "tools/record/record_tools.hpp"
#include "tools/shorts/shorts_tools.hpp"
#include "tools/slow_motion/slow_motion_status.hpp"
#include "tools/cloud/voiceover_tool.hpp"
#include "tools/sound/sfx_tools.hpp"
#include "tools/zoom/zoom_auto.hpp"
#include "tools/transcribe/transcribe_tool.hpp"
#include "tools/cutout/cutout_tools.hpp"
#include "tools/speaker/speaker_tools.hpp"
#include "tools/privacy/privacy_tools.hpp"
#include "tools/speech/speech_tools.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

// Describes the arguments batch_tool reads, plus expected_revision, which call_tool takes out
// before the batch runs. A change to what either of them accepts has to be repeated here, since
// callers go by this schema.
json batch_entry() {
  // nlohmann turns a brace list into an object only when each element is a pair that starts with a
  // string. That is why {{"type", "string"}} needs its double braces: with single ones it would be
  // an array of two strings.
  json call_item = json{{"type", "object"},
                        {"properties", {{"command", {{"type", "string"}}}, {"args", {{"type", "object"}}}}},
                        {"required", json::array({"command", "args"})}};
  // The object form of a scope; the words in the description are what a caller has to go by,
  // because the schema itself accepts any string under allow.
  json scope = json{
      {"type", "object"},
      {"properties",
       {{"allow", {{"type", "array"}, {"items", {{"type", "string"}}}}},
        {"clip_ids", {{"type", "array"}, {"items", {{"type", "string"}}}}},
        {"label", {{"type", "string"}}}}},
      {"description",
       "Only these may change in this batch, else nothing applies: {allow: "
       "[text|timing|geometry|style|brand|animation|media|audio|structure|project], clip_ids?: "
       "[...], label?}."}};
  json properties = json::object();
  properties["label"] = json{{"type", "string"}};
  properties["calls"] = json{{"type", "array"}, {"items", std::move(call_item)}};
  properties["scope"] = std::move(scope);
  properties["dry_run"] = json{
      {"type", "boolean"},
      {"description",
       "Check it (locks, scope, every command) and return what it would change (project_diff's "
       "format) without applying anything."}};
  properties["expected_revision"] = json{
      {"type", "string"},
      {"description",
       "The revision you planned from (from project_get or an edit's result): refused if the "
       "person has since changed clips this batch touches."}};
  // Only calls is required: without a label batch_tool uses "Agent edit", without a scope the
  // context stays as it is, and without dry_run the batch is applied.
  return tools::tool_entry(
      "batch",
      "Runs several edit commands as one undo step (all or nothing). Each call is {\"command\": "
      "name, \"args\": {...}}. Returns the ids of clips added or changed and the new revision. "
      "`dry_run` previews the change; `scope` limits what may change; `expected_revision` "
      "refuses it if the person changed the same clips since.",
      json{{"type", "object"},
           {"properties", std::move(properties)},
           {"required", json::array({"calls"})}});
}

}  // namespace

json main_tools() {
  // The other main tools join this list, in their catalogue places, as their arms are built.
  json out = json::array();
  for (json& entry : project_tools::tool_definitions()) {
    // Copied out before the entry is moved away, because the comparisons below still need it.
    const std::string name = entry.value("name", "");
    out.push_back(std::move(entry));
    // The name works as an anchor: the four entries follow project_get directly, ahead of the next
    // project tool. If the definitions stopped containing that name, these entries would drop out
    // of the catalogue without an error. The anchors below work the same way.
    if (name == "project_get") {
      out.push_back(check_tools::export_check_entry());
      out.push_back(export_tools::export_variants_entry());
      out.push_back(shorts_tools::shorts_suggest_entry());
      out.push_back(shorts_tools::short_detach_entry());
    }
    if (name == "open_project_close") {
      out.push_back(media_tools::media_proxy_remake_entry());
      out.push_back(media_tools::media_import_folder_entry());
      out.push_back(capture::capture_script_entry());
    }
    if (name == "version_go_back") out.push_back(slow_motion::slow_motion_status_entry());
  }
  // From here on the order of the lines is the order of the catalogue.
  out.push_back(batch_entry());
  out.push_back(frames::render_frame_entry());
  // A module with several tools returns a list; its entries are added one by one, so the catalogue
  // stays a flat array.
  for (json& entry : record_tools::record_entries()) out.push_back(std::move(entry));
  out.push_back(media_tools::media_fetch_entry());
  out.push_back(figma::figma_frame_image_entry());
  out.push_back(figma::figma_import_entry());
  out.push_back(export_tools::captions_export_entry());
  out.push_back(frames::playhead_set_entry());
  out.push_back(media_tools::media_add_entry());
  out.push_back(animate_stagger_entry());
  out.push_back(zoom_auto::zoom_auto_entry());
  out.push_back(transcribe_tool::transcribe_entry());
  out.push_back(voice_tools::voiceover_generate_entry());
  out.push_back(media_tools::lut_import_entry());
  for (json& entry : cutout::cutout_definitions()) out.push_back(std::move(entry));
  out.push_back(sound_tools::sfx_generate_entry());
  out.push_back(sound_tools::sfx_compose_entry());
  // export_check belongs to the same module but already stands behind project_get, so it isn't
  // added again.
  out.push_back(check_tools::design_review_entry());
  out.push_back(check_tools::loop_check_entry());
  out.push_back(check_tools::layout_check_entry());
  out.push_back(caption_faces::captions_clear_face_entry());
  out.push_back(export_tools::export_video_entry());
  for (json& entry : privacy::privacy_definitions()) out.push_back(std::move(entry));
  for (json& entry : speaker::speaker_definitions()) out.push_back(std::move(entry));
  for (json& entry : speech::speech_definitions()) out.push_back(std::move(entry));
  return out;
}

}  // namespace qm_mcp::dispatch
