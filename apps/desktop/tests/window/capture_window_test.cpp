// A web page capture through the real shell on a virtual display (run under xvfb-run): a test
// page served on 127.0.0.1 opens in the capture window with the page helper, each step is played
// in it (a field found by its placeholder, typed into, a button clicked, a text waited for), and
// the recording (in the capture library's private session) becomes a project whose input data
// holds the run's clicks and keys and whose markers are the steps.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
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

// Serves the page to every request until it is stopped.
class PageServer {
 public:
  PageServer() {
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
        const std::string body = kPage;
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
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
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(CaptureWindow, AWebPageRunPlaysEachStepInThePageAndBecomesAProject) {
  std::string why;
  auto session = qm_capture::testing::PrivateSession::start({160, 90, 30, 1800}, why);
  ASSERT_TRUE(session) << why;
  char pattern[] = "/tmp/qm-capture-window-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  GtkApplication* application = gtk_application_new("app.quillmont.tests.capture", G_APPLICATION_NON_UNIQUE);
  g_application_register(G_APPLICATION(application), nullptr, nullptr);
  auto table = web::FrontendTable::read(frontend_pack_bytes());
  ASSERT_TRUE(table);
  {
    gtk::GtkShell shell(application, *table, gtk::GtkShellOptions{});
    app::App app(shell, app::options_in(root));
    shell.attach(app);
    PageServer server;
    const json script = {
        {"url", server.url()},
        {"width", 640},
        {"height", 360},
        {"steps",
         {{{"do", "click"}, {"text", "name"}},
          {{"do", "type"}, {"text", "Ada"}},
          {{"do", "click"}, {"text", "Save"}},
          {{"do", "wait"}, {"text", "Saved Ada"}}}}};
    auto run = std::async(std::launch::async, [&] { return capture::run_capture_script(app, script, "Tester"); });
    bool shot = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < until) {
      g_main_context_iteration(nullptr, FALSE);
      // The capture window once its last step is reached: a picture of it for the test output.
      const auto status = capture::script_status_snapshot();
      if (!shot && status && status->current == 3 && shell.view("capture-window")) {
        shot = true;
        webkit_web_view_get_snapshot(
            shell.view("capture-window"), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer) {
              if (cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
                const char* out = std::getenv("QM_TEST_OUTPUT");
                const std::string file = std::string(out ? out : "/tmp") + "/capture-window.png";
                cairo_surface_write_to_png(s, file.c_str());
                cairo_surface_destroy(s);
              }
            },
            nullptr);
      }
    }
    ASSERT_EQ(run.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "the run didn't end";
    const auto report = run.get();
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
      EXPECT_EQ(titles, (std::vector<std::string>{"Step 1: click name", "Step 2: type Ada", "Step 3: click Save",
                                                  "Step 4: wait Saved Ada"}));
    }
    const fs::path sidecar = fs::path((*report)["project"].get<std::string>()) / "media" / "screen-1.input.json";
    std::ifstream in(sidecar);
    ASSERT_TRUE(in) << sidecar;
    const json input = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(input["clicks"].size(), 2u) << input.dump();
    std::vector<std::string> keys;
    for (const auto& k : input["keys"]) keys.push_back(k["key"].get<std::string>());
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "d", "a"}));
    EXPECT_GT(input["moves"].size(), 10u);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
  g_object_unref(application);
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace qm_desktop
