// The assistant panel's commands: a turn of the chat (its provider, model, attachments and
// optional review), stopping, forgetting and taking back the last turn, the panel's transcript,
// attachments and video posters, the models of the local model servers and of the catalogue.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/bodies.hpp"
#include "window/window_tools.hpp"

namespace qm_desktop::assistant {
struct AssistantState;
}

namespace qm_desktop::commands {

// What the area's bodies reach: the window's tool host's parts (the open project, the settings
// and the page's events among them), what the assistant remembers of each project's
// conversation, and the call.
struct AssistantContext : CallArgs {
  app::WindowTools window;
  assistant::AssistantState& memory;
  static AssistantContext from(Context& c);
};

Result assistant_send(AssistantContext& c);
Result assistant_stop(AssistantContext& c);
Result assistant_reset(AssistantContext& c);
Result assistant_undo_last(AssistantContext& c);
Result assistant_chat_load(AssistantContext& c);
Result assistant_chat_save(AssistantContext& c);
Result assistant_chats_clear(AssistantContext& c);
Result assistant_attach_file(AssistantContext& c);
Result assistant_save_image(AssistantContext& c);
Result assistant_video_poster(AssistantContext& c);
Result assistant_local_models(AssistantContext& c);
Result assistant_models(AssistantContext& c);

// The panel's transcript of the open project kept with its secrets taken out; nothing is written
// when chats are not kept.
std::expected<void, std::string> save_assistant_chat(AssistantContext& c,
                                                     const nlohmann::json& messages);
// The open project's conversation forgotten, in memory and on disk.
std::expected<void, std::string> reset_assistant_chat(AssistantContext& c);
// The edit steps of the assistant's last turn on the open project taken back, once; answers how
// many.
std::expected<std::uint64_t, std::string> undo_assistant_turn(AssistantContext& c);
// Every project's conversation forgotten, and the chats folder removed.
std::expected<void, std::string> clear_assistant_chats(AssistantContext& c);

// One tool the assistant calls, run on the window's project; its edits are held in the review
// `review_id` when there is one. Answers the tool result as it came.
nlohmann::json run_assistant_tool(const app::WindowTools& window,
                                  std::optional<std::uint64_t> review_id, std::string_view tool,
                                  const nlohmann::json& args);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_ASSISTANT_BODIES                                                           \
  {"assistant_attach_file",                                                                   \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_attach_file>},      \
      {"assistant_chat_load",                                                                 \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_chat_load>},    \
      {"assistant_chat_save",                                                                 \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_chat_save>},    \
      {"assistant_chats_clear",                                                               \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_chats_clear>},  \
      {"assistant_local_models",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_local_models>}, \
      {"assistant_models",                                                                    \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_models>},       \
      {"assistant_reset",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_reset>},        \
      {"assistant_save_image",                                                                \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_save_image>},   \
      {"assistant_send",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_send>},         \
      {"assistant_stop",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_stop>},         \
      {"assistant_undo_last",                                                                 \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_undo_last>},    \
      {"assistant_video_poster",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::assistant_video_poster>},
