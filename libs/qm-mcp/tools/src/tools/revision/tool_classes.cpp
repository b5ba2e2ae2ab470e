#include "qm/mcp/tools/revision.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/edit_step.hpp"

namespace qm_mcp::revision {

namespace {

using namespace std::string_view_literals;

constexpr std::array read_tools = {
    "guide"sv,
    "music_list"sv,
    "brand_kits"sv,
    "project_get"sv,
    "music_beats"sv,
    "preset_list"sv,
    "skeleton_get"sv,
    "project_list"sv,
    "render_frame"sv,
    "media_search"sv,
    "project_diff"sv,
    "preview_range"sv,
    "media_preview"sv,
    "audio_analyze"sv,
    "review_status"sv,
    "record_status"sv,
    "media_describe"sv,
    "audio_audition"sv,
    "edit_scope_set"sv,
    "screenshot_get"sv,
    "record_sources"sv,
    "project_validate"sv,
    "edit_scope_clear"sv,
    "open_projects_list"sv,
    "slow_motion_status"sv,
    "project_checkpoint"sv,
    "media_contact_sheet"sv,
};

constexpr std::array direct_only = {
    "project_open"sv,       "project_new"sv,
    "project_cut"sv,        "open_project_switch"sv,
    "open_project_close"sv, "version_go_back"sv,
    "capture_script"sv,     "project_show"sv,
    "agent_done"sv,         "history_undo"sv,
    "history_redo"sv,       "review_set"sv,
    "review_finish"sv,      "storyboard_decide"sv,
    "storyboard_edit"sv,    "export_video"sv,
    "export_variants"sv,    "export_check"sv,
    "screenshot_export"sv,  "record_start"sv,
    "record_stop"sv,        "record_pause"sv,
    "record_resume"sv,      "record_status"sv,
    "record_sources"sv,     "run"sv,
    "tool_run"sv,           "tool_search"sv,
};

constexpr std::array lasting = {
    "kiv_pass_set"sv,
    "kiv_pass_render"sv,
    "media_fetch"sv,
    "media_proxy_remake"sv,
    "stock_add"sv,
    "figma_frame_image"sv,
    "fonts_install"sv,
    "fonts_packs"sv,
    "lut_import"sv,
    "sfx_compose"sv,
    "caption_style_save"sv,
    "caption_style_delete"sv,
    "brand_kit_save"sv,
    "brand_kit_from_website"sv,
    "preset_save"sv,
    "library_organize"sv,
    "taste_note_add"sv,
    "taste_note_remove"sv,
    "short_detach"sv,
    "captions_export"sv,
    "grade_export_lut"sv,
    "project_save"sv,
    "project_checkpoint"sv,
    "edit_scope_set"sv,
    "edit_scope_clear"sv,
    "screenshot_mark_add"sv,
    "screenshot_mark_modify"sv,
    "screenshot_mark_remove"sv,
    "screenshot_set_backdrop"sv,
    "screenshot_set_crop"sv,
    "screenshot_set_device"sv,
    "screenshot_set_export"sv,
    "screenshot_undo"sv,
    "screenshot_redo"sv,
};

constexpr std::array anywhere = {
    "media_import_folder"sv,
    "kiv_pass_get"sv,
    "review_status"sv,
    "animate_stagger"sv,
    "app_self_check"sv,
    "audio_analyze"sv,
    "audio_audition"sv,
    "audio_auto_mix"sv,
    "audio_sync"sv,
    "background_list"sv,
    "batch"sv,
    "beats_detect"sv,
    "brand_character_add"sv,
    "brand_kits"sv,
    "brand_lut_apply"sv,
    "caption_styles"sv,
    "captions_auto"sv,
    "captions_clear_face"sv,
    "clip_animate_between"sv,
    "clip_effect_use"sv,
    "clip_effects_list"sv,
    "clip_extend_frame"sv,
    "clips_match_loudness"sv,
    "code_presets"sv,
    "color_auto"sv,
    "color_key_pick"sv,
    "color_key_view"sv,
    "color_match"sv,
    "color_white_balance"sv,
    "dead_air_remove"sv,
    "design_review"sv,
    "edit_to_beats"sv,
    "emoji_search"sv,
    "faces_find"sv,
    "favourites"sv,
    "figma_import"sv,
    "fillers_find"sv,
    "find_subjects"sv,
    "follow_track"sv,
    "fonts_search"sv,
    "grade_apply"sv,
    "guide"sv,
    "icons_search"sv,
    "layout_check"sv,
    "library_assets"sv,
    "looks"sv,
    "loop_check"sv,
    "mask_track"sv,
    "media_add"sv,
    "media_contact_sheet"sv,
    "media_describe"sv,
    "media_overview"sv,
    "media_preview"sv,
    "media_search"sv,
    "multicam_sync"sv,
    "music_add"sv,
    "music_auto"sv,
    "music_beats"sv,
    "music_list"sv,
    "notes_get"sv,
    "open_projects_list"sv,
    "person_prepare"sv,
    "playhead_set"sv,
    "preset_add"sv,
    "preset_list"sv,
    "presets_choose"sv,
    "presets_find"sv,
    "presets_list"sv,
    "preview_range"sv,
    "privacy_blur_add"sv,
    "privacy_find"sv,
    "project_apply"sv,
    "project_diff"sv,
    "project_examples"sv,
    "project_get"sv,
    "project_list"sv,
    "project_spec"sv,
    "project_template_build"sv,
    "project_template_draft"sv,
    "project_template_get"sv,
    "project_template_list"sv,
    "project_template_scene_options"sv,
    "project_template_scene_set"sv,
    "project_validate"sv,
    "punch_ins"sv,
    "reference_compare"sv,
    "reference_study"sv,
    "reframe_follow"sv,
    "remove_background"sv,
    "render_frame"sv,
    "retakes_remove"sv,
    "rive_inspect"sv,
    "scenes_build"sv,
    "scope_read"sv,
    "screenshot_get"sv,
    "script_get"sv,
    "sfx_list"sv,
    "shorts_suggest"sv,
    "skeleton_get"sv,
    "slow_motion_status"sv,
    "stock_search"sv,
    "storyboard"sv,
    "subject_prepare"sv,
    "transcribe"sv,
    "transition_effect_use"sv,
    "transition_effects_list"sv,
    "zoom_auto"sv,
};

static_assert(read_tools.size() == 27 && direct_only.size() == 28 && lasting.size() == 34 &&
              anywhere.size() == 107);

template <std::size_t N>
bool in(const std::array<std::string_view, N>& table, std::string_view name) {
  return std::find(table.begin(), table.end(), name) != table.end();
}

bool starts_record(std::string_view name) {
  return name.size() >= 7 && name.starts_with("record_");
}

bool has_member(const nlohmann::json& args, const char* key) {
  return args.is_object() && args.contains(key);
}

}  // namespace

std::string_view tool_category(std::string_view name) {
  if (in(read_tools, name)) return "read";
  if (name == "export_video" || name == "screenshot_export") return "export";
  if (starts_record(name) || name == "capture_script") return "record";
  return "edit";
}

ScriptClass script_class(std::string_view name, const nlohmann::json& args) {
  if (in(direct_only, name) || starts_record(name)) return ScriptClass::DirectOnly;
  if (name == "sfx_generate")
    return has_member(args, "prompt") ? ScriptClass::SpendsCredits : ScriptClass::Lasting;
  if (name == "music_generate" || name == "broll_generate" || name == "clip_extend_video" ||
      name == "clip_animate_picture" || name == "clip_animate_between" ||
      name == "clip_extend_frame")
    return ScriptClass::SpendsCredits;
  if (name == "voiceover_generate") {
    const bool paid = args.is_object() && args.contains("engine") && args["engine"].is_string() &&
                      args["engine"].get_ref<const std::string&>() == "elevenlabs";
    return paid ? ScriptClass::SpendsCredits : ScriptClass::Lasting;
  }
  if (in(lasting, name)) return ScriptClass::Lasting;
  if (in(anywhere, name) || dispatch::is_edit_command(name)) return ScriptClass::Anywhere;
  return ScriptClass::DirectOnly;
}

}  // namespace qm_mcp::revision
