// Whether the person lets agents do a kind of work: "mcp.read", "mcp.edit", "mcp.export" and
// "mcp.record" in the settings say "allowed", "ask" or "off". "ask" puts the question in a
// dialog of the window system itself, which the page can't answer on the person's behalf.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::agent {

// A question with buttons; the answer is the chosen button's index, none when the dialog was
// closed. Blocks the calling thread (never the window thread) until the person answers.
struct Question {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
};
using QuestionDialog = std::function<std::optional<std::size_t>(const Question&)>;

// The program sets the window system's dialog at start-up; tests set their own answers. Without
// one every question reads as closed (refused).
void set_question_dialog(QuestionDialog dialog);

// "read your project", "export videos", "record your screen", else "edit your project".
std::string_view permission_phrase(std::string_view category);

bool allowed_until_quit(std::string_view category);
// Empties the list of kinds allowed until quit, as a new run of the program starts with it.
void forget_allowed_until_quit();

// Calls waiting for another call's question to be answered before they may ask (tests).
std::size_t calls_waiting_to_ask();

// None: allowed. Otherwise the refusal the agent is answered with.
std::optional<std::string> check_agent_permission(services::Host& host, std::string_view tool);

}  // namespace qm_desktop::agent
