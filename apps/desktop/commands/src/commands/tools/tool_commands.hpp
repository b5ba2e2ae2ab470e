// The panels' tool commands: each runs one named tool of the tool layer on the window's project
// (tracking, masks, beats, background removal, B-roll, voice-overs, subjects, privacy, speakers,
// colour, mixing, stock and generated clips, automatic zooms, transcription, multi-camera sync,
// music, sound effects and people) and answers the tool's answer. A command that lets the page
// name the tool runs only the names on its own list.
#pragma once

#include "window/window_tools.hpp"
#include "commands/bodies.hpp"
#include "commands/tools/sound_list.hpp"
#include "commands/tools/sound_player.hpp"
#include "commands/tools/subject_labels.hpp"
#include "commands/tools/voice_list.hpp"

namespace qm_desktop::commands {

// What the area's bodies reach: the window's tool host's parts, and the call.
struct ToolsContext : CallArgs {
  app::WindowTools window;
  static ToolsContext from(Context& c);
};

Result follow_track(ToolsContext& c);
Result mask_track(ToolsContext& c);
Result beats_detect(ToolsContext& c);
Result remove_background(ToolsContext& c);
Result broll_generate(ToolsContext& c);
Result voiceover_generate(ToolsContext& c);
Result find_subjects(ToolsContext& c);
Result privacy_tool(ToolsContext& c);
Result speaker_tool(ToolsContext& c);
Result color_tool(ToolsContext& c);
Result mix_tool(ToolsContext& c);
Result ai_media_run(ToolsContext& c);
Result zoom_auto(ToolsContext& c);
// Zooms where the window's project's recordings were clicked and typed in, with the person's
// zoom settings: the tool's answer or its error text.
std::expected<nlohmann::json, std::string> zoom_auto_run(const app::WindowTools& window);
Result transcribe_media(ToolsContext& c);
Result multicam_sync(ToolsContext& c);
// A Figma frame into the shown project through the design-import tool, its answer unchanged.
Result figma_import(ToolsContext& c);
Result music_place(ToolsContext& c);
Result sound_generate(ToolsContext& c);
Result subject_prepare(ToolsContext& c);
Result person_prepare(ToolsContext& c);
// short_detach or shorts_suggest with the page's arguments; "shorts.notFound" and
// "shorts.empty" for the refusals the page reads by key.
Result shorts_tool(ToolsContext& c);
// One of the project template tools (and the media overview they read), its result as it is.
Result template_tool(ToolsContext& c);
// Every row of the built-in sound catalogue (tracks, loops and sounds).
Result music_catalog(Context& c);
// The b-roll services with a key, in the order the b-roll tool tries them.
Result broll_providers(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_TOOL_BODIES                                                                    \
  {"ai_media_run", &::qm_desktop::commands::in_context<&::qm_desktop::commands::ai_media_run>},   \
      {"beats_detect",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::beats_detect>},               \
      {"broll_generate",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::broll_generate>},             \
      {"broll_providers", &::qm_desktop::commands::broll_providers},                              \
      {"color_tool", &::qm_desktop::commands::in_context<&::qm_desktop::commands::color_tool>},   \
      {"find_subjects",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::find_subjects>},              \
      {"follow_track",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::follow_track>},               \
      {"mask_track", &::qm_desktop::commands::in_context<&::qm_desktop::commands::mask_track>},   \
      {"mix_tool", &::qm_desktop::commands::in_context<&::qm_desktop::commands::mix_tool>},       \
      {"multicam_sync",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::multicam_sync>},              \
      {"figma_import",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::figma_import>},               \
      {"music_catalog", &::qm_desktop::commands::music_catalog},                                  \
      {"music_place", &::qm_desktop::commands::in_context<&::qm_desktop::commands::music_place>}, \
      {"person_prepare",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::person_prepare>},             \
      {"privacy_tool",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::privacy_tool>},               \
      {"remove_background",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::remove_background>},          \
      {"shorts_tool", &::qm_desktop::commands::in_context<&::qm_desktop::commands::shorts_tool>}, \
      {"template_tool",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::template_tool>},              \
      {"sound_generate",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::sound_generate>},             \
      {"sound_list", &::qm_desktop::commands::sound_list},                                        \
      {"sound_play", &::qm_desktop::commands::sound_play},                                        \
      {"sound_stop", &::qm_desktop::commands::sound_stop},                                        \
      {"speaker_tool",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::speaker_tool>},               \
      {"subject_labels", &::qm_desktop::commands::subject_labels},                                \
      {"subject_prepare",                                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::subject_prepare>},            \
      {"transcribe_media",                                                                        \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::transcribe_media>},           \
      {"voice_list", &::qm_desktop::commands::in_context<&::qm_desktop::commands::voice_list>},   \
      {"voiceover_generate",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::voiceover_generate>},         \
      {"zoom_auto", &::qm_desktop::commands::in_context<&::qm_desktop::commands::zoom_auto>},
