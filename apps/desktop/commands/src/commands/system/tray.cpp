/*
 * Keeps one process-wide tray state and turns it into a menu, a tooltip and an icon. Changes to
 * the labels, agents, capture state or recent projects are stored under the state's mutex, and
 * then the whole menu is built afresh from the state and handed to the window thread. While
 * recording, a background job updates the elapsed time and redraws about once a second; another
 * job reads the recent projects. Clicks come back as item ids, which are looked up in the same
 * state and passed to the page as events. The mutex isn't recursive, so redrawing starts only
 * after it is released.
 */
#include "commands/system/tray.hpp"

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "services/host.hpp"
#include "jobs/jobs.hpp"
#include "shell/tray_icon.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/projects/listing.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

namespace {

// The mutex guards the other three fields; the view holds what was last set, even before there are
// labels to draw it with.
struct TrayState {
  std::mutex mutex;
  TrayView view;
  std::optional<std::chrono::steady_clock::time_point> last_recents;
  std::function<TrayRecording()> read_recording;
};

// True while a ticker is running or being started. It is apart from the state's mutex so that one
// atomic exchange decides who starts the job.
std::atomic<bool> timer_running{false};

// Built on first use, which C++ makes thread-safe, and shared by every caller after that.
TrayState& tray_state() {
  static TrayState state;
  return state;
}

std::string text_of(const std::map<std::string, std::string>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

// The closure owns copies of the texts and items, because the menu it is given may be gone when
// the window thread runs it. The shell is held by reference and has to outlive the queued call.
void draw(services::Host& host, const TrayMenu& menu) {
  auto& shell = host.shell();
  shell.run_on_main([&shell, tooltip = menu.tooltip, items = menu.items, icon = menu.icon] {
    shell.set_tray(tooltip, items);
    shell::show_tray_icon(icon);
  });
}

// Draws the tray from the state, once the page has given it its words.
void redraw(services::Host& host) {
  // The menu is built under the lock and drawn after it, so the state isn't locked during calls
  // into the shell.
  TrayMenu menu;
  {
    auto& state = tray_state();
    std::lock_guard lock(state.mutex);
    if (state.view.labels.empty()) return;
    menu = tray_menu(state.view);
  }
  draw(host, menu);
}

// "n" or "+n" after the prefix, in decimal; anything else is none.
std::optional<std::size_t> index_after(std::string_view id, std::string_view prefix) {
  if (!id.starts_with(prefix)) return std::nullopt;
  std::string_view digits = id.substr(prefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The number has to fill the whole rest of the id: "recent:2" and "recent:+2" give 2, while
  // "recent:", "recent:2x" and a number too large for size_t give none.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return n;
}

}  // namespace

std::string tray_elapsed_text(std::int64_t recorded_us) {
  // 3,723,000,000 microseconds are 3723 seconds: 1 hour, 62 % 60 = 2 minutes and 3 seconds, so
  // "1:02:03". Part seconds are dropped.
  const std::int64_t seconds = std::max<std::int64_t>(recorded_us, 0) / 1'000'000;
  const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h == 0) return fmt::format("{:02}:{:02}", m, s);
  return fmt::format("{}:{:02}:{:02}", h, m, s);
}

std::string tray_fill(std::string text, std::string_view key, std::string_view value) {
  // Doubled braces are literal ones in fmt, so the key "time" gives "{time}".
  const std::string braced = fmt::format("{{{}}}", key);
  // The search goes on behind the inserted value, so a value that contains the placeholder itself,
  // such as a project titled "{project}", isn't filled again and can't loop for ever.
  for (std::size_t at = text.find(braced); at != std::string::npos;
       at = text.find(braced, at + value.size()))
    text.replace(at, braced.size(), value);
  return text;
}

// Builds the menu from the view alone, without touching the shared state, so the caller must hold
// the lock if the view is the shared one. A label the page didn't give becomes an empty text.
TrayMenu tray_menu(const TrayView& v) {
  const auto label = [&](const std::string& key) { return text_of(v.labels, key); };
  const auto accel = [&](const std::string& key) { return text_of(v.accelerators, key); };
  const shell::TrayItem separator{"", "", "", true};
  const bool idle = v.capture == TrayCapture::idle;
  const std::string elapsed = tray_elapsed_text(v.recorded_us);
  TrayMenu menu;
  auto& items = menu.items;
  if (!idle) {
    const bool paused = v.capture == TrayCapture::paused;
    items.push_back({"status",
                     tray_fill(label(paused ? "pausedStatus" : "recordingStatus"), "time", elapsed),
                     "", false});
    items.push_back(separator);
    items.push_back({"stop", label("stop"), "Alt+Shift+R", true});
    items.push_back({"pause", label(paused ? "resume" : "pause"), "Alt+Shift+P", true});
  } else {
    items.push_back({"newRecording", label("newRecording"), accel("newRecording"), true});
    items.push_back(separator);
    for (const char* key : {"screenshotScreen", "screenshotWindow", "screenshotArea"})
      items.push_back({key, label(key), accel(key), true});
  }
  // Counted first, since the heading shows the number and the section is left out when nobody is
  // busy.
  std::size_t busy = 0;
  for (const auto& a : v.agents) busy += a.busy ? 1 : 0;
  if (busy > 0) {
    items.push_back(separator);
    items.push_back({"agentsHeading",
                     tray_fill(label("agentsHeading"), "count", std::to_string(busy)), "", false});
    for (const auto& a : v.agents) {
      if (!a.busy) continue;
      // An activity other than 1 or 2 is shown as editing.
      const char* key = a.activity == 1   ? "agentRendering"
                        : a.activity == 2 ? "agentExporting"
                                          : "agentEditing";
      std::string text =
          tray_fill(label(key), "project", a.project.empty() ? label("untitled") : a.project);
      items.push_back(
          {fmt::format("agent:{}", a.id), tray_fill(std::move(text), "agent", a.name), "", true});
    }
  }
  if (idle && !v.recents.empty()) {
    items.push_back(separator);
    items.push_back({"recentHeading", label("recent"), "", false});
    // The id carries the position in the list, which tray_clicked uses to find the path; agents
    // carry their own id instead.
    for (std::size_t i = 0; i < v.recents.size(); ++i)
      items.push_back({fmt::format("recent:{}", i), v.recents[i].title, "", true});
  }
  items.push_back(separator);
  items.push_back({"open", label("open"), "", true});
  if (idle) items.push_back({"settings", label("settings"), accel("settings"), true});
  items.push_back({"quit", label("quit"), accel("quit"), true});
  // A recording or a pause takes the tooltip and icon before busy agents do; the agents still have
  // their section in the menu.
  if (!idle) {
    menu.tooltip = tray_fill(label("tooltipRecording"), "time", elapsed);
    menu.icon = v.capture == TrayCapture::paused ? "paused" : "recording";
  } else if (busy > 0) {
    menu.tooltip = tray_fill(label("tooltipAgents"), "count", std::to_string(busy));
    menu.icon = "agents";
  } else {
    menu.tooltip = label("tooltip");
    menu.icon = "idle";
  }
  return menu;
}

// Works on a copy of the view, so the labels and accelerators given here are used for this one
// menu and not kept.
std::vector<shell::TrayItem> tray_items(const std::map<std::string, std::string>& labels,
                                        const std::map<std::string, std::string>& accelerators) {
  auto& state = tray_state();
  std::lock_guard lock(state.mutex);
  TrayView view = state.view;
  view.labels = labels;
  view.accelerators = accelerators;
  return tray_menu(view).items;
}

void tray_set_texts(services::Host& host, const std::filesystem::path& projects_folder,
                    std::map<std::string, std::string> labels,
                    std::map<std::string, std::string> accelerators) {
  {
    auto& state = tray_state();
    std::lock_guard lock(state.mutex);
    state.view.labels = std::move(labels);
    state.view.accelerators = std::move(accelerators);
  }
  // Drawn at once with the recents known so far; the forced reading that follows draws again only
  // if they changed.
  redraw(host);
  tray_refresh_recents(host, projects_folder, true);
}

void tray_rebuild(services::Host& host, std::vector<TrayAgent> agents) {
  {
    auto& state = tray_state();
    std::lock_guard lock(state.mutex);
    state.view.agents = std::move(agents);
  }
  redraw(host);
}

namespace {

void start_ticker(services::Host& host) {
  // Only the caller that turns the flag from false to true goes on, which keeps it to one ticker.
  if (timer_running.exchange(true)) return;
  std::function<TrayRecording()> read;
  {
    auto& state = tray_state();
    std::lock_guard lock(state.mutex);
    read = state.read_recording;
  }
  // Without a reader the flag is given back, so a later start can succeed once one is set.
  if (!read) {
    timer_running = false;
    return;
  }
  host.background().start("qm-tray-timer", [&host, read = std::move(read)](jobs::JobContext& job) {
    for (;;) {
      const TrayRecording now = read();
      bool shown = false;
      {
        auto& state = tray_state();
        std::lock_guard lock(state.mutex);
        shown = state.view.capture == TrayCapture::recording;
        // The time is taken over only while both the tray and the reader say recording, so a pause
        // keeps the last time shown.
        if (shown && now.recording && !now.paused) state.view.recorded_us = now.elapsed_us;
      }
      if (!shown || !now.recording || now.paused || job.cancelled()) {
        // The flag is cleared before the state is read again. A recording that resumed while this
        // job was ending may have found the flag still set and started nothing; this second look
        // catches it and starts a new ticker.
        timer_running = false;
        bool again = false;
        {
          auto& state = tray_state();
          std::lock_guard lock(state.mutex);
          again = state.view.capture == TrayCapture::recording;
        }
        if (again && !job.cancelled()) start_ticker(host);
        return;
      }
      redraw(host);
      // Until the recorded time reaches its next whole second.
      const std::int64_t t = std::max<std::int64_t>(now.elapsed_us, 0);
      std::mutex m;
      std::condition_variable_any wake;
      std::unique_lock hold(m);
      // At 3,250,000 microseconds the wait is 750,000, up to second 4. The predicate is always
      // false, so only the timeout or a stop request ends the wait; the local mutex is there
      // because the wait needs one.
      wake.wait_for(hold, job.stop_token(), std::chrono::microseconds(1'000'000 - t % 1'000'000),
                    [] { return false; });
    }
  });
}

}  // namespace

void tray_read_recording_with(std::function<TrayRecording()> read) {
  auto& state = tray_state();
  std::lock_guard lock(state.mutex);
  state.read_recording = std::move(read);
}

void tray_set_capture_state(services::Host& host, TrayCapture capture, std::int64_t recorded_us) {
  {
    auto& state = tray_state();
    std::lock_guard lock(state.mutex);
    // The same state again changes nothing, not even the recorded time, and doesn't redraw.
    if (state.view.capture == capture) return;
    state.view.capture = capture;
    state.view.recorded_us = recorded_us;
  }
  redraw(host);
  if (capture == TrayCapture::recording) start_ticker(host);
}

void tray_refresh_recents(services::Host& host, const std::filesystem::path& projects_folder,
                          bool force, std::function<void()> done) {
  using Clock = std::chrono::steady_clock;
  {
    auto& state = tray_state();
    std::lock_guard lock(state.mutex);
    const auto now = Clock::now();
    if (!force && state.last_recents && now - *state.last_recents < std::chrono::seconds(10)) {
      if (done) done();
      return;
    }
    // Stamped when the reading starts, not when it ends, so unforced calls during a slow reading
    // are also held back. A forced call stamps it too.
    state.last_recents = now;
  }
  // A job of the program's, so it is over before the program's states go.
  host.background().start(
      "qm-tray-recents", [&host, projects_folder, done = std::move(done)](jobs::JobContext&) {
        std::vector<TrayRecent> recents;
        for (const auto& entry : qm_library::projects::library_folder_listing(projects_folder)) {
          if (recents.size() == 5) break;
          recents.push_back({entry.title, qm_core::text::utf8::path_text(entry.path)});
        }
        bool changed = false;
        {
          auto& state = tray_state();
          std::lock_guard lock(state.mutex);
          // The listing is read without the lock; only this comparison and the swap need it. An
          // equal list causes no redraw.
          if (state.view.recents != recents) {
            state.view.recents = std::move(recents);
            changed = true;
          }
        }
        if (changed) redraw(host);
        if (done) done();
      });
}

void tray_clicked(services::Host& host, std::string_view id,
                  const std::function<void()>& bring_forward) {
  const std::string main = "main";
  if (id == "stop" || id == "pause") return host.emit("capture:shortcut", json(id));
  if (id == "settings" || id == "newRecording" || id == "screenshotArea" ||
      id == "screenshotScreen" || id == "screenshotWindow")
    return host.emit("tray:action", json(id), main);
  if (id == "open") {
    if (bring_forward) bring_forward();
    return;
  }
  // What to do is decided under the lock and done after it, so events and bring_forward run with
  // the state unlocked.
  std::optional<std::string> open_path;
  bool navigate = false;
  {
    auto& state = tray_state();
    std::lock_guard lock(state.mutex);
    if (const auto n = index_after(id, "recent:")) {
      // The list may have become shorter since the menu was drawn; a position past its end is
      // ignored.
      if (*n >= state.view.recents.size()) return;
      open_path = state.view.recents[*n].path;
    } else if (const auto a = index_after(id, "agent:")) {
      const auto& agents = state.view.agents;
      const auto it = std::ranges::find(agents, std::uint64_t{*a}, &TrayAgent::id);
      // An agent that has gone, or has no project path, leads to the editor page instead of a
      // project.
      if (it != agents.end() && !it->project_path.empty())
        open_path = it->project_path;
      else
        navigate = true;
    } else {
      // Ids not handled here, "quit" among them, end without an event and without showing the
      // window.
      return;
    }
  }
  if (open_path) host.emit("tray:open-project", json(*open_path), main);
  if (navigate) host.emit("app:navigate", json("/editor"), main);
  if (bring_forward) bring_forward();
}

}  // namespace qm_desktop::commands
