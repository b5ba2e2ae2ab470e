// A shell without a display: windows are records, events and operations are logged in order,
// and work for the window thread runs at once on the calling thread.
#pragma once

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "shell/shell.hpp"

namespace qm_desktop::shell {

// Stands in for a real window system by keeping what it was told: a map of windows by label, a
// list of call lines, a list of events and a quit flag. The Shell overrides write this state, and
// the extra readers hand out copies of it, so a test can look at a result while other threads go
// on. Dialog answers and the close hook are set beforehand and used when a dialog or a close is
// asked for.
class RecordingShell : public Shell {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
    // None when the event went to every window.
    std::optional<std::string> label;
  };
  struct Window {
    // The config as given at opening; showing or hiding later changes only the shown flag beside
    // it.
    WindowConfig config;
    std::optional<std::vector<IntRect>> input_shape;
    bool ignores_pointer = false;
    bool shown = true;
  };

  bool open_window(const WindowConfig& config) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  void close_window(std::string_view label) override;
  bool set_window_shown(std::string_view label, bool shown) override;
  bool window_shown(std::string_view label) const override;
  std::expected<void, std::string> set_input_shape(
      std::string_view label, const std::optional<std::vector<IntRect>>& rects) override;
  std::expected<void, std::string> set_ignore_pointer(std::string_view label, bool ignore) override;
  void run_on_main(std::function<void()> work) override;
  void emit(std::string_view event, const nlohmann::json& payload,
            std::optional<std::string> label) override;
  void file_dialog(const FileDialog& dialog,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  std::expected<void, std::string> open_uri(const std::string& uri) override;
  std::expected<void, std::string> reveal(const std::filesystem::path& path) override;
  void set_tray(const std::string& tooltip, const std::vector<TrayItem>& items) override;
  void on_close_requested(std::function<void(const std::string& label)> hook) override;
  void quit() override;

  // What the next file dialog answers (none: cancelled).
  void answer_dialogs_with(std::optional<std::vector<std::string>> paths);

  std::vector<std::string> calls() const;  // "open_window main", "emit settings:changed", ...
  std::vector<Event> events() const;
  std::optional<Window> window(std::string_view label) const;
  bool quit_asked() const;

 private:
  void log(std::string line);

  // Mutable so that the const readers can lock it too.
  mutable std::mutex mutex_;
  // The transparent comparison lets a string_view be looked up without building a string. The
  // map's order makes window_labels come out sorted.
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<std::string> calls_;
  std::vector<Event> events_;
  // None until it is set, so a dialog answers as cancelled by default.
  std::optional<std::vector<std::string>> dialog_answer_;
  bool quit_ = false;
  // Empty until a hook is set; a second hook replaces the first.
  std::function<void(const std::string&)> close_hook_;
};

}  // namespace qm_desktop::shell
