#include "commands/tools/tool_commands.hpp"

#include <algorithm>
#include <initializer_list>
#include <set>

#include "commands/tools/app_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "qm/core/rec/json_value.hpp"
#include "services/host.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

namespace {

const json& args_of(WindowToolsContext& c) {
  return c.args.at<qm_core::rec::JsonValue>("args").get();
}

// The tools this build's tool layer has, by name. A tool it lacks would otherwise be read as an
// edit command and refused with that parser's list of every command.
bool tool_in_this_build(std::string_view tool) {
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> out;
    const json list = qm_mcp::dispatch::tools_list();
    for (const json& entry : list.value("tools", json::array()))
      if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
        out.insert(entry["name"].get<std::string>());
    return out;
  }();
  return names.contains(tool);
}

std::expected<json, std::string> run_listed_tool(const app::WindowTools& window,
                                                 std::string_view tool, json args) {
  if (!tool_in_this_build(tool))
    return std::unexpected(std::string(tool) + " isn't in this build yet");
  return run_tool_in_app(window, tool, std::move(args));
}

Result answered(std::expected<json, std::string> outcome) {
  if (!outcome) return reject(base::app_error_internal(std::move(outcome.error())));
  return Answer(std::move(*outcome));
}

// The tool of the command's own name, with the page's arguments as they are.
Result fixed(WindowToolsContext& c, std::string_view tool) {
  return answered(run_listed_tool(c.window, tool, args_of(c)));
}

// The tool the page names, when it is on the command's list (exact bytes); else `refusal`.
Result chosen(WindowToolsContext& c, std::initializer_list<std::string_view> tools,
              const char* refusal) {
  const auto& tool = c.args.at<std::string>("tool");
  if (std::ranges::find(tools, std::string_view(tool)) == tools.end())
    return reject(base::app_error_internal(refusal));
  return answered(run_listed_tool(c.window, tool, args_of(c)));
}

}  // namespace

Result follow_track(WindowToolsContext& c) { return fixed(c, "follow_track"); }
Result mask_track(WindowToolsContext& c) { return fixed(c, "mask_track"); }
Result beats_detect(WindowToolsContext& c) { return fixed(c, "beats_detect"); }
Result remove_background(WindowToolsContext& c) { return fixed(c, "remove_background"); }
Result broll_generate(WindowToolsContext& c) { return fixed(c, "broll_generate"); }
Result voiceover_generate(WindowToolsContext& c) { return fixed(c, "voiceover_generate"); }
// The frames and label maps the tool keeps for the open project may be shown by the page.
Result find_subjects(WindowToolsContext& c) {
  if (const auto package = c.window.host.state().project_path())
    c.window.host.asset_scope().allow_folder(*package / ".cache" / "subjects");
  return fixed(c, "find_subjects");
}
Result sound_generate(WindowToolsContext& c) { return fixed(c, "sfx_generate"); }
Result subject_prepare(WindowToolsContext& c) { return fixed(c, "subject_prepare"); }
Result person_prepare(WindowToolsContext& c) { return fixed(c, "person_prepare"); }

Result privacy_tool(WindowToolsContext& c) {
  return chosen(c, {"privacy_find", "privacy_blur_add"}, "not a privacy tool");
}
Result speaker_tool(WindowToolsContext& c) {
  return chosen(c, {"reframe_follow", "faces_find", "punch_ins"}, "not a speaker tool");
}
Result color_tool(WindowToolsContext& c) {
  return chosen(c,
                {"looks", "color_auto", "color_match", "grade_apply", "color_key_pick",
                 "grade_export_lut", "color_white_balance"},
                "not a colour tool");
}
Result mix_tool(WindowToolsContext& c) {
  return chosen(c, {"audio_sync", "audio_analyze", "audio_auto_mix", "clips_match_loudness"},
                "not a mixing tool");
}
Result ai_media_run(WindowToolsContext& c) {
  return chosen(c,
                {"stock_add", "stock_search", "clip_extend_frame", "clip_extend_video",
                 "clip_animate_picture", "clip_animate_between"},
                "unknown tool");
}
Result music_place(WindowToolsContext& c) {
  return chosen(c, {qm_mcp::tool_names::music_add, qm_mcp::tool_names::music_generate},
                "unknown music tool");
}

Result figma_import(WindowToolsContext& c) {
  return answered(
      run_listed_tool(c.window, "figma_import", json{{"url", c.args.at<std::string>("url")}}));
}

Result multicam_sync(WindowToolsContext& c) {
  return answered(run_listed_tool(c.window, "multicam_sync",
                                  json{{"group_id", c.args.at<std::string>("groupId")}}));
}

// The automatic zoom's settings as the person left them, each passed on as stored.
std::expected<json, std::string> zoom_auto_run(const app::WindowTools& window) {
  const auto setting = [&](const char* key, json fallback) {
    return window.host.settings().get(key).value_or(std::move(fallback));
  };
  json args = json::object();
  args["motion"] = setting("editor.style", "smooth");
  args["strength"] = setting("editor.level", 2);
  args["follow_cursor"] = setting("editor.follow", true);
  return run_listed_tool(window, "zoom_auto", std::move(args));
}

Result zoom_auto(WindowToolsContext& c) { return answered(zoom_auto_run(c.window)); }

// Transcription's known failures carry their keys, so the page can say what to do about them.
Result transcribe_media(WindowToolsContext& c) {
  auto outcome = run_listed_tool(c.window, "transcribe", args_of(c));
  if (outcome) return Answer(std::move(*outcome));
  struct Known {
    std::string_view text, key;
  };
  static constexpr Known known[] = {
      {"that media has no audio", "transcribe.noAudio"},
      {"engine must be on_device, whisper, elevenlabs or groq", "transcribe.unknownEngine"},
      {"no recording with speech on the timeline (or no such media)", "transcribe.noSpeechMedia"},
  };
  for (const auto& k : known)
    if (outcome.error() == k.text)
      return reject(base::app_error_coded(std::string(k.key), {}, outcome.error()));
  return reject(base::app_error_internal(std::move(outcome.error())));
}

// A shorts tool by its exact name; the texts the shorts tools fail with that the page knows
// come back under their keys.
Result shorts_tool(WindowToolsContext& c) {
  const auto& tool = c.args.at<std::string>("tool");
  if (tool != "short_detach" && tool != "shorts_suggest")
    return reject(base::app_error_internal("not a shorts tool"));
  auto outcome = run_listed_tool(c.window, tool, args_of(c));
  if (outcome) return Answer(std::move(*outcome));
  const std::string& text = outcome.error();
  const bool not_found =
      text == "no project" || text == "short_id is required" || text == "no short with that id" ||
      text == "short_id is not a short's id" || text.find("no short") != std::string::npos;
  if (not_found) return reject(base::app_error_coded("shorts.notFound", {}, text));
  if (text.find("no pieces") != std::string::npos ||
      text.find("at least one piece") != std::string::npos)
    return reject(base::app_error_coded("shorts.empty", {}, text));
  return reject(base::app_error_internal(text));
}

// A template tool by its exact name, its whole result answered as it is (a failing tool's result
// too: the page reads its text).
Result template_tool(WindowToolsContext& c) {
  static constexpr std::string_view tools[] = {"media_overview",
                                               "project_template_get",
                                               "project_template_list",
                                               "project_template_build",
                                               "project_template_draft",
                                               "project_template_scene_set",
                                               "project_template_scene_options"};
  const auto& tool = c.args.at<std::string>("tool");
  if (std::ranges::find(tools, std::string_view(tool)) == std::end(tools))
    return reject(base::app_error_internal("not a template tool"));
  if (!tool_in_this_build(tool))
    return reject(base::app_error_internal(tool + " isn't in this build yet"));
  AppHost host(c.window);
  return Answer(qm_mcp::dispatch::call_tool(host, tool, args_of(c)));
}

}  // namespace qm_desktop::commands
