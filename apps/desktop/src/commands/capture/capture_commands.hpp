// The recording commands: start, pause or resume, stop, discard, the status and the recovered
// recording; the sources, microphones and devices that can be recorded.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

// Needs "options" and takes "defaults" if given; both are checked before anything is started.
Result capture_start(Context& c);
// Serves both directions: "paused" true pauses, false resumes.
Result capture_pause(Context& c);
Result capture_stop(Context& c);
// Also moves the discarded recording's package to the trash, if there is one.
Result capture_discard(Context& c);
Result capture_status(Context& c);
Result capture_recovered(Context& c);
// Answers ready-made JSON text instead of a tree, which keeps the keys in their written order.
Result capture_sources(Context& c);
Result capture_microphones(Context& c);
Result capture_devices(Context& c);
Result capture_thumbnails(Context& c);
Result capture_device_preview(Context& c);
Result capture_set_mic_level(Context& c);
Result capture_mic_level(Context& c);

}  // namespace qm_desktop::commands

// A new command needs a row here as well as its declaration above. The rows end in a comma, the
// last included, so another list can follow directly, and the names are qualified from the global
// namespace so the macro can be expanded anywhere.
#define QM_DESKTOP_CAPTURE_BODIES                                                  \
  {"capture_device_preview", &::qm_desktop::commands::capture_device_preview},     \
      {"capture_devices", &::qm_desktop::commands::capture_devices},               \
      {"capture_discard", &::qm_desktop::commands::capture_discard},               \
      {"capture_mic_level", &::qm_desktop::commands::capture_mic_level},           \
      {"capture_microphones", &::qm_desktop::commands::capture_microphones},       \
      {"capture_pause", &::qm_desktop::commands::capture_pause},                   \
      {"capture_recovered", &::qm_desktop::commands::capture_recovered},           \
      {"capture_set_mic_level", &::qm_desktop::commands::capture_set_mic_level},   \
      {"capture_sources", &::qm_desktop::commands::capture_sources},               \
      {"capture_start", &::qm_desktop::commands::capture_start},                   \
      {"capture_status", &::qm_desktop::commands::capture_status},                 \
      {"capture_stop", &::qm_desktop::commands::capture_stop},                     \
      {"capture_thumbnails", &::qm_desktop::commands::capture_thumbnails},
