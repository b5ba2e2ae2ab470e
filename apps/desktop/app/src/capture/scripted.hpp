// The scripted capture: an agent's capture script recorded through the ordinary recording
// session, with the shared script status the recorder windows show, the person's stop and next
// requests, and the run's log of steps, which become the recorded project's markers.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::capture {

// The short description of one step: its kind and target (at most 120 characters).
struct StepView {
  std::string kind;
  std::string target;
  bool operator==(const StepView&) const = default;
};

struct ScriptStatus {
  std::string agent;
  std::string mode;  // "web" or "app"
  std::vector<StepView> steps;
  std::uint64_t current = 0;
  std::int64_t started_ms = 0;
  bool waiting = false;
  std::optional<std::string> login;
  bool operator==(const ScriptStatus&) const = default;
};

nlohmann::json to_json(const ScriptStatus& status);
// The JSON text with the keys in the status's own order; "null" for none.
std::string script_status_text(const std::optional<ScriptStatus>& status);

// The views of a script's steps (the script as the tool layer checked it).
std::vector<StepView> step_views(const nlohmann::json& script);
// "sign in ({login})" for a typed login, else "{kind} {target}" trimmed.
std::string step_label(const StepView& view);

// The status while a script runs (none otherwise), as "capture_script_state" answers it.
std::optional<ScriptStatus> script_status_snapshot();
void request_script_stop();
void request_script_next();

// Runs a checked capture script (the tool layer's record) for the agent labelled `asker`;
// blocks the calling thread for the whole run and answers the report or an error text.
std::expected<nlohmann::json, std::string> run_capture_script(app::App& app,
                                                              const nlohmann::json& script,
                                                              std::string_view asker);

// For the recording's stop: while a run's log is open, stores the finished project's path in
// it and answers its steps (microseconds since the run began, label), which become markers.
std::vector<std::pair<std::int64_t, std::string>> complete_capture_log(const std::string& package);

// A web page run's cursor, clicks and keys into the recording's input sidecar `sidecar` (made
// when the piece has none), at their times from the recording's start (`recording_started_ms`,
// milliseconds since the Unix epoch). Nothing for an app window run or without an open log.
void merge_capture_input(const std::filesystem::path& sidecar, std::uint64_t recording_started_ms);

}  // namespace qm_desktop::capture
