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

namespace qm_desktop::commands {

Result assistant_send(Context& c);
Result assistant_stop(Context& c);
Result assistant_reset(Context& c);
Result assistant_undo_last(Context& c);
Result assistant_chat_load(Context& c);
Result assistant_chat_save(Context& c);
Result assistant_chats_clear(Context& c);
Result assistant_attach_file(Context& c);
Result assistant_save_image(Context& c);
Result assistant_video_poster(Context& c);
Result assistant_local_models(Context& c);
Result assistant_models(Context& c);

// The panel's transcript of the open project kept with its secrets taken out; nothing is written
// when chats are not kept.
std::expected<void, std::string> save_assistant_chat(app::App& app, const nlohmann::json& messages);
// The open project's conversation forgotten, in memory and on disk.
std::expected<void, std::string> reset_assistant_chat(app::App& app);
// The edit steps of the assistant's last turn on the open project taken back, once; answers how
// many.
std::expected<std::uint64_t, std::string> undo_assistant_turn(app::App& app);
// Every project's conversation forgotten, and the chats folder removed.
std::expected<void, std::string> clear_assistant_chats(app::App& app);

// One tool the assistant calls, run on the window's project; its edits are held in the review
// `review_id` when there is one. Answers the tool result as it came.
nlohmann::json run_assistant_tool(app::App& app, std::optional<std::uint64_t> review_id,
                                  std::string_view tool, const nlohmann::json& args);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_ASSISTANT_BODIES                                                \
  {"assistant_attach_file", &::qm_desktop::commands::assistant_attach_file},       \
      {"assistant_chat_load", &::qm_desktop::commands::assistant_chat_load},       \
      {"assistant_chat_save", &::qm_desktop::commands::assistant_chat_save},       \
      {"assistant_chats_clear", &::qm_desktop::commands::assistant_chats_clear},   \
      {"assistant_local_models", &::qm_desktop::commands::assistant_local_models}, \
      {"assistant_models", &::qm_desktop::commands::assistant_models},             \
      {"assistant_reset", &::qm_desktop::commands::assistant_reset},               \
      {"assistant_save_image", &::qm_desktop::commands::assistant_save_image},     \
      {"assistant_send", &::qm_desktop::commands::assistant_send},                 \
      {"assistant_stop", &::qm_desktop::commands::assistant_stop},                 \
      {"assistant_undo_last", &::qm_desktop::commands::assistant_undo_last},       \
      {"assistant_video_poster", &::qm_desktop::commands::assistant_video_poster},
