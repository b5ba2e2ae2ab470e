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
}  // namespace qm_desktop::commands
