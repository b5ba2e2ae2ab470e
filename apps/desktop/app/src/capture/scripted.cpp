/*
 * Runs a capture script against a recording and reports how it went. run_capture_script checks the
 * script, then either opens a page in its own window and plays the steps, or records another
 * program's window while a person carries them out. Both ways open the log before starting the
 * recording, publish progress through the status slot and end in finish_scripted_capture;
 * end_scripted_capture then clears up. The log and the status have a mutex each, while stop and
 * next requests are atomic flags polled by the waiting loops. merge_capture_input and
 * complete_capture_log give access to the open log.
 */
#include "capture/scripted.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app.hpp"
#include "capture/agent_record.hpp"
#include "capture/logins.hpp"
#include "capture/page_helper.hpp"
#include "capture/recording.hpp"
#include "capture/step_player.hpp"
#include "qm/capture/capture.hpp"
#include "qm/capture/input_log.hpp"
#include "qm/core/rec/api.hpp"
#include "shell/shell.hpp"
#include "qm/mcp/tools/record/capture_script.hpp"

namespace qm_desktop::capture {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace cs = qm_mcp::capture;

std::mutex status_mutex;
// The running script's progress, or none between runs. Guarded by status_mutex; readers get
// copies.
std::optional<ScriptStatus> status_slot;
// Requests are plain flags, so a caller on another thread returns at once and the run notices them
// at its next poll. Both are cleared as a new run begins, so a press made while idle doesn't carry
// over.
std::atomic<bool> stop_request{false};
std::atomic<bool> next_request{false};

// What one run leaves for the recording. Times in the vectors count from the start of the run on
// the steady clock, not from the start of the recording; run_started_ms is the wall-clock anchor
// that lets merge_capture_input convert between the two.
struct CaptureLog {
  std::vector<std::pair<std::int64_t, std::string>> steps;
  std::vector<std::array<double, 3>> moves;   // time µs, x, y (screen points)
  std::vector<std::array<double, 4>> clicks;  // press µs, x, y, release µs
  std::vector<std::pair<std::int64_t, std::string>> keys;
  // Set by complete_capture_log. Its presence makes the report name the project, and keeps
  // end_scripted_capture from dropping the log.
  std::optional<std::string> project;
  double x = 0, y = 0, width = 0, height = 0;
  // True for runs in another program's window, where the person does the steps. Such a run logs no
  // pointer or key input, and merge_capture_input leaves its sidecar alone.
  bool app_window = false;
  std::uint64_t run_started_ms = 0;  // since the Unix epoch
};

std::mutex log_mutex;
// Open from just before the recording starts until it is taken or dropped. The log functions do
// nothing while it is empty.
std::optional<CaptureLog> log_slot;

constexpr const char* recorder_title = "Quillmont Recorder";

std::int64_t unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Uses the steady clock, so a change of the system time in the middle of a run can't shift step
// times or make them negative.
std::int64_t elapsed_us(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since).count();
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

// Gives one view per step in script order, so views[i] describes script.steps[i] in both play
// loops.
std::vector<StepView> views_of(const cs::CaptureScript& script) {
  std::vector<StepView> out;
  for (const auto& step : script.steps) {
    cs::StepSummary line = step.summary(script.credentials.value_or(""));
    out.push_back({std::move(line.label), std::move(line.detail)});
  }
  return out;
}

json status_json(const std::optional<ScriptStatus>& s) { return s ? to_json(*s) : json(nullptr); }

void set_script_status(app::App& app, std::optional<ScriptStatus> status) {
  {
    std::lock_guard lock(status_mutex);
    status_slot = status;
  }
  // Sent after the lock is released, so a listener that reads the status in response can't block
  // on status_mutex.
  app.emit("capture:script", status_json(status));
}

// Changes the running status and sends a copy of it.
template <class Change>
void change_status(app::App& app, Change change) {
  std::optional<ScriptStatus> copy;
  {
    std::lock_guard lock(status_mutex);
    // With no script running the change is skipped and null is sent.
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
    // Sleeps in slices so a stop is noticed within about one poll interval: a wait of 350 ms is
    // spent in pieces of at most 50 ms.
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(poll_ms)));
  }
  return stop_request.load();
}

// Starts a fresh log, replacing one left from before. The source's rectangle is kept because it
// later places the helper windows and turns screen points into shares of the window.
void open_capture_log(const qm_capture::CaptureSource& source, bool app_window) {
  std::lock_guard lock(log_mutex);
  log_slot = CaptureLog{{},
                        {},
                        {},
                        {},
                        std::nullopt,
                        source.x,
                        source.y,
                        source.width,
                        source.height,
                        app_window,
                        static_cast<std::uint64_t>(unix_ms())};
}

void log_step(std::int64_t at_us, std::string label) {
  std::lock_guard lock(log_mutex);
  if (log_slot) log_slot->steps.emplace_back(at_us, std::move(label));
}

// The step player's cursor, clicks and keys, into the open log.
struct LogSink final : CaptureLogSink {
  void move(std::int64_t at_us, double x, double y) override {
    std::lock_guard lock(log_mutex);
    if (log_slot) log_slot->moves.push_back({static_cast<double>(at_us), x, y});
  }
  void click(std::int64_t at_us, double x, double y, std::int64_t release_us) override {
    std::lock_guard lock(log_mutex);
    if (log_slot)
      log_slot->clicks.push_back(
          {static_cast<double>(at_us), x, y, static_cast<double>(release_us)});
  }
  void key(std::int64_t at_us, std::string label) override {
    std::lock_guard lock(log_mutex);
    if (log_slot) log_slot->keys.emplace_back(at_us, std::move(label));
  }
};

std::optional<CaptureLog> take_capture_log() {
  std::lock_guard lock(log_mutex);
  auto out = std::move(log_slot);
  // The slot must be emptied by hand, because a moved-from optional still counts as holding a
  // value.
  log_slot.reset();
  return out;
}

// Over the recorded window: the bar at its top middle, the steps in its bottom right corner.
void open_recorder_windows(app::App& app, std::size_t steps) {
  // The list grows by 30 per step up to eight steps: 3 steps give 190, and 8 or more give 340.
  const int steps_height =
      static_cast<int>(std::min<std::size_t>(100 + 30 * std::min<std::size_t>(steps, 8), 420));
  double rx = 0, ry = 0, rw = 0, rh = 0;
  {
    // The rectangle is copied out so the lock isn't held while windows are being set up. Without a
    // log it stays all zero.
    std::lock_guard lock(log_mutex);
    if (log_slot)
      std::tie(rx, ry, rw, rh) =
          std::tuple{log_slot->x, log_slot->y, log_slot->width, log_slot->height};
  }
  const auto place = [](double v) { return static_cast<int>(std::lround(std::max(v, 0.0))); };
  // For a window at 100, 50 sized 1280 by 720 with 3 steps, the bar goes to x 100 + (1280 - 560) /
  // 2 = 460, y 102, and the steps to x 100 + 1280 - 320 - 16 = 1044, y 50 + 720 - 190 - 16 = 564.
  // Just y is held at 0 or more.
  for (const auto& [label, w, h, x, y] :
       {std::tuple<const char*, int, int, double, double>{"capture-bar", 560, 52,
                                                          rx + (rw - 560) / 2, ry + 52},
        std::tuple<const char*, int, int, double, double>{
            "capture-steps", 320, steps_height, rx + rw - 320 - 16, ry + rh - steps_height - 16}}) {
    shell::WindowConfig config;
    config.x = static_cast<int>(std::lround(x));
    config.y = place(y);
    config.label = label;
    config.page = fmt::format("quillmont://app/index.html?window={0}#/{0}", label);
    config.title = recorder_title;
    config.width = w;
    config.height = h;
    config.resizable = false;
    config.decorations = false;
    const std::string name = label;
    // Everything but the app is captured by value, since the work may run after this loop has
    // moved on.
    app.shell().run_on_main([&app, config, name] {
      if (!app.shell().open_window(config))
        std::fprintf(stderr, "[capture-script] %s: the window couldn't be opened\n", name.c_str());
    });
  }
}

// Called after each play attempt, whether it succeeded or failed, so it has to cope with windows
// that were never opened and a log that is already gone.
void end_scripted_capture(app::App& app) {
  app.shell().run_on_main([&app] {
    for (const char* label : {"capture-window", "capture-bar", "capture-steps"})
      if (app.shell().has_window(label)) app.shell().close_window(label);
  });
  set_script_status(app, std::nullopt);
  const bool recording = recording_status().recording;
  std::lock_guard lock(log_mutex);
  // A log without a project is dropped once no recording runs. While one still runs the log stays,
  // because finishing that recording may yet ask for its steps and input.
  if (log_slot && !log_slot->project && !recording) log_slot.reset();
}

struct StepResult {
  StepView view;
  std::optional<std::string> error;
  std::size_t index = 0;
  std::int64_t at_us = 0;
};

std::expected<json, std::string> finish_scripted_capture(app::App& app, json recorded,
                                                         const std::vector<StepResult>& results,
                                                         Clock::time_point started) {
  // Read before the closing pause and the stop, so a request that arrives during them doesn't
  // change how the run is reported.
  const bool stop_asked = stop_request.load();
  bool recording_ended = true;
  std::optional<json> saved;
  if (recording_status().recording) {
    recording_ended = false;
    // Leaves the result of the last step on screen for a moment before the recording ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    auto result = stop_recording(app);
    if (!result) return std::unexpected(error_message(result.error()));
    app.emit("capture:agent", json{{"recording", false}});
    saved = to_json(*result);
  }
  // Taken after the stop, so a project path put in by complete_capture_log up to then is seen
  // here.
  const auto log = take_capture_log();
  const bool all_ok =
      std::all_of(results.begin(), results.end(), [](const StepResult& r) { return !r.error; });
  json steps = json::array();
  for (const auto& r : results) {
    json one = {{"step", r.index},
                {"label", {{"kind", r.view.kind}, {"target", r.view.target}}},
                {"at_us", r.at_us}};
    if (r.error) one["error"] = *r.error;
    steps.push_back(std::move(one));
  }
  json report = {{"recorded", std::move(recorded)},
                 {"stopped_by_person", (all_ok && recording_ended) || stop_asked},
                 {"seconds", static_cast<float>(static_cast<double>(elapsed_us(started)) / 1e6)},
                 {"steps", std::move(steps)}};
  if (log && log->project) {
    report["project"] = *log->project;
    report["note"] =
        "The recording is open as a new project (a marker per step). Use project_open with this "
        "path to "
        "edit it, or the window's project if it's shown.";
  } else if (saved) {
    report["saved"] = *saved;
  }
  return report;
}

// Takes the first window in list order whose id equals the given text, or whose title or program
// name contains it regardless of case: " notes " finds "My Notes". The pointer leads into
// `sources` and is good only as long as that vector is.
const qm_capture::CaptureSource* matching_window(
    const std::vector<qm_capture::CaptureSource>& sources, const std::string& app_name) {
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
    return std::unexpected(fmt::format(
        "no open window matches \u201c{}\u201d (record_sources lists them)", *script.app));
  const qm_capture::CaptureSource chosen = *window;
  open_capture_log(chosen, true);
  // A frame rate of 60 is kept; any other choice, or none, records at 30. On failure the log
  // opened above is left for end_scripted_capture to drop.
  if (auto started =
          start_recording_from_settings(app, chosen.id, script.fps == 60u ? 60 : 30, false);
      !started)
    return std::unexpected(started.error());
  const auto began = Clock::now();
  const auto views = views_of(script);
  set_script_status(
      app, ScriptStatus{std::string(asker), "app", views, 0, unix_ms(), false, script.credentials});
  open_recorder_windows(app, views.size());

  std::vector<StepResult> results;
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    if (stop_request.load() || !recording_status().recording) break;
    const std::int64_t at = elapsed_us(began);
    log_step(at, fmt::format("Step {}: {}", i + 1, step_label(views[i])));
    const auto* wait = std::get_if<cs::step::Wait>(&script.steps[i]);
    // A wait with a time and no text runs by itself. Each other step, including a wait for text,
    // needs the person to say it is done.
    if (wait && wait->ms && !wait->text) {
      change_status(app, [&](ScriptStatus& s) {
        s.current = i;
        s.waiting = false;
      });
      (void)wait_unless_stopped(static_cast<std::int64_t>(*wait->ms));
    } else {
      // Cleared before the step is shown, so a second press during the previous step can't skip
      // this one.
      next_request.store(false);
      change_status(app, [&](ScriptStatus& s) {
        s.current = i;
        s.waiting = true;
      });
      const auto give_up = Clock::now() + std::chrono::seconds(300);
      bool answered = false;
      while (Clock::now() < give_up) {
        if (next_request.load() || stop_request.load()) {
          answered = true;
          break;
        }
        // The recording can also be ended elsewhere; leaving here lets the check at the top of the
        // loop end the run.
        if (!recording_status().recording) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
      }
      // After 300 s without an answer the run ends itself instead of recording on without limit.
      if (!answered && recording_status().recording) stop_request.store(true);
    }
    results.push_back(StepResult{views[i], std::nullopt, i, at});
  }
  change_status(app, [&](ScriptStatus& s) {
    // An index one past the last step tells viewers that no step is current any more.
    s.current = script.steps.size();
    s.waiting = false;
  });
  return finish_scripted_capture(app, json{{"app", chosen.name}}, results, began);
}

constexpr const char* capture_window = "capture-window";
constexpr const char* capture_title = "Quillmont Capture";

// The capture window's page through the window shell, each call answered within 5 s. A window
// that is gone sets the stop request: the person closed it.
class ShellPage final : public CapturePage {
 public:
  explicit ShellPage(app::App& app) : app_(app) {}
  std::expected<json, std::string> eval(const std::string& expression) override {
    // Shared ownership lets the callback answer even after the wait below has timed out and this
    // call has returned; a promise on the stack would be gone by then.
    auto answer = std::make_shared<std::promise<std::expected<std::string, std::string>>>();
    auto future = answer->get_future();
    auto gone = std::make_shared<std::atomic<bool>>(false);
    app_.shell().run_on_main([this, answer, gone, script = page_call(expression)] {
      if (!app_.shell().has_window(capture_window)) gone->store(true);
      app_.shell().evaluate(
          capture_window, script,
          [answer](std::expected<std::string, std::string> r) { answer->set_value(std::move(r)); });
    });
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
      return std::unexpected(std::string("the page didn't answer"));
    auto text = future.get();
    // Checked before the answer itself, so a closed window is reported as closed and not as a page
    // error.
    if (gone->load()) {
      stop_request.store(true);
      return std::unexpected(std::string("The person closed the capture window."));
    }
    if (!text) return std::unexpected(std::move(text.error()));
    return page_answer(*text);
  }
  std::optional<std::string> address() override {
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answer->get_future();
    app_.shell().run_on_main(
        [this, answer] { answer->set_value(app_.shell().page_address(capture_window)); });
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
    return future.get();
  }
  bool window_open() {
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    app_.shell().run_on_main(
        [this, answer] { answer->set_value(app_.shell().has_window(capture_window)); });
    // No answer within 5 s counts as closed.
    return future.wait_for(std::chrono::seconds(5)) == std::future_status::ready && future.get();
  }

 private:
  app::App& app_;
};

// "scheme://host…" with a scheme of letters, digits, "+", "-" or "." and a host part.
bool absolute_address(std::string_view url) {
  const auto colon = url.find("://");
  // A separator at position 0 means an empty scheme. Returning here also guarantees that url[0]
  // exists for the next check.
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (char c : url.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  const auto host = url.substr(colon + 3);
  // A file address with three slashes is refused, since what follows the separator starts with a
  // slash and so has no host.
  return !host.empty() && host.front() != '/' &&
         url.find_first_of(" \t\r\n") == std::string_view::npos;
}

// The recorded source of the capture window: the window of that name when the capture library
// lists it; on a desktop whose portal lists no windows by name, its window chooser (where the
// person picks the capture window).
std::optional<qm_capture::CaptureSource> capture_window_source() {
  const auto until = Clock::now() + std::chrono::seconds(3);
  std::optional<qm_capture::CaptureSource> chooser;
  // A window that has just opened may take a moment to be listed, so the list is read again every
  // 150 ms for up to 3 s. The whole list is searched for the title before the chooser is accepted.
  do {
    if (auto sources = qm_capture::sources(true)) {
      for (const auto& s : *sources) {
        if (s.kind == "window" && s.name == capture_title) return s;
        if (s.kind == "window" && s.id == "window:portal") chooser = s;
      }
      if (chooser) return chooser;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  } while (Clock::now() < until);
  return std::nullopt;
}

std::expected<json, std::string> play_web_capture(
    app::App& app, const cs::CaptureScript& script, std::string_view asker,
    const std::optional<qm_ai::capture_logins::Login>& login) {
  const std::string url = *script.url;
  if (!absolute_address(url)) return std::unexpected(fmt::format("url: {} isn't an address", url));
  // Checked before anything is opened, so a shell without web pages gives a clear reason.
  if (!app.shell().shows_pages())
    return std::unexpected(
        std::string("the capture window didn't open: this window shell shows no web pages"));
  const auto [width, height] = script.window_size();
  shell::WindowConfig config;
  config.label = capture_window;
  config.page = url;
  config.title = capture_title;
  config.width = static_cast<int>(width);
  config.height = static_cast<int>(height);
  config.outside_pages = true;
  config.start_script = std::string(page_helper_script());
  // Shared with the queued work, which may run after the 10 s wait below has given up.
  auto opened = std::make_shared<std::promise<bool>>();
  auto opened_future = opened->get_future();
  app.shell().run_on_main(
      [&app, config, opened] { opened->set_value(app.shell().open_window(config)); });
  if (opened_future.wait_for(std::chrono::seconds(10)) != std::future_status::ready ||
      !opened_future.get())
    return std::unexpected(
        std::string("the capture window didn't open: the window shell refused it"));

  ShellPage page(app);
  // The first load: the document complete, for 30 s.
  bool loaded = false;
  // The page is loaded before the recording starts, so loading isn't recorded. A failed answer is
  // simply asked again, unless the window has gone.
  for (const auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
    auto state = page.eval("document.readyState");
    if (state && *state == json("complete")) {
      loaded = true;
      break;
    }
    if (!page.window_open()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A window that is still open means the page was too slow. A closed one falls through to the
  // stop request below and gets the other message.
  if (!loaded && page.window_open())
    return std::unexpected(fmt::format("{} didn't load within 30 s", url));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (!loaded || !page.window_open()) stop_request.store(true);
  if (stop_request.load())
    return std::unexpected(std::string("The person closed the capture window."));

  const auto source = capture_window_source();
  if (!source)
    return std::unexpected(
        std::string("the capture window couldn't be recorded (it wasn't in the window list)"));
  open_capture_log(*source, false);
  if (auto started =
          start_recording_from_settings(app, source->id, script.fps == 60u ? 60 : 30, true);
      !started)
    return std::unexpected(started.error());

  LogSink sink;
  CaptureRun run{page, sink, stop_request};
  {
    std::lock_guard lock(log_mutex);
    // Stamped again because open_capture_log ran before the recording started, while the run's own
    // clock begins with `run` just above. The two starts must agree or merged input would be early
    // or late.
    if (log_slot) log_slot->run_started_ms = static_cast<std::uint64_t>(unix_ms());
  }
  const auto views = views_of(script);
  set_script_status(
      app, ScriptStatus{std::string(asker), "web", views, 0, unix_ms(), false, script.credentials});
  open_recorder_windows(app, views.size());
  // The cursor starts in the middle of the page, and the origin turns page points into screen
  // points. For a 1280 by 720 window at 100, 50 the first move is logged at 740, 410.
  run.x = width / 2.0;
  run.y = height / 2.0;
  run.origin_x = source->x;
  run.origin_y = source->y;
  sink.move(run.now_us(), run.x + run.origin_x, run.y + run.origin_y);
  (void)wait_unless_stopped(700);

  std::vector<StepResult> results;
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    if (stop_request.load() || !recording_status().recording) break;
    change_status(app, [&](ScriptStatus& s) { s.current = i; });
    log_step(run.now_us(), fmt::format("Step {}: {}", i + 1, step_label(views[i])));
    const std::int64_t at = run.now_us();
    auto failed = play_step(run, script.steps[i], login);
    // The failed step is added before the loop ends, so the report shows where the script stopped
    // and why.
    results.push_back(StepResult{views[i], failed, i, at});
    if (failed) break;
    (void)wait_unless_stopped(350);
  }
  change_status(app, [&](ScriptStatus& s) { s.current = script.steps.size(); });
  return finish_scripted_capture(app, json{{"url", url}}, results, run.started);
}

}  // namespace

// Uses ordered_json so the keys come out in the order written here; the plain json type would sort
// them. A missing login is written as null, not left out.
std::string script_status_text(const std::optional<ScriptStatus>& status) {
  if (!status) return "null";
  const ScriptStatus& s = *status;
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

// Goes through the text form so both forms share one set of keys and can't drift apart.
json to_json(const ScriptStatus& s) { return json::parse(script_status_text(s)); }

std::vector<StepView> step_views(const json& script) {
  auto read = qm_core::rec::from_tree<cs::CaptureScript>(script);
  // A script that can't be read gives an empty list, with no error passed on.
  if (!read) return {};
  return views_of(*read);
}

std::string step_label(const StepView& view) {
  if (view.kind == "type_secret") return fmt::format("sign in ({})", view.target);
  // Trimming removes the space left when a step has no target: "wait" stays "wait", while "click"
  // with "Save" becomes "click Save".
  return trimmed(fmt::format("{} {}", view.kind, view.target));
}

std::optional<ScriptStatus> script_status_snapshot() {
  std::lock_guard lock(status_mutex);
  return status_slot;
}

void request_script_stop() { stop_request.store(true); }
void request_script_next() { next_request.store(true); }

// Blocks until the script has been played and the recording has ended. The checks come first, so a
// bad script, a running recording or an unknown login name is refused before any window opens or
// any flag changes.
std::expected<json, std::string> run_capture_script(app::App& app, const json& given,
                                                    std::string_view asker) {
  auto read = qm_core::rec::from_tree<cs::CaptureScript>(given);
  if (!read) return std::unexpected("arguments: " + read.error().message);
  const cs::CaptureScript& script = *read;
  if (auto checked = script.check(); !checked) return std::unexpected(checked.error().message());
  if (recording_status().recording)
    return std::unexpected(std::string("Quillmont is already recording. Wait for it to finish."));
  std::optional<qm_ai::capture_logins::Login> login;
  if (script.credentials) login = load_capture_login(*script.credentials);
  if (script.credentials && !login)
    return std::unexpected(
        fmt::format("There's no capture login named \u201c{}\u201d. Ask the person to add it in "
                    "Settings \u203a MCP & "
                    "Agents \u203a Capture logins (a demo account is best).",
                    *script.credentials));
  stop_request.store(false);
  next_request.store(false);
  std::expected<json, std::string> answer;
  // An address wins when both are given.
  if (script.url) {
    answer = play_web_capture(app, script, asker, login);
  } else if (script.app) {
    answer = play_app_capture(app, script, asker);
  } else {
    answer = std::unexpected(std::string("give `url` or `app`"));
  }
  // Runs for failures too; otherwise the helper windows and the status would outlive a run that
  // broke off early.
  end_scripted_capture(app);
  return answer;
}

// Adds the pointer, clicks and keys of a web run to the recording's input sidecar. The log is
// copied, not taken, because complete_capture_log and the final report still need it.
void merge_capture_input(const std::filesystem::path& sidecar, std::uint64_t recording_started_ms) {
  std::optional<CaptureLog> log;
  {
    std::lock_guard lock(log_mutex);
    if (!log_slot || log_slot->app_window) return;
    log = *log_slot;
  }
  if (log->moves.empty() && log->clicks.empty() && log->keys.empty()) return;
  qm_capture::InputLog input;
  input.rect = qm_capture::Area{log->x, log->y, log->width, log->height};
  if (std::ifstream in(sidecar); in) {
    if (auto text = qm_core::rec::parse_json(std::string(std::istreambuf_iterator<char>(in), {})))
      if (auto read = qm_capture::input_log_from_json(*text)) input = std::move(*read);
  }
  // Shifts run times to recording times. A run that began 400 ms after the recording gives 400,000
  // µs, so a click at 250,000 lands at 650,000. Times that would fall before the recording are
  // held at 0.
  const std::int64_t offset_us = (static_cast<std::int64_t>(log->run_started_ms) -
                                  static_cast<std::int64_t>(recording_started_ms)) *
                                 1000;
  const auto at = [offset_us](double t) {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(static_cast<std::int64_t>(t) + offset_us, 0));
  };
  // The run logs points on the screen; the input log holds them as shares of the recorded window.
  const auto share = [&](double v, double origin, double size) {
    // With a window at x 100 and 1280 wide, screen x 740 becomes 640 / 1280 = 0.5. A size of 0
    // gives 0 and avoids dividing by it.
    return size > 0 ? (v - origin) / size : 0;
  };
  for (const auto& m : log->moves)
    input.moves.push_back(
        {at(m[0]), share(m[1], log->x, log->width), share(m[2], log->y, log->height)});
  for (const auto& c : log->clicks)
    input.clicks.push_back({at(c[0]), std::max(at(c[3]), at(c[0])), share(c[1], log->x, log->width),
                            share(c[2], log->y, log->height), qm_capture::Button::left});
  for (const auto& [t, label] : log->keys)
    input.keys.push_back({at(static_cast<double>(t)), label, {}});
  // The added entries follow the sidecar's own, so each list is put back in time order. The stable
  // sort keeps the sidecar's entries first where times are equal.
  std::ranges::stable_sort(input.moves, {}, &qm_capture::PointerMove::t_us);
  std::ranges::stable_sort(input.clicks, {}, &qm_capture::Click::t_us);
  std::ranges::stable_sort(input.keys, {}, &qm_capture::KeyChip::t_us);
  std::ofstream(sidecar, std::ios::trunc) << qm_capture::to_json(input).dump();
}

// Notes the package the recording became and hands back the step times and labels. Without an open
// log it returns an empty list, so an ordinary recording gets no steps.
std::vector<std::pair<std::int64_t, std::string>> complete_capture_log(const std::string& package) {
  std::lock_guard lock(log_mutex);
  if (!log_slot) return {};
  log_slot->project = package;
  return log_slot->steps;
}

}  // namespace qm_desktop::capture
