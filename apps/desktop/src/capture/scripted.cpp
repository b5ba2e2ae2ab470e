/*
 * Runs a capture script against an open window while it is recorded. run_capture_script checks the
 * script, clears the request flags, hands over to play_app_capture and tidies up whatever the
 * outcome. The player shows each step in a status sent to the pages as "capture:script", then
 * sleeps through a timed wait or waits for request_script_next. Other threads reach the run
 * through the two atomic flags and the two mutex-guarded slots, one for the status and one for the
 * log of steps. finish_scripted_capture stops the recording and makes the report.
 */
#include "capture/scripted.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app.hpp"
#include "capture/agent_record.hpp"
#include "capture/logins.hpp"
#include "capture/recording.hpp"
#include "qm/capture/capture.hpp"
#include "qm/core/rec/api.hpp"
#include "shell/shell.hpp"
#include "tools/record/capture_script.hpp"

namespace qm_desktop::capture {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace cs = qm_mcp::capture;

// Guards status_slot alone. It is never held together with log_mutex, and it is released before a
// status is sent.
std::mutex status_mutex;
std::optional<ScriptStatus> status_slot;
// Both flags are set from outside and polled by the player; a new run clears them once its checks
// have passed.
std::atomic<bool> stop_request{false};
std::atomic<bool> next_request{false};

// The step times are microseconds since the player's start, each with its label. The project stays
// empty until complete_capture_log stores a path; the rectangle is the recorded source's.
struct CaptureLog {
  std::vector<std::pair<std::int64_t, std::string>> steps;
  std::optional<std::string> project;
  double x = 0, y = 0, width = 0, height = 0;
  bool app_window = false;
};

std::mutex log_mutex;
std::optional<CaptureLog> log_slot;

constexpr const char* recorder_title = "Quillmont Recorder";
// Counted in UTF-8 characters, not bytes.
constexpr std::size_t max_target_chars = 120;

std::int64_t unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Taken from the steady clock, so a change of the system time doesn't shift the step times;
// unix_ms is for showing the start as a date.
std::int64_t elapsed_us(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since).count();
}

std::string cut(std::string text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A byte of the form 10xxxxxx continues a character, so it is neither counted nor used as a
    // place to cut.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // True at the first byte of character 121, so 120 whole characters are kept.
    if (chars++ == max_target_chars) return text.substr(0, i);
  }
  return text;
}

std::string text_or(const std::optional<std::string>& text, const std::optional<std::string>& other) {
  return text ? *text : other.value_or("");
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

StepView view_of(const cs::CaptureStep& step, const std::optional<std::string>& login) {
  return std::visit(
      [&](const auto& st) -> StepView {
        using S = std::decay_t<decltype(st)>;
        if constexpr (std::is_same_v<S, cs::step::Goto>) {
          return {"goto", st.url};
        } else if constexpr (std::is_same_v<S, cs::step::Type>) {
          // A secret step shows the login's name and never the step's text, as the view goes to
          // the pages, the log and the report.
          if (st.secret) return {"type_secret", login.value_or("")};
          return {"type", st.text.value_or("")};
        } else if constexpr (std::is_same_v<S, cs::step::Press>) {
          return {"press", st.key};
        } else if constexpr (std::is_same_v<S, cs::step::Scroll>) {
          if (st.text || st.selector) return {"scroll", text_or(st.text, st.selector)};
          // Without a distance the scroll counts as downward, as it does for 0 or more.
          return {st.by && *st.by < 0 ? "scroll_up" : "scroll_down", ""};
        } else if constexpr (std::is_same_v<S, cs::step::Drag>) {
          return {"drag", fmt::format("{} \u2192 {}", text_or(st.from.text, st.from.selector),
                                      text_or(st.to.text, st.to.selector))};
        } else if constexpr (std::is_same_v<S, cs::step::Wait>) {
          if (st.text) return {"wait", *st.text};
          return {"wait", fmt::format("{} ms", st.ms.value_or(0))};
        } else if constexpr (std::is_same_v<S, cs::step::Prompt>) {
          return {"prompt", st.text};
        } else if constexpr (std::is_same_v<S, cs::step::Click>) {
          return {"click", text_or(st.text, st.selector)};
        } else if constexpr (std::is_same_v<S, cs::step::Hover>) {
          return {"hover", text_or(st.text, st.selector)};
        } else {
          // Takes every step type not named above, so a new type needs its own branch or it will
          // show as "highlight".
          return {"highlight", text_or(st.text, st.selector)};
        }
      },
      static_cast<const cs::CaptureStepBase&>(step));
}

// Gives one view per step in the same order; play_app_capture relies on that when it uses one
// index for both lists.
std::vector<StepView> views_of(const cs::CaptureScript& script) {
  std::vector<StepView> out;
  for (const auto& step : script.steps) {
    StepView v = view_of(step, script.credentials);
    v.target = cut(std::move(v.target));
    out.push_back(std::move(v));
  }
  return out;
}

json status_json(const std::optional<ScriptStatus>& s) { return s ? to_json(*s) : json(nullptr); }

void set_script_status(app::App& app, std::optional<ScriptStatus> status) {
  {
    std::lock_guard lock(status_mutex);
    status_slot = status;
  }
  // Sent after the lock is gone, so a receiver that asks for script_status_snapshot can't block on
  // it.
  app.emit("capture:script", status_json(status));
}

// Changes the running status and sends a copy of it.
template <class Change>
void change_status(app::App& app, Change change) {
  std::optional<ScriptStatus> copy;
  {
    std::lock_guard lock(status_mutex);
    // With no script running the change is skipped and null is sent. The change runs under the
    // lock, so it must not call anything that takes status_mutex.
    if (status_slot) change(*status_slot);
    copy = status_slot;
  }
  app.emit("capture:script", status_json(copy));
}

// Waits `ms`, ending early when the stop request is set; answers whether it was.
bool wait_unless_stopped(std::int64_t ms, std::int64_t poll_ms = 50) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    if (stop_request.load()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // Sleeps at most one poll interval, and less near the end so that the wait doesn't overrun by
    // a whole one.
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(poll_ms)));
  }
  // Looks once more, as the request may have come during the last sleep.
  return stop_request.load();
}

void open_capture_log(const qm_capture::CaptureSource& source, bool app_window) {
  std::lock_guard lock(log_mutex);
  log_slot = CaptureLog{{}, std::nullopt, source.x, source.y, source.width, source.height, app_window};
}

void log_step(std::int64_t at_us, std::string label) {
  std::lock_guard lock(log_mutex);
  // Without an open log the step is dropped.
  if (log_slot) log_slot->steps.emplace_back(at_us, std::move(label));
}

std::optional<CaptureLog> take_capture_log() {
  std::lock_guard lock(log_mutex);
  auto out = std::move(log_slot);
  // A moved-from optional still holds a value, so it has to be emptied or the next reader would
  // find a hollow log.
  log_slot.reset();
  return out;
}

// The window shell places windows itself, so the two open at its place for them.
void open_recorder_windows(app::App& app, std::size_t steps) {
  // Grows by 30 for each step up to eight: 3 steps give 190, and 8 or more give 340.
  const int steps_height = static_cast<int>(std::min<std::size_t>(100 + 30 * std::min<std::size_t>(steps, 8), 420));
  for (const auto& [label, w, h] : {std::tuple<const char*, int, int>{"capture-bar", 560, 52},
                                    std::tuple<const char*, int, int>{"capture-steps", 320, steps_height}}) {
    shell::WindowConfig config;
    config.label = label;
    // The label fills both places: "capture-bar" gives
    // "index.html?window=capture-bar#/capture-bar".
    config.page = fmt::format("quillmont://app/index.html?window={0}#/{0}", label);
    config.title = recorder_title;
    config.width = w;
    config.height = h;
    config.resizable = false;
    config.decorations = false;
    const std::string name = label;
    // The settings and the name are captured by copy because the call may run after this turn of
    // the loop; the app is captured by reference and must outlive it.
    app.shell().run_on_main([&app, config, name] {
      if (!app.shell().open_window(config))
        std::fprintf(stderr, "[capture-script] %s: the window couldn't be opened\n", name.c_str());
    });
  }
}

// Closes the script's windows, clears the status and drops a log that nobody will need. It also
// runs after a failed start, so each window is looked for before it is closed.
void end_scripted_capture(app::App& app) {
  app.shell().run_on_main([&app] {
    for (const char* label : {"capture-window", "capture-bar", "capture-steps"})
      if (app.shell().has_window(label)) app.shell().close_window(label);
  });
  set_script_status(app, std::nullopt);
  // Read before log_mutex is taken, so no call into the recorder is made under that lock.
  const bool recording = recording_status().recording;
  std::lock_guard lock(log_mutex);
  // A log with a project, or one whose recording still runs, is kept: complete_capture_log may yet
  // ask for its steps.
  if (log_slot && !log_slot->project && !recording) log_slot.reset();
}

// How one step went; at_us is when it began, and index counts from 0.
struct StepResult {
  StepView view;
  std::optional<std::string> error;
  std::size_t index = 0;
  std::int64_t at_us = 0;
};

std::expected<json, std::string> finish_scripted_capture(app::App& app, json recorded,
                                                         const std::vector<StepResult>& results,
                                                         Clock::time_point started) {
  // Read before the recording is stopped, so a request that comes during the stop doesn't change
  // the report.
  const bool stop_asked = stop_request.load();
  bool recording_ended = true;
  std::optional<json> saved;
  // The recording may already have been ended elsewhere; then there is nothing to stop and no
  // saved result to report.
  if (recording_status().recording) {
    recording_ended = false;
    // Lets the recording run on for 800 ms after the last step.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    auto result = stop_recording(app);
    // Leaves the log in its slot; end_scripted_capture then decides whether it is kept.
    if (!result) return std::unexpected(error_message(result.error()));
    app.emit("capture:agent", json{{"recording", false}});
    saved = to_json(*result);
  }
  // Taken after the stop, so a project path stored by complete_capture_log while stopping is still
  // included.
  const auto log = take_capture_log();
  const bool all_ok = std::all_of(results.begin(), results.end(), [](const StepResult& r) { return !r.error; });
  json steps = json::array();
  for (const auto& r : results) {
    json one = {{"step", r.index}, {"label", {{"kind", r.view.kind}, {"target", r.view.target}}}, {"at_us", r.at_us}};
    if (r.error) one["error"] = *r.error;
    steps.push_back(std::move(one));
  }
  // With no step errors, a recording that had already ended counts as stopped by the person, and
  // so does a stop request. The seconds include the closing pause and the time the stop took.
  json report = {{"recorded", std::move(recorded)},
                 {"stopped_by_person", (all_ok && recording_ended) || stop_asked},
                 {"seconds", static_cast<float>(static_cast<double>(elapsed_us(started)) / 1e6)},
                 {"steps", std::move(steps)}};
  // The project path goes before the saved result; with neither, the report has just the steps and
  // times.
  if (log && log->project) {
    report["project"] = *log->project;
    report["note"] =
        "The recording is open as a new project (a marker per step). Use project_open with this path to "
        "edit it, or the window's project if it's shown.";
  } else if (saved) {
    report["saved"] = *saved;
  }
  return report;
}

// Returns the first window in the sources' order whose id is exactly the given text, or whose
// title or app name contains it, ignoring case and outer spaces: " note " finds "My Notes". The
// pointer leads into the given list; null means no match.
const qm_capture::CaptureSource* matching_window(const std::vector<qm_capture::CaptureSource>& sources,
                                                 const std::string& app_name) {
  const std::string needle = lower(trimmed(app_name));
  for (const auto& s : sources) {
    if (s.kind != "window") continue;
    if (s.id == app_name || lower(s.name).find(needle) != std::string::npos ||
        (s.app && lower(*s.app).find(needle) != std::string::npos))
      return &s;
  }
  return nullptr;
}

std::expected<json, std::string> play_app_capture(app::App& app, const cs::CaptureScript& script,
                                                  std::string_view asker) {
  auto sources = qm_capture::sources(false);
  if (!sources) return std::unexpected(qm_capture::to_text(sources.error()));
  const auto* window = matching_window(*sources, *script.app);
  if (!window)
    return std::unexpected(
        fmt::format("no open window matches \u201c{}\u201d (record_sources lists them)", *script.app));
  const qm_capture::CaptureSource chosen = *window;
  // Opened before the recording starts, so complete_capture_log finds a log even if the recording
  // ends at once. If the start fails, end_scripted_capture drops it.
  open_capture_log(chosen, true);
  // Just an fps of exactly 60 is passed on; any other, or none, records at 30.
  if (auto started = start_recording_from_settings(app, chosen.id, script.fps == 60u ? 60 : 30, false); !started)
    return std::unexpected(started.error());
  // Step times count from here, after the recording has started.
  const auto began = Clock::now();
  const auto views = views_of(script);
  set_script_status(app, ScriptStatus{std::string(asker), "app", views, 0, unix_ms(), false, script.credentials});
  open_recorder_windows(app, views.size());

  std::vector<StepResult> results;
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    // Checked before each step, so a stop request or a recording ended elsewhere leaves the
    // remaining steps out of the results.
    if (stop_request.load() || !recording_status().recording) break;
    const std::int64_t at = elapsed_us(began);
    // Labels count from 1, while the status and the report count from 0.
    log_step(at, fmt::format("Step {}: {}", i + 1, step_label(views[i])));
    const auto* wait = std::get_if<cs::step::Wait>(&script.steps[i]);
    // A wait for a text can't be timed here, so it is answered by hand like the other steps, even
    // if it also has a time.
    if (wait && wait->ms && !wait->text) {
      change_status(app, [&](ScriptStatus& s) {
        s.current = i;
        s.waiting = false;
      });
      (void)wait_unless_stopped(static_cast<std::int64_t>(*wait->ms));
    } else {
      // Cleared before the step is shown as waiting. An earlier request can't answer this step,
      // and one sent as soon as the step shows isn't lost.
      next_request.store(false);
      change_status(app, [&](ScriptStatus& s) {
        s.current = i;
        s.waiting = true;
      });
      // Each step waits at most 300 seconds for an answer.
      const auto give_up = Clock::now() + std::chrono::seconds(300);
      bool answered = false;
      while (Clock::now() < give_up) {
        if (next_request.load() || stop_request.load()) {
          answered = true;
          break;
        }
        // Leaves the wait without an answer; the check at the top of the loop then ends the run.
        if (!recording_status().recording) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
      }
      // When nobody answered in time, the run is treated like a stop request: the loop ends, and
      // the report says it was stopped by the person.
      if (!answered && recording_status().recording) stop_request.store(true);
    }
    // The step under way is reported even if a stop request cut it short.
    results.push_back(StepResult{views[i], std::nullopt, i, at});
  }
  change_status(app, [&](ScriptStatus& s) {
    // One past the last index means no step is current, also when the run ended early.
    s.current = script.steps.size();
    s.waiting = false;
  });
  return finish_scripted_capture(app, json{{"app", chosen.name}}, results, began);
}

}  // namespace

std::string script_status_text(const std::optional<ScriptStatus>& status) {
  if (!status) return "null";
  const ScriptStatus& s = *status;
  // ordered_json keeps the keys in the order they are set, where plain json sorts them by name.
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const auto& v : s.steps) {
    nlohmann::ordered_json one = nlohmann::ordered_json::object();
    one["kind"] = v.kind;
    one["target"] = v.target;
    steps.push_back(std::move(one));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["agent"] = s.agent;
  out["mode"] = s.mode;
  out["steps"] = std::move(steps);
  out["current"] = s.current;
  out["startedMs"] = s.started_ms;
  out["waiting"] = s.waiting;
  out["login"] = s.login ? nlohmann::ordered_json(*s.login) : nlohmann::ordered_json(nullptr);
  return out.dump();
}

// Goes through the text so the fields are listed in one place; the parsed value has its keys
// sorted.
json to_json(const ScriptStatus& s) { return json::parse(script_status_text(s)); }

std::vector<StepView> step_views(const json& script) {
  auto read = qm_core::rec::from_tree<cs::CaptureScript>(script);
  // A script that can't be read gives no views rather than an error.
  if (!read) return {};
  return views_of(*read);
}

std::string step_label(const StepView& view) {
  if (view.kind == "type_secret") return fmt::format("sign in ({})", view.target);
  // A step without a target would leave a space at the end: "scroll_down " becomes "scroll_down".
  return trimmed(fmt::format("{} {}", view.kind, view.target));
}

std::optional<ScriptStatus> script_status_snapshot() {
  std::lock_guard lock(status_mutex);
  return status_slot;
}

// Just sets the flag; the player sees it at its next poll, within about 50 ms in a timed wait and
// 80 ms in the others. A request made while nothing runs is cleared when the next script starts.
void request_script_stop() { stop_request.store(true); }
void request_script_next() { next_request.store(true); }

std::expected<json, std::string> run_capture_script(app::App& app, const json& given, std::string_view asker) {
  auto read = qm_core::rec::from_tree<cs::CaptureScript>(given);
  if (!read) return std::unexpected("arguments: " + read.error().message);
  const cs::CaptureScript& script = *read;
  if (auto problem = cs::validate(script)) return std::unexpected(std::move(*problem));
  // The refusals up to here return before the flags are cleared and without end_scripted_capture,
  // so a second call can't disturb the script that is running.
  if (recording_status().recording)
    return std::unexpected(std::string("Quillmont is already recording. Wait for it to finish."));
  if (script.credentials && !load_capture_login(*script.credentials))
    return std::unexpected(fmt::format(
        "There's no capture login named \u201c{}\u201d. Ask the person to add it in Settings \u203a MCP & "
        "Agents \u203a Capture logins (a demo account is best).",
        *script.credentials));
  stop_request.store(false);
  next_request.store(false);
  std::expected<json, std::string> answer;
  // An address goes before an app, so a script that has both takes this branch.
  if (script.url) {
    // The capture window is a web view of its own, with the page helper that plays the steps;
    // this build's window shell has no such window yet.
    answer = std::unexpected(
        std::string("the capture window didn't open: this build can't open web pages for capture yet"));
  } else if (script.app) {
    answer = play_app_capture(app, script, asker);
  } else {
    answer = std::unexpected(std::string("give `url` or `app`"));
  }
  // Reached by every outcome past the checks, so a failed run leaves no status or windows behind.
  end_scripted_capture(app);
  return answer;
}

// Notes the project's path in the open log and returns a copy of its steps, or nothing when no log
// is open. The log stays in its slot, where finish_scripted_capture picks up the path for its
// report.
std::vector<std::pair<std::int64_t, std::string>> complete_capture_log(const std::string& package) {
  std::lock_guard lock(log_mutex);
  if (!log_slot) return {};
  log_slot->project = package;
  return log_slot->steps;
}

}  // namespace qm_desktop::capture
