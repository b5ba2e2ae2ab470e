// The pass card dialog's commands: the stored pass (its look, name and edition), its stills in
// each shape, saving one where the person chooses, and its videos, made on a job of their own
// that reports through events.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result kiv_pass_info(Context& c);
Result kiv_pass_set(Context& c);
Result kiv_pass_render(Context& c);
Result kiv_pass_save(Context& c);
Result kiv_pass_copy(Context& c);
Result kiv_pass_stage_video(Context& c);
Result kiv_pass_video_start(Context& c);
Result kiv_pass_video_cancel(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_PASSCARD_BODIES                                               \
  {"kiv_pass_copy", &::qm_desktop::commands::kiv_pass_copy},                     \
      {"kiv_pass_info", &::qm_desktop::commands::kiv_pass_info},                 \
      {"kiv_pass_render", &::qm_desktop::commands::kiv_pass_render},             \
      {"kiv_pass_save", &::qm_desktop::commands::kiv_pass_save},                 \
      {"kiv_pass_set", &::qm_desktop::commands::kiv_pass_set},                   \
      {"kiv_pass_stage_video", &::qm_desktop::commands::kiv_pass_stage_video},   \
      {"kiv_pass_video_cancel", &::qm_desktop::commands::kiv_pass_video_cancel}, \
      {"kiv_pass_video_start", &::qm_desktop::commands::kiv_pass_video_start},
