/*
 * Runs the program's windows on GTK and WebKit: it makes them, serves their pages, files and
 * commands through three address schemes, and handles dialogs, the tray and automation. windows_
 * maps each label to its record; a record is added when the window is made and removed by the
 * widget's "destroy" signal. Scheme requests arrive on the window thread, and a command's answer
 * may come from another, so run_on_main brings it back before WebKit is touched. attach has to be
 * called before commands and assets can be served.
 */
#include "gtk/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "front/bridge.hpp"
#include "gtk/tray_icons.hpp"
#include "qm/core/rec/api.hpp"
#include "shell/tray_icon.hpp"
#include "web/app_pages.hpp"
#include "web/asset_files.hpp"
#include "web/origins.hpp"

namespace qm_desktop::gtk {

namespace {

// The page's one hook for events: the program dispatches "qm-event" with {name, payload}.
std::string event_script(std::string_view name, const nlohmann::json& payload) {
  // Both values go through the JSON writer, so quotes inside them come out escaped: event "x" with
  // payload 1 gives the detail {"name":"x","payload":1}.
  nlohmann::json detail = nlohmann::json::object();
  detail["name"] = std::string(name);
  detail["payload"] = payload;
  return "window.dispatchEvent(new CustomEvent(\"qm-event\", {detail: " +
         qm_core::rec::dump_json(detail) + "}));";
}

// Answers a scheme request from the response's file or, without one, from its body. It must be
// called once for a request and on the window thread; a reference the caller took on the request
// is still the caller's to release.
void finish(WebKitURISchemeRequest* request, web::WebResponse response) {
  GInputStream* stream = nullptr;
  // -1 tells WebKit the length isn't known; it stays so when a file opens but its size can't be
  // read.
  gint64 size = -1;
  if (response.file) {
    GFile* file = g_file_new_for_path(response.file->c_str());
    GError* error = nullptr;
    GFileInputStream* input = g_file_read(file, nullptr, &error);
    GFileInfo* info = input ? g_file_input_stream_query_info(input, G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                             nullptr, nullptr)
                            : nullptr;
    if (info) {
      size = g_file_info_get_size(info);
      g_object_unref(info);
    }
    g_object_unref(file);
    if (!input) {
      std::fprintf(stderr, "[asset] couldn't read %s: %s\n", response.file->c_str(),
                   error ? error->message : "");
      if (error) g_error_free(error);
      // The whole response is replaced, so headers meant for the file don't go out with the error
      // text. No stream is set, and the code below then sends the text from memory.
      response = web::WebResponse{404, "text/plain; charset=utf-8", "Not Found", {}, {}};
      response.headers.emplace_back("Content-Type", response.content_type);
    } else {
      stream = G_INPUT_STREAM(input);
    }
  }
  if (!stream) {
    // The bytes are copied, since WebKit reads the stream after this function has returned and the
    // response is gone.
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    stream = g_memory_input_stream_new_from_bytes(bytes);
    size = static_cast<gint64>(response.body.size());
    g_bytes_unref(bytes);
  }
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, size);
  // The reply holds its own reference to the stream.
  g_object_unref(stream);
  const std::string reason(web::status_text(response.status));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status),
                                        reason.empty() ? nullptr : reason.c_str());
  if (!response.content_type.empty())
    webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appended and not replaced, so a header name listed twice is sent twice.
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The reply takes the headers over, so they aren't freed here.
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
}

// The probe: for the main window the file QM_PAGE_PROBE names, when it reads; else one line.
std::string page_probe(bool main_window) {
  if (const char* file = std::getenv("QM_PAGE_PROBE"); file && main_window) {
    std::ifstream in(file, std::ios::binary);
    if (in) return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return "console.log('[page]', location.href, document.body.innerHTML.length, "
         "getComputedStyle(document.body).backgroundColor, "
         "document.body.innerText.slice(0, 200).replace(/\\s+/g, ' '))";
}

// Carries a std::function through GLib's plain data pointer.
struct MainWork {
  std::function<void()> work;
};

gboolean run_main_work(gpointer data) {
  // Takes the work back from the queue, so it is freed after its one run.
  std::unique_ptr<MainWork> work(static_cast<MainWork*>(data));
  work->work();
  return G_SOURCE_REMOVE;
}

// The program's mark as the window's icon (its title bar, the task switcher).
void set_window_icon(GtkWindow* window) {
  // The picture points at these bytes without copying them, so they are static and outlast each
  // icon made from them. A row is 32 * 4 = 128 bytes, and 32 rows need 4096.
  static const std::vector<unsigned char> pixels = gtk::window_icon_rgba();
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32,
                                             32 * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

}  // namespace

// A null stream, a call without a body, gives an empty text; nullopt is kept for a body over the
// limit.
std::optional<std::string> read_body_within(GInputStream* body, std::size_t limit) {
  std::string out;
  if (!body) return out;
  char buffer[64 * 1024];
  for (;;) {
    // Never more than one byte past the limit: that byte says the body is over it.
    const std::size_t room = std::min(sizeof buffer, limit - out.size() + 1);
    const gssize n = g_input_stream_read(body, buffer, room, nullptr, nullptr);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) return std::nullopt;
  }
  return out;
}

// What the shell knows of one window. The widget and the view belong to GTK; the record only
// points at them and is erased when the widget is destroyed.
struct GtkShell::Window {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Without a value the whole window takes the pointer; an empty list means no part of it does.
  std::optional<std::vector<shell::IntRect>> input_shape;
  bool ignores_pointer = false;
  // Decides which web context the view gets, which addresses it may follow and whether its
  // requests count as the program's.
  bool outside_pages = false;
};

GtkShell::GtkShell(GtkApplication* application, const web::FrontendTable& frontend,
                   GtkShellOptions options)
    : application_(application),
      frontend_(frontend),
      options_(options),
      main_thread_(std::this_thread::get_id()) {
  // The shell has to be made on the window thread: main_thread_ above records the constructing
  // thread, and run_on_main compares against it.
  context_ = webkit_web_context_new();
  // The web process runs in its own sandbox (bubblewrap); the pages need nothing outside it.
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  // The three handlers get `this` as bare data, so the shell must outlive the requests its pages
  // make.
  webkit_web_context_register_uri_scheme(context_, std::string(web::app_scheme).c_str(),
                                         &GtkShell::on_app_request, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, std::string(web::bridge_scheme).c_str(),
                                         &GtkShell::on_bridge_request, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, std::string(web::asset_scheme).c_str(),
                                         &GtkShell::on_asset_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        std::string(web::app_scheme).c_str());
  // Outside pages (a web page capture) get a context of their own with none of the program's
  // schemes, so nothing they load or fetch can reach the program's pages, commands or files; it
  // keeps no site data on disk.
  outside_context_ = webkit_web_context_new_ephemeral();
  webkit_web_context_set_sandbox_enabled(outside_context_, TRUE);
  // The hook is kept outside this object and captures `this`, which is why the destructor clears
  // it first.
  shell::set_tray_icon_shower([this](const std::string& icon) { set_tray_icon(icon); });
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started),
                     this);
  }
}

GtkShell::~GtkShell() {
  shell::set_tray_icon_shower({});
  for (auto& [label, window] : windows_)
    if (window->window) gtk_widget_destroy(window->window);
  windows_.clear();
  if (tray_) g_object_unref(tray_);
  g_object_unref(outside_context_);
  g_object_unref(context_);
}

// Until this is called a command is answered with 503 and an asset with 403, while the program's
// pages are served already.
void GtkShell::attach(app::App& app) { app_ = &app; }

GtkShell::Window* GtkShell::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// windows_ is keyed by label, so a view is found by walking it; null means the view belongs to no
// recorded window.
GtkShell::Window* GtkShell::find(WebKitWebView* view) const {
  for (const auto& [label, window] : windows_)
    if (window->view == view) return window.get();
  return nullptr;
}

// Frees the record, so a Window pointer from find must not be kept across anything that can
// destroy the window. It returns straight after the erase, which ends the iterator.
void GtkShell::forget(GtkWidget* widget) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it)
    if (it->second->window == widget) {
      windows_.erase(it);
      return;
    }
}

// Makes the widget, its view and the signal handlers, then records them. The label must be free:
// the assignment at the end would drop an existing record while its widget lived on. The result
// belongs to windows_, not to the caller.
GtkShell::Window* GtkShell::make_window(const shell::WindowConfig& config, bool automated) {
  auto window = std::make_unique<Window>();
  window->label = config.label;
  window->window = gtk_application_window_new(application_);
  gtk_window_set_title(GTK_WINDOW(window->window), config.title.c_str());
  set_window_icon(GTK_WINDOW(window->window));
  gtk_window_set_default_size(GTK_WINDOW(window->window), config.width, config.height);
  gtk_window_set_resizable(GTK_WINDOW(window->window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window->window), config.decorations);
  // One size above 0 is enough to set the hint; the other is then passed as it is.
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  WebKitSettings* settings = webkit_settings_new();
  // Being set is what counts, whatever the value: an empty QM_DEVTOOLS turns the tools on too.
  webkit_settings_set_enable_developer_extras(settings, std::getenv("QM_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(
      settings, std::getenv("QM_WEBVIEW_CONSOLE") != nullptr);
  // On the CPU a composited frame costs 30-100 ms whatever changed; drawn without compositing the
  // program's pages keep to the display's rate. An outside page (a web page capture) may need
  // what only compositing draws (3D transforms, WebGL): it keeps WebKit's choice.
  if (options_.software_gl && !config.outside_pages)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The window's start-of-load script (a web page capture's page helper) in a content manager
  // of its own, so no other window's pages get it.
  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  if (!config.start_script.empty()) {
    WebKitUserScript* script =
        webkit_user_script_new(config.start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(scripts, script);
    webkit_user_script_unref(script);
  }
  window->outside_pages = config.outside_pages;
  WebKitWebContext* context = config.outside_pages ? outside_context_ : context_;
  // Built through g_object_new because the context, the script manager and the automation flag can
  // be given only while the view is constructed.
  window->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, "user-content-manager",
      scripts, "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
  // The view holds references of its own to both.
  g_object_unref(scripts);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));

  // A page closing its window (or a WebDriver session ending) destroys the window.
  g_signal_connect(window->view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                     // Closing goes through "delete-event", so the close hook hears of this window
                     // too.
                     if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)))
                       gtk_window_close(GTK_WINDOW(top));
                   }),
                   nullptr);
  // A page whose process ends (a crash in the web engine or its GL driver, or too much memory)
  // would leave a blank window: say why, and load the page again. The project is the program's,
  // not the page's, so nothing of it is lost.
  g_signal_connect(
      window->view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "it crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                              ? "it used more memory than it may"
                              : "the program ended it";
        // An end the program asked for is only logged; reloading would undo it.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
          std::fprintf(stderr, "[window] the page's process ended (%s)\n", why);
          return;
        }
        // A page that ends at every load would be loaded again and again: after
        // three ends within a minute the window shows a plain notice instead.
        auto* ends =
            static_cast<std::vector<gint64>*>(g_object_get_data(G_OBJECT(view), "qm-page-ends"));
        if (!ends) {
          // The list of end times hangs on the view and is freed with it, so each window counts
          // for itself.
          ends = new std::vector<gint64>();
          g_object_set_data_full(
              G_OBJECT(view), "qm-page-ends", ends,
              +[](gpointer p) { delete static_cast<std::vector<gint64>*>(p); });
        }
        const gint64 now = g_get_monotonic_time();
        // Ends at 0, 20 and 40 seconds are each followed by a reload. A fourth at 50 makes four
        // within a minute and brings the notice; a fourth at 70 first drops the one at 0, leaving
        // three, and the page is loaded again.
        std::erase_if(*ends, [now](gint64 t) { return now - t > 60 * G_USEC_PER_SEC; });
        ends->push_back(now);
        if (ends->size() > 3) {
          std::fprintf(stderr,
                       "[window] the page's process ended (%s) again; not loading it again\n", why);
          webkit_web_view_load_alternate_html(
              view,
              "<html><body "
              "style=\"font-family:sans-serif;background:#1e1e22;color:#ddd;padding:3em\">"
              "<h2>The window's page keeps stopping</h2><p>Your project is safe. Close Quillmont "
              "and "
              "start it again.</p></body></html>",
              "about:blank", nullptr);
          return;
        }
        std::fprintf(stderr, "[window] the page's process ended (%s); loading it again\n", why);
        webkit_web_view_reload(view);
      }),
      nullptr);
  // Microphone and camera are allowed; every other request gets the engine's own answer.
  g_signal_connect(
      window->view, "permission-request",
      G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
        if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
          webkit_permission_request_allow(request);
          return TRUE;
        }
        return FALSE;
      }),
      nullptr);
  // The view stays on the program's pages: a link elsewhere goes to the desktop's browser.
  g_signal_connect(
      window->view, "decide-policy",
      G_CALLBACK(+[](WebKitWebView* view, WebKitPolicyDecision* decision,
                     WebKitPolicyDecisionType type, gpointer self) -> gboolean {
        // Other decisions, such as what to do with a response, are left to WebKit's default.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
          return FALSE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // A missing address becomes an empty text, which matches none of the prefixes below and is
        // ignored.
        const std::string_view target = uri ? uri : "";
        const Window* w = static_cast<GtkShell*>(self)->find(view);
        const bool outside = w && w->outside_pages;
        // The program's own pages may load only in place and only in its own windows; in a capture
        // window, or as a new window, the address falls through to the refusal below.
        if (target.starts_with(web::app_origin) &&
            type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !outside)
          return FALSE;
        if (target.starts_with("about:")) return FALSE;
        // A capture window follows its page's own links and addresses.
        if (outside && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            (target.starts_with("https://") || target.starts_with("http://")))
          return FALSE;
        // Refused in this view first; what follows only decides whether the desktop opens it
        // instead. A user's click is required, so a script can't start the browser by itself.
        webkit_policy_decision_ignore(decision);
        if ((target.starts_with("https://") || target.starts_with("http://") ||
             target.starts_with("mailto:")) &&
            webkit_navigation_action_is_user_gesture(action))
          (void)static_cast<GtkShell*>(self)->open_uri(std::string(target));
        return TRUE;
      }),
      this);
  g_signal_connect(window->window, "delete-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer self) -> gboolean {
                     auto* shell = static_cast<GtkShell*>(self);
                     for (const auto& [label, w] : shell->windows_)
                       if (w->window == widget) {
                         // The walk stops after the hook, so it doesn't go on over a map the hook
                         // may have changed.
                         if (shell->close_hook_) shell->close_hook_(label);
                         break;
                       }
                     // FALSE lets GTK go on and destroy the window: the hook is told of the
                     // closing but can't prevent it by itself.
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window->window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                     static_cast<GtkShell*>(self)->forget(widget);
                   }),
                   this);
  g_signal_connect(window->window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                     // An input shape needs the GDK window, which exists only once the widget is
                     // realized. A shape set earlier waits in the record and is applied here.
                     auto* shell = static_cast<GtkShell*>(self);
                     for (const auto& [label, w] : shell->windows_)
                       if (w->window == widget) shell->apply_input_shape(*w);
                   }),
                   this);
  // QM_WEBVIEW_CONSOLE: the page's console goes to standard error (WebKit writes it there), and
  // 10 s after each load a probe line (or, for "main", the script QM_PAGE_PROBE names) shows what
  // the page shows.
  if (std::getenv("QM_WEBVIEW_CONSOLE"))
    g_signal_connect(
        window->view, "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
          if (event != WEBKIT_LOAD_FINISHED) return;
          auto* shell = static_cast<GtkShell*>(self);
          const Window* w = shell->find(view);
          auto* script = new std::string(page_probe(w && w->label == "main"));
          // Keeps the view alive for the timer should its window close within the ten seconds; the
          // timer releases it.
          g_object_ref(view);
          // Setting the data again frees the earlier script. After two loads within ten seconds
          // both timers run the newer one, as they look it up when they fire.
          g_object_set_data_full(
              G_OBJECT(view), "qm-probe", script,
              +[](gpointer p) { delete static_cast<std::string*>(p); });
          g_timeout_add_seconds(
              10,
              +[](gpointer data) -> gboolean {
                auto* v = static_cast<WebKitWebView*>(data);
                if (auto* text =
                        static_cast<std::string*>(g_object_get_data(G_OBJECT(v), "qm-probe")))
                  webkit_web_view_evaluate_javascript(v, text->c_str(), -1, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr);
                g_object_unref(v);
                return G_SOURCE_REMOVE;
              },
              view);
        }),
        this);
  // An empty page loads nothing, which an automation window relies on: its session goes to an
  // address itself.
  if (!config.page.empty()) webkit_web_view_load_uri(window->view, config.page.c_str());
  // Both coordinates are needed; with only one the placing is left to the window system.
  if (config.x && config.y) gtk_window_move(GTK_WINDOW(window->window), *config.x, *config.y);
  if (config.visible) gtk_widget_show_all(window->window);
  Window* out = window.get();
  // Recorded only now, so a "realize" during the showing above finds no record. No shape is lost
  // by that, as one can be set only once find knows the label.
  windows_[config.label] = std::move(window);
  return out;
}

// Runs a script in a window's page and gives its result as text. `done` is called once: at once
// when the label is unknown, else later on the window thread. WebKit is called directly, so the
// caller must already be on that thread.
void GtkShell::evaluate(std::string_view label, const std::string& script,
                        std::function<void(std::expected<std::string, std::string>)> done) {
  Window* w = find(label);
  if (!w) {
    done(std::unexpected("no window " + std::string(label)));
    return;
  }
  using Done = std::function<void(std::expected<std::string, std::string>)>;
  webkit_web_view_evaluate_javascript(
      w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the function boxed below, so it is freed on each way out.
        std::unique_ptr<Done> answer(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          (*answer)(
              std::unexpected(std::string(error ? error->message : "the page gave no answer")));
          if (error) g_error_free(error);
          return;
        }
        // A string comes as its bare text and anything else as JSON, so the string "3" and the
        // number 3 both give 3. A value with no JSON text gives "null".
        gchar* text =
            jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
        std::string out = text ? text : "null";
        g_free(text);
        g_object_unref(value);
        (*answer)(std::move(out));
      },
      new Done(std::move(done)));
}

// Gives nullopt both for an unknown label and for a view that has loaded nothing yet.
std::optional<std::string> GtkShell::page_address(std::string_view label) const {
  Window* w = find(label);
  if (!w) return std::nullopt;
  const char* uri = webkit_web_view_get_uri(w->view);
  if (!uri) return std::nullopt;
  return std::string(uri);
}

bool GtkShell::open_window(const shell::WindowConfig& config) {
  // A window that exists counts as success, and the new configuration is not applied to it.
  if (find(config.label)) return true;
  return make_window(config, false) != nullptr;
}

WebKitWebView* GtkShell::view(std::string_view label) const {
  Window* w = find(label);
  return w ? w->view : nullptr;
}

bool GtkShell::has_window(std::string_view label) const { return find(label) != nullptr; }

std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> out;
  for (const auto& [label, _] : windows_) out.push_back(label);
  return out;
}

void GtkShell::close_window(std::string_view label) {
  // Asks as the title bar's button would, so the close hook runs; an unknown label does nothing.
  if (Window* w = find(label)) gtk_window_close(GTK_WINDOW(w->window));
}

bool GtkShell::set_window_shown(std::string_view label, bool shown) {
  Window* w = find(label);
  if (!w) return false;
  // Unmapped, the window keeps its view and page; mapped again it comes back as it was (a
  // window made hidden shows its view the first time).
  if (!shown)
    gtk_widget_hide(w->window);
  else if (gtk_widget_get_visible(GTK_WIDGET(w->view)))
    gtk_widget_show(w->window);
  else
    gtk_widget_show_all(w->window);
  return true;
}

// False means hidden or not there; has_window tells the two apart.
bool GtkShell::window_shown(std::string_view label) const {
  const Window* w = find(label);
  return w && gtk_widget_get_visible(w->window);
}

// Puts the record's pointer rules on the real window: ignoring the pointer wins over a shape, and
// with neither the whole window takes it. It can be run again at any time, since it sets the full
// result and not a change.
void GtkShell::apply_input_shape(Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(window.window);
  // Not realized yet: the "realize" handler comes back here.
  if (!gdk) return;
  if (window.ignores_pointer) {
    cairo_region_t* none = cairo_region_create();
    // An empty region lets each click fall through to what lies behind.
    gdk_window_input_shape_combine_region(gdk, none, 0, 0);
    cairo_region_destroy(none);
    return;
  }
  if (!window.input_shape) {
    // A null region is not an empty one: it removes the shape, and the whole window takes the
    // pointer again.
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    return;
  }
  cairo_region_t* region = cairo_region_create();
  for (const auto& r : *window.input_shape) {
    const cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
    // Overlaps count once: 100 wide at x 0 joined with 100 wide at x 50, of equal top and height,
    // gives one area 150 wide.
    cairo_region_union_rectangle(region, &rect);
  }
  gdk_window_input_shape_combine_region(gdk, region, 0, 0);
  cairo_region_destroy(region);
}

std::expected<void, std::string> GtkShell::set_input_shape(
    std::string_view label, const std::optional<std::vector<shell::IntRect>>& rects) {
  Window* w = find(label);
  if (!w) return std::unexpected("no window " + std::string(label));
  // Stored before it is applied, so a window not realized yet gets the shape later.
  w->input_shape = rects;
  apply_input_shape(*w);
  return {};
}

std::expected<void, std::string> GtkShell::set_ignore_pointer(std::string_view label, bool ignore) {
  Window* w = find(label);
  if (!w) return std::unexpected("no window " + std::string(label));
  // The shape stays in the record, so switching this off brings it back.
  w->ignores_pointer = ignore;
  apply_input_shape(*w);
  return {};
}

// On the window thread the work is done before this returns; from another thread it is queued and
// the caller goes on. Work that captures references must therefore be sure they last until it
// runs.
void GtkShell::run_on_main(std::function<void()> work) {
  if (std::this_thread::get_id() == main_thread_) {
    work();
    return;
  }
  // Queued at the default priority and not the lower idle one, so redrawing and other idle work
  // don't hold it back.
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_main_work, new MainWork{std::move(work)}, nullptr);
}

void GtkShell::emit(std::string_view event, const nlohmann::json& payload,
                    std::optional<std::string> label) {
  // A question the person answers in the main window (an agent asking for a folder) brings the
  // window forward, so it isn't left waiting behind other windows.
  const bool asks = event == "agent:folder-ask";
  // The script is built on the calling thread, so the payload need not outlive the call; the
  // windows are looked at only on the window thread. Without a label each window gets the event,
  // and an unknown label reaches none.
  run_on_main([this, script = event_script(event, payload), label = std::move(label), asks] {
    for (const auto& [l, window] : windows_)
      if (!label || *label == l)
        webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    if (Window* main = asks ? find("main") : nullptr) gtk_window_present(GTK_WINDOW(main->window));
  });
}

// Shows the desktop's own file chooser and returns at once; `done` gets the paths once the person
// answers. Call it on the window thread, as the shell services do through run_on_main.
void GtkShell::file_dialog(const shell::FileDialog& dialog,
                           std::function<void(std::optional<std::vector<std::string>>)> done) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (dialog.kind == shell::FileDialog::Kind::open_folder)
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  if (dialog.kind == shell::FileDialog::Kind::save_file) action = GTK_FILE_CHOOSER_ACTION_SAVE;
  // Without a main window the dialog opens with no parent.
  Window* main = find("main");
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      dialog.title.c_str(), main ? GTK_WINDOW(main->window) : nullptr, action, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, dialog.kind == shell::FileDialog::Kind::open_files);
  if (dialog.folder) gtk_file_chooser_set_current_folder(fc, dialog.folder->c_str());
  // A suggested name goes only to a save dialog; the other kinds choose among existing files.
  if (dialog.name && dialog.kind == shell::FileDialog::Kind::save_file)
    gtk_file_chooser_set_current_name(fc, dialog.name->c_str());
  if (dialog.kind == shell::FileDialog::Kind::save_file)
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  for (const auto& f : dialog.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(fc, filter);
  }
  // Boxed for the C callback, which owns it and frees it after the answer.
  auto* callback =
      new std::function<void(std::optional<std::vector<std::string>>)>(std::move(done));
  g_signal_connect(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
        std::unique_ptr<std::function<void(std::optional<std::vector<std::string>>)>> done(
            static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(data));
        // Stays empty unless the person accepts, so cancelling reaches `done` as nullopt and not
        // as an empty list.
        std::optional<std::vector<std::string>> paths;
        if (response == GTK_RESPONSE_ACCEPT) {
          paths.emplace();
          GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
          for (GSList* f = files; f; f = f->next) {
            // Each name is copied and then freed here; freeing the list afterwards releases only
            // its links.
            paths->emplace_back(static_cast<char*>(f->data));
            g_free(f->data);
          }
          g_slist_free(files);
        }
        (*done)(std::move(paths));
        // Drops the reference kept since the chooser was made: GTK doesn't own a native dialog, so
        // this is what ends it.
        g_object_unref(native);
      }),
      callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Hands the address to the desktop's default program. Success means the launch was accepted, not
// that anything has been shown.
std::expected<void, std::string> GtkShell::open_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "couldn't open " + uri;
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

// Tries the file manager first and falls back to opening the folder when there is no bus or the
// call fails. The calls wait for their answers, the one to the file manager for up to 5 seconds,
// and the calling thread stands still meanwhile.
std::expected<void, std::string> GtkShell::reveal(const std::filesystem::path& path) {
  // The file manager's ShowItems over the session bus selects the item in its folder; without
  // one the folder itself opens.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // The list ends in a null because the "^as" format reads it up to there.
    const gchar* uris[] = {uri, nullptr};
    // `error` is still null here, as this runs only when the bus was reached; the one release
    // below serves both calls.
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_free(uri);
    g_object_unref(bus);
    if (result) {
      g_variant_unref(result);
      return {};
    }
  }
  if (error) g_error_free(error);
  gchar* folder = g_filename_to_uri(path.parent_path().c_str(), nullptr, nullptr);
  auto opened = open_uri(folder ? folder : "");
  g_free(folder);
  return opened;
}

// Shows the tooltip and the menu, making the indicator on the first call. An item with an empty
// text is a separator. When the items match those shown, only changed labels and states are
// touched; otherwise a whole new menu is built.
void GtkShell::set_tray(const std::string& tooltip, const std::vector<shell::TrayItem>& items) {
  if (!tray_) {
    tray_ = app_indicator_new("quillmont", "applications-multimedia",
                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_status(tray_, APP_INDICATOR_STATUS_ACTIVE);
  }
  app_indicator_set_title(tray_, tooltip.c_str());
  // The same items as shown (a ticking status line, a changed label): their words and states
  // change in place, so an open menu stays open and the tray host gets only the changes.
  const bool same_items =
      tray_menu_ &&
      std::ranges::equal(items, tray_entries_, [](const shell::TrayItem& item, const auto& shown) {
        const bool separator = item.text.empty();
        // Separators match by place and entries by id, so a changed label is still the same item,
        // while an item added, removed or moved makes a new menu.
        return separator == (shown.second == nullptr) && (separator || item.id == shown.first);
      });
  if (same_items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      GtkWidget* entry = tray_entries_[i].second;
      if (!entry) continue;
      // Compared first, so an unchanged label sends nothing to the tray host.
      if (std::string_view(gtk_menu_item_get_label(GTK_MENU_ITEM(entry))) != items[i].text)
        gtk_menu_item_set_label(GTK_MENU_ITEM(entry), items[i].text.c_str());
      if (bool(gtk_widget_get_sensitive(entry)) != items[i].enabled)
        gtk_widget_set_sensitive(entry, items[i].enabled);
    }
    return;
  }
  GtkWidget* menu = gtk_menu_new();
  // The pointers belong to the menu about to be replaced and must not be used after it.
  tray_entries_.clear();
  for (const auto& item : items) {
    if (item.text.empty()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      // Separators are recorded too, with a null widget, so positions here keep matching those in
      // `items`.
      tray_entries_.emplace_back(std::string(), nullptr);
      continue;
    }
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    tray_entries_.emplace_back(item.id, entry);
    // The entry gets its own copy of the id, freed with it, since `items` is gone by the time it
    // is chosen.
    g_object_set_data_full(G_OBJECT(entry), "qm-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* e, gpointer self) {
                       auto* shell = static_cast<GtkShell*>(self);
                       const char* id =
                           static_cast<const char*>(g_object_get_data(G_OBJECT(e), "qm-id"));
                       // The handler is looked up when an item is chosen, so one set after the
                       // menu was built works as well.
                       if (shell->tray_handler_ && id) shell->tray_handler_(id);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(tray_, GTK_MENU(menu));
  tray_menu_ = GTK_MENU(menu);
}

// The icons are written once, on the first call, and the folder is remembered. A failure is
// remembered too, as an empty text, so it isn't tried again in this run.
const std::string& GtkShell::tray_icon_folder() {
  static const std::string folder = [] {
    const std::filesystem::path dir =
        std::filesystem::path(g_get_user_runtime_dir()) / "quillmont-tray";
    if (auto written = gtk::write_tray_icons(dir); !written) {
      std::fprintf(stderr, "[tray] %s\n", written.error().c_str());
      return std::string();
    }
    return dir.string();
  }();
  return folder;
}

void GtkShell::set_tray_icon(const std::string& icon) {
  // Without a tray the name isn't kept, so an icon asked for before set_tray has to be asked for
  // again.
  if (!tray_ || icon == tray_icon_) return;
  const std::string& folder = tray_icon_folder();
  if (folder.empty()) return;
  // Recorded only once the folder is known to be there, so the check above compares with an icon
  // that was really handed over.
  tray_icon_ = icon;
  // A picture's whole path names it: the indicator shows the file itself.
  const std::string file = folder + "/" + icon + ".png";
  app_indicator_set_icon_full(tray_, file.c_str(), "Quillmont");
}

void GtkShell::present(std::string_view label) {
  // The label is copied because the caller's text may be gone when the work runs. The window is
  // looked up then too, so one closed meanwhile is passed over.
  run_on_main([this, label = std::string(label)] {
    if (Window* window = find(label)) gtk_window_present(GTK_WINDOW(window->window));
  });
}

// There is one handler; setting another replaces it.
void GtkShell::on_tray_item(std::function<void(const std::string& id)> handler) {
  tray_handler_ = std::move(handler);
}

void GtkShell::on_close_requested(std::function<void(const std::string& label)> hook) {
  close_hook_ = std::move(hook);
}

// Ends the main loop without closing the windows one by one, so the close hook isn't called for
// them.
void GtkShell::quit() { g_application_quit(G_APPLICATION(application_)); }

// Under automation no window is open at first, and a GTK application with neither a window nor a
// hold ends. held_ keeps this to one hold, matching the single release in on_automation_view.
void GtkShell::hold_until_automation_window_closes() {
  if (held_) return;
  held_ = true;
  g_application_hold(G_APPLICATION(application_));
}

// Takes effect for views a session asks for after this; without it on_automation_view uses a
// configuration of its own.
void GtkShell::set_automation_window(shell::WindowConfig config) {
  automation_window_ = std::move(config);
}

void GtkShell::watch_scheme_requests(std::function<void(const std::string& uri)> watcher) {
  scheme_watcher_ = std::move(watcher);
}

// Each of the three scheme handlers calls this first, so the watcher sees refused requests as
// well.
void GtkShell::heard(WebKitURISchemeRequest* request) const {
  if (!scheme_watcher_) return;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  scheme_watcher_(uri ? uri : "");
}

// Tells which of the program's windows a request comes from and the address its view shows. A view
// that isn't recorded, or one for outside pages, gives null and an empty address, and callers
// treat that as not the program's.
std::pair<const GtkShell::Window*, std::string> GtkShell::requester(
    WebKitURISchemeRequest* request) const {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const Window* window = view ? find(view) : nullptr;
  if (!window || window->outside_pages) return {nullptr, {}};
  // Taken from the view itself and not from the request's headers.
  const char* uri = webkit_web_view_get_uri(view);
  return {window, uri ? uri : ""};
}

// Pages need only the frontend table, so they are served before attach and without asking which
// window wants them.
void GtkShell::on_app_request(WebKitURISchemeRequest* request, void* self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell->heard(request);
  finish(request,
         web::serve_app_page(shell->frontend_, webkit_uri_scheme_request_get_uri(request)));
}

void GtkShell::on_asset_request(WebKitURISchemeRequest* request, void* self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell->heard(request);
  if (!shell->app_) {
    finish(request, web::WebResponse{403, "text/plain", "Forbidden", {}, {}});
    return;
  }
  // serve_asset gets the window check and the page's address along with the scope, and decides
  // there.
  const auto [window, page] = shell->requester(request);
  finish(request,
         web::serve_asset(shell->app_->asset_scope(), webkit_uri_scheme_request_get_uri(request),
                          window != nullptr, page));
}

// Turns a page's request into a BridgeRequest and sends the answer back. The order matters:
// headers, window and page address are filled in first because bridge_refusal judges by them, and
// only then is the body read. The answer may come after this has returned.
void GtkShell::on_bridge_request(WebKitURISchemeRequest* request, void* self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell->heard(request);
  front::BridgeRequest call;
  call.url = webkit_uri_scheme_request_get_uri(request);
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) call.method = method;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
    soup_message_headers_foreach(
        headers,
        +[](const char* name, const char* value, gpointer out) {
          std::string key(name);
          // Lower case lets "content-length" be found however it was written; of a name sent twice
          // the last value stays.
          for (char& c : key) c = static_cast<char>(g_ascii_tolower(c));
          (*static_cast<std::map<std::string, std::string>*>(out))[key] = value;
        },
        &call.headers);
  if (const auto [window, page] = shell->requester(request); window) {
    call.from_our_view = true;
    call.window = window->label;
    call.page_url = page;
  }
  // Only a call that may reach the commands has its body read, and never past the limit.
  if (!front::bridge_refusal(call)) {
    const std::size_t limit = shell->options_.most_body_bytes;
    // A declared length over the limit settles it without reading. A missing or unreadable one
    // counts as 0 here, and read_body_within then does the counting.
    const auto declared = call.headers.find("content-length");
    if (declared != call.headers.end() &&
        g_ascii_strtoull(declared->second.c_str(), nullptr, 10) > limit) {
      call.body_over_limit = true;
    } else {
      GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
      auto read = read_body_within(body, limit);
      // The request hands over a reference to the stream, so it is released on both outcomes.
      if (body) g_object_unref(body);
      if (read)
        call.body = std::move(*read);
      else
        call.body_over_limit = true;
    }
  }
  // QM_STARTUP_TIMING: the moment the library first asks for its projects, for the cold-start
  // measurement (bench/desktop-page/cold_start.sh).
  static bool first_listing = true;
  if (first_listing && call.url.ends_with("/library_list") && std::getenv("QM_STARTUP_TIMING")) {
    first_listing = false;
    std::fprintf(stderr, "[startup] library_list at %lld ms\n",
                 static_cast<long long>(g_get_real_time() / 1000));
  }
  if (!shell->app_) {
    finish(request, web::WebResponse{503, "text/plain", "starting", {}, {}});
    return;
  }
  // Held until the answer is sent, since WebKit may let the request go once this handler returns.
  // It is released after finish, so `done` has to be called for each request.
  g_object_ref(request);
  front::handle_bridge_request(*shell->app_, std::move(call), [shell, request](web::WebResponse r) {
    // The answer can come from a command worker, and WebKit may be used only on the window thread.
    // The lambda is mutable so the response can be moved out and not copied.
    shell->run_on_main([request, r = std::move(r)]() mutable {
      finish(request, std::move(r));
      g_object_unref(request);
    });
  });
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     void* self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Quillmont");
  webkit_application_info_set_version(info, 2, 0, 89);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session asks for its windows through this signal; without it no view would be made for it.
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_view), self);
}

// Makes the window a WebDriver session asked for and returns its view, which stays owned by the
// window. The view is marked as controlled by automation, unlike those from open_window.
WebKitWebView* GtkShell::on_automation_view(WebKitAutomationSession*, void* self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell::WindowConfig config = shell->automation_window_.value_or(
      shell::WindowConfig{"main", "", "Quillmont", 1600, 1000, 1280, 800});
  // A session's first view is the main window; later ones get labels of their own.
  if (shell->find(config.label))
    config.label = "automation-" + std::to_string(shell->windows_.size());
  config.page.clear();
  // Made before the hold is released: the other way round the program would for a moment have
  // neither a window nor a hold, and could end.
  Window* window = shell->make_window(config, true);
  if (shell->held_) {
    // The session's window now keeps the program running; when it goes, the program ends.
    shell->held_ = false;
    g_application_release(G_APPLICATION(shell->application_));
  }
  return window->view;
}

}  // namespace qm_desktop::gtk
