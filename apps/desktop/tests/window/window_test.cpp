// The three schemes through the real shell, in real web views on a virtual display (run under
// xvfb-run): every page response carries the content policy and its type, the asset protocol
// serves files inside its scope and refuses each way out of it with 403, and a page of another
// origin, or a web view that isn't the program's, never reaches a command or a file; a call's
// body over the limit is refused.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/config.hpp"
#include "gtk/gtk_shell.hpp"
#include "pack/frontend_pack_data.hpp"
#include "qm/core/rec/api.hpp"
#include "secrets/secret_store.hpp"
#include "settings/settings.hpp"
#include "web/content_type.hpp"
#include "web/frontend_table.hpp"
#include "web/origins.hpp"
#include "web/program_windows.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

GtkApplication* application = nullptr;

template <class Done>
bool spin_until(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Runs an async function body in the page and waits for `done` to see its outcome. No script
// value is made in this process: answers come back through the page's title or the program.
void start_in_page(WebKitWebView* view, const std::string& body) {
  const std::string script = "(async () => {" + body + "})();";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void wait_loaded(WebKitWebView* view) {
  ASSERT_TRUE(spin_until([&] {
    return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr;
  }));
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qm-window-XXXXXX";
    root = ::mkdtemp(pattern);
    auto table = web::FrontendTable::read(frontend_pack_bytes());
    ASSERT_TRUE(table);
    frontend.emplace(std::move(*table));
    shell = std::make_unique<gtk::GtkShell>(application, *frontend, options);
    app = std::make_unique<app::App>(*shell, app::options_in(root));
    shell->attach(*app);
    shell->open_window(app::main_window_config());
    view = shell->view("main");
    ASSERT_NE(view, nullptr);
    wait_loaded(view);
  }
  void TearDown() override {
    app.reset();
    shell.reset();
    spin_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Runs an async function body in the app page; its value comes back through the bridge (a
  // setting the page writes), which only the program's own pages reach.
  json run_in_page(const std::string& body, WebKitWebView* in = nullptr) {
    static int counter = 0;
    const std::string key = "test.answer." + std::to_string(++counter);
    start_in_page(in ? in : view,
                  "let v; try { v = await (async () => {" + body +
                      "})(); } catch (e) { v = 'script failed: ' + e; }"
                      "await fetch('ipc://localhost/settings_set', {method: 'POST', headers: "
                      "{'Content-Type': 'application/json'}, body: JSON.stringify({key: '" +
                      key + "', value: v === undefined ? null : v})});");
    EXPECT_TRUE(spin_until([&] { return app->settings().get(key).has_value(); })) << body;
    return app->settings().get(key).value_or(json("no answer"));
  }

  // The status and Content-Type the scheme answered for `url`, loaded as a picture by the page in
  // `in` (the main window's unless given).
  std::pair<int, std::string> load_in_page(const std::string& url, WebKitWebView* in = nullptr) {
    WebKitWebView* page = in ? in : view;
    struct Seen {
      WebKitWebResource* resource = nullptr;
      bool over = false;
    } seen;
    const gulong started = g_signal_connect(
        page, "resource-load-started",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                       gpointer data) {
          auto* seen = static_cast<Seen*>(data);
          if (seen->resource ||
              !std::string_view(webkit_uri_request_get_uri(request)).starts_with("asset:"))
            return;
          seen->resource = WEBKIT_WEB_RESOURCE(g_object_ref(resource));
          g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource*, gpointer d) {
                             static_cast<Seen*>(d)->over = true;
                           }),
                           seen);
          g_signal_connect(resource, "failed",
                           G_CALLBACK(+[](WebKitWebResource*, GError*, gpointer d) {
                             static_cast<Seen*>(d)->over = true;
                           }),
                           seen);
        }),
        &seen);
    start_in_page(
        page,
        "const picture = new Image(); (window.testPictures ||= []).push(picture); picture.src = " +
            json(url).dump() + ";");
    EXPECT_TRUE(spin_until([&] { return seen.over; })) << url;
    g_signal_handler_disconnect(page, started);
    std::pair<int, std::string> out{0, ""};
    if (seen.resource) {
      if (WebKitURIResponse* response = webkit_web_resource_get_response(seen.resource)) {
        out.first = static_cast<int>(webkit_uri_response_get_status_code(response));
        if (const char* type = webkit_uri_response_get_mime_type(response)) out.second = type;
      }
      g_signal_handlers_disconnect_by_data(seen.resource, &seen);
      g_object_unref(seen.resource);
    }
    return out;
  }

  void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

  gtk::GtkShellOptions options;
  fs::path root;
  std::optional<web::FrontendTable> frontend;
  std::unique_ptr<gtk::GtkShell> shell;
  std::unique_ptr<app::App> app;
  WebKitWebView* view = nullptr;
};

TEST_F(Window, EveryPageResponseCarriesThePolicyAndItsType) {
  EXPECT_STREQ(webkit_web_view_get_uri(view), std::string(web::main_page).c_str());
  json paths = json::array();
  for (const auto& e : frontend->entries()) paths.push_back(std::string(e.path));
  paths.push_back("/missing.html");
  const json seen = run_in_page("const out = {}; for (const p of " + paths.dump() +
                                ") { const r = await fetch(p); out[p] = [r.status, "
                                "r.headers.get('content-security-policy'), "
                                "r.headers.get('content-type')]; } return out;");
  ASSERT_TRUE(seen.is_object()) << seen.dump().substr(0, 500);
  for (const auto& e : frontend->entries()) {
    const auto& row = seen[std::string(e.path)];
    EXPECT_EQ(row[0], 200) << e.path;
    EXPECT_EQ(row[1], std::string(web::content_policy())) << e.path;
    EXPECT_EQ(row[2], std::string(web::content_type_for(e.path))) << e.path;
  }
  EXPECT_EQ(seen["/missing.html"][0], 404);
  EXPECT_EQ(seen["/missing.html"][1], std::string(web::content_policy()));
  // The policy is enforced: no inline script runs, no fetch reaches another host.
  const json blocked = run_in_page(
      "let ran = false; try { eval('ran = true'); } catch (e) {}"
      "let remote = 'blocked'; try { await fetch('https://example.com/'); remote = 'reached'; } "
      "catch (e) {} return [ran, remote];");
  EXPECT_EQ(blocked.dump(), R"([false,"blocked"])");
}

TEST_F(Window, AssetProtocolServesTheScopeAndRefusesEveryWayOut) {
  const fs::path scope = root / "scope";
  const fs::path outside = root / "outside";
  write(scope / "a picture.png", "\x89PNG....");
  write(scope / "clip.mp4", "....ftyp");
  write(scope / "sub" / "notes.txt", "hello");
  write(outside / "secret.txt", "secret");
  fs::create_symlink(outside / "secret.txt", scope / "link-out.txt");
  fs::create_symlink(scope / "sub" / "notes.txt", outside / "link-in.txt");
  app->asset_scope().allow_folder(scope);
  const std::string s = scope.string();
  const std::string o = outside.string();
  const json cases = {
      {s + "/a%20picture.png", 200, "image/png"},
      {s + "/clip.mp4", 200, "video/mp4"},
      {s + "/sub/notes.txt", 200, "text/plain; charset=utf-8"},
      {o + "/link-in.txt", 200, "text/plain; charset=utf-8"},
      {s + "/../outside/secret.txt", 403, nullptr},
      {s + "/sub/%2E%2E/%2E%2E/outside/secret.txt", 403, nullptr},
      {s + "/link-out.txt", 403, nullptr},
      {o + "/secret.txt", 403, nullptr},
      {"/etc/passwd", 403, nullptr},
      {s + "%2F..%2Foutside%2Fsecret.txt", 403, nullptr},
      {s + "/sub%2Fnotes.txt", 403, nullptr},
      {s + "/sub%5Cnotes.txt", 403, nullptr},
      {s + "/missing.png", 404, nullptr},
  };
  // The page's policy lets no fetch() reach the asset protocol: each address is loaded as a
  // picture by the app's page (each once, so none comes from the page's cache).
  int n = 0;
  for (const auto& c : cases) {
    const std::string url =
        "asset://localhost" + c[0].get<std::string>() + "?load=" + std::to_string(++n);
    const auto [status, type] = load_in_page(url);
    EXPECT_EQ(status, c[1].get<int>()) << c[0];
    if (c[1] == 200) {
      const std::string wanted = c[2].get<std::string>();
      EXPECT_EQ(type, wanted.substr(0, wanted.find(';'))) << c[0];
    }
  }

  // A web view the program didn't make gets nothing, not even on the app's own page.
  WebKitWebView* stranger =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell->context(), nullptr));
  g_object_ref_sink(stranger);
  webkit_web_view_load_uri(stranger, std::string(web::main_page).c_str());
  wait_loaded(stranger);
  EXPECT_EQ(load_in_page("asset://localhost" + s + "/clip.mp4?load=stranger", stranger).first, 403);
  g_object_unref(stranger);
}

TEST_F(Window, OnlyTheProgramsPagesReachCommands) {
  // The app page reaches the bridge.
  const json own = run_in_page(
      "const r = await fetch('ipc://localhost/settings_set', {method: 'POST', headers: "
      "{'Content-Type': 'application/json'}, body: JSON.stringify({key: 'test.own', value: 1})});"
      "return [r.status, await r.json()];");
  EXPECT_EQ(own.dump(), "[200,null]");
  EXPECT_EQ(app->settings().get("test.own"), json(1));
  const json unknown = run_in_page(
      "const r = await fetch('ipc://localhost/no_such_command', {method: 'POST', headers: "
      "{'Content-Type': 'application/json'}, body: '{}'}); return [r.status, await r.json()];");
  EXPECT_EQ(unknown.dump(), R"([404,"Command no_such_command not found"])");

  // Links to other origins don't take the program's window away from its page.
  const fs::path page = root / "scope" / "other.html";
  write(page, "<html><body>other</body></html>");
  app->asset_scope().allow_folder(root / "scope");
  webkit_web_view_load_uri(view, ("asset://localhost" + page.string()).c_str());
  wait_loaded(view);
  EXPECT_STREQ(webkit_web_view_get_uri(view), std::string(web::main_page).c_str());

  // A web view the program didn't make, on the app page itself, is refused too.
  WebKitWebView* stranger =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell->context(), nullptr));
  g_object_ref_sink(stranger);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(stranger));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(stranger, std::string(web::main_page).c_str());
  wait_loaded(stranger);
  start_in_page(
      stranger,
      "try { const r = await fetch('ipc://localhost/settings_set', {method: 'POST', headers: "
      "{'Content-Type': 'application/json'}, body: JSON.stringify({key: 'test.stranger', value: "
      "1})});"
      " document.title = 'status ' + r.status; } catch (e) { document.title = 'failed'; }");
  ASSERT_TRUE(spin_until([&] {
    const char* t = webkit_web_view_get_title(stranger);
    return t && (std::string_view(t).starts_with("status") || std::string_view(t) == "failed");
  }));
  EXPECT_STREQ(webkit_web_view_get_title(stranger), "status 403");
  EXPECT_FALSE(app->settings().get("test.stranger"));
  gtk_widget_destroy(window);
  g_object_unref(stranger);
}

// The bridge with a small body limit, so the page can send bodies just over it.
class WindowWithSmallBodies : public Window {
 protected:
  static constexpr std::size_t limit = 64 * 1024;
  WindowWithSmallBodies() { options.most_body_bytes = limit; }
};

TEST_F(WindowWithSmallBodies, ABodyOverTheLimitIsRefusedAndNeverReachesTheCommand) {
  // A JSON body of exactly `size` bytes that sets `key`.
  const auto post = [&](const std::string& key, std::size_t size) {
    return run_in_page(
        "const head = JSON.stringify({key: '" + key +
        "', value: ''});"
        "const body = head.slice(0, -2) + 'x'.repeat(" +
        std::to_string(size) +
        " - head.length) + '\"}';"
        "const r = await fetch('ipc://localhost/settings_set', {method: 'POST', headers: "
        "{'Content-Type': 'application/json'}, body}); return [body.length, r.status];");
  };
  EXPECT_EQ(post("test.at", limit), json::array({limit, 200}));
  EXPECT_TRUE(app->settings().get("test.at"));
  EXPECT_EQ(post("test.over", limit + 1), json::array({limit + 1, 413}));
  EXPECT_FALSE(app->settings().get("test.over"));
  // Raw bytes the same.
  const json raw = run_in_page(
      "const r = await fetch('ipc://localhost/screenshot_export', {method: 'POST', headers: "
      "{'Content-Type': "
      "'image/png', 'x-source': '/tmp/none.png'}, body: new Uint8Array(" +
      std::to_string(limit + 1) + ").buffer}); return r.status;");
  EXPECT_EQ(raw, 413);
}

TEST(RequestBody, ReadingStopsOneBytePastTheLimit) {
  const std::string bytes(300 * 1024, 'b');
  const auto stream = [&] {
    return g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()),
                                               nullptr);
  };
  GInputStream* over = stream();
  EXPECT_EQ(gtk::read_body_within(over, 100 * 1024), std::nullopt);
  EXPECT_EQ(g_seekable_tell(G_SEEKABLE(over)), 100 * 1024 + 1) << "read past the limit";
  g_object_unref(over);
  GInputStream* whole = stream();
  EXPECT_EQ(gtk::read_body_within(whole, bytes.size()), bytes);
  g_object_unref(whole);
  EXPECT_EQ(gtk::read_body_within(nullptr, 10), "");
}

TEST_F(Window, TheSettingsWindowOpensOnceAtTheSettingsAlone) {
  const std::string open =
      "const r = await fetch('ipc://localhost/shell_window_open', {method: 'POST', headers: "
      "{'Content-Type': 'application/json'}, body: JSON.stringify({label: LABEL})});"
      "return [r.status, await r.json()];";
  const auto open_label = [&](const std::string& label) {
    std::string body = open;
    body.replace(body.find("LABEL"), 5, "'" + label + "'");
    return run_in_page(body);
  };
  EXPECT_EQ(open_label("settings").dump(), "[200,null]");
  WebKitWebView* settings = shell->view("settings");
  ASSERT_NE(settings, nullptr);
  wait_loaded(settings);
  EXPECT_STREQ(webkit_web_view_get_uri(settings), std::string(web::settings_page).c_str());
  // The page there shows the general settings and no rail, and reaches the program's commands.
  const json shown = run_in_page(
      "for (let i = 0; i < 200 && !document.querySelector('[data-testid=setting]'); ++i)"
      "  await new Promise((r) => setTimeout(r, 25));"
      "return [!!document.querySelector('[data-testid=settings] [data-testid=setting]'),"
      "        !!document.querySelector('.rail'),"
      "        !!document.querySelector('[data-testid=open-settings-window]')];",
      settings);
  EXPECT_EQ(shown.dump(), "[true,false,false]");

  EXPECT_EQ(open_label("settings").dump(), "[200,null]");
  EXPECT_EQ(std::ranges::count(shell->window_labels(), std::string("settings")), 1);
  EXPECT_EQ(shell->view("settings"), settings);
  EXPECT_EQ(open_label("elsewhere").dump(), R"([400,"there is no window \"elsewhere\" to open"])");
  EXPECT_EQ(std::ranges::count(shell->window_labels(), std::string("elsewhere")), 0);
}

// The page's process ending loads the page again, but a page that ends at every load isn't
// loaded over and over: the fourth end within a minute leaves a plain notice in the window.
TEST_F(Window, APageThatKeepsEndingIsLoadedAgainOnlyThreeTimes) {
  const std::string page = webkit_web_view_get_uri(view);
  for (int i = 0; i < 3; ++i) {
    g_signal_emit_by_name(view, "web-process-terminated", WEBKIT_WEB_PROCESS_CRASHED);
    wait_loaded(view);
    EXPECT_EQ(webkit_web_view_get_uri(view), page) << "end " << i + 1;
  }
  g_signal_emit_by_name(view, "web-process-terminated", WEBKIT_WEB_PROCESS_CRASHED);
  ASSERT_TRUE(
      spin_until([&] { return std::string(webkit_web_view_get_uri(view)) == "about:blank"; }));
  wait_loaded(view);
  // Ends the program itself asks for never count.
  g_signal_emit_by_name(view, "web-process-terminated", WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
  EXPECT_STREQ(webkit_web_view_get_uri(view), "about:blank");
}

// A tray menu of the same items again (the recording's ticking status line, a button that
// turns off) changes those items in place: the same menu and entries, their words and states
// new, their clicks still reported. Other items make a new menu.
TEST_F(Window, TheTrayChangesItsItemsInPlaceWhenOnlyTheirWordsChange) {
  std::vector<std::string> clicked;
  shell->on_tray_item([&](const std::string& id) { clicked.push_back(id); });
  const auto recording = [](const std::string& status, bool can_pause) {
    return std::vector<shell::TrayItem>{{"status", status, "", false},
                                        {"sep", "", "", true},
                                        {"pause", "Pause", "Alt+Shift+P", can_pause},
                                        {"stop", "Stop recording", "", true}};
  };
  const auto entries = [](GtkMenu* menu) {
    std::vector<GtkWidget*> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* c = children; c; c = c->next) out.push_back(GTK_WIDGET(c->data));
    g_list_free(children);
    return out;
  };
  const auto label = [](GtkWidget* entry) {
    return std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(entry)));
  };

  shell->set_tray("Quillmont: recording", recording("Recording 00:01", true));
  GtkMenu* menu = shell->tray_menu();
  ASSERT_NE(menu, nullptr);
  const auto first = entries(menu);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(label(first[0]), "Recording 00:01");

  shell->set_tray("Quillmont: recording", recording("Recording 00:02", false));
  EXPECT_EQ(shell->tray_menu(), menu);
  EXPECT_EQ(entries(menu), first);
  EXPECT_EQ(label(first[0]), "Recording 00:02");
  EXPECT_FALSE(gtk_widget_get_sensitive(first[2]));
  EXPECT_TRUE(gtk_widget_get_sensitive(first[3]));
  gtk_menu_item_activate(GTK_MENU_ITEM(first[3]));
  EXPECT_EQ(clicked, std::vector<std::string>{"stop"});

  // Other items (the idle menu, one item more) are a new menu.
  shell->set_tray("Quillmont", {{"open", "Open Quillmont", "", true}, {"quit", "Quit", "", true}});
  GtkMenu* idle = shell->tray_menu();
  ASSERT_NE(idle, nullptr);
  EXPECT_NE(idle, menu);
  const auto shown = entries(idle);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(label(shown[1]), "Quit");
  auto more = recording("Recording 00:03", true);
  shell->set_tray("Quillmont: recording", more);
  more.push_back({"quit", "Quit", "", true});
  GtkMenu* longer = shell->tray_menu();
  shell->set_tray("Quillmont: recording", more);
  EXPECT_NE(shell->tray_menu(), longer);
  EXPECT_EQ(entries(shell->tray_menu()).size(), 5u);
  gtk_menu_item_activate(GTK_MENU_ITEM(entries(shell->tray_menu())[4]));
  EXPECT_EQ(clicked.back(), "quit");
}

// Where GL is drawn on the CPU the program's own windows draw without WebKit's compositing, and
// their pages still load and reach the program; a window of outside pages (a web page capture)
// keeps WebKit's own choice, as every window does where a GPU draws.
TEST(WindowDrawing, OnlyTheProgramsOwnPagesDrawWithoutCompositingOnSoftwareGl) {
  char pattern[] = "/tmp/qm-window-gl-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  auto table = web::FrontendTable::read(frontend_pack_bytes());
  ASSERT_TRUE(table);
  WebKitSettings* fresh = webkit_settings_new();
  const WebKitHardwareAccelerationPolicy webkits_choice =
      webkit_settings_get_hardware_acceleration_policy(fresh);
  g_object_unref(fresh);
  if (webkits_choice == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
    GTEST_SKIP() << "WebKit draws every page without compositing here: no choice to tell apart";
  const auto policy = [](WebKitWebView* view) {
    return webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view));
  };
  for (const bool software : {false, true}) {
    SCOPED_TRACE(software ? "software GL" : "a GPU");
    auto shell =
        std::make_unique<gtk::GtkShell>(application, *table, gtk::GtkShellOptions{false, software});
    auto app =
        std::make_unique<app::App>(*shell, app::options_in(root / (software ? "cpu" : "gpu")));
    shell->attach(*app);
    ASSERT_TRUE(shell->open_window(app::main_window_config()));
    shell::WindowConfig capture{"capture", "about:blank", "Capture", 320, 180};
    capture.outside_pages = true;
    ASSERT_TRUE(shell->open_window(capture));
    WebKitWebView* main = shell->view("main");
    wait_loaded(main);
    EXPECT_EQ(policy(main), software ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : webkits_choice);
    EXPECT_EQ(policy(shell->view("capture")), webkits_choice);
    // The page drawn this way is the program's page, answering through the bridge.
    start_in_page(main,
                  "await fetch('ipc://localhost/settings_set', {method: 'POST', headers: "
                  "{'Content-Type': 'application/json'}, body: JSON.stringify({key: "
                  "'test.drawn', value: document.title})});");
    EXPECT_TRUE(spin_until([&] { return app->settings().get("test.drawn").has_value(); }));
    app.reset();
    shell.reset();
    spin_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace qm_desktop

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init(&argc, &argv);
  qm_desktop::application = gtk_application_new("app.quillmont.tests", G_APPLICATION_NON_UNIQUE);
  g_application_register(G_APPLICATION(qm_desktop::application), nullptr, nullptr);
  const int status = RUN_ALL_TESTS();
  g_object_unref(qm_desktop::application);
  return status;
}
