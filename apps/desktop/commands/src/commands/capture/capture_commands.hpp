// The recording commands: start, pause or resume, stop, discard, the status and the recovered
// recording; the sources, microphones and devices that can be recorded; the capture logins,
// the scripted capture's status and requests, the voice-over and the camera bubble's reports.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

// A finished recording gets its automatic zooms (on), or none (off, as the program ends).
void zoom_after_recordings(bool on);

Result capture_start(Context& c);
Result capture_pause(Context& c);
Result capture_stop(Context& c);
Result capture_discard(Context& c);
Result capture_status(Context& c);
Result capture_recovered(Context& c);
Result capture_sources(Context& c);
Result capture_microphones(Context& c);
Result capture_devices(Context& c);
Result capture_thumbnails(Context& c);
Result capture_device_preview(Context& c);
Result capture_set_mic_level(Context& c);
Result capture_mic_level(Context& c);
Result capture_logins_list(Context& c);
Result capture_login_save(Context& c);
Result capture_login_remove(Context& c);
Result capture_script_state(Context& c);
Result capture_script_next(Context& c);
Result capture_script_stop(Context& c);
Result voiceover_start(Context& c);
Result camera_list(Context& c);
Result camera_bubble_started(Context& c);
Result camera_bubble_chunk(Context& c);
Result camera_bubble_done(Context& c);
Result camera_bubble_failed(Context& c);
Result voiceover_stop(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_CAPTURE_BODIES                                                  \
  {"camera_bubble_chunk", &::qm_desktop::commands::camera_bubble_chunk},           \
      {"camera_bubble_done", &::qm_desktop::commands::camera_bubble_done},         \
      {"camera_bubble_failed", &::qm_desktop::commands::camera_bubble_failed},     \
      {"camera_bubble_started", &::qm_desktop::commands::camera_bubble_started},   \
      {"camera_list", &::qm_desktop::commands::camera_list},                       \
      {"capture_device_preview", &::qm_desktop::commands::capture_device_preview}, \
      {"capture_devices", &::qm_desktop::commands::capture_devices},               \
      {"capture_discard", &::qm_desktop::commands::capture_discard},               \
      {"capture_login_remove", &::qm_desktop::commands::capture_login_remove},     \
      {"capture_login_save", &::qm_desktop::commands::capture_login_save},         \
      {"capture_logins_list", &::qm_desktop::commands::capture_logins_list},       \
      {"capture_mic_level", &::qm_desktop::commands::capture_mic_level},           \
      {"capture_microphones", &::qm_desktop::commands::capture_microphones},       \
      {"capture_pause", &::qm_desktop::commands::capture_pause},                   \
      {"capture_recovered", &::qm_desktop::commands::capture_recovered},           \
      {"capture_set_mic_level", &::qm_desktop::commands::capture_set_mic_level},   \
      {"capture_script_next", &::qm_desktop::commands::capture_script_next},       \
      {"capture_script_state", &::qm_desktop::commands::capture_script_state},     \
      {"capture_script_stop", &::qm_desktop::commands::capture_script_stop},       \
      {"capture_sources", &::qm_desktop::commands::capture_sources},               \
      {"capture_start", &::qm_desktop::commands::capture_start},                   \
      {"capture_status", &::qm_desktop::commands::capture_status},                 \
      {"capture_stop", &::qm_desktop::commands::capture_stop},                     \
      {"capture_thumbnails", &::qm_desktop::commands::capture_thumbnails},         \
      {"voiceover_start", &::qm_desktop::commands::voiceover_start},               \
      {"voiceover_stop", &::qm_desktop::commands::voiceover_stop},
