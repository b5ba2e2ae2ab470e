#include "agent/permissions.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "services/host.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "settings/settings.hpp"

namespace qm_desktop::agent {

namespace {

std::mutex dialog_mutex;
QuestionDialog question_dialog;

std::mutex allowed_mutex;
std::vector<std::string> allowed_list;

// One question on screen at a time.
std::mutex prompt_mutex;
// Calls waiting for the question before theirs to be answered.
std::atomic<std::size_t> prompt_waiting{0};

std::optional<std::size_t> ask(const Question& question) {
  QuestionDialog dialog;
  {
    std::lock_guard lock(dialog_mutex);
    dialog = question_dialog;
  }
  if (!dialog) return std::nullopt;
  return dialog(question);
}

void allow_until_quit(std::string_view category) {
  std::lock_guard lock(allowed_mutex);
  if (std::find(allowed_list.begin(), allowed_list.end(), category) == allowed_list.end())
    allowed_list.emplace_back(category);
}

}  // namespace

void set_question_dialog(QuestionDialog dialog) {
  std::lock_guard lock(dialog_mutex);
  question_dialog = std::move(dialog);
}

std::string_view permission_phrase(std::string_view category) {
  if (category == "read") return "read your project";
  if (category == "export") return "export videos";
  if (category == "record") return "record your screen";
  return "edit your project";
}

bool allowed_until_quit(std::string_view category) {
  std::lock_guard lock(allowed_mutex);
  return std::find(allowed_list.begin(), allowed_list.end(), category) != allowed_list.end();
}

std::size_t calls_waiting_to_ask() { return prompt_waiting.load(); }

void forget_allowed_until_quit() {
  std::lock_guard lock(allowed_mutex);
  allowed_list.clear();
}

std::optional<std::string> check_agent_permission(services::Host& host, std::string_view tool) {
  // Opening a project reads it: an agent's own session holds it, and its edits are asked about
  // when they come.
  const std::string category(tool == "project_open" ? std::string_view("read")
                                                    : qm_mcp::revision::tool_category(tool));
  const std::string key = "mcp." + category;
  const std::string phrase(permission_phrase(category));
  std::string value = category == "read" ? "allowed" : "ask";
  if (auto stored = host.settings().get(key); stored && stored->is_string())
    value = stored->get<std::string>();
  if (value == "off")
    return "Quillmont doesn't allow agents to " + phrase +
           " (Settings \u203a MCP & Agents \u203a Permissions).";
  if (value != "ask") return std::nullopt;
  if (allowed_until_quit(category)) return std::nullopt;

  std::unique_lock prompt(prompt_mutex, std::defer_lock);
  if (!prompt.try_lock()) {
    ++prompt_waiting;
    prompt.lock();
    --prompt_waiting;
  }
  // A question answered while this call waited may have allowed it already.
  if (allowed_until_quit(category)) return std::nullopt;
  const Question question{
      "Quillmont",
      "An agent wants to " + phrase + ". Allow it until you quit Quillmont, or always?",
      {"Always Allow", "Allow", "Don't Allow"}};
  const auto answer = ask(question);
  if (answer == 0u) {
    // A settings file that can't be written doesn't refuse the call. The page's Agents panel
    // shows the new setting as a change of the settings from the window would.
    if (host.settings().put(key, "allowed"))
      host.emit("settings:changed", nlohmann::json{{"key", key}, {"value", "allowed"}});
    return std::nullopt;
  }
  if (answer == 1u) {
    allow_until_quit(category);
    return std::nullopt;
  }
  return "You didn't allow the agent to " + phrase + ".";
}

}  // namespace qm_desktop::agent
