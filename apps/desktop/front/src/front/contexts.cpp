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

namespace qm_desktop::commands {

PreviewContext PreviewContext::from(Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.preview()};
}

EditContext EditContext::from(Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.asset_scope(), c.app.preview()};
}

SettingsContext SettingsContext::from(Context& c) {
  return {{c.args, c.call}, c.app, c.app.secrets()};
}

CodeContext CodeContext::from(Context& c) { return {{c.args, c.call}}; }

BrandContext BrandContext::from(Context& c) { return {{c.args, c.call}, c.app.state()}; }

WallpaperContext WallpaperContext::from(Context& c) {
  return {{c.args, c.call}, c.app.asset_scope()};
}

NoticeContext NoticeContext::from(Context& c) { return {{c.args, c.call}, c.app.shell()}; }

AiMediaContext AiMediaContext::from(Context& c) { return {{c.args, c.call}, c.app.secrets()}; }

ScreenshotFileContext ScreenshotFileContext::from(Context& c) { return {{c.args, c.call}}; }

SoundContext SoundContext::from(Context& c) { return {{c.args, c.call}, c.app.state()}; }

PasscardContext PasscardContext::from(Context& c) { return {{c.args, c.call}, c.app}; }

MediaLinkContext MediaLinkContext::from(Context& c) { return {{c.args, c.call}, c.app}; }

UpdatesContext UpdatesContext::from(Context& c) {
  return {{c.args, c.call}, app::update_owner(c.app)};
}

ProjectFilesContext ProjectFilesContext::from(Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.asset_scope(), c.app.settings()};
}

StorageContext StorageContext::from(Context& c) { return {{c.args, c.call}, c.app}; }

SystemContext SystemContext::from(Context& c) {
  return {{c.args, c.call}, c.app, c.app.options().projects_folder};
}

VoiceListContext VoiceListContext::from(Context& c) { return {{c.args, c.call}, c.app.secrets()}; }

WindowToolsContext WindowToolsContext::from(Context& c) {
  return {{c.args, c.call}, app::window_tools(c.app)};
}

AssistantContext AssistantContext::from(Context& c) {
  return {{c.args, c.call}, app::window_tools(c.app), assistant::assistant_state(c.app)};
}

AgentFoldersContext AgentFoldersContext::from(Context& c) { return {{c.args, c.call}}; }

// Assets, export, media, projects and capture.
PickerContext PickerContext::from(Context& c) { return {{c.args, c.call}, c.app.asset_scope()}; }

TransitionImportContext TransitionImportContext::from(Context& c) {
  return {{c.args, c.call}, c.app.state()};
}

CaptionStyleContext CaptionStyleContext::from(Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.frames()};
}

AssetLibraryContext AssetLibraryContext::from(Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.settings(), c.app.asset_scope(), c.app.shell()};
}

FontContext FontContext::from(Context& c) {
  return {{c.args, c.call}, c.app.state(),      c.app.preview(),
          c.app.settings(), c.app.background(), c.app.shell()};
}

ExportContext ExportContext::from(Context& c) {
  return {{c.args, c.call}, c.app.state(),  c.app.settings(),
          c.app.exports(),  c.app.frames(), c.app.asset_scope()};
}

MediaPictureContext MediaPictureContext::from(Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.asset_scope(), c.app.background(), c.app.shell()};
}

MediaImportContext MediaImportContext::from(Context& c) {
  return {{c.args, c.call}, c.app, c.app.media_index()};
}

ProjectContext ProjectContext::from(Context& c) {
  return {{c.args, c.call}, c.app, c.app.covers(), c.app.options().locks_dir};
}

CaptureAccessContext CaptureAccessContext::from(Context& c) {
  return {{c.args, c.call}, c.app.state(), c.app.settings()};
}

namespace {

// The recorder over the program: its recording, voice-over and logins, and the tool road the
// voice-over's file takes onto the window's project.
class ProgramRecorder final : public Recorder {
 public:
  explicit ProgramRecorder(app::App& app) : app_(app) {}

  std::expected<void, app::AppError> start(
      qm_capture::RecordOptions options,
      const std::optional<qm_capture::RecordingDefaults>& defaults,
      const std::optional<std::string>& camera,
      const std::optional<capture::SecondSource>& broll) override {
    return capture::start_recording(app_, std::move(options), defaults, camera, broll);
  }
  std::expected<void, app::AppError> set_paused(bool paused) override {
    return capture::set_recording_paused(app_, paused);
  }
  std::expected<capture::RecordingResult, app::AppError> stop() override {
    return capture::stop_recording(app_);
  }
  std::optional<std::string> discard() override { return capture::discard_recording(app_); }
  std::expected<void, app::AppError> voiceover_start(std::int64_t at_us) override {
    return capture::voiceover_start(app_, at_us);
  }
  std::expected<void, std::string> add_media(const nlohmann::json& args) override {
    auto added = run_tool_in_app(app::window_tools(app_), "media_add", args);
    if (!added) return std::unexpected(added.error());
    return {};
  }
  std::vector<capture::LoginRow> logins() override { return capture::read_login_rows(app_); }
  std::expected<std::vector<capture::LoginRow>, app::AppError> save_login(
      std::string_view name, std::string_view site, std::string_view username,
      std::string_view password) override {
    return capture::save_capture_login(app_, name, site, username, password);
  }
  std::expected<std::vector<capture::LoginRow>, app::AppError> remove_login(
      std::string_view name) override {
    return capture::remove_capture_login(app_, name);
  }

 private:
  app::App& app_;
};

}  // namespace

CaptureContext CaptureContext::from(Context& c) {
  return {{c.args, c.call}, c.app.settings(), std::make_unique<ProgramRecorder>(c.app)};
}
}  // namespace qm_desktop::commands
