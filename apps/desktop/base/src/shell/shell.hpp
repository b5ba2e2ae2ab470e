// What the program needs of the window system: windows by label, work on the window thread,
// events into pages, the dialogs, the opener, the tray and a few window operations. The GTK and
// WebKit implementation draws real windows; the recording one keeps windows as records and
// logs every call, so start-up order and window rules are tested without a display.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_desktop::shell {

struct WindowConfig {
  std::string label;
  std::string page;  // the app page's address
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  // Where the window's top-left corner goes on the screen; none: where the window system puts it.
  std::optional<int> x{};
  std::optional<int> y{};
  // A window of outside pages (a web page capture): its own http and https navigations stay in it.
  bool outside_pages = false;
  // Page script run at the start of every page load of the window.
  std::string start_script{};
  bool operator==(const WindowConfig&) const = default;
};

// A rectangle of a window's input shape, in whole window pixels.
struct IntRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const IntRect&) const = default;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.mp4"
};

struct FileDialog {
  enum class Kind : std::uint8_t { open_file, open_files, open_folder, save_file };
  Kind kind = Kind::open_file;
  std::string title;
  std::optional<std::string> folder;  // where it opens
  std::optional<std::string> name;  // save: the proposed name
  std::vector<FileFilter> filters;
};

struct TrayItem {
  std::string id;  // what a click reports
  std::string text;  // empty: a separator
  std::string accelerator;
  bool enabled = true;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Opens a window (ignored when its label is taken); false when it couldn't.
  virtual bool open_window(const WindowConfig& config) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual void close_window(std::string_view label) = 0;
  // Takes a window off the screen without closing it (its page goes on), or puts it back; false
  // for a window that isn't there. Window thread.
  virtual bool set_window_shown(std::string_view label, bool shown) = 0;
  virtual bool window_shown(std::string_view label) const = 0;
  // None: the whole window takes pointer input again. A list, also empty: only its union does.
  virtual std::expected<void, std::string> set_input_shape(
      std::string_view label, const std::optional<std::vector<IntRect>>& rects) = 0;
  virtual std::expected<void, std::string> set_ignore_pointer(std::string_view label,
                                                              bool ignore) = 0;

  // Runs `work` on the window thread (at once when called there). Safe from any thread.
  virtual void run_on_main(std::function<void()> work) = 0;
  // Sends an event to the pages of every window, or of one. Safe from any thread.
  virtual void emit(std::string_view event, const nlohmann::json& payload,
                    std::optional<std::string> label = std::nullopt) = 0;

  // Asks the person; `done` gets the chosen paths, or none when they cancelled. On the window
  // thread.
  virtual void file_dialog(const FileDialog& dialog,
                           std::function<void(std::optional<std::vector<std::string>>)> done) = 0;

  // The desktop's default handler for an address, or the default program for a file; the
  // caller has checked the allow-list.
  virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
  virtual std::expected<void, std::string> reveal(const std::filesystem::path& path) = 0;

  virtual void set_tray(const std::string& tooltip, const std::vector<TrayItem>& items) = 0;

  // Called on the window thread when the person (or the page) asks a window to close, before
  // it goes; the window closes whatever the hook does.
  virtual void on_close_requested(std::function<void(const std::string& label)> hook) = 0;

  // Ends the event loop.
  virtual void quit() = 0;

  // Whether its windows show web pages (a shell without a display only records them).
  virtual bool shows_pages() const { return false; }
  // Evaluates `script` in the window's page (on the window thread); `done` gets the value as
  // text, or why it couldn't be had. A shell without pages answers that it has none.
  virtual void evaluate(std::string_view label, const std::string& script,
                        std::function<void(std::expected<std::string, std::string>)> done) {
    (void)label;
    (void)script;
    done(std::unexpected(std::string("this window shows no page")));
  }
  // The address the window's page shows now; none when it shows none (window thread).
  virtual std::optional<std::string> page_address(std::string_view label) const {
    (void)label;
    return std::nullopt;
  }
};

}  // namespace qm_desktop::shell
