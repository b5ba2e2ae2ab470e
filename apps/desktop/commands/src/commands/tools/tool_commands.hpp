// The panels' tool commands: each runs one named tool of the tool layer on the window's project
// (tracking, masks, beats, background removal, B-roll, voice-overs, subjects, privacy, speakers,
// colour, mixing, stock and generated clips, automatic zooms, transcription, multi-camera sync,
// music, sound effects and people) and answers the tool's answer. A command that lets the page
// name the tool runs only the names on its own list.
#pragma once

#include "commands/bodies.hpp"
#include "commands/window_tools_context.hpp"
#include "commands/tools/sound_list.hpp"
#include "commands/tools/sound_player.hpp"
#include "commands/tools/subject_labels.hpp"
#include "commands/tools/voice_list.hpp"

namespace qm_desktop::commands {

Result follow_track(WindowToolsContext& c);
Result mask_track(WindowToolsContext& c);
Result beats_detect(WindowToolsContext& c);
Result remove_background(WindowToolsContext& c);
Result broll_generate(WindowToolsContext& c);
Result voiceover_generate(WindowToolsContext& c);
Result find_subjects(WindowToolsContext& c);
Result privacy_tool(WindowToolsContext& c);
Result speaker_tool(WindowToolsContext& c);
Result color_tool(WindowToolsContext& c);
Result mix_tool(WindowToolsContext& c);
Result ai_media_run(WindowToolsContext& c);
Result zoom_auto(WindowToolsContext& c);
// Zooms where the window's project's recordings were clicked and typed in, with the person's
// zoom settings: the tool's answer or its error text.
std::expected<nlohmann::json, std::string> zoom_auto_run(const app::WindowTools& window);
Result transcribe_media(WindowToolsContext& c);
Result multicam_sync(WindowToolsContext& c);
// A Figma frame into the shown project through the design-import tool, its answer unchanged.
Result figma_import(WindowToolsContext& c);
Result music_place(WindowToolsContext& c);
Result sound_generate(WindowToolsContext& c);
Result subject_prepare(WindowToolsContext& c);
Result person_prepare(WindowToolsContext& c);
// short_detach or shorts_suggest with the page's arguments; "shorts.notFound" and
// "shorts.empty" for the refusals the page reads by key.
Result shorts_tool(WindowToolsContext& c);
// One of the project template tools (and the media overview they read), its result as it is.
Result template_tool(WindowToolsContext& c);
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
