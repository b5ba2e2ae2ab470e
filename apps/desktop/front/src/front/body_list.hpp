// The built bodies, area by area: each area's header declares its bodies and a list macro of
// its {name, body} rows, gathered here into the one table.
#pragma once

#include "commands/edit/edit_commands.hpp"
#include "commands/export/export_commands.hpp"
#include "commands/media/color_sample.hpp"
#include "commands/media/media_checks.hpp"
#include "commands/media/media_import.hpp"
#include "commands/media/media_link.hpp"
#include "commands/media/media_pictures.hpp"
#include "commands/preview/preview_commands.hpp"
#include "commands/projects/project_commands.hpp"
#include "commands/settings/settings_commands.hpp"
#include "commands/shots/poster_commands.hpp"
#include "commands/shots/shots_library.hpp"
#include "commands/storage/sound_and_stabilize.hpp"
#include "commands/storage/storage_commands.hpp"
#include "commands/system/licence_notice.hpp"
#include "commands/system/system_commands.hpp"
#include "commands/updates/update_commands.hpp"
#include "commands/brand/brand_commands.hpp"
#include "commands/assets/asset_library.hpp"
#include "commands/assets/brand_kit_commands.hpp"
#include "commands/assets/font_commands.hpp"
#include "commands/assets/transition_import.hpp"
#include "commands/updates/go_back_commands.hpp"
#include "commands/updates/self_check_commands.hpp"
#include "commands/tools/tool_commands.hpp"
#include "commands/code/code_commands.hpp"
#include "commands/capture/capture_access.hpp"
#include "commands/capture/capture_commands.hpp"
#include "commands/screenshots/screenshot_editor.hpp"
#include "commands/screenshots/screenshot_files.hpp"
#include "commands/screenshots/wallpaper.hpp"
#include "commands/agent/agent_commands.hpp"
#include "commands/agent/agent_folders.hpp"
#include "commands/agent/font_folders.hpp"
#include "commands/assistant/assistant_commands.hpp"
#include "commands/review/review_commands.hpp"
#include "commands/passcard/passcard_commands.hpp"
#include "commands/media/ai_media_status.hpp"
#include "commands/updates/language_commands.hpp"

// Expands to the areas' rows side by side with no commas between the names, so each area's list
// must end with its own comma; the language list, for instance, is followed directly by the
// "capture_permission" row where the array is built. A new area needs both its header included
// above and its macro named here: with the include alone its bodies are declared but get no rows,
// and the build stops if the command list names one of them. Order doesn't matter, since the table
// is sorted before lookups. Each line but the last needs its closing backslash.
#define QM_DESKTOP_BODIES                                                                                    \
  QM_DESKTOP_EDIT_BODIES QM_DESKTOP_EXPORT_BODIES QM_DESKTOP_MEDIA_BODIES QM_DESKTOP_PREVIEW_BODIES          \
      QM_DESKTOP_PROJECT_BODIES QM_DESKTOP_SETTINGS_BODIES QM_DESKTOP_STORAGE_BODIES                         \
          QM_DESKTOP_SOUND_AND_STABILIZE_BODIES QM_DESKTOP_SYSTEM_BODIES QM_DESKTOP_NOTICE_BODIES            \
              QM_DESKTOP_UPDATE_BODIES QM_DESKTOP_BRAND_BODIES QM_DESKTOP_MEDIA_PICTURE_BODIES               \
                  QM_DESKTOP_MEDIA_LINK_BODIES QM_DESKTOP_MEDIA_CHECK_BODIES                                 \
                      QM_DESKTOP_COLOR_SAMPLE_BODIES QM_DESKTOP_POSTER_BODIES QM_DESKTOP_SHOT_BODIES         \
                          QM_DESKTOP_BRAND_KIT_BODIES QM_DESKTOP_ASSET_LIBRARY_BODIES                        \
                              QM_DESKTOP_FONT_BODIES QM_DESKTOP_TRANSITION_IMPORT_BODIES                     \
                                  QM_DESKTOP_GO_BACK_BODIES QM_DESKTOP_SELF_CHECK_BODIES                     \
                                      QM_DESKTOP_TOOL_BODIES QM_DESKTOP_CODE_BODIES                          \
                                          QM_DESKTOP_CAPTURE_BODIES QM_DESKTOP_CAPTURE_ACCESS_BODIES         \
                                              QM_DESKTOP_SCREENSHOT_BODIES QM_DESKTOP_SCREENSHOT_FILE_BODIES \
                                                  QM_DESKTOP_WALLPAPER_BODIES QM_DESKTOP_AGENT_BODIES        \
                                                      QM_DESKTOP_AGENT_FOLDER_BODIES                         \
                                                          QM_DESKTOP_FONT_FOLDER_BODIES                      \
                                                              QM_DESKTOP_ASSISTANT_BODIES                    \
                                                                  QM_DESKTOP_REVIEW_BODIES                   \
                                                                      QM_DESKTOP_PASSCARD_BODIES             \
                                                                          QM_DESKTOP_AI_MEDIA_BODIES         \
                                                                              QM_DESKTOP_LANGUAGE_BODIES
