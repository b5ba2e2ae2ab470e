/*
 * Keeps one compile-time table that joins a tool's name to the function that makes its listing and
 * the function that runs it. Small templates and adapters bring handlers of different shapes to
 * one signature, and listings of different return types to one JSON array. A call finds its row
 * through a map built once from the table and then runs the row's handler; an empty result sends
 * the dispatcher on to the edit commands. For a tool's description, row_entry picks the entry with
 * the row's name out of the listing.
 */
#include "tools/dispatch/tool_rows.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/mcp/project_tools/project_tools.hpp"
#include "qm/mcp/tools/review.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "qm/mcp/tools/taste.hpp"
#include "tools/app_check/app_check.hpp"
#include "tools/brand/brand_tools.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "tools/captions/caption_faces.hpp"
#include "tools/checks/check_tools.hpp"
#include "tools/choose/choose.hpp"
#include "tools/cloud/broll_tool.hpp"
#include "tools/cloud/generate_tools.hpp"
#include "tools/cloud/voiceover_tool.hpp"
#include "tools/code/code_presets.hpp"
#include "tools/colour/colour.hpp"
#include "tools/cutout/cutout_tools.hpp"
#include "tools/dispatch/batch_tool.hpp"
#include "tools/dispatch/stagger_tool.hpp"
#include "tools/effects/effects.hpp"
#include "tools/export/export_tools.hpp"
#include "tools/figma/design_import.hpp"
#include "tools/follow/follow.hpp"
#include "tools/fonts/font_tools.hpp"
#include "tools/footage/footage.hpp"
#include "tools/frames/frame_tools.hpp"
#include "tools/library/library.hpp"
#include "tools/masks/masks.hpp"
#include "tools/media/fetch_download.hpp"
#include "tools/media/folder_import.hpp"
#include "tools/media/media_add.hpp"
#include "tools/media/media_fetch.hpp"
#include "tools/media/media_intake.hpp"
#include "tools/mixing/mixing.hpp"
#include "tools/music/music.hpp"
#include "tools/pass_card/pass_tools.hpp"
#include "tools/presets/presets.hpp"
#include "tools/privacy/privacy_tools.hpp"
#include "tools/project_template/project_template.hpp"
#include "qm/mcp/tools/record/capture_script.hpp"
#include "tools/record/record_tools.hpp"
#include "tools/reference/reference.hpp"
#include "tools/rive/rive_tools.hpp"
#include "tools/screenshot/screenshot.hpp"
#include "tools/shorts/shorts_tools.hpp"
#include "tools/slow_motion/slow_motion_status.hpp"
#include "tools/sound/sfx_tools.hpp"
#include "tools/speaker/speaker_tools.hpp"
#include "tools/spec/spec_tools.hpp"
#include "tools/speech/speech_tools.hpp"
#include "tools/storyboard/storyboard.hpp"
#include "tools/transcribe/transcribe_tool.hpp"
#include "tools/watch/watch.hpp"
#include "tools/zoom/zoom_auto.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

using Listing = json (*)();

// A module's entries as one array, whether it makes them as an array or as a vector.
template <auto Make>
json listing() {
  // The return type of Make decides at compile time which branch exists. A JSON result is passed
  // on as it is, so such a module must already return an array for row_entry to find anything in
  // it.
  if constexpr (std::is_same_v<decltype(Make()), json>) {
    return Make();
  } else {
    // The loop keeps the temporary vector alive until it ends, so its entries can be moved out
    // instead of copied.
    json out = json::array();
    for (json& entry : Make()) out.push_back(std::move(entry));
    return out;
  }
}

// A tool whose entry is made alone.
template <json (*Entry)()>
json alone() {
  // The single entry is wrapped in an array, so that row_entry can search it in the same way as a
  // whole module's listing.
  json out = json::array();
  out.push_back(Entry());
  return out;
}

// A tool with a handler of its own, which answers every call.
template <Answer (*Run)(ToolHost&, const json&)>
std::optional<Answer> plain(ToolHost& host, std::string_view, const json& args) {
  // The name is dropped, because a handler used this way serves a single tool. The returned
  // optional is always filled, even when the answer is an error, so the dispatcher never tries the
  // name as an edit command after it.
  return Run(host, args);
}

// A handler of several tools that answers every call of them.
template <Answer (*Run)(ToolHost&, std::string_view, const json&)>
std::optional<Answer> named(ToolHost& host, std::string_view name, const json& args) {
  // Wraps a handler that returns a bare Answer. Module handlers that stand in the table without a
  // wrapper return the optional themselves and may leave it empty, which passes the call on to the
  // edit commands.
  return Run(host, name, args);
}

// The modules whose handlers take other arguments than the host, the name and the arguments.
std::optional<Answer> pass_card_call(ToolHost&, std::string_view name, const json& args) {
  // This module needs no host, so the parameter is left unnamed and the call can't touch the
  // project through it.
  return kiv_pass::call(name, args);
}
std::optional<Answer> app_check_call(ToolHost&, std::string_view name, const json&) {
  // Both the host and the arguments are ignored here: whatever a client sends along has no effect
  // on the call.
  return app_check::call(name);
}
std::optional<Answer> rive_call(ToolHost&, std::string_view name, const json& args) {
  // The download function is handed in as an argument, so the choice of how a file is fetched is
  // made here and not by the caller of the tool.
  return rive::call(name, args, fetch::media_fetch_download);
}

// The modules' listings, each made whole.
constexpr Listing of_project_tools = &listing<project_tools::definitions>;
// These constants are addresses of functions, not finished listings. That lets them stand in the
// constexpr table below, and a listing is made only when its function is called. Rows of one
// module share the same address.
constexpr Listing of_record = &listing<record_tools::definitions>;
// Serves the subject tools as well as remove_background, so a change to this module's definitions
// touches all four rows.
constexpr Listing of_cutout = &listing<cutout::definitions>;
constexpr Listing of_privacy = &listing<privacy::definitions>;
// Its rows are reframe_follow, faces_find and punch_ins; none of them carries the module's name.
constexpr Listing of_speaker = &listing<speaker::definitions>;
constexpr Listing of_speech = &listing<speech::definitions>;
// Covers more than music: sfx_list and background_list come from here too, while sfx_generate and
// sfx_compose have entries and handlers of their own.
constexpr Listing of_music = &listing<music::definitions>;
constexpr Listing of_mixing = &listing<mixing::definitions>;
// The constant and the namespace are spelled differently: of_colour lists what color::definitions
// returns.
constexpr Listing of_colour = &listing<color::definitions>;
// The favourites tool belongs to this module as well, although its name doesn't start with brand.
constexpr Listing of_brand = &listing<brand_kits::definitions>;
// The stock tools and the clip_extend and clip_animate tools share this listing; broll_generate
// does not and is listed alone.
constexpr Listing of_generate = &listing<generate::definitions>;
constexpr Listing of_taste = &listing<taste::definitions>;
constexpr Listing of_library = &listing<library::definitions>;
// Its three rows run through pass_card_call, since the module's handler has another signature than
// the table needs.
constexpr Listing of_pass_card = &listing<kiv_pass::definitions>;
constexpr Listing of_masks = &listing<masks::definitions>;
// Only the storyboard row uses this listing. The storyboard_edit and storyboard_decide rows belong
// to the review module.
constexpr Listing of_storyboard = &listing<storyboard::definitions>;
// Holds the entries for storyboard_edit and storyboard_decide besides the review tools, so both
// must be looked for in the review module.
constexpr Listing of_review = &listing<review::definitions>;
// The presets_choose row is not among these; it takes its entry and its handler from the choose
// module.
constexpr Listing of_presets = &listing<presets::definitions>;
constexpr Listing of_effects = &listing<effects::definitions>;
constexpr Listing of_code = &listing<code::definitions>;
// The project_apply, project_examples and project_spec rows use this listing, not
// of_project_tools, whatever their shared prefix suggests.
constexpr Listing of_spec = &listing<spec::definitions>;
// Also holds the entry for media_overview, which is run by the template module's handler.
constexpr Listing of_project_template = &listing<project_template::definitions>;
// Joins four tools with unlike names: presets_choose, scenes_build, captions_auto and music_auto.
constexpr Listing of_choose = &listing<choose::definitions>;
// Icon and emoji search are listed here beside the font tools and go through the same handler.
constexpr Listing of_fonts = &listing<fonts::definitions>;
constexpr Listing of_app_check = &listing<app_check::definitions>;
// Only the three caption style tools are listed here; the other caption tools in the table take
// their entries from elsewhere.
constexpr Listing of_caption_styles = &listing<caption_styles::definitions>;
constexpr Listing of_reference = &listing<reference::definitions>;
constexpr Listing of_rive = &listing<rive::definitions>;
// Its four rows cover previews as well as audio, and media_preview is here rather than with the
// media tools of the footage module.
constexpr Listing of_watch = &listing<watch::definitions>;
constexpr Listing of_footage = &listing<footage::definitions>;
// The edit_scope tools are listed here together with project_checkpoint and project_diff.
constexpr Listing of_revision = &listing<revision::definitions>;
constexpr Listing of_screenshot = &listing<screenshot::definitions>;

// In the list's order. A row's listing holds an entry of the row's name, and every entry of a
// listing has its row (the tests check both).
constexpr ToolRow rows[] = {
    {"notes_get", of_project_tools, project_tools::call},
    {"guide", of_project_tools, project_tools::call},
    {"project_get", of_project_tools, project_tools::call},
    {"export_check", alone<check_tools::export_check_entry>, plain<check_tools::export_check>},
    {"export_variants", alone<export_tools::export_variants_entry>,
     plain<export_tools::export_variants>},
    {"shorts_suggest", alone<shorts_tools::shorts_suggest_entry>,
     plain<shorts_tools::shorts_suggest>},
    {"short_detach", alone<shorts_tools::short_detach_entry>, plain<shorts_tools::short_detach>},
    {"project_validate", of_project_tools, project_tools::call},
    {"skeleton_get", of_project_tools, project_tools::call},
    {"project_list", of_project_tools, project_tools::call},
    {"project_new", of_project_tools, project_tools::call},
    {"project_open", of_project_tools, project_tools::call},
    {"project_show", of_project_tools, project_tools::call},
    {"open_projects_list", of_project_tools, project_tools::call},
    {"open_project_switch", of_project_tools, project_tools::call},
    {"open_project_close", of_project_tools, project_tools::call},
    {"media_proxy_remake", alone<media_tools::media_proxy_remake_entry>,
     plain<media_tools::media_proxy_remake>},
    {"media_import_folder", alone<media_tools::media_import_folder_entry>,
     plain<media_tools::media_import_folder>},
    {"capture_script", alone<capture::capture_script_entry>, plain<capture::capture_script>},
    {"version_go_back", of_project_tools, project_tools::call},
    {"slow_motion_status", alone<slow_motion::slow_motion_status_entry>,
     plain<slow_motion::slow_motion_status>},
    {"project_save", of_project_tools, project_tools::call},
    {"project_cut", of_project_tools, project_tools::call},
    {"agent_done", of_project_tools, project_tools::call},
    {"history_undo", of_project_tools, project_tools::call},
    {"history_redo", of_project_tools, project_tools::call},
    {"batch", alone<batch_entry>, plain<batch_tool>},
    {"render_frame", alone<frames::render_frame_entry>, plain<frames::render_frame>},
    {"record_sources", of_record, named<record_tools::call>},
    {"record_start", of_record, named<record_tools::call>},
    {"record_pause", of_record, named<record_tools::call>},
    {"record_resume", of_record, named<record_tools::call>},
    {"record_stop", of_record, named<record_tools::call>},
    {"record_status", of_record, named<record_tools::call>},
    {"media_fetch", alone<media_tools::media_fetch_entry>, plain<media_tools::media_fetch>},
    {"figma_frame_image", alone<figma::figma_frame_image_entry>, plain<figma::figma_frame_image>},
    {"figma_import", alone<figma::figma_import_entry>, plain<figma::figma_import>},
    {"captions_export", alone<export_tools::captions_export_entry>,
     plain<export_tools::captions_export>},
    {"playhead_set", alone<frames::playhead_set_entry>, plain<frames::playhead_set>},
    {"media_add", alone<media_tools::media_add_entry>, plain<media_tools::media_add>},
    {"animate_stagger", alone<animate_stagger_entry>, plain<animate_stagger>},
    {"zoom_auto", alone<zoom_auto::zoom_auto_entry>, plain<zoom_auto::zoom_auto>},
    {"transcribe", alone<transcribe_tool::transcribe_entry>, plain<transcribe_tool::transcribe>},
    {"voiceover_generate", alone<voice_tools::voiceover_generate_entry>,
     plain<voice_tools::voiceover_generate>},
    {"lut_import", alone<media_tools::lut_import_entry>, plain<media_tools::lut_import>},
    {"remove_background", of_cutout, cutout::call},
    {"person_prepare", of_cutout, cutout::call},
    {"subject_prepare", of_cutout, cutout::call},
    {"find_subjects", of_cutout, cutout::call},
    {"sfx_generate", alone<sound_tools::sfx_generate_entry>, plain<sound_tools::sfx_generate>},
    {"sfx_compose", alone<sound_tools::sfx_compose_entry>, plain<sound_tools::sfx_compose>},
    {"design_review", alone<check_tools::design_review_entry>, plain<check_tools::design_review>},
    {"loop_check", alone<check_tools::loop_check_entry>, plain<check_tools::loop_check>},
    {"layout_check", alone<check_tools::layout_check_entry>, plain<check_tools::layout_check>},
    {"captions_clear_face", alone<caption_faces::captions_clear_face_entry>,
     plain<caption_faces::captions_clear_face>},
    {"export_video", alone<export_tools::export_video_entry>, plain<export_tools::export_video>},
    {"privacy_find", of_privacy, privacy::call},
    {"privacy_blur_add", of_privacy, privacy::call},
    {"reframe_follow", of_speaker, speaker::call},
    {"faces_find", of_speaker, speaker::call},
    {"punch_ins", of_speaker, speaker::call},
    {"script_get", of_speech, speech::call},
    {"dead_air_remove", of_speech, speech::call},
    {"fillers_find", of_speech, speech::call},
    {"retakes_remove", of_speech, speech::call},
    {"music_list", of_music, music::call},
    {"music_add", of_music, music::call},
    {"sfx_list", of_music, music::call},
    {"background_list", of_music, music::call},
    {"beats_detect", of_music, music::call},
    {"edit_to_beats", of_music, music::call},
    {"music_beats", of_music, music::call},
    {"music_generate", of_music, music::call},
    {"clips_match_loudness", of_mixing, mixing::call},
    {"audio_auto_mix", of_mixing, mixing::call},
    {"multicam_sync", of_mixing, mixing::call},
    {"audio_sync", of_mixing, mixing::call},
    {"color_auto", of_colour, color::call},
    {"color_white_balance", of_colour, color::call},
    {"color_key_pick", of_colour, color::call},
    {"color_key_view", of_colour, color::call},
    {"color_match", of_colour, color::call},
    {"grade_apply", of_colour, color::call},
    {"grade_export_lut", of_colour, color::call},
    {"scope_read", of_colour, color::call},
    {"looks", of_colour, color::call},
    {"favourites", of_brand, brand_kits::call},
    {"brand_kits", of_brand, brand_kits::call},
    {"brand_kit_save", of_brand, brand_kits::call},
    {"brand_kit_from_website", of_brand, brand_kits::call},
    {"brand_lut_apply", of_brand, brand_kits::call},
    {"brand_character_add", of_brand, brand_kits::call},
    {"broll_generate", alone<broll_tools::broll_generate_entry>,
     plain<broll_tools::broll_generate>},
    {"stock_search", of_generate, generate::call},
    {"stock_add", of_generate, generate::call},
    {"clip_extend_frame", of_generate, generate::call},
    {"clip_animate_picture", of_generate, generate::call},
    {"clip_extend_video", of_generate, generate::call},
    {"clip_animate_between", of_generate, generate::call},
    {"taste_note_add", of_taste, taste::call},
    {"taste_note_remove", of_taste, taste::call},
    {"library_assets", of_library, library::call},
    {"library_organize", of_library, library::call},
    {"kiv_pass_get", of_pass_card, pass_card_call},
    {"kiv_pass_set", of_pass_card, pass_card_call},
    {"kiv_pass_render", of_pass_card, pass_card_call},
    {"mask_track", of_masks, masks::call},
    {"follow_track", alone<follow::follow_track_entry>, plain<follow::follow_track>},
    {"storyboard", of_storyboard, storyboard::call},
    {"review_status", of_review, review::call},
    {"review_set", of_review, review::call},
    {"review_finish", of_review, review::call},
    {"storyboard_edit", of_review, review::call},
    {"storyboard_decide", of_review, review::call},
    {"presets_list", of_presets, presets::call},
    {"presets_find", of_presets, presets::call},
    {"preset_list", of_presets, presets::call},
    {"preset_save", of_presets, presets::call},
    {"preset_add", of_presets, presets::call},
    {"transition_effects_list", of_effects, effects::call},
    {"transition_effect_use", of_effects, effects::call},
    {"clip_effects_list", of_effects, effects::call},
    {"clip_effect_use", of_effects, effects::call},
    {"code_presets", of_code, code::call},
    {"project_apply", of_spec, spec::call},
    {"project_examples", of_spec, spec::call},
    {"project_spec", of_spec, spec::call},
    {"project_template_list", of_project_template, project_template::call},
    {"project_template_get", of_project_template, project_template::call},
    {"media_overview", of_project_template, project_template::call},
    {"project_template_build", of_project_template, project_template::call},
    {"project_template_scene_set", of_project_template, project_template::call},
    {"project_template_draft", of_project_template, project_template::call},
    {"project_template_scene_options", of_project_template, project_template::call},
    {"presets_choose", of_choose, choose::call},
    {"scenes_build", of_choose, choose::call},
    {"captions_auto", of_choose, choose::call},
    {"music_auto", of_choose, choose::call},
    {"fonts_search", of_fonts, fonts::call},
    {"fonts_install", of_fonts, fonts::call},
    {"fonts_packs", of_fonts, fonts::call},
    {"icons_search", of_fonts, fonts::call},
    {"emoji_search", of_fonts, fonts::call},
    {"app_self_check", of_app_check, app_check_call},
    {"caption_styles", of_caption_styles, caption_styles::call},
    {"caption_style_save", of_caption_styles, caption_styles::call},
    {"caption_style_delete", of_caption_styles, caption_styles::call},
    {"reference_study", of_reference, reference::call},
    {"reference_compare", of_reference, reference::call},
    {"rive_inspect", of_rive, rive_call},
    {"preview_range", of_watch, watch::call},
    {"media_preview", of_watch, watch::call},
    {"audio_audition", of_watch, watch::call},
    {"audio_analyze", of_watch, watch::call},
    {"media_contact_sheet", of_footage, footage::call},
    {"media_describe", of_footage, footage::call},
    {"media_search", of_footage, footage::call},
    {"project_checkpoint", of_revision, revision::call},
    {"project_diff", of_revision, revision::call},
    {"edit_scope_set", of_revision, revision::call},
    {"edit_scope_clear", of_revision, revision::call},
    {"screenshot_get", of_screenshot, screenshot::call},
    {"screenshot_undo", of_screenshot, screenshot::call},
    {"screenshot_redo", of_screenshot, screenshot::call},
    {"screenshot_export", of_screenshot, screenshot::call},
    {"screenshot_mark_add", of_screenshot, screenshot::call},
    {"screenshot_mark_modify", of_screenshot, screenshot::call},
    {"screenshot_mark_remove", of_screenshot, screenshot::call},
    {"screenshot_set_backdrop", of_screenshot, screenshot::call},
    {"screenshot_set_device", of_screenshot, screenshot::call},
    {"screenshot_set_crop", of_screenshot, screenshot::call},
    {"screenshot_set_export", of_screenshot, screenshot::call},
};

// Compares each pair once: the inner loop starts after the outer index, so a row is never held
// against itself. Four rows, for example, take 3 + 2 + 1 = 6 comparisons. The work is done by the
// compiler and costs nothing at run time.
constexpr bool names_unique() {
  for (std::size_t i = 0; i < std::size(rows); ++i)
    for (std::size_t j = i + 1; j < std::size(rows); ++j)
      if (rows[i].name == rows[j].name) return false;
  return true;
}
// A repeated name must stop the build, because the lookup map keeps the first row for a name. A
// second one would still appear among the rows, but its handler could never be reached.
static_assert(names_unique(), "two rows name the same tool");

}  // namespace

// The span looks into the static table, so it stays valid for the whole run and needs no copy. Its
// order is the table's order, which means that moving a row moves the tool for everything that
// walks the rows.
std::span<const ToolRow> tool_rows() { return rows; }

// Matches the whole name exactly, including case. A null result is no error in itself: the
// dispatcher then tries a family row and after that the edit commands, and only a name that fits
// none of them is reported as unknown.
const ToolRow* find_tool_row(std::string_view name) {
  // Built at the first call and never changed afterwards; the language makes sure that this
  // happens once, even when several threads call at the same time. The keys are views of the names
  // in the table and the values point at its rows. Both live as long as the program, so the
  // returned pointer may be kept.
  static const std::unordered_map<std::string_view, const ToolRow*> by_name = [] {
    std::unordered_map<std::string_view, const ToolRow*> out;
    for (const ToolRow& row : rows) out.emplace(row.name, &row);
    return out;
  }();
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}

// Returns a copy of the entry, so the caller may change it, for instance to tidy its schema,
// without touching the listing. The search is linear and takes the first entry that matches.
json row_entry(const ToolRow& row, const json& listing) {
  // The null pointer becomes a JSON null, the same result as for a name that isn't found, so a
  // caller has one case to test.
  if (!listing.is_array()) return nullptr;
  for (const json& entry : listing)
    if (entry.is_object()) {
      // Entries without a name, or with one that is no string, are passed over. The type test must
      // stay in front of get_ref, which throws when the value is of another type.
      auto it = entry.find("name");
      if (it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == row.name)
        return entry;
    }
  // Reached when the listing has no entry for the row, as when a tool is renamed in its module but
  // not in the table.
  return nullptr;
}

}  // namespace qm_mcp::dispatch
