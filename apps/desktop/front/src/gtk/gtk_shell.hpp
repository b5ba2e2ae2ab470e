// The shell over GTK 3 and WebKitGTK 4.1: one web context with the program's three URI schemes
// (the app origin, the command bridge, the asset protocol) for its own pages and another, with
// none of them, for outside pages (a web page capture); windows by label each holding one web
// view, native file dialogs, the opener, the tray, and WebDriver automation.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "front/bridge.hpp"
#include "shell/shell.hpp"
#include "web/frontend_table.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkMenu GtkMenu;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitAutomationSession WebKitAutomationSession;
typedef struct _AppIndicator AppIndicator;
typedef struct _GInputStream GInputStream;

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::gtk {

struct GtkShellOptions {
  bool automation = false;  // allow WebDriver sessions (quillmont --automation)
  // GL is drawn on the CPU here (shell::software_gl_only): the program's own pages draw without
  // WebKit's compositing; outside pages keep WebKit's own choice.
  bool software_gl = false;
  // The largest body a bridge call may carry; a larger one is refused unread.
  std::size_t most_body_bytes = front::most_body_bytes;
};

// A request's body read up to `limit` bytes: none when it holds more, and what lies past the
// first byte over the limit is left unread.
std::optional<std::string> read_body_within(GInputStream* body, std::size_t limit);

class GtkShell : public shell::Shell {
 public:
  GtkShell(GtkApplication* application, const web::FrontendTable& frontend,
           GtkShellOptions options);
  ~GtkShell() override;

  // The program the bridge hands calls to; set before the first page loads.
  void attach(app::App& app);

  bool open_window(const shell::WindowConfig& config) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  void close_window(std::string_view label) override;
  bool set_window_shown(std::string_view label, bool shown) override;
  bool window_shown(std::string_view label) const override;
  std::expected<void, std::string> set_input_shape(
      std::string_view label, const std::optional<std::vector<shell::IntRect>>& rects) override;
  std::expected<void, std::string> set_ignore_pointer(std::string_view label, bool ignore) override;
  void run_on_main(std::function<void()> work) override;
  void emit(std::string_view event, const nlohmann::json& payload,
            std::optional<std::string> label) override;
  void file_dialog(const shell::FileDialog& dialog,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  std::expected<void, std::string> open_uri(const std::string& uri) override;
  std::expected<void, std::string> reveal(const std::filesystem::path& path) override;
  void set_tray(const std::string& tooltip, const std::vector<shell::TrayItem>& items) override;
  void on_close_requested(std::function<void(const std::string& label)> hook) override;
  void quit() override;
  bool shows_pages() const override { return true; }
  void evaluate(std::string_view label, const std::string& script,
                std::function<void(std::expected<std::string, std::string>)> done) override;
  std::optional<std::string> page_address(std::string_view label) const override;

  // Keeps the program running with no window until a WebDriver session's window has come and
  // gone.
  void hold_until_automation_window_closes();
  // The window configuration that a WebDriver session's first view takes.
  void set_automation_window(shell::WindowConfig config);
  // The web view of a window (the page probe and the tests evaluate scripts in it).
  WebKitWebView* view(std::string_view label) const;
  WebKitWebContext* context() const { return context_; }
  // The context of outside pages: none of the program's schemes are known there.
  WebKitWebContext* outside_context() const { return outside_context_; }
  // Hears the address of every request that reaches the program's schemes, before it is
  // answered (the tests watch what reaches them).
  void watch_scheme_requests(std::function<void(const std::string& uri)> watcher);
  // What the tray's menu items report when clicked.
  void on_tray_item(std::function<void(const std::string& id)> handler);
  // Brings the window forward: shown, not minimised, focused (nothing when there is none).
  void present(std::string_view label);
  // The tray's menu as shown (none before the first `set_tray`).
  GtkMenu* tray_menu() const { return tray_menu_; }

 private:
  // The tray's picture by name, from the pictures drawn into the runtime folder on first use
  // (empty when they couldn't be written: the tray keeps the theme's picture).
  void set_tray_icon(const std::string& icon);
  static const std::string& tray_icon_folder();
  struct Window;
  static void on_app_request(WebKitURISchemeRequest* request, void* self);
  static void on_bridge_request(WebKitURISchemeRequest* request, void* self);
  static void on_asset_request(WebKitURISchemeRequest* request, void* self);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    void* self);
  static WebKitWebView* on_automation_view(WebKitAutomationSession* session, void* self);

  Window* make_window(const shell::WindowConfig& config, bool automated);
  Window* find(std::string_view label) const;
  Window* find(WebKitWebView* view) const;
  // The program's own window whose view sent the request, with the address it shows; none for a
  // view the program didn't make or a window of outside pages.
  std::pair<const Window*, std::string> requester(WebKitURISchemeRequest* request) const;
  void heard(WebKitURISchemeRequest* request) const;
  void forget(GtkWidget* window);
  void apply_input_shape(Window& window);

  GtkApplication* application_;
  const web::FrontendTable& frontend_;
  GtkShellOptions options_;
  app::App* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitWebContext* outside_context_ = nullptr;
  std::function<void(const std::string&)> scheme_watcher_;
  std::thread::id main_thread_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;  // window thread only
  std::function<void(const std::string&)> close_hook_;
  std::optional<shell::WindowConfig> automation_window_;
  bool held_ = false;
  AppIndicator* tray_ = nullptr;
  std::string tray_icon_;  // the picture shown; empty: the theme's own
  std::function<void(const std::string&)> tray_handler_;
  // The menu shown and, in its order, each item's id ("" for a separator) with its entry: a
  // menu of the same items again only has its words and states changed in place.
  GtkMenu* tray_menu_ = nullptr;
  std::vector<std::pair<std::string, GtkWidget*>> tray_entries_;
};

}  // namespace qm_desktop::gtk
