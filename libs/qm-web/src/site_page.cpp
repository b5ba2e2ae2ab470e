// One outside page drawn off screen on the GTK main thread: its view and context made, the page
// loaded through the caller's proxy, the caller's script run once it has loaded (or once the
// load has run out of time, when something of it came), its first screen kept as a picture
// when asked, and everything closed again. All of it runs in main-loop callbacks.
#include "qm/web/site_page.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "page_memory.hpp"

namespace qm_web {

namespace fs = std::filesystem;

namespace {

// Scripts of the reader run in a world of their own: the page's scripts share its document but
// not its functions.
constexpr const char* k_script_world = "quillmont-site-reader";

// The state of one drawing, touched only from the main loop and therefore without a lock. A filled
// `done` means it is still under way; finish() empties it. The timers hold the drawing strongly
// and keep it alive until then, while the view's signals and the script call hold it weakly.
// `window` owns the view, so `view` is a plain pointer that finish() clears along with it.
struct Drawing {
  SitePage page;
  std::optional<SiteDone> done;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  guint load_limit = 0;
  guint deadline = 0;
  guint memory_watch = 0;
  bool committed = false;
  bool scripted = false;
  std::vector<pid_t> before;     // the web processes there were before the page's
  std::vector<pid_t> processes;  // the page's
};
using DrawingRef = std::shared_ptr<Drawing>;
using Weak = std::weak_ptr<Drawing>;

// Clearing the id makes a second call harmless; GLib warns when asked to remove a source that is
// already gone.
void remove_source(guint& id) {
  if (id) g_source_remove(id);
  id = 0;
}

// Ends the drawing with the first outcome that arrives. `done` is taken out before anything else,
// so a call that comes later, or from a signal raised while the load is being stopped, returns at
// once and the caller is answered once.
void finish(const DrawingRef& ref, std::expected<std::string, std::string> outcome) {
  const DrawingRef keep = ref;  // the timers' sources hold the drawing too
  Drawing& d = *keep;
  if (!d.done) return;
  SiteDone done = std::move(*d.done);
  d.done.reset();
  remove_source(d.load_limit);
  remove_source(d.deadline);
  remove_source(d.memory_watch);
  if (d.view) webkit_web_view_stop_loading(d.view);
  // The window goes from the main loop, never inside a signal of its own view.
  if (GtkWidget* window = std::exchange(d.window, nullptr)) {
    d.view = nullptr;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer w) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(w));
          return G_SOURCE_REMOVE;
        },
        window, nullptr);
  }
  // Called last, when the timers are gone and the view pointer is cleared.
  done(std::move(outcome));
}

// A callback's drawing while it is still under way.
DrawingRef live(gpointer p) {
  // Gives null once the drawing is freed, finished or without its view, so a late signal does
  // nothing.
  DrawingRef d = static_cast<Weak*>(p)->lock();
  return d && d->done && d->view ? d : nullptr;
}
gpointer weak_of(const DrawingRef& d) { return new Weak(d); }
void drop_weak(gpointer p, GClosure*) { delete static_cast<Weak*>(p); }

// Ends the drawing with `answer` once the picture is written, so a successful outcome means the
// file is there. The call holds the drawing strongly across the wait; if a time or memory limit
// ends the drawing meanwhile, the finish() below has no effect.
void keep_picture(const DrawingRef& d, std::string answer) {
  struct Call {
    DrawingRef drawing;
    std::string answer;
  };
  webkit_web_view_get_snapshot(
      d->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Call> call(static_cast<Call*>(p));
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::optional<std::string> failed;
        if (error) {
          failed = fmt::format("the drawn page couldn't be kept as a picture: {}", error->message);
          g_error_free(error);
        } else if (cairo_surface_write_to_png(surface, call->drawing->page.picture.c_str()) !=
                   CAIRO_STATUS_SUCCESS) {
          failed = "couldn't write " + call->drawing->page.picture.string();
        }
        if (surface) cairo_surface_destroy(surface);
        if (failed) return finish(call->drawing, std::unexpected(std::move(*failed)));
        finish(call->drawing, std::move(call->answer));
      },
      new Call{d, std::move(answer)});
}

// Reached from the finished load and from the load limit, and again when the page loads something
// else later; `scripted` lets only the first one through. The load limit goes at this point, so
// from here on the overall deadline bounds the script.
void run_script(const DrawingRef& d) {
  if (d->scripted) return;
  d->scripted = true;
  remove_source(d->load_limit);
  const std::string& script = d->page.script;
  // The script is the body of an async function: it has to return its text, and a promise it
  // returns is awaited first.
  webkit_web_view_call_async_javascript_function(
      d->view, script.c_str(), gssize(script.size()), nullptr, k_script_world, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Weak> weak(static_cast<Weak*>(p));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        // Starts as a failure that only a string replaces. A script that returns nothing, a number
        // or an object ends with this message.
        std::expected<std::string, std::string> answer =
            std::unexpected(std::string("the page's script gave no text"));
        if (error) {
          answer = std::unexpected(fmt::format("the page's script failed: {}", error->message));
          g_error_free(error);
        } else if (value && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          answer = std::string(text);
          g_free(text);
        }
        if (value) g_object_unref(value);
        // Looked up only after the error and the value are released, so they are freed even when
        // the drawing has ended in the meantime.
        DrawingRef d = live(weak.get());
        if (!d) return;
        // A failed script skips the picture and reports its own error.
        if (answer && !d->page.picture.empty()) return keep_picture(d, std::move(*answer));
        finish(d, std::move(answer));
      },
      new Weak(d));
}

// The web processes that came since the page's view was made: its own. In its sandbox the page's
// process starts a moment after the load; by the time the page has come, it is there.
void find_processes(Drawing& d) {
  // Once found, the list stays as it is. With 100 in `before` and 100 and 140 running now, it
  // becomes 140 alone.
  if (!d.processes.empty()) return;
  for (const pid_t process : own_web_processes())
    if (std::find(d.before.begin(), d.before.end(), process) == d.before.end())
      d.processes.push_back(process);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer p) {
  DrawingRef d = live(p);
  if (!d) return;
  if (event == WEBKIT_LOAD_COMMITTED) {
    d->committed = true;
    find_processes(*d);
  }
  // WebKit also reports a load as finished after it has failed. Without a commit there is no page
  // to read, so the script must not run then.
  if (event == WEBKIT_LOAD_FINISHED && d->committed) run_script(d);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer p) {
  DrawingRef d = live(p);
  // A load the policy below refused, or one stopped, ends nothing.
  if (!d || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  // Once the script has started, a failed load no longer decides the outcome; the script's answer
  // or one of the limits does.
  if (!d->scripted)
    finish(d, std::unexpected(
                  fmt::format("couldn't draw {}: {}", uri ? uri : "the page", error->message)));
  return FALSE;
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer p) {
  DrawingRef d = live(p);
  // Terminations by API come from the deadline and the memory watch below, which give their own
  // reasons right after. Answering here would put a vaguer message in their place.
  if (!d || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  finish(d, std::unexpected(std::string(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                            ? "the page used more memory than it may"
                                            : "the page's web process crashed")));
}

// Navigations to http and https only, in any frame; no new windows; responses the view can't
// show (downloads) refused.
gboolean on_decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                   gpointer) {
  // Returning FALSE leaves the decision to WebKit, which goes ahead; TRUE says that it has been
  // made here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (webkit_response_policy_decision_is_mime_type_supported(
            WEBKIT_RESPONSE_POLICY_DECISION(decision)))
      return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A missing address becomes empty text, which matches none of the allowed forms and is
    // refused, as "file:" and "data:" addresses are.
    const std::string_view address = uri ? uri : "";
    if (address.starts_with("http://") || address.starts_with("https://") ||
        address == "about:blank")
      return FALSE;
  }
  // Requests for a new window skip both branches and end here.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean load_ran_out(gpointer p) {
  const DrawingRef d = *static_cast<DrawingRef*>(p);
  // This source ends through its return value, so its id is cleared first to keep finish() and
  // run_script() from removing it again.
  d->load_limit = 0;
  if (!d->done || !d->view) return G_SOURCE_REMOVE;
  if (!d->committed) {
    finish(d, std::unexpected(fmt::format("{} didn't load within {:.0f} s", d->page.url,
                                          d->page.seconds * 0.6)));
  } else {
    // What came of the page is read as it stands.
    webkit_web_view_stop_loading(d->view);
    // Stopping the load may itself report a finished load; whichever comes first runs the script.
    run_script(d);
  }
  return G_SOURCE_REMOVE;
}

gboolean out_of_time(gpointer p) {
  const DrawingRef d = *static_cast<DrawingRef*>(p);
  d->deadline = 0;
  // The process is ended before finish(), which clears the view. Stopping the load alone wouldn't
  // halt a script caught in an endless loop.
  if (d->view) webkit_web_view_terminate_web_process(d->view);
  finish(d, std::unexpected(
                fmt::format("the page took longer than {:.0f} s to draw", d->page.seconds)));
  return G_SOURCE_REMOVE;
}

gboolean watch_memory(gpointer p) {
  const DrawingRef d = *static_cast<DrawingRef*>(p);
  // Covers a drawing that ended while its load was being started, before this timer existed for
  // finish() to remove.
  if (!d->done) return G_SOURCE_REMOVE;
  find_processes(*d);
  // Before the commit an empty list is normal, as the process may not have started yet; after it,
  // the drawing is given up.
  if (d->processes.empty() && d->committed) {
    // Without it the page would run without a memory limit.
    d->memory_watch = 0;
    finish(d, std::unexpected(std::string(
                  "the page's web process wasn't found, so its memory can't be limited")));
    return G_SOURCE_REMOVE;
  }
  // Megabytes to bytes, widened first so that the shift can't overflow 32 bits: 512 becomes
  // 536870912.
  const std::uint64_t limit = std::uint64_t(d->page.memory_mb) << 20;
  // Each process is held against the limit by itself, not their sum. One whose memory can't be
  // read is passed over in this round.
  for (const pid_t process : d->processes)
    if (const auto bytes = private_bytes_of(process); bytes && *bytes > limit) {
      d->memory_watch = 0;
      if (d->view) webkit_web_view_terminate_web_process(d->view);
      finish(d, std::unexpected(
                    fmt::format("the page used more memory than it may ({} MB; its limit is {} MB)",
                                *bytes >> 20, d->page.memory_mb)));
      return G_SOURCE_REMOVE;
    }
  return G_SOURCE_CONTINUE;
}

// Calls `f` every `seconds`, at least 100 ms apart, until it returns G_SOURCE_REMOVE or the source
// is removed. The source owns a heap copy of the reference, freed when the source goes; callbacks
// therefore copy it into a local before calling finish(), which may remove the source.
guint timer(double seconds, GSourceFunc f, const DrawingRef& d) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::max(seconds, 0.1) * 1000), f,
                            new DrawingRef(d),
                            [](gpointer p) { delete static_cast<DrawingRef*>(p); });
}

// A context of the page's own: nothing stored, every load through the proxy, downloads stopped.
WebKitWebContext* site_context(const std::string& proxy) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  // The null list names no hosts to exempt, so none goes around the proxy.
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         settings);
  webkit_network_proxy_settings_free(settings);
  // A certificate error fails the load instead of being passed over.
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  // The context keeps its own reference to the data manager.
  g_object_unref(data);
  // The site's own scripts run in the web process: it runs in its sandbox (bubblewrap).
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Catches downloads that start without passing through the refusal in on_decide, such as a link
  // marked for download.
  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     webkit_download_cancel(download);
                   }),
                   nullptr);
  return context;
}

// Turns off what a still first screen doesn't need. Drawing stays in software, and the page cache
// is off because the view never goes back to an earlier page.
void quiet_settings(WebKitWebView* view) {
  WebKitSettings* s = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_webgl(s, FALSE);
  webkit_settings_set_enable_webaudio(s, FALSE);
  webkit_settings_set_enable_media_stream(s, FALSE);
  webkit_settings_set_enable_webrtc(s, FALSE);
  webkit_settings_set_enable_page_cache(s, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(s, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
  webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
}

// Each connection gets a weak reference of its own as the handler's last argument; GLib calls
// drop_weak when the connection goes, at the latest with the view.
template <typename F>
void connect(WebKitWebView* view, const char* signal, F f, const DrawingRef& d) {
  g_signal_connect_data(view, signal, G_CALLBACK(f), weak_of(d), drop_weak, GConnectFlags(0));
}

}  // namespace

// Starts the drawing and returns at once; the outcome comes through `done`, which on the wrong
// thread is called before this returns. The returned function ends the drawing early with a
// reason. It reaches GTK through finish(), so it too belongs on the main thread, and it does
// nothing once the drawing is over.
std::function<void(std::string)> draw_site_page(SitePage page, SiteDone done) {
  if (!gtk_main_level() && !g_main_context_is_owner(g_main_context_default())) {
    done(std::unexpected(std::string("web pages are drawn on the GTK main thread")));
    return [](std::string) {};
  }
  auto d = std::make_shared<Drawing>();
  d->page = std::move(page);
  d->done = std::move(done);
  WebKitWebContext* context = site_context(d->page.proxy);
  // Listed before the view is made, because a process the view brings up must not count as an
  // earlier one.
  d->before = own_web_processes();
  d->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_object_unref(context);
  quiet_settings(d->view);
  connect(d->view, "decide-policy", on_decide, d);
  connect(d->view, "permission-request", deny_permission, d);
  connect(d->view, "load-changed", on_load_changed, d);
  connect(d->view, "load-failed", on_load_failed, d);
  connect(d->view, "web-process-terminated", on_terminated, d);
  // A width or height of 0 becomes 1.
  const int w = int(std::max(d->page.width, 1u)), h = int(std::max(d->page.height, 1u));
  gtk_widget_set_size_request(GTK_WIDGET(d->view), w, h);
  d->window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(d->window), w, h);
  // The window takes over the view here, so destroying the window later destroys the view with it.
  gtk_container_add(GTK_CONTAINER(d->window), GTK_WIDGET(d->view));
  gtk_widget_show_all(d->window);
  // Both limits exist before the load starts. With 30 seconds in all, loading may take 18, which
  // leaves at least 12 for the script and the picture.
  d->load_limit = timer(d->page.seconds * 0.6, load_ran_out, d);
  d->deadline = timer(d->page.seconds, out_of_time, d);
  webkit_web_view_load_uri(d->view, d->page.url.c_str());
  d->memory_watch = timer(0.1, watch_memory, d);
  // Weak, so a caller that keeps the stop function doesn't keep a finished drawing alive.
  Weak weak = d;
  return [weak](std::string reason) {
    if (auto drawing = weak.lock()) finish(drawing, std::unexpected(std::move(reason)));
  };
}

// Draws a page for another thread and blocks it until the answer comes. On the main loop's own
// thread the wait would hold up the very callbacks it waits for, hence the refusal.
std::expected<std::string, std::string> draw_site(SitePage page) {
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main))
    return std::unexpected(
        std::string("a page can't be drawn from inside the main loop's own calls"));
  using Outcome = std::promise<std::expected<std::string, std::string>>;
  // The promise and the stop function are shared, so an answer that arrives after the caller has
  // given up still finds them alive.
  struct Task {
    SitePage page;
    std::shared_ptr<Outcome> outcome;
    std::shared_ptr<std::function<void(std::string)>> stop;
  };
  auto outcome = std::make_shared<Outcome>();
  auto future = outcome->get_future();
  auto stop = std::make_shared<std::function<void(std::string)>>();
  // Read before `page` is moved into the task. The 15 extra seconds let the page's own deadline
  // answer first.
  const auto limit = std::chrono::duration<double>(page.seconds + 15);
  g_main_context_invoke_full(
      main, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* task = static_cast<Task*>(p);
        *task->stop = draw_site_page(std::move(task->page), [outcome = task->outcome](auto r) {
          outcome->set_value(std::move(r));
        });
        return G_SOURCE_REMOVE;
      },
      new Task{std::move(page), outcome, stop}, [](gpointer p) { delete static_cast<Task*>(p); });
  if (future.wait_for(limit) == std::future_status::ready) return future.get();
  // The page's own limits failed to end it: it is stopped from the main loop, which answers.
  g_main_context_invoke_full(
      main, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        // `stop` is filled and read in main-loop calls of equal priority, which run in the order
        // they were queued, so it needs no lock.
        auto& stop = **static_cast<std::shared_ptr<std::function<void(std::string)>>*>(p);
        if (stop) stop("the page took too long to draw");
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<std::function<void(std::string)>>(stop),
      [](gpointer p) {
        delete static_cast<std::shared_ptr<std::function<void(std::string)>>*>(p);
      });
  // A page given 30 seconds thus holds the caller for about 60 at most: 45 in the first wait and
  // 15 here.
  if (future.wait_for(std::chrono::seconds(15)) == std::future_status::ready) return future.get();
  return std::unexpected(std::string("no main loop draws pages in this program"));
}

SiteDrawer window_site_drawer() {
  return {[]() -> std::optional<std::string> { return std::nullopt; },
          [](const std::string& url, const std::string& proxy, const std::string& script) {
            // Only these three fields are set; the size, the limits and the picture keep the
            // values SitePage starts with. draw_site blocks, so this mustn't be called from the
            // main loop.
            SitePage page;
            page.url = url;
            page.proxy = proxy;
            page.script = script;
            return draw_site(std::move(page));
          }};
}

}  // namespace qm_web
