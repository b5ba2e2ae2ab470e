// Each area's context, made from the program: the services the area's bodies use.
#include "app/app.hpp"
#include "front/startup.hpp"
#include "commands/media/media_link.hpp"
#include "commands/passcard/passcard_commands.hpp"
#include "commands/storage/sound_and_stabilize.hpp"
#include "commands/screenshots/screenshot_files.hpp"
#include "commands/media/ai_media_status.hpp"
#include "commands/system/licence_notice.hpp"
#include "commands/screenshots/wallpaper.hpp"
#include "commands/brand/brand_commands.hpp"
#include "commands/code/code_commands.hpp"
#include "commands/settings/settings_commands.hpp"
#include "commands/edit/edit_commands.hpp"
#include "commands/preview/preview_commands.hpp"
#include "commands/media/media_checks.hpp"
#include "commands/tools/voice_list.hpp"
#include "commands/system/system_commands.hpp"
#include "commands/storage/storage_commands.hpp"
#include "commands/project_files_context.hpp"
#include "commands/updates/updates_context.hpp"
#include "commands/window_tools_context.hpp"
#include "commands/assistant/assistant_commands.hpp"
#include "assistant/chat_memory.hpp"
#include "commands/agent/agent_folders.hpp"

// Assets, export, media, projects and capture.
#include "commands/assets/picker_commands.hpp"
#include "commands/assets/caption_style_commands.hpp"
#include "commands/assets/asset_library.hpp"
#include "commands/assets/font_commands.hpp"
#include "commands/assets/transition_import.hpp"
#include "commands/export/export_commands.hpp"
#include "commands/media/media_import.hpp"
#include "commands/media/media_pictures.hpp"
#include "commands/projects/project_commands.hpp"
#include "commands/capture/capture_access.hpp"
#include "commands/capture/capture_commands.hpp"
#include "capture/logins.hpp"
#include "capture/recording.hpp"
#include "capture/voiceover.hpp"
#include "commands/tools/app_host.hpp"

namespace qm_desktop::front {

namespace {

// The recorder over the program: its recording, voice-over and logins, and the tool road the
// voice-over's file takes onto the window's project.
class ProgramRecorder final : public commands::Recorder {
 public:
  // Keeps a reference and no recording state of its own: a recorder is made for one command, so
  // what start() sets going has to live beyond this object for a later recorder's stop() to find
  // it.
  explicit ProgramRecorder(app::App& app) : app_(app) {}

  std::expected<void, base::AppError> start(
      qm_capture::RecordOptions options,
      const std::optional<qm_capture::RecordingDefaults>& defaults,
      const std::optional<std::string>& camera,
      const std::optional<capture::SecondSource>& broll) override {
    return capture::start_recording(app_, std::move(options), defaults, camera, broll);
  }
  // One method serves both directions: true pauses and false goes on, so there is no separate
  // resume to keep in step with it.
  std::expected<void, base::AppError> set_paused(bool paused) override {
    return capture::set_recording_paused(app_, paused);
  }
  std::expected<capture::RecordingResult, base::AppError> stop() override {
    return capture::stop_recording(app_);
  }
  std::optional<std::string> discard() override { return capture::discard_recording(app_); }
  std::expected<void, base::AppError> voiceover_start(std::int64_t at_us) override {
    return capture::voiceover_start(app_, at_us);
  }
  // Runs the same "media_add" tool that window tools offer instead of calling the capture code, so
  // its error is plain text where the other methods give an AppError.
  std::expected<void, std::string> add_media(const nlohmann::json& args) override {
    auto added = commands::run_tool_in_app(app::window_tools(app_), "media_add", args);
    if (!added) return std::unexpected(added.error());
    // The tool's own answer is dropped; the caller learns only that the file was added.
    return {};
  }
  std::vector<capture::LoginRow> logins() override { return capture::read_login_rows(app_); }
  // The texts are views, so the caller's strings must last until this returns. Success carries
  // login rows, the type logins() gives, so the answer can be shown without a second call.
  std::expected<std::vector<capture::LoginRow>, base::AppError> save_login(
      std::string_view name, std::string_view site, std::string_view username,
      std::string_view password) override {
    return capture::save_capture_login(app_, name, site, username, password);
  }
  std::expected<std::vector<capture::LoginRow>, base::AppError> remove_login(
      std::string_view name) override {
    return capture::remove_capture_login(app_, name);
  }

 private:
  // Not owned: the program must outlive the recorder.
  app::App& app_;
};

}  // namespace

}  // namespace qm_desktop::front

namespace qm_desktop {

// The inner braces hold the arguments and the call, which each from() here passes first; the
// services after them are matched by position, so their order has to follow the context's
// declaration. ProgramRecorder is local to this file, so the context can hold it only through its
// base, and the unique_ptr ends it with the context.
commands::CaptureContext commands::CaptureContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.settings(), std::make_unique<front::ProgramRecorder>(c.app)};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Looking into capture access needs no recorder, so none is made here: the bodies get the state
// and the settings alone.
commands::CaptureAccessContext commands::CaptureAccessContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.settings()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// The locks folder comes from the launch options, not from the settings, so a changed setting
// doesn't move it. The covers are passed beside the whole program, which would reach them too.
commands::ProjectContext commands::ProjectContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app, c.app.covers(), c.app.options().locks_dir};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Bodies get the whole program besides the media index, so this area isn't narrowed to a few
// services as the picture area below is.
commands::MediaImportContext commands::MediaImportContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app, c.app.media_index()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Four services follow the call, and the order is state, asset scope, background, shell;
// FontContext also ends in background and shell but takes other services before them.
commands::MediaPictureContext commands::MediaPictureContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.asset_scope(), c.app.background(), c.app.shell()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Settings stand directly after the state and the asset scope comes last. Adding a service means
// adding it at the same place here and in the context's declaration.
commands::ExportContext commands::ExportContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state(),  c.app.settings(),
          c.app.exports(),  c.app.frames(), c.app.asset_scope()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// The preview stands between the state and the settings here, unlike in ExportContext, so a list
// copied from another area wouldn't fit.
commands::FontContext commands::FontContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state(),      c.app.preview(),
          c.app.settings(), c.app.background(), c.app.shell()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Settings come before the asset scope; ProjectFilesContext takes the same two the other way
// round.
commands::AssetLibraryContext commands::AssetLibraryContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.settings(), c.app.asset_scope(), c.app.shell()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Gets the frames service without the exports or the preview, which caption styles would have to
// be given here before a body could use them through its context.
commands::CaptionStyleContext commands::CaptionStyleContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.frames()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Only the state is handed over, so an import that needs the settings or the asset scope has to
// have them added here first.
commands::TransitionImportContext commands::TransitionImportContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Assets, export, media, projects and capture.
commands::PickerContext commands::PickerContext::from(commands::Context& c) {
  // The asset scope is the one service a picker gets.
  return {{c.args, c.call}, c.app.asset_scope()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// No service of the program is passed: the bodies work from the arguments and the call alone.
commands::AgentFoldersContext commands::AgentFoldersContext::from(commands::Context& c) {
  return {{c.args, c.call}};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Both values are looked up from the program at each call. The tools come from the same
// app::window_tools that WindowToolsContext and the recorder's add_media use, so a change to it
// reaches all of them.
commands::AssistantContext commands::AssistantContext::from(commands::Context& c) {
  return {{c.args, c.call}, app::window_tools(c.app), assistant::assistant_state(c.app)};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Gives the tools without the assistant's state, so a tool called from here doesn't depend on a
// chat.
commands::WindowToolsContext commands::WindowToolsContext::from(commands::Context& c) {
  return {{c.args, c.call}, app::window_tools(c.app)};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Passes the secret store and not the settings, as AiMediaContext does.
commands::VoiceListContext commands::VoiceListContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.secrets()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// The projects folder is the one from the launch options, handed over beside the whole program.
commands::SystemContext commands::SystemContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app, c.app.options().projects_folder};
}

}  // namespace qm_desktop

namespace qm_desktop {

commands::StorageContext commands::StorageContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app};
}

}  // namespace qm_desktop

namespace qm_desktop {

// The asset scope comes before the settings here; see AssetLibraryContext for the opposite order.
commands::ProjectFilesContext commands::ProjectFilesContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.asset_scope(), c.app.settings()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Built through update_owner, so the folders an update works with are chosen in one place,
// startup.cpp.
commands::UpdatesContext commands::UpdatesContext::from(commands::Context& c) {
  return {{c.args, c.call}, front::update_owner(c.app)};
}

}  // namespace qm_desktop

namespace qm_desktop {

commands::MediaLinkContext commands::MediaLinkContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app};
}

}  // namespace qm_desktop

namespace qm_desktop {

commands::PasscardContext commands::PasscardContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app};
}

}  // namespace qm_desktop

namespace qm_desktop {

commands::SoundContext commands::SoundContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Needs nothing of the program, so the context can be made from the arguments and the call alone.
commands::ScreenshotFileContext commands::ScreenshotFileContext::from(commands::Context& c) {
  return {{c.args, c.call}};
}

}  // namespace qm_desktop

namespace qm_desktop {

commands::AiMediaContext commands::AiMediaContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.secrets()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Gets the shell and nothing else, so a notice can't read the state or the settings through its
// context.
commands::NoticeContext commands::NoticeContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.shell()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Only the asset scope is passed, as for the picker.
commands::WallpaperContext commands::WallpaperContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.asset_scope()};
}

}  // namespace qm_desktop

namespace qm_desktop {

commands::BrandContext commands::BrandContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state()};
}

}  // namespace qm_desktop

namespace qm_desktop {

commands::CodeContext commands::CodeContext::from(commands::Context& c) {
  return {{c.args, c.call}};
}

}  // namespace qm_desktop

namespace qm_desktop {

// The secret store is passed on its own although the whole program beside it reaches it too.
commands::SettingsContext commands::SettingsContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app, c.app.secrets()};
}

}  // namespace qm_desktop

namespace qm_desktop {

// Edits get the preview as well as the state, and the asset scope between them; PreviewContext
// takes the same state and preview without the scope.
commands::EditContext commands::EditContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.asset_scope(), c.app.preview()};
}

}  // namespace qm_desktop

namespace qm_desktop {

commands::PreviewContext commands::PreviewContext::from(commands::Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.preview()};
}

}  // namespace qm_desktop
