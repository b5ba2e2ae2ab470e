// What the assistant remembers of each project's conversation, and how it is kept on disk: the
// conversation the model sees ("history.json") and the transcript the panel shows ("chat.json"),
// each in a folder of the project's own under "assistant-chats", only the owner may enter. Text
// from AI conversations passes through one redaction rule before it reaches the disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm_desktop::app {
class App;
}
namespace qm_desktop::settings {
class Settings;
}
namespace qm_desktop::state {
class AppState;
}

namespace qm_desktop::assistant {

struct ChatMemory {
  nlohmann::json messages = nlohmann::json::array();
  std::uint64_t undo_steps = 0;  // edit steps of the last turn that "undo last" may take back
};

struct AssistantState {
  std::mutex lock;
  std::map<std::string, ChatMemory> chats;  // by the project's id text
  std::atomic<bool> stop{false};
};

// The program's one assistant state (test programs: one per App).
AssistantState& assistant_state(app::App& app);

// The next review id of the assistant's reviewed turns; unique within a run.
std::uint64_t next_review_id();

// Every picture block replaced by a short note that one was shown.
nlohmann::json strip_pictures(const nlohmann::json& value);
// Every string with private keys and well-known API key and token forms taken out.
nlohmann::json redact_secrets(const nlohmann::json& value);
std::string redact_text(std::string_view text);

// "assistant-chats" in the program's data folder.
std::filesystem::path chats_folder();
// The chat folder of a project; none when chats are not kept or the key is no id.
std::optional<std::filesystem::path> chat_folder(const settings::Settings& settings,
                                                 std::string_view key);
// The folder made, it and the chats folder for the owner only.
std::expected<void, std::string> make_chat_folder(const std::filesystem::path& folder);

// The open project's id text; fails when the document's lock is poisoned.
std::expected<std::string, std::string> assistant_project_key(state::AppState& state);

nlohmann::json load_history(const std::filesystem::path& folder);
// Stored without pictures and secrets; failures are ignored.
void save_history(const std::filesystem::path& folder, const nlohmann::json& messages);

// Writes a JSON value as compact text, replacing the file.
std::expected<void, std::string> write_json_file(const std::filesystem::path& file,
                                                 const nlohmann::json& value);

}  // namespace qm_desktop::assistant
