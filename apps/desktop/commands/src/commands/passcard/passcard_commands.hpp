// The pass card dialog's commands: the stored pass (its look, name and edition), its stills in
// each shape, saving one where the person chooses, and its videos, made on a job of their own
// that reports through events.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::commands {

// What the area's bodies reach: its services and the call.
struct PasscardContext : CallArgs {
  services::Host& host;
  static PasscardContext from(Context& c);
};

Result kiv_pass_info(PasscardContext& c);
Result kiv_pass_set(PasscardContext& c);
Result kiv_pass_render(PasscardContext& c);
Result kiv_pass_save(PasscardContext& c);
Result kiv_pass_copy(PasscardContext& c);
Result kiv_pass_stage_video(PasscardContext& c);
Result kiv_pass_video_start(PasscardContext& c);
Result kiv_pass_video_cancel(PasscardContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_PASSCARD_BODIES                                                                \
  {"kiv_pass_copy", &::qm_desktop::commands::in_context<&::qm_desktop::commands::kiv_pass_copy>}, \
      {"kiv_pass_info",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::kiv_pass_info>},              \
      {"kiv_pass_render",                                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::kiv_pass_render>},            \
      {"kiv_pass_save",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::kiv_pass_save>},              \
      {"kiv_pass_set",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::kiv_pass_set>},               \
      {"kiv_pass_stage_video",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::kiv_pass_stage_video>},       \
      {"kiv_pass_video_cancel",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::kiv_pass_video_cancel>},      \
      {"kiv_pass_video_start",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::kiv_pass_video_start>},
