// A web page capture through the real shell on a virtual display (run under xvfb-run): a test
// page served on 127.0.0.1 opens in the capture window with the page helper, each step is played
// in it (a field found by its placeholder, typed into, a button clicked, a text waited for), and
// the recording (in the capture library's private session) becomes a project whose input data
// holds the run's clicks and keys and whose markers are the steps. A page there reaches none of
// the program's own schemes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <expected>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/config.hpp"
#include "capture/recording.hpp"
#include "capture/scripted.hpp"
#include "gtk/gtk_shell.hpp"
#include "pack/frontend_pack_data.hpp"
#include "qm/core/rec/api.hpp"
#include "rig/private_session.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "web/frontend_table.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPage = R"(<!doctype html><html><head><title>Form</title></head>
<body style="margin:0;font:18px sans-serif;background:#fff">
<div style="padding:40px">
  <label for="name">Your name</label> <input id="name" placeholder="Name" style="font-size:18px">
  <button type="button" id="save" style="font-size:18px"
          onclick="document.getElementById('out').textContent = 'Saved ' + document.getElementById('name').value">Save</button>
  <p id="out"></p>
</div></body></html>)";

// A page that tries every way to the program's schemes (pictures, fetches, a 64 MB POST) and
// says how many of them failed.
constexpr const char* kProbePage = R"(<!doctype html><html><head><title>Probe</title></head>
<body style="margin:0;font:18px sans-serif;background:#fff"><p id="out">trying</p>
<script>
const picture = (src) => new Promise((done) => {
  const i = new Image();
  i.onload = () => done('loaded ' + src);
  i.onerror = () => done('failed');
  i.src = src;
});
const call = (url, init) => fetch(url, init).then((r) => 'status ' + r.status + ' ' + url, () => 'failed');
const json = {'Content-Type': 'application/json'};
Promise.all([
  picture('asset://localhost/etc/hostname?probe=1'),
  picture('quillmont://app/favicon.svg?probe=2'),
  call('quillmont://app/index.html?probe=3'),
  call('asset://localhost/etc/hostname?probe=4'),
  call('ipc://localhost/settings_set?probe=5', {method: 'POST', headers: json,
       body: JSON.stringify({key: 'capture.reached', value: 1})}),
  call('ipc://localhost/project_get?probe=6', {method: 'POST', body: new Uint8Array(64 << 20).buffer}),
]).then((seen) => {
  const failed = seen.filter((s) => s === 'failed').length;
  document.getElementById('out').textContent = 'refused ' + failed + ' of ' + seen.length + ' ' +
    seen.filter((s) => s !== 'failed').join(' ');
});
</script></body></html>)";

// Serves one page to every request until it is stopped.
class PageServer {
 public:
  explicit PageServer(std::string page = kPage) : page_(std::move(page)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        char buf[4096];
        (void)::recv(c, buf, sizeof buf, 0);
        const std::string& body = page_;
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~PageServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/form"; }

 private:
  std::string page_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The capture session (the capture library's private one) and the application of all the tests:
// the session bus outlives every connection made to it, since GLib ends the process when the bus
// it first connected to goes away, and one application is registered on it. Each test's folder
// and the program's front end, with the window thread run while a capture plays.
class CaptureWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    session = qm_capture::testing::PrivateSession::start({160, 90, 30, 1800}, why);
    if (!session) {
      session_error = why;
      return;
    }
    application = gtk_application_new("app.quillmont.tests.capture", G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(application), nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    if (application) g_object_unref(application);
    application = nullptr;
    session.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(session) << session_error;
    char pattern[] = "/tmp/qm-capture-window-XXXXXX";
    root = ::mkdtemp(pattern);
    auto read = web::FrontendTable::read(frontend_pack_bytes());
    ASSERT_TRUE(read);
    table.emplace(std::move(*read));
  }
  void TearDown() override {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }

  // Plays the script, turning the window thread meanwhile (`each_turn` after each turn), for 90 s
  // at most; the run's report, or why there is none.
  std::expected<json, std::string> play(app::App& app, const json& script,
                                        const std::function<void()>& each_turn = {}) {
    auto run = std::async(std::launch::async,
                          [&] { return capture::run_capture_script(app, script, "Tester"); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < until) {
      g_main_context_iteration(nullptr, FALSE);
      if (each_turn) each_turn();
    }
    if (run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
      return std::unexpected(std::string("the run didn't end"));
    return run.get();
  }

  static inline std::unique_ptr<qm_capture::testing::PrivateSession> session;
  static inline std::string session_error;
  fs::path root;
  static inline GtkApplication* application = nullptr;
  std::optional<web::FrontendTable> table;
};

TEST_F(CaptureWindow, AWebPageRunPlaysEachStepInThePageAndBecomesAProject) {
  {
    gtk::GtkShell shell(application, *table, gtk::GtkShellOptions{});
    app::App app(shell, app::options_in(root));
    shell.attach(app);
    PageServer server;
    const json script = {{"url", server.url()},
                         {"width", 640},
                         {"height", 360},
                         {"steps",
                          {{{"do", "click"}, {"text", "name"}},
                           {{"do", "type"}, {"text", "Ada"}},
                           {{"do", "click"}, {"text", "Save"}},
                           {{"do", "wait"}, {"text", "Saved Ada"}}}}};
    bool shot = false;
    const auto report = play(app, script, [&] {
      // The capture window once its last step is reached: a picture of it for the test output.
      const auto status = capture::script_status_snapshot();
      if (!shot && status && status->current == 3 && shell.view("capture-window")) {
        shot = true;
        webkit_web_view_get_snapshot(
            shell.view("capture-window"), WEBKIT_SNAPSHOT_REGION_VISIBLE,
            WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer) {
              if (cairo_surface_t* s =
                      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
                const char* out = std::getenv("QM_TEST_OUTPUT");
                const std::string file = std::string(out ? out : "/tmp") + "/capture-window.png";
                cairo_surface_write_to_png(s, file.c_str());
                cairo_surface_destroy(s);
              }
            },
            nullptr);
      }
    });
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ((*report)["recorded"], (json{{"url", server.url()}}));
    ASSERT_EQ((*report)["steps"].size(), 4u) << report->dump();
    for (const auto& step : (*report)["steps"]) EXPECT_FALSE(step.contains("error")) << step.dump();
    ASSERT_TRUE(report->contains("project")) << report->dump();
    // Closed on the window thread once the run ends.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         shell.has_window("capture-window") && std::chrono::steady_clock::now() < end;)
      g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(shell.has_window("capture-window"));
    EXPECT_FALSE(shell.has_window("capture-bar"));
    EXPECT_FALSE(capture::recording_status().recording);

    // The steps as markers; the clicks and the typed keys in the recording's input data.
    {
      const auto doc = app.state().lock_document();
      std::vector<std::string> titles;
      for (const auto& m : doc->project().timeline.markers) titles.push_back(m.title);
      EXPECT_EQ(titles, (std::vector<std::string>{"Step 1: click name", "Step 2: type Ada",
                                                  "Step 3: click Save", "Step 4: wait Saved Ada"}));
    }
    const fs::path sidecar =
        fs::path((*report)["project"].get<std::string>()) / "media" / "screen-1.input.json";
    std::ifstream in(sidecar);
    ASSERT_TRUE(in) << sidecar;
    const json input = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(input["clicks"].size(), 2u) << input.dump();
    std::vector<std::string> keys;
    for (const auto& k : input["keys"]) keys.push_back(k["label"].get<std::string>());
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "d", "a"}));
    EXPECT_GT(input["moves"].size(), 10u);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
}

// The capture window's page lives in a web context of its own: none of its pictures or fetches
// reach the program's schemes, while a page of the program's own in the same shell does.
TEST_F(CaptureWindow, AnOutsidePageReachesNoneOfTheProgramsSchemes) {
  std::vector<std::string> reached;
  {
    gtk::GtkShell shell(application, *table, gtk::GtkShellOptions{});
    app::App app(shell, app::options_in(root));
    shell.attach(app);
    shell.watch_scheme_requests([&](const std::string& uri) { reached.push_back(uri); });
    PageServer server(kProbePage);
    const json script = {{"url", server.url()},
                         {"width", 640},
                         {"height", 360},
                         {"steps", {{{"do", "wait"}, {"text", "refused 6 of 6"}}}}};
    const auto report = play(app, script);
    ASSERT_TRUE(report) << report.error();
    ASSERT_EQ((*report)["steps"].size(), 1u) << report->dump();
    EXPECT_FALSE((*report)["steps"][0].contains("error"))
        << "not every way was refused: " << report->dump();
    std::vector<std::string> probes;
    for (const auto& uri : reached)
      if (uri.find("probe=") != std::string::npos) probes.push_back(uri);
    EXPECT_TRUE(probes.empty()) << probes.front();
    EXPECT_FALSE(app.settings().get("capture.reached"));

    // The watch hears the program's own pages: one opened in the same shell is heard.
    shell::WindowConfig own{"own", "quillmont://app/index.html?own=1", "Own", 320, 180};
    ASSERT_TRUE(shell.open_window(own));
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::ranges::find(reached, own.page) == reached.end() &&
         std::chrono::steady_clock::now() < end;)
      g_main_context_iteration(nullptr, FALSE);
    EXPECT_NE(std::ranges::find(reached, own.page), reached.end());
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
}

}  // namespace
}  // namespace qm_desktop
