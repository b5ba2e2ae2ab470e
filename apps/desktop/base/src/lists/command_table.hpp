// The table of the front end's commands as constant data: each command's name, how it runs, the
// arguments the dispatcher reads for it and the record its answer is written as. The command
// list (lists/command_list.hpp) serves it; the floor that gathers the bodies checks against it
// that every command has one.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lists/command_list.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/review.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/ai/site_brand.hpp"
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
#include "qm/languages/language_packs.hpp"
#include "qm/languages/models.hpp"
#include "records/tool_answers.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "records/update_answers.hpp"
#include "records/storage_answers.hpp"
#include "records/media_answers.hpp"
#include "records/asset_answers.hpp"
#include "qm/core/actions/saved_caption_style.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"
#include "records/agent_answers.hpp"
#include "records/capture_answers.hpp"

namespace qm_desktop::lists::table {

namespace rec = qm_core::rec;

// Each parameter row below states its presence although Param defaults to required, so a reader
// needn't know the default to tell which arguments a call may leave out.
inline constexpr Presence req = Presence::required;
inline constexpr Presence opt = Presence::optional;

// A form is a pointer to the TypeOps of one C++ type, and that type settles how a value is read as
// an argument or written as an answer. The pointers are constant expressions, which lets the
// parameter rows and the command table be constexpr. The plain forms serve both directions: k_text
// reads the path of shot_copy and is also what export_start answers.
inline constexpr const rec::TypeOps* k_text = rec::ops<std::string>();
inline constexpr const rec::TypeOps* k_bool = rec::ops<bool>();
// Holds 0 to 4,294,967,295. It serves widths and heights, the countdown's seconds and a seed; an
// argument that may be negative needs k_i64 instead.
inline constexpr const rec::TypeOps* k_u32 = rec::ops<std::uint32_t>();
// Read for the offset of a camera chunk and for the numeric ids of agent_folder_answer,
// export_cancel and screenshot_export_done; written as the answer of storage_clear and its four
// narrower variants. The same key id is plain text in other commands, such as background_pixels.
inline constexpr const rec::TypeOps* k_u64 = rec::ops<std::uint64_t>();
// Signed, so a negative timeUs, at or limit fits the form. A Param holds a key, a form and a
// presence but no range, so a bound on the value has to be kept by the body.
inline constexpr const rec::TypeOps* k_i64 = rec::ops<std::int64_t>();
inline constexpr const rec::TypeOps* k_number = rec::ops<double>();
// A key has no form of its own. clipId is read as a Uuid for caption_style_save and
// slow_motion_status but as plain text for media_shot_frame, and groupId is text wherever it is
// taken. Look at the command's own row before sharing code between two of them.
inline constexpr const rec::TypeOps* k_id = rec::ops<rec::Uuid>();
// A vector keeps the order sent and any repeats, so a body that must treat a path once has to drop
// the repeats itself. The same goes for k_ids.
inline constexpr const rec::TypeOps* k_texts = rec::ops<std::vector<std::string>>();
inline constexpr const rec::TypeOps* k_ids = rec::ops<std::vector<rec::Uuid>>();
// A std::map holds one value per key and walks its keys in sorted order, so the order in which the
// page wrote the entries is lost.
inline constexpr const rec::TypeOps* k_text_map = rec::ops<std::map<std::string, std::string>>();
// Any JSON value, passed on unread; also the records whose readers come with their commands'
// bodies in later builds.
inline constexpr const rec::TypeOps* k_json = rec::ops<rec::JsonValue>();
// Calls on the project are read straight into the command record, unlike the calls of
// screenshot_command, which stay plain JSON under k_json.
inline constexpr const rec::TypeOps* k_call = rec::ops<qm_core::commands::CommandCall>();
// An empty list fits this form too, so the table doesn't rule out a command_batch with no calls.
inline constexpr const rec::TypeOps* k_calls =
    rec::ops<std::vector<qm_core::commands::CommandCall>>();
// review_set and review_finish both send their record under the key call, but the two records are
// different types. The form has to be chosen by command, not by key.
inline constexpr const rec::TypeOps* k_review_set = rec::ops<qm_core::edit::ReviewSet>();
inline constexpr const rec::TypeOps* k_review_finish = rec::ops<qm_core::edit::ReviewFinish>();
inline constexpr const rec::TypeOps* k_relabel = rec::ops<qm_library::assets::Relabel>();
// The list is one value, and window_click_shape takes it as an optional argument: a call without
// rects and a call with an empty list are two different inputs.
inline constexpr const rec::TypeOps* k_rects = rec::ops<std::vector<records::ClickRect>>();
inline constexpr const rec::TypeOps* k_stage_rect = rec::ops<records::StageRect>();
// The length is part of the type: two numbers, as in a maxSize of [1280, 720]. A vector would take
// any length and leave the count for the body to check.
inline constexpr const rec::TypeOps* k_size = rec::ops<std::array<std::uint32_t, 2>>();
// Stored in single precision, so a value such as 0.1 is rounded to the nearest float and shouldn't
// be compared for equality with the double the page sent.
inline constexpr const rec::TypeOps* k_rgb = rec::ops<std::array<float, 3>>();
inline constexpr const rec::TypeOps* k_layout = rec::ops<records::ViewportLayout>();
inline constexpr const rec::TypeOps* k_ghosts = rec::ops<records::Ghosts>();
inline constexpr const rec::TypeOps* k_loop_span = rec::ops<records::LoopSpan>();
inline constexpr const rec::TypeOps* k_quality = rec::ops<records::PreviewQuality>();
// export_start and export_batch both use the key request, this record for the first and
// QueueRequest for the second, so one request object isn't interchangeable between them.
inline constexpr const rec::TypeOps* k_export_request = rec::ops<records::ExportRequest>();
inline constexpr const rec::TypeOps* k_queue_request = rec::ops<records::QueueRequest>();

// What bodies answer: a record, null (`k_nothing`), or a tool's own answer passed on as it
// came (`k_free`, any JSON).
inline constexpr const rec::TypeOps* k_nothing = rec::ops<std::monostate>();
// answers_any_json compares a row's record with this pointer, so a row counts as any JSON by the
// form it names, not by what its body returns. k_json has the same C++ type, but the rows use that
// name for arguments. k_bytes below is this very pointer: answers_any_json is true for
// background_pixels and export_frame as well, and the form alone can't tell bytes from JSON.
inline constexpr const rec::TypeOps* k_free = rec::ops<rec::JsonValue>();
// A picture's or a file's bytes, not JSON (the page reads them with invokeBytes).
inline constexpr const rec::TypeOps* k_bytes = k_free;
// Lets a body answer that there is no text: caption_style_thumbnail, color_sample, fonts_folder
// and system_wallpaper use it. An empty string is a value and differs from none, so a caller has
// to tell the two apart.
inline constexpr const rec::TypeOps* k_maybe_text = rec::ops<std::optional<std::string>>();
// project_get, project_new and sample_project_open answer through this form, so a change in how
// Project is written reaches all three. project_open doesn't use it; its row names k_free.
inline constexpr const rec::TypeOps* k_project = rec::ops<qm_core::model::project::Project>();
inline constexpr const rec::TypeOps* k_project_entry =
    rec::ops<qm_library::projects::ProjectListEntry>();
inline constexpr const rec::TypeOps* k_media_ref = rec::ops<qm_core::model::media::MediaRef>();
inline constexpr const rec::TypeOps* k_assistant_reply = rec::ops<records::AssistantReply>();
// Answered by kiv_pass_info and by kiv_pass_set, so the page reads one record whether it asked for
// the state or changed it.
inline constexpr const rec::TypeOps* k_pass_info = rec::ops<records::PassInfo>();
inline constexpr const rec::TypeOps* k_pass_render = rec::ops<records::PassRender>();
inline constexpr const rec::TypeOps* k_project_view = rec::ops<records::ProjectView>();
// Shared by eight commands: command_batch, command_execute, history_redo, history_undo,
// media_import_files, media_remove_unused, review_finish and review_set. A field added to or
// dropped from EditReply changes the answer of them all.
inline constexpr const rec::TypeOps* k_edit_reply = rec::ops<records::EditReply>();
// The optional is part of the form, so preview_levels can answer without a record; k_stats does
// the same for preview_stats.
inline constexpr const rec::TypeOps* k_levels = rec::ops<std::optional<records::PreviewLevels>>();
inline constexpr const rec::TypeOps* k_stats = rec::ops<std::optional<records::PreviewStats>>();
inline constexpr const rec::TypeOps* k_review_status = rec::ops<records::ReviewStatus>();
// ScreenshotFile is answered in three shapes: alone by screenshot_export, in a list by
// screenshots_list (k_screenshot_files) and as an optional by screenshot_take
// (k_maybe_screenshot). A change to the record reaches all three.
inline constexpr const rec::TypeOps* k_screenshot_file = rec::ops<records::ScreenshotFile>();
inline constexpr const rec::TypeOps* k_screenshot_edited = rec::ops<records::ScreenshotEdited>();
inline constexpr const rec::TypeOps* k_screenshot_stepped = rec::ops<records::ScreenshotStepped>();
inline constexpr const rec::TypeOps* k_mcp_info = rec::ops<records::McpInfo>();
// Used in both directions: assistant_chat_load answers it and assistant_chat_save reads it as
// messages. ChatLine therefore has to be readable as well as writable, and a change to it touches
// both calls at once.
inline constexpr const rec::TypeOps* k_chat = rec::ops<std::vector<records::ChatLine>>();
inline constexpr const rec::TypeOps* k_shots = rec::ops<std::vector<records::ShotEntry>>();
// Each value stays any JSON, which matches settings_set, where value is read with k_json. The map
// has no fixed set of keys, so a missing setting shows as a missing key and not as an error of the
// form.
inline constexpr const rec::TypeOps* k_settings = rec::ops<std::map<std::string, rec::JsonValue>>();
// language_install and language_load answer the same record, so a caller that has just installed a
// pack holds its contents without a second call.
inline constexpr const rec::TypeOps* k_language_pack = rec::ops<qm_languages::LanguagePack>();
inline constexpr const rec::TypeOps* k_language_rows =
    rec::ops<std::vector<qm_languages::LanguageRow>>();
inline constexpr const rec::TypeOps* k_model_catalog = rec::ops<qm_languages::models::Catalog>();
inline constexpr const rec::TypeOps* k_screenshot_files =
    rec::ops<std::vector<records::ScreenshotFile>>();
inline constexpr const rec::TypeOps* k_maybe_screenshot =
    rec::ops<std::optional<records::ScreenshotFile>>();
inline constexpr const rec::TypeOps* k_music = rec::ops<std::vector<records::MusicItem>>();
inline constexpr const rec::TypeOps* k_sounds = rec::ops<std::vector<records::SoundItem>>();
inline constexpr const rec::TypeOps* k_voices = rec::ops<std::vector<records::Voice>>();
inline constexpr const rec::TypeOps* k_local_models = rec::ops<std::vector<records::LocalModel>>();
inline constexpr const rec::TypeOps* k_open_projects =
    rec::ops<std::vector<records::OpenProject>>();
inline constexpr const rec::TypeOps* k_library = rec::ops<records::LibraryListing>();
inline constexpr const rec::TypeOps* k_site_brand = rec::ops<qm_ai::site::SiteBrand>();
// This form, k_stabilize, k_slow_motion, k_recovered and k_script_state wrap their record in
// std::optional. A caller has to handle an answer without a record as a normal outcome, apart from
// a failed call.
inline constexpr const rec::TypeOps* k_picked_frame =
    rec::ops<std::optional<records::PickedFrame>>();
inline constexpr const rec::TypeOps* k_stabilize =
    rec::ops<std::optional<records::StabilizeStatus>>();
inline constexpr const rec::TypeOps* k_input_access = rec::ops<records::InputAccess>();
inline constexpr const rec::TypeOps* k_permissions = rec::ops<records::RecordingPermissions>();
inline constexpr const rec::TypeOps* k_self_check = rec::ops<records::SelfCheck>();
inline constexpr const rec::TypeOps* k_lut = rec::ops<qm_core::model::clip::LutRef>();
inline constexpr const rec::TypeOps* k_update_state = rec::ops<records::UpdateState>();
inline constexpr const rec::TypeOps* k_notices = rec::ops<std::vector<records::NoticeItem>>();
inline constexpr const rec::TypeOps* k_at_risk = rec::ops<std::vector<records::ProjectAtRisk>>();
inline constexpr const rec::TypeOps* k_go_back_info = rec::ops<records::GoBackInfo>();
inline constexpr const rec::TypeOps* k_manual_install = rec::ops<records::ManualInstall>();
inline constexpr const rec::TypeOps* k_storage_usage = rec::ops<records::StorageUsage>();
inline constexpr const rec::TypeOps* k_cache_location = rec::ops<records::CacheLocation>();
// Six commands answer one entry: shot_duplicate, shot_fetch, shot_import, shot_move, shot_save and
// shot_update. shots_list answers the same record in a list through k_shots, so the page can treat
// a single answer like a row of that list.
inline constexpr const rec::TypeOps* k_shot_entry = rec::ops<records::ShotEntry>();
inline constexpr const rec::TypeOps* k_shot_contents = rec::ops<records::ShotContents>();
// Each entry is a pair of texts told apart by position alone, since an array has no field names. A
// body that swapped the two would still compile.
inline constexpr const rec::TypeOps* k_shot_shapes =
    rec::ops<std::vector<std::array<std::string, 2>>>();
inline constexpr const rec::TypeOps* k_proxies = rec::ops<std::vector<records::ProxyState>>();
inline constexpr const rec::TypeOps* k_unused_media = rec::ops<std::vector<records::UnusedMedia>>();
inline constexpr const rec::TypeOps* k_moved_media = rec::ops<std::vector<records::MovedMedia>>();
inline constexpr const rec::TypeOps* k_speech_cuts = rec::ops<std::vector<records::SpeechCut>>();
inline constexpr const rec::TypeOps* k_slow_motion =
    rec::ops<std::optional<records::SlowMotionStatus>>();
inline constexpr const rec::TypeOps* k_media_pictures =
    rec::ops<std::vector<records::MediaPicture>>();
inline constexpr const rec::TypeOps* k_media_waveforms =
    rec::ops<std::vector<records::MediaWaveform>>();
inline constexpr const rec::TypeOps* k_asset_library = rec::ops<records::AssetLibrary>();
// brand_kit_import and brand_kit_save answer one entry, and brand_kits answers a list of the same
// record through the next form, so a change to BrandKitEntry reaches all three.
inline constexpr const rec::TypeOps* k_brand_kit = rec::ops<records::BrandKitEntry>();
inline constexpr const rec::TypeOps* k_brand_kits = rec::ops<std::vector<records::BrandKitEntry>>();
inline constexpr const rec::TypeOps* k_kit_character =
    rec::ops<qm_core::model::brand::KitCharacter>();
inline constexpr const rec::TypeOps* k_kit_lut = rec::ops<qm_core::model::brand::KitLut>();
inline constexpr const rec::TypeOps* k_caption_style =
    rec::ops<qm_core::actions::saved_caption_style::SavedStyle>();
inline constexpr const rec::TypeOps* k_caption_styles =
    rec::ops<std::vector<qm_core::actions::saved_caption_style::SavedStyle>>();
inline constexpr const rec::TypeOps* k_cursor_library = rec::ops<records::CursorLibrary>();
// The optional sits inside the list here, unlike in k_maybe_text. For three keys emoji_pictures
// can answer a text, none and a text, so an entry without a picture needn't shift the ones after
// it.
inline constexpr const rec::TypeOps* k_maybe_texts =
    rec::ops<std::vector<std::optional<std::string>>>();
inline constexpr const rec::TypeOps* k_font_pack_choice = rec::ops<records::FontPackChoice>();
inline constexpr const rec::TypeOps* k_font_packs = rec::ops<records::FontPacks>();
inline constexpr const rec::TypeOps* k_font_pack_state = rec::ops<records::FontPackState>();
inline constexpr const rec::TypeOps* k_web_fonts = rec::ops<std::vector<records::WebFontHit>>();
inline constexpr const rec::TypeOps* k_effect =
    rec::ops<qm_core::model::transition_effect::TransitionEffect>();
// agent_folder_add, agent_folder_remove and agent_folder_set_write answer the same form as
// agent_folders_list, so a page that changed a folder needs no second call to read the list.
// agent_folder_answer is the odd one out and answers nothing.
inline constexpr const rec::TypeOps* k_shared_folders =
    rec::ops<std::vector<records::SharedFolder>>();
inline constexpr const rec::TypeOps* k_cli_status = rec::ops<records::CliStatus>();
inline constexpr const rec::TypeOps* k_font_files = rec::ops<std::vector<records::FontFile>>();
// A bare list, answered by camera_list and capture_microphones. capture_devices answers the single
// CaptureDevices record of the next form, so its answer can't stand in for either list.
inline constexpr const rec::TypeOps* k_devices = rec::ops<std::vector<records::CaptureDevice>>();
inline constexpr const rec::TypeOps* k_capture_devices = rec::ops<records::CaptureDevices>();
inline constexpr const rec::TypeOps* k_capture_sources =
    rec::ops<std::vector<records::CaptureSource>>();
inline constexpr const rec::TypeOps* k_recording_state = rec::ops<records::RecordingState>();
inline constexpr const rec::TypeOps* k_recording_end = rec::ops<records::RecordingEnd>();
inline constexpr const rec::TypeOps* k_recovered =
    rec::ops<std::optional<records::RecoveredRecording>>();
// Answered by the commands that save, remove and list logins, so the page can redraw its list from
// whichever of the three it called last.
inline constexpr const rec::TypeOps* k_capture_logins =
    rec::ops<std::vector<records::CaptureLogin>>();
inline constexpr const rec::TypeOps* k_script_state =
    rec::ops<std::optional<records::ScriptState>>();
// Not the k_free form: the answer has to be a list, and just its entries are left open.
// capture_thumbnails and mcp_activity use it.
inline constexpr const rec::TypeOps* k_json_list = rec::ops<std::vector<rec::JsonValue>>();

// From here on, each command that takes arguments has an array named after it. The name is a
// convention and not a link: the row in commands picks the array, and a wrong one with valid
// entries would still compile. The arrays have static storage, which CommandSpec relies on,
// because its std::span keeps a pointer and a length and doesn't copy the entries. Arguments are
// read by key, so their order in an array doesn't have to match the order the page sends them in.
inline constexpr Param activate_source_window[] = {{"id", k_text, req}};
inline constexpr Param agent_folder_add[] = {{"path", k_text, req}, {"write", k_bool, req}};
// write is required beside answer, so the page has to send it whatever the answer is, even where
// the answer gives it no meaning.
inline constexpr Param agent_folder_answer[] = {
    {"id", k_u64, req}, {"answer", k_text, req}, {"write", k_bool, req}};
inline constexpr Param agent_folder_remove[] = {{"path", k_text, req}};
inline constexpr Param agent_folder_set_write[] = {{"path", k_text, req}, {"write", k_bool, req}};
inline constexpr Param ai_key_delete[] = {{"provider", k_text, req}};
inline constexpr Param ai_key_set[] = {{"provider", k_text, req}, {"key", k_text, req}};
inline constexpr Param ai_key_status[] = {{"provider", k_text, req}};
// The singular and the plural differ in their answers as well: ai_key_status gives one bool for
// one provider, while this one takes a list and answers a list of texts. The answer is not a list
// of bools to be matched by position.
inline constexpr Param ai_keys_status[] = {{"providers", k_texts, req}};
// The first of two tool patterns: tool is a text and args is any JSON, so neither an unknown tool
// nor a wrong argument is caught by the forms. ai_media_run, color_tool, mix_tool, music_place,
// privacy_tool, shorts_tool, speaker_tool and template_tool share it; all eight are tasks and
// answer k_free.
inline constexpr Param ai_media_run[] = {{"tool", k_text, req}, {"args", k_json, req}};
inline constexpr Param app_self_check_save[] = {{"path", k_text, req}};
// One call takes many paths but a single brand and folder. Both may be left out here, while
// asset_library_move requires its folder.
inline constexpr Param asset_library_add[] = {
    {"paths", k_texts, req}, {"brand", k_text, opt}, {"folder", k_text, opt}};
inline constexpr Param asset_library_delete[] = {{"paths", k_texts, req}};
inline constexpr Param asset_library_move[] = {{"paths", k_texts, req}, {"folder", k_text, req}};
inline constexpr Param asset_library_new_folder[] = {{"name", k_text, req}};
// One change goes with all the paths, so giving two files different changes takes two calls.
inline constexpr Param asset_library_relabel[] = {{"paths", k_texts, req},
                                                  {"change", k_relabel, req}};
inline constexpr Param asset_library_used_by[] = {{"path", k_text, req}};
inline constexpr Param assistant_attach_file[] = {{"path", k_text, req}};
inline constexpr Param assistant_chat_save[] = {{"messages", k_chat, req}};
// The picture comes as text inside the JSON arguments. Raw request bytes are the route of
// screenshot_copy and screenshot_export, whose rows set raw_body, so this body can't expect them.
inline constexpr Param assistant_save_image[] = {{"data", k_text, req}, {"ext", k_text, req}};
// text is the one argument a call has to bring. The command is a task while assistant_stop is
// inline, so a stop can run on the window's thread while a worker is still busy with the send. As
// a task, the stop could be held up behind the very work it is meant to end.
inline constexpr Param assistant_send[] = {{"text", k_text, req},     {"model", k_text, opt},
                                           {"effort", k_text, opt},   {"images", k_texts, opt},
                                           {"provider", k_text, opt}, {"review", k_bool, opt}};
inline constexpr Param assistant_video_poster[] = {{"path", k_text, req}};
inline constexpr Param background_pixels[] = {{"id", k_text, req}, {"max", k_u32, req}};
// The second tool pattern: args alone, because the command already stands for the tool. Eleven
// commands use it, from beats_detect and broll_generate to transcribe_media and
// voiceover_generate, all of them tasks that answer k_free. The forms see args as one JSON value,
// so a missing field inside it is for the body or the tool to find.
inline constexpr Param beats_detect[] = {{"args", k_json, req}};
inline constexpr Param brand_from_website[] = {{"url", k_text, req}};
// The two adders answer one piece (KitCharacter here, KitLut for the next) and not the kit around
// it. A page that shows whole kits has to merge the piece in or call brand_kits again.
inline constexpr Param brand_kit_add_character[] = {{"kit", k_text, req}, {"path", k_text, req}};
inline constexpr Param brand_kit_add_lut[] = {{"kit", k_text, req}, {"path", k_text, req}};
inline constexpr Param brand_kit_delete[] = {{"name", k_text, req}};
inline constexpr Param brand_kit_export[] = {{"name", k_text, req}, {"dest", k_text, req}};
inline constexpr Param brand_kit_import[] = {{"path", k_text, req}};
// brand is any JSON although the answer is a typed BrandKitEntry, so the check that it describes a
// usable kit can't come from the form and falls to the body.
inline constexpr Param brand_kit_save[] = {{"brand", k_json, req}, {"previous", k_text, opt}};
inline constexpr Param broll_generate[] = {{"args", k_json, req}};
// The four camera_bubble commands are inline, so their bodies run on the thread that delivers the
// calls; as tasks, two chunks could be written at the same time. offset is 64-bit, so a position
// past 4,294,967,295 still fits. data is text within the JSON and not a raw body.
inline constexpr Param camera_bubble_chunk[] = {
    {"path", k_text, req}, {"offset", k_u64, req}, {"data", k_text, req}};
inline constexpr Param camera_bubble_done[] = {{"path", k_text, req}};
// Chunks and the done call carry a path, but a failure carries the error alone. Whatever ties it
// to a recording has to come from state kept outside the arguments.
inline constexpr Param camera_bubble_failed[] = {{"error", k_text, req}};
inline constexpr Param camera_bubble_started[] = {{"ms", k_i64, req}};
inline constexpr Param caption_style_delete[] = {{"name", k_text, req}};
// Renaming answers nothing, while caption_style_delete answers a bool, so the two report their
// outcome in different ways.
inline constexpr Param caption_style_rename[] = {{"from", k_text, req}, {"to", k_text, req}};
inline constexpr Param caption_style_save[] = {{"name", k_text, req}, {"clipId", k_id, req}};
inline constexpr Param caption_style_thumbnail[] = {{"name", k_text, req}, {"text", k_text, req}};
inline constexpr Param captions_export[] = {{"format", k_text, req}};
inline constexpr Param capture_device_preview[] = {{"id", k_text, req}};
inline constexpr Param capture_login_remove[] = {{"name", k_text, req}};
// All four texts are required, so changing one of them means sending the other three again.
inline constexpr Param capture_login_save[] = {{"name", k_text, req},
                                               {"site", k_text, req},
                                               {"username", k_text, req},
                                               {"password", k_text, req}};
// Without a device the call names no microphone, and the choice is left to the body.
// capture_set_mic_level treats device the same way, but its level is required.
inline constexpr Param capture_mic_level[] = {{"device", k_text, opt}};
// The page sends the state it wants and not a flip, so the same call sent twice asks for the same
// thing. The on arguments of other commands, such as preview_phone_check and window_click_through,
// follow the same rule.
inline constexpr Param capture_pause[] = {{"paused", k_bool, req}};
inline constexpr Param capture_set_mic_level[] = {{"device", k_text, opt},
                                                  {"level", k_number, req}};
// options is the one required part. It is any JSON, as are defaults and brollArea, so the forms
// catch options left out but not a wrong field inside it. Nothing here ties brollArea to broll: a
// call can bring either one without the other.
inline constexpr Param capture_start[] = {{"options", k_json, req},
                                          {"defaults", k_json, opt},
                                          {"camera", k_text, opt},
                                          {"broll", k_text, opt},
                                          {"brollArea", k_json, opt}};
inline constexpr Param capture_thumbnails[] = {{"ids", k_texts, req}};
inline constexpr Param character_frames[] = {{"path", k_text, req}};
inline constexpr Param code_pictures[] = {{"paths", k_texts, req}};
inline constexpr Param code_preview_file[] = {{"html", k_text, req}};
inline constexpr Param color_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
// A batch has to bring a label, which command_execute doesn't take at all. merge is optional text
// in both of them and in screenshot_command.
inline constexpr Param command_batch[] = {
    {"label", k_text, req}, {"calls", k_calls, req}, {"merge", k_text, opt}};
inline constexpr Param command_execute[] = {{"call", k_call, req}, {"merge", k_text, opt}};
// seconds may be left out, so a call that switches the keys off needs just on. A call with on set
// to true and no seconds fits the row too, and the body has to cover it.
inline constexpr Param countdown_keys[] = {{"on", k_bool, req}, {"seconds", k_u32, opt}};
inline constexpr Param cover_capture[] = {{"timeUs", k_i64, req}};
inline constexpr Param cursor_import[] = {{"path", k_text, req}};
inline constexpr Param dialog_dir[] = {{"kind", k_text, req}, {"last", k_text, opt}};
inline constexpr Param emoji_pictures[] = {{"look", k_text, req}, {"keys", k_texts, req}};
inline constexpr Param export_batch[] = {{"request", k_queue_request, req}};
// Two of the eight arguments are required. There is a width but no height, while export_still
// needs both. onlyClip is plain text and not a Uuid. The form of reframe is written in place
// because this is the one row that uses it and it has no k_ name.
inline constexpr Param export_frame[] = {{"timeUs", k_i64, req},
                                         {"width", k_u32, req},
                                         {"zooms", k_bool, opt},
                                         {"aspect", k_text, opt},
                                         {"reframe", rec::ops<records::ReframeMode>(), opt},
                                         {"onlyClip", k_text, opt},
                                         {"checker", k_bool, opt},
                                         {"loopSpan", k_loop_span, opt}};
// export_start and export_batch are inline and answer a text, so their bodies have to hand the
// long work on; rendering inside them would hold up the window's thread. export_cancel is inline
// as well and can therefore run beside busy workers.
inline constexpr Param export_start[] = {{"request", k_export_request, req}};
// Without an id: the running export.
inline constexpr Param export_cancel[] = {{"id", k_u64, opt}};
inline constexpr Param export_still[] = {
    {"name", k_text, req}, {"timeUs", k_i64, req}, {"width", k_u32, req}, {"height", k_u32, req}};
inline constexpr Param figma_import[] = {{"url", k_text, req}};
inline constexpr Param find_subjects[] = {{"args", k_json, req}};
inline constexpr Param follow_track[] = {{"args", k_json, req}};
inline constexpr Param font_packs_for_interface[] = {{"locale", k_text, req}};
inline constexpr Param font_packs_remove[] = {{"family", k_text, req}};
// One call switches all the ids the same way, so a mix of on and off takes two calls.
inline constexpr Param font_packs_use_system[] = {{"ids", k_texts, req}, {"on", k_bool, req}};
// fonts_install is a task and fonts_remove is inline although both take just a family. The mode is
// chosen per command in its row, and the arguments say nothing about the thread a body runs on.
inline constexpr Param fonts_install[] = {{"family", k_text, req}};
inline constexpr Param fonts_remove[] = {{"family", k_text, req}};
inline constexpr Param fonts_search[] = {{"query", k_text, req}, {"category", k_text, opt}};
// The position goes under at, not under timeUs as in export_frame and preview_seek. The build
// writes the front end's commands.ts from this list, so renaming a key here changes what the page
// has to send. at is required here and in preset_frame but optional in group_poster and
// shot_file_poster.
inline constexpr Param freeze_frame_picture[] = {{"clipId", k_id, req}, {"at", k_i64, req}};
inline constexpr Param group_poster[] = {{"groupId", k_text, req}, {"at", k_i64, opt}};
inline constexpr Param kiv_pass_copy[] = {{"path", k_text, req}};
// palette is optional here and for kiv_pass_stage_video, but the row of kiv_pass_video_start
// doesn't have it, so the dispatcher reads no palette for that command. format and text are any
// JSON in all three, and their bodies have to check them.
inline constexpr Param kiv_pass_render[] = {
    {"format", k_json, req}, {"text", k_json, req}, {"palette", k_json, opt}};
inline constexpr Param kiv_pass_save[] = {{"from", k_text, req}, {"to", k_text, req}};
// All four arguments are optional, so a call with just shuffle fits and so does one with nothing
// in it. The body has to cope with each mix of present and absent values.
inline constexpr Param kiv_pass_set[] = {{"palette", k_json, opt},
                                         {"shuffle", k_bool, opt},
                                         {"name", k_text, opt},
                                         {"discoverySeen", k_bool, opt}};
inline constexpr Param kiv_pass_stage_video[] = {
    {"format", k_json, req}, {"text", k_json, req}, {"palette", k_json, opt}};
inline constexpr Param kiv_pass_video_start[] = {{"format", k_json, req}, {"text", k_json, req}};
inline constexpr Param language_install[] = {{"locale", k_text, req}};
inline constexpr Param language_list[] = {{"force", k_bool, opt}};
inline constexpr Param language_load[] = {{"locale", k_text, req}};
inline constexpr Param language_remove[] = {{"locale", k_text, req}};
inline constexpr Param lut_import[] = {{"path", k_text, req}, {"name", k_text, opt}};
inline constexpr Param mask_track[] = {{"args", k_json, req}};
inline constexpr Param mcp_activity[] = {{"limit", k_i64, opt}};
// The download is a task and media_download_cancel is inline, so the cancel needn't wait for a
// worker. The cancel takes no url and so can't say which download it means.
inline constexpr Param media_download[] = {{"url", k_text, req}};
inline constexpr Param media_import_files[] = {{"paths", k_texts, req}};
// Takes the same url as media_download but runs on the window's thread and answers a bool. A body
// that went to the network here would freeze the window while it waited.
inline constexpr Param media_link_ok[] = {{"url", k_text, req}};
// The list is under mediaIds here and under ids in media_remove_unused, though both are lists of
// Uuids. A helper that builds the arguments for both has to set the key per command.
inline constexpr Param media_proxy_remake[] = {{"mediaIds", k_ids, req}};
inline constexpr Param media_remove_unused[] = {{"ids", k_ids, req}};
// commands is any JSON and clipId plain text, so this row checks less than its neighbours that use
// k_id; a text that isn't a Uuid still fits.
inline constexpr Param media_shot_frame[] = {
    {"clipId", k_text, req}, {"commands", k_json, req}, {"at", k_i64, req}};
inline constexpr Param mix_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
inline constexpr Param multicam_sync[] = {{"groupId", k_text, req}};
inline constexpr Param music_place[] = {{"tool", k_text, req}, {"args", k_json, req}};
inline constexpr Param open_privacy_settings[] = {{"pane", k_text, req}};
inline constexpr Param open_project_close[] = {{"path", k_text, req}};
inline constexpr Param open_project_switch[] = {{"path", k_text, req}};
inline constexpr Param permission_request[] = {{"kind", k_text, req}};
inline constexpr Param person_prepare[] = {{"args", k_json, req}};
// The three preset pictures differ in what they need: this one requires values and a time,
// preset_tile_frame takes a time but no values, and preset_poster takes the id alone. All three
// run as tasks and answer bytes.
inline constexpr Param preset_frame[] = {{"presetId", k_text, req},
                                         {"values", k_json, req},
                                         {"target", k_text, opt},
                                         {"at", k_i64, req}};
inline constexpr Param preset_poster[] = {{"presetId", k_text, req}};
inline constexpr Param preset_tile_frame[] = {{"presetId", k_text, req}, {"at", k_i64, req}};
inline constexpr Param presets_folder_set[] = {{"path", k_text, req}};
// clip has the same StageRect form as rect but may be left out, while timeUs is required, so the
// page has to know its position before it attaches. Attach and detach are tasks, whereas
// preview_seek, preview_play and preview_layout are inline. The table therefore gives no order
// between an attach and a seek sent right after it.
inline constexpr Param preview_attach[] = {{"rect", k_stage_rect, req},
                                           {"clip", k_stage_rect, opt},
                                           {"maxSize", k_size, opt},
                                           {"background", k_rgb, opt},
                                           {"timeUs", k_i64, req}};
// Seven preview commands take a single optional argument: caption_sample, ghosts, layout, live,
// loop_span, selection and short. A call without it fits the row, and no separate clear command
// stands beside them, so each body has to give the empty call a meaning.
inline constexpr Param preview_caption_sample[] = {{"sample", k_json, opt}};
// after is required, so even the first call has to bring a number. As a task, a body that waits
// for a newer picture holds up a worker and not the window's thread.
inline constexpr Param preview_frame[] = {{"after", k_u64, req}};
inline constexpr Param preview_ghosts[] = {{"ghosts", k_ghosts, opt}};
inline constexpr Param preview_layout[] = {{"layout", k_layout, opt}};
inline constexpr Param preview_levels[] = {{"timeUs", k_i64, req}};
// The project comes as any JSON and not through the Project form that project_get answers with, so
// its shape is still unchecked when the body gets it.
inline constexpr Param preview_live[] = {{"project", k_json, opt}};
inline constexpr Param preview_loop_span[] = {{"span", k_loop_span, opt}};
inline constexpr Param preview_phone_check[] = {{"on", k_bool, req}};
inline constexpr Param preview_play[] = {{"playing", k_bool, req}};
inline constexpr Param preview_scrub_sound[] = {{"on", k_bool, req}};
inline constexpr Param preview_seek[] = {{"timeUs", k_i64, req}};
inline constexpr Param preview_selection[] = {{"clipId", k_id, opt}};
inline constexpr Param preview_set_quality[] = {{"quality", k_quality, req}};
inline constexpr Param preview_short[] = {{"shortId", k_id, opt}};
// The same argument as preview_phone_check and preview_scrub_sound, yet this one is a task and
// they are inline. Two calls sent close together, on and then off, have no order promised by the
// table.
inline constexpr Param preview_use_proxies[] = {{"on", k_bool, req}};
inline constexpr Param privacy_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
inline constexpr Param project_duplicate[] = {{"path", k_text, req}};
inline constexpr Param project_new[] = {{"title", k_text, req}, {"aspect", k_text, opt}};
inline constexpr Param project_open[] = {{"path", k_text, req}};
inline constexpr Param project_rename[] = {{"path", k_text, req}, {"title", k_text, req}};
// Takes no path, so it can't name a project, and the body has to know which one is meant.
// project_rename is the command that names a project by its path. Both answer a text.
inline constexpr Param project_set_title[] = {{"title", k_text, req}};
inline constexpr Param project_trash[] = {{"path", k_text, req}};
inline constexpr Param remove_background[] = {{"args", k_json, req}};
inline constexpr Param reveal_in_finder[] = {{"path", k_text, req}, {"background", k_bool, opt}};
inline constexpr Param review_finish[] = {{"call", k_review_finish, req}};
inline constexpr Param review_set[] = {{"call", k_review_set, req}};
inline constexpr Param review_status[] = {{"reviewId", k_i64, opt}};
inline constexpr Param rive_describe[] = {{"path", k_text, req}};
// Works on the file under path, where command_batch names no project. calls is any JSON here, so a
// malformed call is found by the body and not by the form.
inline constexpr Param screenshot_command[] = {
    {"path", k_text, req}, {"label", k_text, req}, {"calls", k_json, req}, {"merge", k_text, opt}};
// file and error are both optional, so the row accepts a call with one of them, with both or with
// neither. id is what ties the call to an export and is required in each case.
inline constexpr Param screenshot_export_done[] = {
    {"id", k_u64, req}, {"file", k_json, opt}, {"error", k_text, opt}};
// One command goes both ways: redo is true for a step forward and false for a step back, and it
// has to be sent either way. The project's history uses two commands without arguments instead,
// history_redo and history_undo.
inline constexpr Param screenshot_history[] = {{"path", k_text, req}, {"redo", k_bool, req}};
// width and height are optional one by one, so a call with a width and no height fits the row as
// well.
inline constexpr Param screenshot_open[] = {
    {"path", k_text, req}, {"width", k_u32, opt}, {"height", k_u32, opt}};
inline constexpr Param screenshot_read[] = {{"path", k_text, req}};
inline constexpr Param screenshot_take[] = {{"mode", k_text, req}};
inline constexpr Param screenshot_trash[] = {{"path", k_text, req}};
// The form doesn't know the type a setting should have: a text where a number is meant still fits
// k_json. Such a check has to be made by key in the body.
inline constexpr Param settings_set[] = {{"key", k_text, req}, {"value", k_json, req}};
inline constexpr Param shorts_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
inline constexpr Param shot_copy[] = {{"path", k_text, req}};
inline constexpr Param shot_delete[] = {{"path", k_text, req}};
inline constexpr Param shot_drag_out[] = {{"path", k_text, req}};
inline constexpr Param shot_duplicate[] = {{"path", k_text, req}};
inline constexpr Param shot_export[] = {{"path", k_text, req}, {"dest", k_text, req}};
inline constexpr Param shot_fetch[] = {{"path", k_text, req}};
// values has another form in other commands: any JSON here and in preset_frame, but a map of texts
// in shot_load. A value such as {"size": 12} fits the JSON form, while the map has strings for its
// values.
inline constexpr Param shot_file_poster[] = {
    {"path", k_text, req}, {"values", k_json, opt}, {"at", k_i64, opt}};
inline constexpr Param shot_import[] = {{"src", k_text, req}};
inline constexpr Param shot_load[] = {{"path", k_text, req}, {"values", k_text_map, opt}};
// folder may be left out, unlike in asset_library_move, so a call with just a path is valid and
// needs a meaning of its own in the body.
inline constexpr Param shot_move[] = {{"path", k_text, req}, {"folder", k_text, opt}};
inline constexpr Param shot_poster[] = {{"recipe", k_text, req}};
// Starts from a groupId and takes no path, while shot_update starts from a path and takes no
// variables or folder. Both answer a ShotEntry, but saving is a task and updating is inline.
inline constexpr Param shot_save[] = {{"groupId", k_text, req},
                                      {"name", k_text, req},
                                      {"useWhen", k_text, opt},
                                      {"variables", k_json, opt},
                                      {"folder", k_text, opt}};
// The same two arguments as shot_export and no answer either, but this one runs on a worker and
// shot_export on the window's thread. Work moved from one body to the other changes threads.
inline constexpr Param shot_save_as[] = {{"path", k_text, req}, {"dest", k_text, req}};
inline constexpr Param shot_shapes[] = {{"groupId", k_text, req}};
inline constexpr Param shot_update[] = {
    {"path", k_text, req}, {"name", k_text, req}, {"useWhen", k_text, opt}};
inline constexpr Param slow_motion_status[] = {{"clipId", k_id, req}};
inline constexpr Param sound_generate[] = {{"args", k_json, req}};
inline constexpr Param sound_play[] = {{"path", k_text, req}};
// Inline and answers a text, whereas sound_play is a task that answers a number. pitch may be
// fractional; seed is a whole number from 0 up, so -1 can't stand for a random one.
inline constexpr Param sound_preview[] = {
    {"preset", k_text, req}, {"pitch", k_number, opt}, {"seed", k_u32, opt}};
inline constexpr Param speaker_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
// The request is any JSON but the answer is a typed list of SpeechCut. The command is inline, so a
// slow plan would hold up the window's thread.
inline constexpr Param speech_cleanup_plan[] = {{"request", k_json, req}};
inline constexpr Param stabilize_pick_frame[] = {{"clipId", k_id, req}, {"timeUs", k_i64, req}};
// The media has to be named and the clip may be, while stabilize_pick_frame goes by clip alone.
// Both are inline and may answer without a record.
inline constexpr Param stabilize_status[] = {{"mediaId", k_id, req}, {"clipId", k_id, opt}};
// A call without a folder fits the row, so the body has to settle where the cache goes then. The
// move is a task and its cancel is inline, as with the download, so a cancel can run while the
// move is still at work.
inline constexpr Param storage_cache_move[] = {{"folder", k_text, opt}};
inline constexpr Param storage_clear[] = {{"path", k_text, opt}};
// call is any JSON for both storyboard commands, although the same key is a typed record in
// command_execute, review_set and review_finish. The shared key says nothing about a shared shape.
inline constexpr Param storyboard_decide[] = {{"call", k_json, req}};
inline constexpr Param storyboard_edit[] = {{"call", k_json, req}};
inline constexpr Param subject_labels[] = {{"path", k_text, req}};
inline constexpr Param subject_prepare[] = {{"args", k_json, req}};
inline constexpr Param template_tool[] = {{"tool", k_text, req}, {"args", k_json, req}};
inline constexpr Param transcribe_media[] = {{"args", k_json, req}};
inline constexpr Param transition_effect_import[] = {{"path", k_text, req}};
// All three arguments are optional, so the row accepts a path, an id, both or neither, and nothing
// in it says which one wins. That choice is the body's.
inline constexpr Param transition_effect_preview[] = {
    {"path", k_text, opt}, {"id", k_text, opt}, {"variant", k_i64, opt}};
// Both maps are required, so a page without accelerators has to send an empty map instead of
// leaving the key out.
inline constexpr Param tray_set_labels[] = {{"labels", k_text_map, req},
                                            {"accelerators", k_text_map, req}};
// keepCopies is required, so a call that keeps no copies has to send an empty list. Required is
// about the key being there, not about the list holding anything.
inline constexpr Param version_go_back[] = {{"keepCopies", k_texts, req}};
inline constexpr Param voice_list[] = {{"engine", k_text, req}};
inline constexpr Param voiceover_generate[] = {{"args", k_json, req}};
inline constexpr Param voiceover_start[] = {{"atUs", k_i64, req}};
// label goes with both click commands, while window_set_rtl takes none and so can't pick out a
// window by its arguments.
inline constexpr Param window_click_shape[] = {{"label", k_text, req}, {"rects", k_rects, opt}};
inline constexpr Param window_click_through[] = {{"label", k_text, req}, {"on", k_bool, req}};
inline constexpr Param window_set_rtl[] = {{"rtl", k_bool, req}};

// The rows have to stay in byte order by name, because find_command searches them by halves. An
// underscore (0x5F) sorts before the small letters, so brand_kit_save comes before brand_kits and
// font_packs_use_system before fonts_files. {} gives an empty span for a command without
// arguments. The answer has no default, so a row that ends before it doesn't compile. A fifth
// value sets raw_body: screenshot_copy and screenshot_export have it, and their params are empty
// because their input isn't JSON.
inline constexpr CommandSpec commands[] = {
    {"activate_source_window", Mode::inline_call, activate_source_window, k_nothing},
    {"agent_folder_add", Mode::inline_call, agent_folder_add, k_shared_folders},
    {"agent_folder_answer", Mode::inline_call, agent_folder_answer, k_nothing},
    {"agent_folder_remove", Mode::inline_call, agent_folder_remove, k_shared_folders},
    {"agent_folder_set_write", Mode::inline_call, agent_folder_set_write, k_shared_folders},
    {"agent_folders_list", Mode::inline_call, {}, k_shared_folders},
    {"ai_key_delete", Mode::inline_call, ai_key_delete, k_nothing},
    {"ai_key_set", Mode::inline_call, ai_key_set, k_nothing},
    {"ai_key_status", Mode::inline_call, ai_key_status, k_bool},
    {"ai_keys_status", Mode::inline_call, ai_keys_status, k_texts},
    {"ai_media_run", Mode::task, ai_media_run, k_free},  // the tool's own answer, passed on
    {"ai_media_status", Mode::inline_call, {}, k_free},  // the AI media status tool's answer
    {"announcements_list", Mode::inline_call, {}, k_notices},
    {"app_self_check", Mode::task, {}, k_self_check},
    {"app_self_check_save", Mode::task, app_self_check_save, k_nothing},
    {"asset_library", Mode::task, {}, k_asset_library},
    {"asset_library_add", Mode::inline_call, asset_library_add, k_texts},
    {"asset_library_delete", Mode::inline_call, asset_library_delete, k_nothing},
    {"asset_library_move", Mode::inline_call, asset_library_move, k_texts},
    {"asset_library_new_folder", Mode::inline_call, asset_library_new_folder, k_text},
    {"asset_library_relabel", Mode::inline_call, asset_library_relabel, k_nothing},
    {"asset_library_used_by", Mode::task, asset_library_used_by, k_texts},
    {"assistant_attach_file", Mode::task, assistant_attach_file, k_text},
    {"assistant_chat_load", Mode::task, {}, k_chat},
    {"assistant_chat_save", Mode::inline_call, assistant_chat_save, k_nothing},
    {"assistant_chats_clear", Mode::inline_call, {}, k_nothing},
    {"assistant_local_models", Mode::task, {}, k_local_models},
    {"assistant_models", Mode::inline_call, {}, k_model_catalog},
    {"assistant_reset", Mode::inline_call, {}, k_nothing},
    {"assistant_save_image", Mode::task, assistant_save_image, k_text},
    {"assistant_send", Mode::task, assistant_send, k_assistant_reply},
    {"assistant_stop", Mode::inline_call, {}, k_nothing},
    {"assistant_undo_last", Mode::inline_call, {}, k_u64},
    {"assistant_video_poster", Mode::task, assistant_video_poster, k_text},
    {"background_pixels", Mode::task, background_pixels, k_bytes},
    {"beats_detect", Mode::task, beats_detect, k_free},  // the tool's own answer, passed on
    {"brand_from_website", Mode::task, brand_from_website, k_site_brand},
    {"brand_kit_add_character", Mode::task, brand_kit_add_character, k_kit_character},
    {"brand_kit_add_lut", Mode::task, brand_kit_add_lut, k_kit_lut},
    {"brand_kit_delete", Mode::inline_call, brand_kit_delete, k_nothing},
    {"brand_kit_export", Mode::task, brand_kit_export, k_nothing},
    {"brand_kit_import", Mode::task, brand_kit_import, k_brand_kit},
    {"brand_kit_save", Mode::inline_call, brand_kit_save, k_brand_kit},
    {"brand_kits", Mode::task, {}, k_brand_kits},
    {"broll_generate", Mode::task, broll_generate, k_free},  // the tool's own answer, passed on
    {"broll_providers", Mode::inline_call, {}, k_texts},
    {"camera_bubble_chunk", Mode::inline_call, camera_bubble_chunk, k_nothing},
    {"camera_bubble_done", Mode::inline_call, camera_bubble_done, k_nothing},
    {"camera_bubble_failed", Mode::inline_call, camera_bubble_failed, k_nothing},
    {"camera_bubble_started", Mode::inline_call, camera_bubble_started, k_nothing},
    {"camera_list", Mode::task, {}, k_devices},
    {"caption_style_delete", Mode::inline_call, caption_style_delete, k_bool},
    {"caption_style_rename", Mode::inline_call, caption_style_rename, k_nothing},
    {"caption_style_save", Mode::inline_call, caption_style_save, k_caption_style},
    {"caption_style_thumbnail", Mode::task, caption_style_thumbnail, k_maybe_text},
    {"caption_styles_list", Mode::inline_call, {}, k_caption_styles},
    {"captions_export", Mode::task, captions_export, k_text},
    {"capture_device_preview", Mode::task, capture_device_preview, k_nothing},
    {"capture_devices", Mode::task, {}, k_capture_devices},
    {"capture_discard", Mode::task, {}, k_nothing},
    {"capture_login_remove", Mode::inline_call, capture_login_remove, k_capture_logins},
    {"capture_login_save", Mode::inline_call, capture_login_save, k_capture_logins},
    {"capture_logins_list", Mode::inline_call, {}, k_capture_logins},
    {"capture_mic_level", Mode::task, capture_mic_level, k_nothing},
    {"capture_microphones", Mode::task, {}, k_devices},
    {"capture_pause", Mode::task, capture_pause, k_nothing},
    {"capture_permission", Mode::inline_call, {}, k_bool},
    {"capture_recovered", Mode::inline_call, {}, k_recovered},
    {"capture_request_permission", Mode::inline_call, {}, k_bool},
    {"capture_script_next", Mode::inline_call, {}, k_nothing},
    {"capture_script_state", Mode::inline_call, {}, k_script_state},
    {"capture_script_stop", Mode::inline_call, {}, k_nothing},
    {"capture_set_mic_level", Mode::task, capture_set_mic_level, k_bool},
    {"capture_sources", Mode::task, {}, k_capture_sources},
    {"capture_start", Mode::task, capture_start, k_nothing},
    {"capture_status", Mode::inline_call, {}, k_recording_state},
    {"capture_stop", Mode::task, {}, k_recording_end},
    {"capture_thumbnails", Mode::task, capture_thumbnails, k_json_list},
    {"character_frames", Mode::task, character_frames, k_texts},
    {"cli_install", Mode::task, {}, k_cli_status},
    {"cli_status", Mode::task, {}, k_cli_status},
    {"clipboard_files", Mode::task, {}, k_texts},
    {"code_pictures", Mode::task, code_pictures, k_texts},
    {"code_preview_file", Mode::task, code_preview_file, k_text},
    {"color_sample", Mode::task, {}, k_maybe_text},
    {"color_tool", Mode::task, color_tool, k_free},  // the tool's own answer, passed on
    {"command_batch", Mode::inline_call, command_batch, k_edit_reply},
    {"command_execute", Mode::inline_call, command_execute, k_edit_reply},
    {"countdown_keys", Mode::inline_call, countdown_keys, k_nothing},
    {"cover_capture", Mode::task, cover_capture, k_text},
    {"cursor_import", Mode::task, cursor_import, k_text},
    {"cursor_library", Mode::task, {}, k_cursor_library},
    {"dialog_dir", Mode::inline_call, dialog_dir, k_text},
    {"emoji_pictures", Mode::task, emoji_pictures, k_maybe_texts},
    {"export_batch", Mode::inline_call, export_batch, k_text},
    {"export_cancel", Mode::inline_call, export_cancel, k_nothing},
    {"export_check", Mode::task, {}, k_free},  // the export check tool's report
    {"export_frame", Mode::task, export_frame, k_bytes},
    {"export_start", Mode::inline_call, export_start, k_text},
    {"export_still", Mode::task, export_still, k_text},
    {"figma_import", Mode::task, figma_import, k_free},  // the tool's own answer, passed on
    {"find_subjects", Mode::task, find_subjects, k_free},  // the tool's own answer, passed on
    {"follow_track", Mode::task, follow_track, k_free},  // the tool's own answer, passed on
    {"font_packs_for_interface", Mode::task, font_packs_for_interface, k_font_pack_choice},
    {"font_packs_list", Mode::task, {}, k_font_packs},
    {"font_packs_remove", Mode::task, font_packs_remove, k_nothing},
    {"font_packs_state", Mode::inline_call, {}, k_font_pack_state},
    {"font_packs_use_system", Mode::task, font_packs_use_system, k_nothing},
    {"fonts_files", Mode::task, {}, k_font_files},
    {"fonts_folder", Mode::inline_call, {}, k_maybe_text},
    {"fonts_install", Mode::task, fonts_install, k_text},
    {"fonts_installed", Mode::inline_call, {}, k_texts},
    {"fonts_remove", Mode::inline_call, fonts_remove, k_nothing},
    {"fonts_search", Mode::task, fonts_search, k_web_fonts},
    {"freeze_frame_picture", Mode::task, freeze_frame_picture, k_media_ref},
    {"group_poster", Mode::task, group_poster, k_bytes},
    {"history_redo", Mode::inline_call, {}, k_edit_reply},
    {"history_undo", Mode::inline_call, {}, k_edit_reply},
    {"input_access_status", Mode::task, {}, k_input_access},
    {"kiv_pass_copy", Mode::task, kiv_pass_copy, k_nothing},
    {"kiv_pass_info", Mode::task, {}, k_pass_info},
    {"kiv_pass_render", Mode::task, kiv_pass_render, k_pass_render},
    {"kiv_pass_save", Mode::task, kiv_pass_save, k_nothing},
    {"kiv_pass_set", Mode::task, kiv_pass_set, k_pass_info},
    {"kiv_pass_stage_video", Mode::inline_call, kiv_pass_stage_video, k_u64},
    {"kiv_pass_video_cancel", Mode::inline_call, {}, k_nothing},
    {"kiv_pass_video_start", Mode::inline_call, kiv_pass_video_start, k_u64},
    {"language_install", Mode::task, language_install, k_language_pack},
    {"language_list", Mode::task, language_list, k_language_rows},
    {"language_load", Mode::task, language_load, k_language_pack},
    {"language_remove", Mode::task, language_remove, k_nothing},
    {"library_list", Mode::task, {}, k_library},
    {"licenses_open", Mode::inline_call, {}, k_nothing},
    {"lut_import", Mode::task, lut_import, k_lut},
    {"mask_track", Mode::task, mask_track, k_free},  // the tool's own answer, passed on
    {"mcp_activity", Mode::task, mcp_activity, k_json_list},
    {"mcp_activity_clear", Mode::task, {}, k_nothing},
    {"mcp_info", Mode::inline_call, {}, k_mcp_info},
    {"media_clear_thumbnails", Mode::task, {}, k_u64},
    {"media_download", Mode::task, media_download, k_text},
    {"media_download_cancel", Mode::inline_call, {}, k_nothing},
    {"media_find_moved", Mode::task, {}, k_moved_media},
    {"media_import_files", Mode::task, media_import_files, k_edit_reply},
    {"media_link_ok", Mode::inline_call, media_link_ok, k_bool},
    {"media_missing", Mode::task, {}, k_texts},
    {"media_proxies", Mode::task, {}, k_proxies},
    {"media_proxy_remake", Mode::task, media_proxy_remake, k_texts},
    {"media_remove_unused", Mode::inline_call, media_remove_unused, k_edit_reply},
    {"media_shot_frame", Mode::task, media_shot_frame, k_bytes},
    {"media_thumbnails", Mode::task, {}, k_media_pictures},
    {"media_unused", Mode::task, {}, k_unused_media},
    {"media_waveforms", Mode::task, {}, k_media_waveforms},
    {"mix_tool", Mode::task, mix_tool, k_free},  // the tool's own answer, passed on
    {"multicam_sync", Mode::task, multicam_sync, k_free},  // the tool's own answer, passed on
    {"music_catalog", Mode::inline_call, {}, k_music},
    {"music_place", Mode::task, music_place, k_free},  // the tool's own answer, passed on
    {"open_privacy_settings", Mode::inline_call, open_privacy_settings, k_nothing},
    {"open_project_close", Mode::task, open_project_close, k_project_view},
    {"open_project_switch", Mode::task, open_project_switch, k_project_view},
    {"open_projects_list", Mode::task, {}, k_open_projects},
    {"permission_request", Mode::task, permission_request, k_bool},
    {"permissions_status", Mode::task, {}, k_permissions},
    {"person_prepare", Mode::task, person_prepare, k_free},  // the tool's own answer, passed on
    {"preset_frame", Mode::task, preset_frame, k_bytes},
    {"preset_poster", Mode::task, preset_poster, k_bytes},
    {"preset_tile_frame", Mode::task, preset_tile_frame, k_bytes},
    {"presets_folder_set", Mode::task, presets_folder_set, k_text},
    {"preview_attach", Mode::task, preview_attach, k_nothing},
    {"preview_caption_sample", Mode::task, preview_caption_sample, k_nothing},
    {"preview_detach", Mode::task, {}, k_nothing},
    {"preview_frame", Mode::task, preview_frame, k_bytes},
    {"preview_ghosts", Mode::inline_call, preview_ghosts, k_nothing},
    {"preview_layout", Mode::inline_call, preview_layout, k_nothing},
    {"preview_levels", Mode::inline_call, preview_levels, k_levels},
    {"preview_live", Mode::inline_call, preview_live, k_nothing},
    {"preview_loop_span", Mode::inline_call, preview_loop_span, k_nothing},
    {"preview_phone_check", Mode::inline_call, preview_phone_check, k_nothing},
    {"preview_play", Mode::inline_call, preview_play, k_nothing},
    {"preview_scale", Mode::inline_call, {}, k_number},
    {"preview_scrub_sound", Mode::inline_call, preview_scrub_sound, k_nothing},
    {"preview_seek", Mode::inline_call, preview_seek, k_nothing},
    {"preview_selection", Mode::inline_call, preview_selection, k_nothing},
    {"preview_set_quality", Mode::inline_call, preview_set_quality, k_nothing},
    {"preview_short", Mode::inline_call, preview_short, k_nothing},
    {"preview_stats", Mode::inline_call, {}, k_stats},
    {"preview_streamed", Mode::inline_call, {}, k_bool},
    {"preview_use_proxies", Mode::task, preview_use_proxies, k_nothing},
    {"privacy_stop", Mode::inline_call, {}, k_nothing},
    {"privacy_tool", Mode::task, privacy_tool, k_free},  // the tool's own answer, passed on
    {"project_duplicate", Mode::inline_call, project_duplicate, k_project_entry},
    {"project_get", Mode::inline_call, {}, k_project},
    {"project_new", Mode::inline_call, project_new, k_project},
    // The project as a tree: its keys sorted, not in the order its record writes them.
    {"project_open", Mode::task, project_open, k_free},
    {"project_rename", Mode::inline_call, project_rename, k_text},
    {"project_save", Mode::inline_call, {}, k_text},
    {"project_set_title", Mode::inline_call, project_set_title, k_text},
    {"project_trash", Mode::inline_call, project_trash, k_nothing},
    // The tool's own answer, passed on.
    {"remove_background", Mode::task, remove_background, k_free},
    {"reveal_in_finder", Mode::inline_call, reveal_in_finder, k_nothing},
    {"review_finish", Mode::inline_call, review_finish, k_edit_reply},
    {"review_set", Mode::inline_call, review_set, k_edit_reply},
    {"review_status", Mode::task, review_status, k_review_status},
    // The tool layer's description of the file.
    {"rive_describe", Mode::task, rive_describe, k_free},
    {"sample_project_open", Mode::inline_call, {}, k_project},
    {"screenshot_command", Mode::task, screenshot_command, k_screenshot_edited},
    {"screenshot_copy", Mode::task, {}, k_nothing, true},
    {"screenshot_export", Mode::task, {}, k_screenshot_file, true},
    {"screenshot_export_done", Mode::inline_call, screenshot_export_done, k_nothing},
    {"screenshot_history", Mode::task, screenshot_history, k_screenshot_stepped},
    // The screenshot tool layer's editor state.
    {"screenshot_open", Mode::task, screenshot_open, k_free},
    {"screenshot_read", Mode::task, screenshot_read, k_bytes},
    {"screenshot_take", Mode::task, screenshot_take, k_maybe_screenshot},
    {"screenshot_trash", Mode::inline_call, screenshot_trash, k_nothing},
    {"screenshots_list", Mode::task, {}, k_screenshot_files},
    {"settings_get", Mode::inline_call, {}, k_settings},
    {"settings_set", Mode::inline_call, settings_set, k_nothing},
    {"shorts_tool", Mode::task, shorts_tool, k_free},  // the tool's own answer, passed on
    {"shot_copy", Mode::task, shot_copy, k_nothing},
    {"shot_delete", Mode::inline_call, shot_delete, k_nothing},
    {"shot_drag_out", Mode::inline_call, shot_drag_out, k_nothing},
    {"shot_duplicate", Mode::task, shot_duplicate, k_shot_entry},
    {"shot_export", Mode::inline_call, shot_export, k_nothing},
    {"shot_fetch", Mode::task, shot_fetch, k_shot_entry},
    {"shot_file_poster", Mode::task, shot_file_poster, k_bytes},
    {"shot_import", Mode::task, shot_import, k_shot_entry},
    {"shot_load", Mode::inline_call, shot_load, k_shot_contents},
    {"shot_move", Mode::task, shot_move, k_shot_entry},
    {"shot_poster", Mode::task, shot_poster, k_bytes},
    {"shot_save", Mode::task, shot_save, k_shot_entry},
    {"shot_save_as", Mode::task, shot_save_as, k_nothing},
    {"shot_shapes", Mode::task, shot_shapes, k_shot_shapes},
    {"shot_update", Mode::inline_call, shot_update, k_shot_entry},
    {"shots_list", Mode::task, {}, k_shots},
    {"slow_motion_status", Mode::task, slow_motion_status, k_slow_motion},
    {"sound_generate", Mode::task, sound_generate, k_free},  // the tool's own answer, passed on
    {"sound_list", Mode::task, {}, k_sounds},
    {"sound_play", Mode::task, sound_play, k_number},
    {"sound_preview", Mode::inline_call, sound_preview, k_text},
    {"sound_stop", Mode::inline_call, {}, k_nothing},
    {"speaker_tool", Mode::task, speaker_tool, k_free},  // the tool's own answer, passed on
    {"speech_cleanup_plan", Mode::inline_call, speech_cleanup_plan, k_speech_cuts},
    {"stabilize_pick_frame", Mode::inline_call, stabilize_pick_frame, k_picked_frame},
    {"stabilize_status", Mode::inline_call, stabilize_status, k_stabilize},
    {"storage_cache_location", Mode::task, {}, k_cache_location},
    {"storage_cache_move", Mode::task, storage_cache_move, k_text},
    {"storage_cache_move_cancel", Mode::inline_call, {}, k_nothing},
    {"storage_clear", Mode::task, storage_clear, k_u64},
    {"storage_clear_mattes", Mode::task, {}, k_u64},
    {"storage_clear_models", Mode::task, {}, k_u64},
    {"storage_clear_pictures", Mode::task, {}, k_u64},
    {"storage_clear_proxies", Mode::task, {}, k_u64},
    {"storage_prune", Mode::inline_call, {}, k_nothing},
    {"storage_restart", Mode::inline_call, {}, k_nothing},
    {"storage_usage", Mode::task, {}, k_storage_usage},
    // The tool's own answer, passed on.
    {"storyboard_decide", Mode::task, storyboard_decide, k_free},
    {"storyboard_edit", Mode::task, storyboard_edit, k_free},  // the tool's own answer, passed on
    {"subject_labels", Mode::task, subject_labels, k_bytes},
    {"subject_prepare", Mode::task, subject_prepare, k_free},  // the tool's own answer, passed on
    {"system_wallpaper", Mode::task, {}, k_maybe_text},
    {"take_pending_open", Mode::inline_call, {}, k_nothing},
    {"template_tool", Mode::task, template_tool, k_free},  // the tool's own answer, passed on
    {"transcribe_media", Mode::task, transcribe_media, k_free},  // the tool's own answer, passed on
    {"transition_effect_import", Mode::task, transition_effect_import, k_effect},
    {"transition_effect_preview", Mode::task, transition_effect_preview, k_text},
    {"tray_set_labels", Mode::inline_call, tray_set_labels, k_nothing},
    {"update_check", Mode::task, {}, k_nothing},
    {"update_restart", Mode::inline_call, {}, k_nothing},
    {"update_status", Mode::inline_call, {}, k_update_state},
    {"update_wrong_chip", Mode::inline_call, {}, k_bool},
    {"version_go_back", Mode::task, version_go_back, k_manual_install},
    {"version_go_back_cancel", Mode::inline_call, {}, k_nothing},
    {"version_go_back_info", Mode::inline_call, {}, k_go_back_info},
    {"version_go_back_projects", Mode::task, {}, k_at_risk},
    {"version_updates_resume", Mode::task, {}, k_nothing},
    {"voice_list", Mode::task, voice_list, k_voices},
    // The tool's own answer, passed on.
    {"voiceover_generate", Mode::task, voiceover_generate, k_free},
    {"voiceover_start", Mode::inline_call, voiceover_start, k_nothing},
    {"voiceover_stop", Mode::task, {}, k_nothing},
    {"window_click_shape", Mode::inline_call, window_click_shape, k_nothing},
    {"window_click_through", Mode::inline_call, window_click_through, k_nothing},
    {"window_set_rtl", Mode::inline_call, window_set_rtl, k_nothing},
    {"zoom_auto", Mode::task, {}, k_free},  // the tool's own answer, passed on
};

// Stops the build at a row out of place, which at run time would make the binary search miss names
// that are in the table. Equal neighbours pass this check, so doubles are left to the next one.
static_assert(std::ranges::is_sorted(commands, {}, &CommandSpec::name));
// Relies on the order asserted above: in a sorted table doubles are neighbours, so comparing
// neighbours finds them all. With a double, lower_bound would give the first of the two and
// find_command could not reach the second.
static_assert(std::ranges::adjacent_find(commands, {}, &CommandSpec::name) == std::end(commands));
// find_command turns away names outside these limits before it searches, so a row beyond them
// could not be found. Both limits are met exactly: mix_tool has 8 bytes and
// capture_request_permission has 26. A new name of 27 bytes stops the build until
// longest_command_name is raised.
static_assert(std::ranges::all_of(commands, [](const CommandSpec& c) {
  return c.name.size() >= shortest_command_name && c.name.size() <= longest_command_name;
}));

}  // namespace qm_desktop::lists::table
