#include "lists/command_list.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/review.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/library/assets/relabel.hpp"
#include "qm/library/projects/list_entry.hpp"
#include "records/assistant_reply.hpp"
#include "records/click_rect.hpp"
#include "records/preview_records.hpp"
#include "records/export_request.hpp"
#include "records/pass_info.hpp"
#include "records/project_view.hpp"
#include "records/edit_reply.hpp"
#include "records/preview_readings.hpp"
#include "records/review_status.hpp"
#include "records/screenshot_answers.hpp"
#include "records/agent_status.hpp"
#include "records/chat_line.hpp"
#include "records/shot_entry.hpp"

namespace qm_desktop::lists {

namespace {

namespace rec = qm_core::rec;

constexpr Presence req = Presence::required;
constexpr Presence opt = Presence::optional;

constexpr const rec::TypeOps* k_text = rec::ops<std::string>();
constexpr const rec::TypeOps* k_bool = rec::ops<bool>();
constexpr const rec::TypeOps* k_u32 = rec::ops<std::uint32_t>();
constexpr const rec::TypeOps* k_u64 = rec::ops<std::uint64_t>();
constexpr const rec::TypeOps* k_i64 = rec::ops<std::int64_t>();
constexpr const rec::TypeOps* k_number = rec::ops<double>();
constexpr const rec::TypeOps* k_id = rec::ops<rec::Uuid>();
constexpr const rec::TypeOps* k_texts = rec::ops<std::vector<std::string>>();
constexpr const rec::TypeOps* k_ids = rec::ops<std::vector<rec::Uuid>>();
constexpr const rec::TypeOps* k_text_map = rec::ops<std::map<std::string, std::string>>();
// Any JSON value, passed on unread; also the records whose readers come with their commands'
// bodies in later builds.
constexpr const rec::TypeOps* k_json = rec::ops<rec::JsonValue>();
constexpr const rec::TypeOps* k_call = rec::ops<qm_core::commands::CommandCall>();
constexpr const rec::TypeOps* k_calls = rec::ops<std::vector<qm_core::commands::CommandCall>>();
constexpr const rec::TypeOps* k_review_set = rec::ops<qm_core::edit::ReviewSet>();
constexpr const rec::TypeOps* k_review_finish = rec::ops<qm_core::edit::ReviewFinish>();
constexpr const rec::TypeOps* k_relabel = rec::ops<qm_library::assets::Relabel>();
constexpr const rec::TypeOps* k_rects = rec::ops<std::vector<records::ClickRect>>();
constexpr const rec::TypeOps* k_stage_rect = rec::ops<preview::StageRect>();
constexpr const rec::TypeOps* k_size = rec::ops<std::array<std::uint32_t, 2>>();
constexpr const rec::TypeOps* k_rgb = rec::ops<std::array<float, 3>>();
constexpr const rec::TypeOps* k_layout = rec::ops<preview::ViewportLayout>();
constexpr const rec::TypeOps* k_ghosts = rec::ops<preview::Ghosts>();
constexpr const rec::TypeOps* k_loop_span = rec::ops<preview::LoopSpan>();
constexpr const rec::TypeOps* k_quality = rec::ops<preview::PreviewQuality>();
constexpr const rec::TypeOps* k_export_request = rec::ops<records::ExportRequest>();
constexpr const rec::TypeOps* k_queue_request = rec::ops<records::QueueRequest>();

// The records bodies answer.
constexpr const rec::TypeOps* k_project = rec::ops<qm_core::model::project::Project>();
constexpr const rec::TypeOps* k_project_entry = rec::ops<qm_library::projects::ProjectListEntry>();
constexpr const rec::TypeOps* k_media_ref = rec::ops<qm_core::model::media::MediaRef>();
constexpr const rec::TypeOps* k_assistant_reply = rec::ops<records::AssistantReply>();
constexpr const rec::TypeOps* k_pass_info = rec::ops<records::PassInfo>();
constexpr const rec::TypeOps* k_pass_render = rec::ops<records::PassRender>();
constexpr const rec::TypeOps* k_project_view = rec::ops<records::ProjectView>();
constexpr const rec::TypeOps* k_edit_reply = rec::ops<records::EditReply>();
constexpr const rec::TypeOps* k_levels = rec::ops<std::optional<records::PreviewLevels>>();
constexpr const rec::TypeOps* k_stats = rec::ops<std::optional<records::PreviewStats>>();
constexpr const rec::TypeOps* k_review_status = rec::ops<records::ReviewStatus>();
constexpr const rec::TypeOps* k_screenshot_file = rec::ops<records::ScreenshotFile>();
constexpr const rec::TypeOps* k_screenshot_edited = rec::ops<records::ScreenshotEdited>();
constexpr const rec::TypeOps* k_screenshot_stepped = rec::ops<records::ScreenshotStepped>();
constexpr const rec::TypeOps* k_mcp_info = rec::ops<records::McpInfo>();
constexpr const rec::TypeOps* k_chat = rec::ops<std::vector<records::ChatLine>>();
constexpr const rec::TypeOps* k_shots = rec::ops<std::vector<records::ShotEntry>>();
constexpr const rec::TypeOps* k_settings = rec::ops<std::map<std::string, rec::JsonValue>>();

constexpr Param activate_source_window[] = {{"id", k_text, req}};
constexpr Param agent_folder_add[] = {{"path", k_text, req}, {"write", k_bool, req}};
constexpr Param agent_folder_answer[] = {
    {"id", k_u64, req}, {"answer", k_text, req}, {"write", k_bool, req}};
constexpr Param agent_folder_remove[] = {{"path", k_text, req}};
constexpr Param agent_folder_set_write[] = {{"path", k_text, req}, {"write", k_bool, req}};
constexpr Param ai_key_delete[] = {{"provider", k_text, req}};
constexpr Param ai_key_set[] = {{"provider", k_text, req}, {"key", k_text, req}};
constexpr Param ai_key_status[] = {{"provider", k_text, req}};
constexpr Param ai_keys_status[] = {{"providers", k_texts, req}};
constexpr Param ai_media_run[] = {{"tool", k_text, req}, {"args", k_json, req}};
constexpr Param app_self_check_save[] = {{"path", k_text, req}};
constexpr Param asset_library_add[] = {
    {"paths", k_texts, req}, {"brand", k_text, opt}, {"folder", k_text, opt}};
constexpr Param asset_library_delete[] = {{"paths", k_texts, req}};
constexpr Param asset_library_move[] = {{"paths", k_texts, req}, {"folder", k_text, req}};
constexpr Param asset_library_new_folder[] = {{"name", k_text, req}};
constexpr Param asset_library_relabel[] = {{"paths", k_texts, req}, {"change", k_relabel, req}};
constexpr Param asset_library_used_by[] = {{"path", k_text, req}};
constexpr Param assistant_attach_file[] = {{"path", k_text, req}};
constexpr Param assistant_chat_save[] = {{"messages", k_chat, req}};
constexpr Param assistant_save_image[] = {{"data", k_text, req}, {"ext", k_text, req}};
constexpr Param assistant_send[] = {{"text", k_text, req},     {"model", k_text, opt},
                                    {"effort", k_text, opt},   {"images", k_texts, opt},
                                    {"provider", k_text, opt}, {"review", k_bool, opt}};
constexpr Param assistant_video_poster[] = {{"path", k_text, req}};
constexpr Param background_pixels[] = {{"id", k_text, req}, {"max", k_u32, req}};
constexpr Param beats_detect[] = {{"args", k_json, req}};
constexpr Param brand_from_website[] = {{"url", k_text, req}};
constexpr Param brand_kit_add_character[] = {{"kit", k_text, req}, {"path", k_text, req}};
constexpr Param brand_kit_add_lut[] = {{"kit", k_text, req}, {"path", k_text, req}};
constexpr Param brand_kit_delete[] = {{"name", k_text, req}};
constexpr Param brand_kit_export[] = {{"name", k_text, req}, {"dest", k_text, req}};
constexpr Param brand_kit_import[] = {{"path", k_text, req}};
constexpr Param brand_kit_save[] = {{"brand", k_json, req}, {"previous", k_text, opt}};
constexpr Param broll_generate[] = {{"args", k_json, req}};
constexpr Param camera_bubble_chunk[] = {
    {"path", k_text, req}, {"offset", k_u64, req}, {"data", k_text, req}};
constexpr Param camera_bubble_done[] = {{"path", k_text, req}};
constexpr Param camera_bubble_failed[] = {{"error", k_text, req}};
constexpr Param camera_bubble_started[] = {{"ms", k_i64, req}};
constexpr Param caption_style_delete[] = {{"name", k_text, req}};
constexpr Param caption_style_rename[] = {{"from", k_text, req}, {"to", k_text, req}};
constexpr Param caption_style_save[] = {{"name", k_text, req}, {"clipId", k_id, req}};
constexpr Param caption_style_thumbnail[] = {{"name", k_text, req}, {"text", k_text, req}};
constexpr Param captions_export[] = {{"format", k_text, req}};
constexpr Param capture_device_preview[] = {{"id", k_text, req}};
constexpr Param capture_login_remove[] = {{"name", k_text, req}};
constexpr Param capture_login_save[] = {{"name", k_text, req},
                                        {"site", k_text, req},
                                        {"username", k_text, req},
                                        {"password", k_text, req}};
constexpr Param capture_mic_level[] = {{"device", k_text, opt}};
constexpr Param capture_pause[] = {{"paused", k_bool, req}};
constexpr Param capture_set_mic_level[] = {{"device", k_text, opt}, {"level", k_number, req}};
constexpr Param capture_start[] = {{"options", k_json, req},
                                   {"defaults", k_json, opt},
                                   {"camera", k_text, opt},
                                   {"broll", k_text, opt},
                                   {"brollArea", k_json, opt}};
constexpr Param capture_thumbnails[] = {{"ids", k_texts, req}};
constexpr Param character_frames[] = {{"path", k_text, req}};
constexpr Param code_pictures[] = {{"paths", k_texts, req}};
constexpr Param code_preview_file[] = {{"html", k_text, req}};
constexpr Param color_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
constexpr Param command_batch[] = {
    {"label", k_text, req}, {"calls", k_calls, req}, {"merge", k_text, opt}};
constexpr Param command_execute[] = {{"call", k_call, req}, {"merge", k_text, opt}};
constexpr Param countdown_keys[] = {{"on", k_bool, req}, {"seconds", k_u32, opt}};
constexpr Param cover_capture[] = {{"timeUs", k_i64, req}};
constexpr Param cursor_import[] = {{"path", k_text, req}};
constexpr Param dialog_dir[] = {{"kind", k_text, req}, {"last", k_text, opt}};
constexpr Param emoji_pictures[] = {{"look", k_text, req}, {"keys", k_texts, req}};
constexpr Param export_batch[] = {{"request", k_queue_request, req}};
constexpr Param export_frame[] = {{"timeUs", k_i64, req},
                                  {"width", k_u32, req},
                                  {"zooms", k_bool, opt},
                                  {"aspect", k_text, opt},
                                  {"reframe", rec::ops<records::ReframeMode>(), opt},
                                  {"onlyClip", k_text, opt},
                                  {"checker", k_bool, opt},
                                  {"loopSpan", k_loop_span, opt}};
constexpr Param export_start[] = {{"request", k_export_request, req}};
// Without an id: the running export.
constexpr Param export_cancel[] = {{"id", k_u64, opt}};
constexpr Param export_still[] = {
    {"name", k_text, req}, {"timeUs", k_i64, req}, {"width", k_u32, req}, {"height", k_u32, req}};
constexpr Param figma_import[] = {{"url", k_text, req}};
constexpr Param find_subjects[] = {{"args", k_json, req}};
constexpr Param follow_track[] = {{"args", k_json, req}};
constexpr Param font_packs_for_interface[] = {{"locale", k_text, req}};
constexpr Param font_packs_remove[] = {{"family", k_text, req}};
constexpr Param font_packs_use_system[] = {{"ids", k_texts, req}, {"on", k_bool, req}};
constexpr Param fonts_install[] = {{"family", k_text, req}};
constexpr Param fonts_remove[] = {{"family", k_text, req}};
constexpr Param fonts_search[] = {{"query", k_text, req}, {"category", k_text, opt}};
constexpr Param freeze_frame_picture[] = {{"clipId", k_id, req}, {"at", k_i64, req}};
constexpr Param group_poster[] = {{"groupId", k_text, req}, {"at", k_i64, opt}};
constexpr Param kiv_pass_copy[] = {{"path", k_text, req}};
constexpr Param kiv_pass_render[] = {
    {"format", k_json, req}, {"text", k_json, req}, {"palette", k_json, opt}};
constexpr Param kiv_pass_save[] = {{"from", k_text, req}, {"to", k_text, req}};
constexpr Param kiv_pass_set[] = {{"palette", k_json, opt},
                                  {"shuffle", k_bool, opt},
                                  {"name", k_text, opt},
                                  {"discoverySeen", k_bool, opt}};
constexpr Param kiv_pass_stage_video[] = {
    {"format", k_json, req}, {"text", k_json, req}, {"palette", k_json, opt}};
constexpr Param kiv_pass_video_start[] = {{"format", k_json, req}, {"text", k_json, req}};
constexpr Param language_install[] = {{"locale", k_text, req}};
constexpr Param language_list[] = {{"force", k_bool, opt}};
constexpr Param language_load[] = {{"locale", k_text, req}};
constexpr Param language_remove[] = {{"locale", k_text, req}};
constexpr Param lut_import[] = {{"path", k_text, req}, {"name", k_text, opt}};
constexpr Param mask_track[] = {{"args", k_json, req}};
constexpr Param mcp_activity[] = {{"limit", k_i64, opt}};
constexpr Param media_download[] = {{"url", k_text, req}};
constexpr Param media_import_files[] = {{"paths", k_texts, req}};
constexpr Param media_link_ok[] = {{"url", k_text, req}};
constexpr Param media_proxy_remake[] = {{"mediaIds", k_ids, req}};
constexpr Param media_remove_unused[] = {{"ids", k_ids, req}};
constexpr Param media_shot_frame[] = {
    {"clipId", k_text, req}, {"commands", k_json, req}, {"at", k_i64, req}};
constexpr Param mix_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
constexpr Param multicam_sync[] = {{"groupId", k_text, req}};
constexpr Param music_place[] = {{"tool", k_text, req}, {"args", k_json, req}};
constexpr Param open_privacy_settings[] = {{"pane", k_text, req}};
constexpr Param open_project_close[] = {{"path", k_text, req}};
constexpr Param open_project_switch[] = {{"path", k_text, req}};
constexpr Param permission_request[] = {{"kind", k_text, req}};
constexpr Param person_prepare[] = {{"args", k_json, req}};
constexpr Param preset_frame[] = {{"presetId", k_text, req},
                                  {"values", k_json, req},
                                  {"target", k_text, opt},
                                  {"at", k_i64, req}};
constexpr Param preset_poster[] = {{"presetId", k_text, req}};
constexpr Param preset_tile_frame[] = {{"presetId", k_text, req}, {"at", k_i64, req}};
constexpr Param presets_folder_set[] = {{"path", k_text, req}};
constexpr Param preview_attach[] = {{"rect", k_stage_rect, req},
                                    {"clip", k_stage_rect, opt},
                                    {"maxSize", k_size, opt},
                                    {"background", k_rgb, opt},
                                    {"timeUs", k_i64, req}};
constexpr Param preview_caption_sample[] = {{"sample", k_json, opt}};
constexpr Param preview_frame[] = {{"after", k_u64, req}};
constexpr Param preview_ghosts[] = {{"ghosts", k_ghosts, opt}};
constexpr Param preview_layout[] = {{"layout", k_layout, opt}};
constexpr Param preview_levels[] = {{"timeUs", k_i64, req}};
constexpr Param preview_live[] = {{"project", k_json, opt}};
constexpr Param preview_loop_span[] = {{"span", k_loop_span, opt}};
constexpr Param preview_phone_check[] = {{"on", k_bool, req}};
constexpr Param preview_play[] = {{"playing", k_bool, req}};
constexpr Param preview_scrub_sound[] = {{"on", k_bool, req}};
constexpr Param preview_seek[] = {{"timeUs", k_i64, req}};
constexpr Param preview_selection[] = {{"clipId", k_id, opt}};
constexpr Param preview_set_quality[] = {{"quality", k_quality, req}};
constexpr Param preview_short[] = {{"shortId", k_id, opt}};
constexpr Param preview_use_proxies[] = {{"on", k_bool, req}};
constexpr Param privacy_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
constexpr Param project_duplicate[] = {{"path", k_text, req}};
constexpr Param project_new[] = {{"title", k_text, req}, {"aspect", k_text, opt}};
constexpr Param project_open[] = {{"path", k_text, req}};
constexpr Param project_rename[] = {{"path", k_text, req}, {"title", k_text, req}};
constexpr Param project_set_title[] = {{"title", k_text, req}};
constexpr Param project_trash[] = {{"path", k_text, req}};
constexpr Param remove_background[] = {{"args", k_json, req}};
constexpr Param reveal_in_finder[] = {{"path", k_text, req}, {"background", k_bool, opt}};
constexpr Param review_finish[] = {{"call", k_review_finish, req}};
constexpr Param review_set[] = {{"call", k_review_set, req}};
constexpr Param review_status[] = {{"reviewId", k_i64, opt}};
constexpr Param rive_describe[] = {{"path", k_text, req}};
constexpr Param screenshot_command[] = {
    {"path", k_text, req}, {"label", k_text, req}, {"calls", k_json, req}, {"merge", k_text, opt}};
constexpr Param screenshot_export_done[] = {
    {"id", k_u64, req}, {"file", k_json, opt}, {"error", k_text, opt}};
constexpr Param screenshot_history[] = {{"path", k_text, req}, {"redo", k_bool, req}};
constexpr Param screenshot_open[] = {
    {"path", k_text, req}, {"width", k_u32, opt}, {"height", k_u32, opt}};
constexpr Param screenshot_read[] = {{"path", k_text, req}};
constexpr Param screenshot_take[] = {{"mode", k_text, req}};
constexpr Param screenshot_trash[] = {{"path", k_text, req}};
constexpr Param settings_set[] = {{"key", k_text, req}, {"value", k_json, req}};
constexpr Param shorts_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
constexpr Param shot_copy[] = {{"path", k_text, req}};
constexpr Param shot_delete[] = {{"path", k_text, req}};
constexpr Param shot_drag_out[] = {{"path", k_text, req}};
constexpr Param shot_duplicate[] = {{"path", k_text, req}};
constexpr Param shot_export[] = {{"path", k_text, req}, {"dest", k_text, req}};
constexpr Param shot_fetch[] = {{"path", k_text, req}};
constexpr Param shot_file_poster[] = {
    {"path", k_text, req}, {"values", k_json, opt}, {"at", k_i64, opt}};
constexpr Param shot_import[] = {{"src", k_text, req}};
constexpr Param shot_load[] = {{"path", k_text, req}, {"values", k_text_map, opt}};
constexpr Param shot_move[] = {{"path", k_text, req}, {"folder", k_text, opt}};
constexpr Param shot_poster[] = {{"recipe", k_text, req}};
constexpr Param shot_save[] = {{"groupId", k_text, req},
                               {"name", k_text, req},
                               {"useWhen", k_text, opt},
                               {"variables", k_json, opt},
                               {"folder", k_text, opt}};
constexpr Param shot_save_as[] = {{"path", k_text, req}, {"dest", k_text, req}};
constexpr Param shot_shapes[] = {{"groupId", k_text, req}};
constexpr Param shot_update[] = {
    {"path", k_text, req}, {"name", k_text, req}, {"useWhen", k_text, opt}};
constexpr Param slow_motion_status[] = {{"clipId", k_id, req}};
constexpr Param sound_generate[] = {{"args", k_json, req}};
constexpr Param sound_play[] = {{"path", k_text, req}};
constexpr Param sound_preview[] = {
    {"preset", k_text, req}, {"pitch", k_number, opt}, {"seed", k_u32, opt}};
constexpr Param speaker_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
constexpr Param speech_cleanup_plan[] = {{"request", k_json, req}};
constexpr Param stabilize_pick_frame[] = {{"clipId", k_id, req}, {"timeUs", k_i64, req}};
constexpr Param stabilize_status[] = {{"mediaId", k_id, req}, {"clipId", k_id, opt}};
constexpr Param storage_cache_move[] = {{"folder", k_text, opt}};
constexpr Param storage_clear[] = {{"path", k_text, opt}};
constexpr Param storyboard_decide[] = {{"call", k_json, req}};
constexpr Param storyboard_edit[] = {{"call", k_json, req}};
constexpr Param subject_labels[] = {{"path", k_text, req}};
constexpr Param subject_prepare[] = {{"args", k_json, req}};
constexpr Param template_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
constexpr Param transcribe_media[] = {{"args", k_json, req}};
constexpr Param transition_effect_import[] = {{"path", k_text, req}};
constexpr Param transition_effect_preview[] = {
    {"path", k_text, opt}, {"id", k_text, opt}, {"variant", k_i64, opt}};
constexpr Param tray_set_labels[] = {{"labels", k_text_map, req},
                                     {"accelerators", k_text_map, req}};
constexpr Param version_go_back[] = {{"keepCopies", k_texts, req}};
constexpr Param voice_list[] = {{"engine", k_text, req}};
constexpr Param voiceover_generate[] = {{"args", k_json, req}};
constexpr Param voiceover_start[] = {{"atUs", k_i64, req}};
constexpr Param window_click_shape[] = {{"label", k_text, req}, {"rects", k_rects, opt}};
constexpr Param window_click_through[] = {{"label", k_text, req}, {"on", k_bool, req}};
constexpr Param window_set_rtl[] = {{"rtl", k_bool, req}};

constexpr CommandSpec commands[] = {
    {"activate_source_window", Mode::inline_call, activate_source_window},
    {"agent_folder_add", Mode::inline_call, agent_folder_add},
    {"agent_folder_answer", Mode::inline_call, agent_folder_answer},
    {"agent_folder_remove", Mode::inline_call, agent_folder_remove},
    {"agent_folder_set_write", Mode::inline_call, agent_folder_set_write},
    {"agent_folders_list", Mode::inline_call, {}},
    {"ai_key_delete", Mode::inline_call, ai_key_delete},
    {"ai_key_set", Mode::inline_call, ai_key_set},
    {"ai_key_status", Mode::inline_call, ai_key_status},
    {"ai_keys_status", Mode::inline_call, ai_keys_status},
    {"ai_media_run", Mode::task, ai_media_run},
    {"ai_media_status", Mode::inline_call, {}},
    {"announcements_list", Mode::inline_call, {}},
    {"app_self_check", Mode::task, {}},
    {"app_self_check_save", Mode::task, app_self_check_save},
    {"asset_library", Mode::task, {}},
    {"asset_library_add", Mode::inline_call, asset_library_add},
    {"asset_library_delete", Mode::inline_call, asset_library_delete},
    {"asset_library_move", Mode::inline_call, asset_library_move},
    {"asset_library_new_folder", Mode::inline_call, asset_library_new_folder},
    {"asset_library_relabel", Mode::inline_call, asset_library_relabel},
    {"asset_library_used_by", Mode::task, asset_library_used_by},
    {.name = "assistant_attach_file",
     .mode = Mode::task,
     .params = assistant_attach_file,
     .answer = k_text},
    {.name = "assistant_chat_load", .mode = Mode::task, .answer = k_chat},
    {"assistant_chat_save", Mode::inline_call, assistant_chat_save},
    {"assistant_chats_clear", Mode::inline_call, {}},
    {"assistant_local_models", Mode::task, {}},
    {"assistant_models", Mode::inline_call, {}},
    {"assistant_reset", Mode::inline_call, {}},
    {.name = "assistant_save_image",
     .mode = Mode::task,
     .params = assistant_save_image,
     .answer = k_text},
    {.name = "assistant_send",
     .mode = Mode::task,
     .params = assistant_send,
     .answer = k_assistant_reply},
    {"assistant_stop", Mode::inline_call, {}},
    {.name = "assistant_undo_last", .mode = Mode::inline_call, .answer = k_u64},
    {"assistant_video_poster", Mode::task, assistant_video_poster},
    {"background_pixels", Mode::task, background_pixels},
    {"beats_detect", Mode::task, beats_detect},
    {"brand_from_website", Mode::task, brand_from_website},
    {"brand_kit_add_character", Mode::task, brand_kit_add_character},
    {"brand_kit_add_lut", Mode::task, brand_kit_add_lut},
    {"brand_kit_delete", Mode::inline_call, brand_kit_delete},
    {"brand_kit_export", Mode::task, brand_kit_export},
    {"brand_kit_import", Mode::task, brand_kit_import},
    {"brand_kit_save", Mode::inline_call, brand_kit_save},
    {"brand_kits", Mode::task, {}},
    {"broll_generate", Mode::task, broll_generate},
    {"broll_providers", Mode::inline_call, {}},
    {"camera_bubble_chunk", Mode::inline_call, camera_bubble_chunk},
    {"camera_bubble_done", Mode::inline_call, camera_bubble_done},
    {"camera_bubble_failed", Mode::inline_call, camera_bubble_failed},
    {"camera_bubble_started", Mode::inline_call, camera_bubble_started},
    {"camera_list", Mode::task, {}},
    {"caption_style_delete", Mode::inline_call, caption_style_delete},
    {"caption_style_rename", Mode::inline_call, caption_style_rename},
    {"caption_style_save", Mode::inline_call, caption_style_save},
    {"caption_style_thumbnail", Mode::task, caption_style_thumbnail},
    {"caption_styles_list", Mode::inline_call, {}},
    {"captions_export", Mode::task, captions_export},
    {"capture_device_preview", Mode::task, capture_device_preview},
    {"capture_devices", Mode::task, {}},
    {"capture_discard", Mode::task, {}},
    {"capture_login_remove", Mode::inline_call, capture_login_remove},
    {"capture_login_save", Mode::inline_call, capture_login_save},
    {"capture_logins_list", Mode::inline_call, {}},
    {"capture_mic_level", Mode::task, capture_mic_level},
    {"capture_microphones", Mode::task, {}},
    {"capture_pause", Mode::task, capture_pause},
    {"capture_permission", Mode::inline_call, {}},
    {"capture_recovered", Mode::inline_call, {}},
    {"capture_request_permission", Mode::inline_call, {}},
    {"capture_script_next", Mode::inline_call, {}},
    {"capture_script_state", Mode::inline_call, {}},
    {"capture_script_stop", Mode::inline_call, {}},
    {"capture_set_mic_level", Mode::task, capture_set_mic_level},
    {"capture_sources", Mode::task, {}},
    {"capture_start", Mode::task, capture_start},
    {"capture_status", Mode::inline_call, {}},
    {"capture_stop", Mode::task, {}},
    {"capture_thumbnails", Mode::task, capture_thumbnails},
    {"character_frames", Mode::task, character_frames},
    {"cli_install", Mode::task, {}},
    {"cli_status", Mode::task, {}},
    {"clipboard_files", Mode::task, {}},
    {"code_pictures", Mode::task, code_pictures},
    {"code_preview_file", Mode::task, code_preview_file},
    {"color_sample", Mode::task, {}},
    {"color_tool", Mode::task, color_tool},
    {.name = "command_batch",
     .mode = Mode::inline_call,
     .params = command_batch,
     .answer = k_edit_reply},
    {.name = "command_execute",
     .mode = Mode::inline_call,
     .params = command_execute,
     .answer = k_edit_reply},
    {"countdown_keys", Mode::inline_call, countdown_keys},
    {"cover_capture", Mode::task, cover_capture},
    {"cursor_import", Mode::task, cursor_import},
    {"cursor_library", Mode::task, {}},
    {"dialog_dir", Mode::inline_call, dialog_dir},
    {"emoji_pictures", Mode::task, emoji_pictures},
    {"export_batch", Mode::inline_call, export_batch},
    {"export_cancel", Mode::inline_call, export_cancel},
    {"export_check", Mode::task, {}},
    {"export_frame", Mode::task, export_frame},
    {.name = "export_start", .mode = Mode::inline_call, .params = export_start, .answer = k_text},
    {"export_still", Mode::task, export_still},
    {"figma_import", Mode::task, figma_import},
    {"find_subjects", Mode::task, find_subjects},
    {"follow_track", Mode::task, follow_track},
    {"font_packs_for_interface", Mode::task, font_packs_for_interface},
    {"font_packs_list", Mode::task, {}},
    {"font_packs_remove", Mode::task, font_packs_remove},
    {"font_packs_state", Mode::inline_call, {}},
    {"font_packs_use_system", Mode::task, font_packs_use_system},
    {"fonts_files", Mode::task, {}},
    {"fonts_folder", Mode::inline_call, {}},
    {"fonts_install", Mode::task, fonts_install},
    {"fonts_installed", Mode::inline_call, {}},
    {"fonts_remove", Mode::inline_call, fonts_remove},
    {"fonts_search", Mode::task, fonts_search},
    {.name = "freeze_frame_picture",
     .mode = Mode::task,
     .params = freeze_frame_picture,
     .answer = k_media_ref},
    {"group_poster", Mode::task, group_poster},
    {.name = "history_redo", .mode = Mode::inline_call, .answer = k_edit_reply},
    {.name = "history_undo", .mode = Mode::inline_call, .answer = k_edit_reply},
    {"input_access_status", Mode::task, {}},
    {"kiv_pass_copy", Mode::task, kiv_pass_copy},
    {.name = "kiv_pass_info", .mode = Mode::task, .answer = k_pass_info},
    {.name = "kiv_pass_render",
     .mode = Mode::task,
     .params = kiv_pass_render,
     .answer = k_pass_render},
    {"kiv_pass_save", Mode::task, kiv_pass_save},
    {.name = "kiv_pass_set", .mode = Mode::task, .params = kiv_pass_set, .answer = k_pass_info},
    {"kiv_pass_stage_video", Mode::inline_call, kiv_pass_stage_video},
    {"kiv_pass_video_cancel", Mode::inline_call, {}},
    {"kiv_pass_video_start", Mode::inline_call, kiv_pass_video_start},
    {"language_install", Mode::task, language_install},
    {"language_list", Mode::task, language_list},
    {"language_load", Mode::task, language_load},
    {"language_remove", Mode::task, language_remove},
    {"library_list", Mode::task, {}},
    {"licenses_open", Mode::inline_call, {}},
    {"lut_import", Mode::task, lut_import},
    {"mask_track", Mode::task, mask_track},
    {"mcp_activity", Mode::task, mcp_activity},
    {"mcp_activity_clear", Mode::task, {}},
    {.name = "mcp_info", .mode = Mode::inline_call, .answer = k_mcp_info},
    {"media_clear_thumbnails", Mode::task, {}},
    {"media_download", Mode::task, media_download},
    {"media_download_cancel", Mode::inline_call, {}},
    {"media_find_moved", Mode::task, {}},
    {.name = "media_import_files",
     .mode = Mode::task,
     .params = media_import_files,
     .answer = k_edit_reply},
    {"media_link_ok", Mode::inline_call, media_link_ok},
    {"media_missing", Mode::task, {}},
    {"media_proxies", Mode::task, {}},
    {"media_proxy_remake", Mode::task, media_proxy_remake},
    {.name = "media_remove_unused",
     .mode = Mode::inline_call,
     .params = media_remove_unused,
     .answer = k_edit_reply},
    {"media_shot_frame", Mode::task, media_shot_frame},
    {"media_thumbnails", Mode::task, {}},
    {"media_unused", Mode::task, {}},
    {"media_waveforms", Mode::task, {}},
    {"mix_tool", Mode::task, mix_tool},
    {"multicam_sync", Mode::task, multicam_sync},
    {"music_catalog", Mode::inline_call, {}},
    {"music_place", Mode::task, music_place},
    {"open_privacy_settings", Mode::inline_call, open_privacy_settings},
    {.name = "open_project_close",
     .mode = Mode::task,
     .params = open_project_close,
     .answer = k_project_view},
    {.name = "open_project_switch",
     .mode = Mode::task,
     .params = open_project_switch,
     .answer = k_project_view},
    {"open_projects_list", Mode::task, {}},
    {"permission_request", Mode::task, permission_request},
    {"permissions_status", Mode::task, {}},
    {"person_prepare", Mode::task, person_prepare},
    {"preset_frame", Mode::task, preset_frame},
    {"preset_poster", Mode::task, preset_poster},
    {"preset_tile_frame", Mode::task, preset_tile_frame},
    {"presets_folder_set", Mode::task, presets_folder_set},
    {"preview_attach", Mode::task, preview_attach},
    {"preview_caption_sample", Mode::task, preview_caption_sample},
    {"preview_detach", Mode::task, {}},
    {"preview_frame", Mode::task, preview_frame},
    {"preview_ghosts", Mode::inline_call, preview_ghosts},
    {"preview_layout", Mode::inline_call, preview_layout},
    {.name = "preview_levels",
     .mode = Mode::inline_call,
     .params = preview_levels,
     .answer = k_levels},
    {"preview_live", Mode::inline_call, preview_live},
    {"preview_loop_span", Mode::inline_call, preview_loop_span},
    {"preview_phone_check", Mode::inline_call, preview_phone_check},
    {"preview_play", Mode::inline_call, preview_play},
    {"preview_scale", Mode::inline_call, {}},
    {"preview_scrub_sound", Mode::inline_call, preview_scrub_sound},
    {"preview_seek", Mode::inline_call, preview_seek},
    {"preview_selection", Mode::inline_call, preview_selection},
    {"preview_set_quality", Mode::inline_call, preview_set_quality},
    {"preview_short", Mode::inline_call, preview_short},
    {.name = "preview_stats", .mode = Mode::inline_call, .answer = k_stats},
    {"preview_streamed", Mode::inline_call, {}},
    {"preview_use_proxies", Mode::task, preview_use_proxies},
    {"privacy_stop", Mode::inline_call, {}},
    {"privacy_tool", Mode::task, privacy_tool},
    {.name = "project_duplicate",
     .mode = Mode::inline_call,
     .params = project_duplicate,
     .answer = k_project_entry},
    {.name = "project_get", .mode = Mode::inline_call, .answer = k_project},
    {.name = "project_new", .mode = Mode::inline_call, .params = project_new, .answer = k_project},
    {"project_open", Mode::task, project_open},
    {.name = "project_rename",
     .mode = Mode::inline_call,
     .params = project_rename,
     .answer = k_text},
    {.name = "project_save", .mode = Mode::inline_call, .answer = k_text},
    {.name = "project_set_title",
     .mode = Mode::inline_call,
     .params = project_set_title,
     .answer = k_text},
    {"project_trash", Mode::inline_call, project_trash},
    {"remove_background", Mode::task, remove_background},
    {"reveal_in_finder", Mode::inline_call, reveal_in_finder},
    {.name = "review_finish",
     .mode = Mode::inline_call,
     .params = review_finish,
     .answer = k_edit_reply},
    {.name = "review_set", .mode = Mode::inline_call, .params = review_set, .answer = k_edit_reply},
    {.name = "review_status",
     .mode = Mode::task,
     .params = review_status,
     .answer = k_review_status},
    {"rive_describe", Mode::task, rive_describe},
    {.name = "sample_project_open", .mode = Mode::inline_call, .answer = k_project},
    {.name = "screenshot_command",
     .mode = Mode::task,
     .params = screenshot_command,
     .answer = k_screenshot_edited},
    {"screenshot_copy", Mode::task, {}, true},
    {.name = "screenshot_export",
     .mode = Mode::task,
     .raw_body = true,
     .answer = k_screenshot_file},
    {"screenshot_export_done", Mode::inline_call, screenshot_export_done},
    {.name = "screenshot_history",
     .mode = Mode::task,
     .params = screenshot_history,
     .answer = k_screenshot_stepped},
    {"screenshot_open", Mode::task, screenshot_open},
    {"screenshot_read", Mode::task, screenshot_read},
    {"screenshot_take", Mode::task, screenshot_take},
    {"screenshot_trash", Mode::inline_call, screenshot_trash},
    {"screenshots_list", Mode::task, {}},
    {.name = "settings_get", .mode = Mode::inline_call, .answer = k_settings},
    {"settings_set", Mode::inline_call, settings_set},
    {"shorts_tool", Mode::task, shorts_tool},
    {"shot_copy", Mode::task, shot_copy},
    {"shot_delete", Mode::inline_call, shot_delete},
    {"shot_drag_out", Mode::inline_call, shot_drag_out},
    {"shot_duplicate", Mode::task, shot_duplicate},
    {"shot_export", Mode::inline_call, shot_export},
    {"shot_fetch", Mode::task, shot_fetch},
    {"shot_file_poster", Mode::task, shot_file_poster},
    {"shot_import", Mode::task, shot_import},
    {"shot_load", Mode::inline_call, shot_load},
    {"shot_move", Mode::task, shot_move},
    {"shot_poster", Mode::task, shot_poster},
    {"shot_save", Mode::task, shot_save},
    {"shot_save_as", Mode::task, shot_save_as},
    {"shot_shapes", Mode::task, shot_shapes},
    {"shot_update", Mode::inline_call, shot_update},
    {.name = "shots_list", .mode = Mode::task, .answer = k_shots},
    {"slow_motion_status", Mode::task, slow_motion_status},
    {"sound_generate", Mode::task, sound_generate},
    {"sound_list", Mode::task, {}},
    {"sound_play", Mode::task, sound_play},
    {"sound_preview", Mode::inline_call, sound_preview},
    {"sound_stop", Mode::inline_call, {}},
    {"speaker_tool", Mode::task, speaker_tool},
    {"speech_cleanup_plan", Mode::inline_call, speech_cleanup_plan},
    {"stabilize_pick_frame", Mode::inline_call, stabilize_pick_frame},
    {"stabilize_status", Mode::inline_call, stabilize_status},
    {"storage_cache_location", Mode::task, {}},
    {"storage_cache_move", Mode::task, storage_cache_move},
    {"storage_cache_move_cancel", Mode::inline_call, {}},
    {"storage_clear", Mode::task, storage_clear},
    {"storage_clear_mattes", Mode::task, {}},
    {"storage_clear_models", Mode::task, {}},
    {"storage_clear_pictures", Mode::task, {}},
    {"storage_clear_proxies", Mode::task, {}},
    {"storage_prune", Mode::inline_call, {}},
    {"storage_restart", Mode::inline_call, {}},
    {"storage_usage", Mode::task, {}},
    {"storyboard_decide", Mode::task, storyboard_decide},
    {"storyboard_edit", Mode::task, storyboard_edit},
    {"subject_labels", Mode::task, subject_labels},
    {"subject_prepare", Mode::task, subject_prepare},
    {"system_wallpaper", Mode::task, {}},
    {"take_pending_open", Mode::inline_call, {}},
    {"template_tool", Mode::task, template_tool},
    {"transcribe_media", Mode::task, transcribe_media},
    {"transition_effect_import", Mode::task, transition_effect_import},
    {"transition_effect_preview", Mode::task, transition_effect_preview},
    {"tray_set_labels", Mode::inline_call, tray_set_labels},
    {"update_check", Mode::task, {}},
    {"update_restart", Mode::inline_call, {}},
    {"update_status", Mode::inline_call, {}},
    {"update_wrong_chip", Mode::inline_call, {}},
    {"version_go_back", Mode::task, version_go_back},
    {"version_go_back_cancel", Mode::inline_call, {}},
    {"version_go_back_info", Mode::inline_call, {}},
    {"version_go_back_projects", Mode::task, {}},
    {"version_updates_resume", Mode::task, {}},
    {"voice_list", Mode::task, voice_list},
    {"voiceover_generate", Mode::task, voiceover_generate},
    {"voiceover_start", Mode::inline_call, voiceover_start},
    {"voiceover_stop", Mode::task, {}},
    {"window_click_shape", Mode::inline_call, window_click_shape},
    {"window_click_through", Mode::inline_call, window_click_through},
    {"window_set_rtl", Mode::inline_call, window_set_rtl},
    {"zoom_auto", Mode::task, {}},
};

static_assert(std::ranges::is_sorted(commands, {}, &CommandSpec::name));
static_assert(std::ranges::adjacent_find(commands, {}, &CommandSpec::name) == std::end(commands));
static_assert(std::ranges::all_of(commands, [](const CommandSpec& c) {
  return c.name.size() >= shortest_command_name && c.name.size() <= longest_command_name;
}));

constexpr std::string_view shell_services[] = {
    "shell_app_info", "shell_dialog_open", "shell_dialog_save", "shell_open_path",
    "shell_open_url", "shell_reveal",      "shell_window_open",
};
static_assert(std::ranges::is_sorted(shell_services));

}  // namespace

std::span<const std::string_view> shell_service_names() { return shell_services; }

std::span<const CommandSpec> command_specs() { return commands; }

const CommandSpec* find_command(std::string_view name) {
  if (name.size() < shortest_command_name || name.size() > longest_command_name) return nullptr;
  auto it = std::ranges::lower_bound(commands, name, {}, &CommandSpec::name);
  if (it == std::end(commands) || it->name != name) return nullptr;
  return &*it;
}

}  // namespace qm_desktop::lists
