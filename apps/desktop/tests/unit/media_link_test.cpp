// Link downloads through the window's commands: one at a time, stopped by the cancel command
// with nothing left behind, refused under the tool server's address rules, and the failures
// told apart by their keys. A test https server on this computer stands in for the web.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/media/media_link.hpp"
#include "qm/mcp/tools/media/link_download.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

// The tool server's test server, found beside its own tests.
#pragma push_macro("QM_TEST_SOURCE_DIR")
#undef QM_TEST_SOURCE_DIR
#define QM_TEST_SOURCE_DIR QM_MCP_TEST_SOURCE_DIR
#include "support/https_media_server.hpp"
#pragma pop_macro("QM_TEST_SOURCE_DIR")

namespace qm_desktop {
namespace {

using nlohmann::json;
using testing::TestApp;
namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  std::ranges::sort(out);
  return out;
}

struct MediaLinkTest : ::testing::Test {
  void SetUp() override {
    ::setenv("CURL_CA_BUNDLE", server.certificate().c_str(), 1);
    ::setenv("QM_TLS_CA_FILE", server.certificate().c_str(), 1);
    for (const char* v : {"CURL_HOME", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(v);
    // A GIF the server trickles, and a page named like a video.
    std::string gif = "GIF89a";
    gif.append(200'000, '\x01');
    std::ofstream(server.served() / "slow.gif", std::ios::binary) << gif;
    std::ofstream(server.served() / "small.gif", std::ios::binary) << gif.substr(0, 4000);
    t.ok("project_new", {{"title", "Links"}});
  }
  void TearDown() override {
    ::unsetenv("CURL_CA_BUNDLE");
    ::unsetenv("QM_TLS_CA_FILE");
  }
  std::string code_of(const base::IpcReply& r) { return r.value.value("code", std::string()); }
  std::string message_of(const base::IpcReply& r) {
    return r.value.value("message", r.value.dump());
  }

  TestApp t;
  testing::TempDir server_dir;
  qm_mcp_test::HttpsMediaServer server{server_dir.path()};
};

TEST_F(MediaLinkTest, RefusalsCarryTheirKeys) {
  struct Case {
    std::string url, code, says;
  };
  const std::vector<Case> cases = {
      {"http://media.example.test/a.mp4", "media.link.notLink",
       "only https links to a .gif, .webp or .mp4 file can be added"},
      {"file:///etc/passwd", "media.link.notLink",
       "only https links to a .gif, .webp or .mp4 file can be added"},
      {"https://media.example.test/notes.txt", "media.link.notLink", "only https links"},
      // The tool server's address rules hold here too: nothing on this computer or the local
      // network, whether named by its address or by a name that leads there.
      {"https://127.0.0.1/a.mp4", "media.link.notLink", "only https links"},
      {"https://169.254.169.254/a.gif", "media.link.notLink", "only https links"},
      {"https://[::1]/a.webp", "media.link.notLink", "only https links"},
      {server.url("/files/small.gif", "inside.example.test"), "media.link.failed",
       "couldn't download it: that address leads to this computer or the local network"},
      {server.url("/page/cat.mp4"), "media.link.notMedia",
       "that link didn't lead to a GIF, WebP or MP4 file"},
  };
  qm_mcp::fetch::testing::serve_names({"inside.example.test"}, "10.0.0.7", "127.0.0.1");
  const auto downloads = qm_mcp::fetch::link_download_folder(t.app->state().project_path());
  for (const auto& c : cases) {
    const auto r = t.call("media_download", {{"url", c.url}});
    ASSERT_FALSE(r.ok) << c.url;
    EXPECT_EQ(code_of(r), c.code) << c.url << ": " << r.value.dump();
    EXPECT_TRUE(message_of(r).starts_with(c.says)) << c.url << ": " << message_of(r);
    EXPECT_TRUE(names_in(downloads).empty()) << c.url;
  }
}

TEST_F(MediaLinkTest, OneAtATimeCancelledWithNothingLeft) {
  // The open project has its package: downloads go into its "media" folder.
  ASSERT_TRUE(t.app->state().project_path());
  const auto downloads = *t.app->state().project_path() / "media";
  base::IpcReply first;
  std::thread running(
      [&] { first = t.call("media_download", {{"url", server.url("/slow/slow.gif")}}); });
  // Once the first is being answered (the server sends the file's start, then a byte at a time,
  // with no length to report progress against), a second is refused and the first goes on.
  EXPECT_TRUE(testing::eventually(
      "the server to be asked for the first",
      [&] {
        return std::ranges::any_of(server.requests(), [](const std::string& r) {
          return r.starts_with("/slow/slow.gif");
        });
      },
      std::chrono::seconds(10)));
  const auto second = t.call("media_download", {{"url", server.url("/files/small.gif")}});
  EXPECT_EQ(code_of(second), "media.link.busy");
  EXPECT_EQ(message_of(second), "another link is downloading");
  t.ok("media_download_cancel");
  running.join();
  EXPECT_EQ(code_of(first), "media.link.cancelled") << first.value.dump();
  EXPECT_EQ(message_of(first), "cancelled");
  EXPECT_TRUE(names_in(downloads).empty());
  for (const auto& e : t.shell.events())
    EXPECT_TRUE(e.name != "media:download" || e.payload["url"] == server.url("/slow/slow.gif"))
        << e.payload.dump();

  // The cancel asked before does not stop the next one.
  const auto saved = t.call("media_download", {{"url", server.url("/files/small.gif")}});
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  EXPECT_EQ(fs::path(saved.value.get<std::string>()), downloads / "small.gif");
  EXPECT_EQ(fs::file_size(downloads / "small.gif"), 4000u);
  EXPECT_EQ(t.shell.events().back().payload["progress"], 1.0);
}

TEST(MediaLinkProgress, ReportsRisesOfTwoHundredthsAndTheEnd) {
  std::vector<float> sent;
  commands::ProgressThrottle throttle([&](float x) { sent.push_back(x); });
  for (float x : {0.001f, 0.01f, 0.025f, 0.03f, 1.0f, 1.0f}) throttle(x);
  EXPECT_EQ(sent, (std::vector<float>{0.001f, 0.025f, 1.0f, 1.0f}));
}

}  // namespace
}  // namespace qm_desktop

namespace qm_desktop {
namespace {

// The page asks whether a typed link can be downloaded before it offers the download.
TEST(MediaLinkOk, OnlyHttpsLinksToMediaFilesOnPublicHosts) {
  testing::TestApp t;
  struct Case {
    const char* url;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{"https://example.com/clip.MP4", true},
                                         {"  https://example.com/a/b.webp?x=1#y  ", true},
                                         {"https://example.com/loop.gif", true},
                                         {"http://example.com/clip.mp4", false},
                                         {"file:///home/me/clip.mp4", false},
                                         {"https://localhost/clip.mp4", false},
                                         {"https://printer.local/clip.mp4", false},
                                         {"https://192.168.1.4/clip.mp4", false},
                                         {"https://[::1]/clip.mp4", false},
                                         {"https://example.com/clip.mov", false},
                                         {"https://example.com/my clip.mp4", false}}) {
    const auto r = t.call("media_link_ok", {{"url", c.url}});
    ASSERT_TRUE(r.ok) << c.url;
    EXPECT_EQ(r.value, c.ok) << c.url;
  }
}

}  // namespace
}  // namespace qm_desktop
