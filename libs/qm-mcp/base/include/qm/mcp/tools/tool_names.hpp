// The names of the tools that other code runs, or looks for, by name. Each is written here once
// and names its tool's row, so no caller spells one out.
#pragma once

#include <string_view>

namespace qm_mcp::tool_names {

// Holds tool names as compile-time text, so a misspelt constant fails to compile where a misspelt
// literal would only miss its tool at run time. Each constant's text equals its identifier, and
// the list runs alphabetically. The views point at string literals, so they stay valid for the
// whole process, and `inline` gives every including source file the same object.
inline constexpr std::string_view agent_done = "agent_done";
inline constexpr std::string_view batch = "batch";
inline constexpr std::string_view captions_auto = "captions_auto";
inline constexpr std::string_view guide = "guide";
inline constexpr std::string_view history_undo = "history_undo";
inline constexpr std::string_view lut_import = "lut_import";
inline constexpr std::string_view media_add = "media_add";
inline constexpr std::string_view media_overview = "media_overview";
inline constexpr std::string_view music_add = "music_add";
inline constexpr std::string_view music_generate = "music_generate";
inline constexpr std::string_view music_list = "music_list";
// The answer to this tool opens with the taste notes that `taste::notes_text` supplies.
inline constexpr std::string_view notes_get = "notes_get";
inline constexpr std::string_view person_prepare = "person_prepare";
inline constexpr std::string_view presets_choose = "presets_choose";
inline constexpr std::string_view presets_list = "presets_list";
// `revision::call` answers this name and `project_diff`, and returns none for names outside its
// four, so the spelling decides whether a call is handled there.
inline constexpr std::string_view project_checkpoint = "project_checkpoint";
inline constexpr std::string_view project_diff = "project_diff";
inline constexpr std::string_view project_get = "project_get";
inline constexpr std::string_view project_new = "project_new";
inline constexpr std::string_view project_open = "project_open";
inline constexpr std::string_view project_template_build = "project_template_build";
inline constexpr std::string_view reframe_follow = "reframe_follow";
inline constexpr std::string_view remove_background = "remove_background";
inline constexpr std::string_view scenes_build = "scenes_build";
inline constexpr std::string_view sfx_generate = "sfx_generate";
inline constexpr std::string_view sfx_list = "sfx_list";
inline constexpr std::string_view storyboard = "storyboard";
inline constexpr std::string_view subject_prepare = "subject_prepare";
inline constexpr std::string_view zoom_auto = "zoom_auto";

}  // namespace qm_mcp::tool_names
