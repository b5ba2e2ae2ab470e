// The tray menu: every word in it comes from the page (`tray_set_labels`); the program only
// fills in the placeholders "{time}", "{count}", "{project}" and "{agent}". It shows the
// recording controls while recording, else the new recording and screenshot items; the busy
// agents; the five most recently changed projects when idle; and open, settings and quit. It
// is drawn again whenever the labels, the capture state, the recent projects or the busy
// agents change, always on the window thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::commands {

enum class TrayCapture : std::uint8_t { recording, paused, idle };

// One connected agent as the tray sees it.
struct TrayAgent {
  std::uint64_t id = 0;
  std::string name;     // empty: not named yet
  std::string project;  // the project's title; empty: none yet
  bool busy = false;
  std::uint8_t activity = 0;  // 0: editing, 1: rendering (looking at frames), 2: exporting
  std::string project_path{};  // empty: none
};

struct TrayRecent {
  std::string title;
  std::string path;
  bool operator==(const TrayRecent&) const = default;
};

// Everything the menu is built from.
struct TrayView {
  std::map<std::string, std::string> labels{};
  std::map<std::string, std::string> accelerators{};
  TrayCapture capture = TrayCapture::idle;
  std::int64_t recorded_us = 0;
  std::vector<TrayRecent> recents{};  // newest first, at most five
  std::vector<TrayAgent> agents{};    // in the order they connected
};

struct TrayMenu {
  std::string tooltip;
  std::string icon;  // "idle", "agents", "recording" or "paused"
  std::vector<shell::TrayItem> items;
};

// "07:05" under an hour, "1:02:03" from one; a time before 0 counts as 0.
std::string tray_elapsed_text(std::int64_t recorded_us);
// Every "{key}" in the text replaced by the value.
std::string tray_fill(std::string text, std::string_view key, std::string_view value);
TrayMenu tray_menu(const TrayView& view);

// The menu built from the tray's current state (the labels the page gave last).
std::vector<shell::TrayItem> tray_items(const std::map<std::string, std::string>& labels,
                                        const std::map<std::string, std::string>& accelerators);

// The page's labels and accelerators: kept for every later drawing, the recent projects read
// again and the tray drawn.
void tray_set_texts(services::Host& host, const std::filesystem::path& projects_folder,
                    std::map<std::string, std::string> labels,
                    std::map<std::string, std::string> accelerators);
// Draws the tray menu again with these agents, on the window thread; nothing until the page has
// given the tray its labels (there is no tray before).
void tray_rebuild(services::Host& host, std::vector<TrayAgent> agents);
// The recording's state as the tray shows it. Once it is recording, a ticker ("qm-tray-timer",
// at most one) draws the status line and the tooltip again at each whole recorded second, until
// the recording pauses or ends.
void tray_set_capture_state(services::Host& host, TrayCapture capture,
                            std::int64_t recorded_us = 0);

// The recording as the ticker reads it.
struct TrayRecording {
  bool recording = false;
  bool paused = false;
  std::int64_t elapsed_us = 0;
};
// Where the ticker reads the recording's status; set once at start-up (without it the ticker
// doesn't run).
void tray_read_recording_with(std::function<TrayRecording()> read);
// Reads the five most recently changed projects of the library folder on a thread of its own
// ("qm-tray-recents") and draws the tray again when they changed; unless forced, at most once
// in 10 seconds. `done` (tests) is called when the reading is over.
void tray_refresh_recents(services::Host& host, const std::filesystem::path& projects_folder,
                          bool force, std::function<void()> done = {});

// A click on the tray item `id`: the page hears of it ("tray:action", "capture:shortcut",
// "tray:open-project", "app:navigate"), and `bring_forward` shows the main window where the
// item asks for it. "quit" is the caller's.
void tray_clicked(services::Host& host, std::string_view id,
                  const std::function<void()>& bring_forward);

}  // namespace qm_desktop::commands
