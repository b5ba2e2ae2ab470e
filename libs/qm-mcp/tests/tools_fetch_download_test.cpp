// Downloads against a local https server (support/https_media_server.py): media_fetch and links
// given to media_add place what they fetch as one undo step; files are checked with ffprobe and
// against the served bytes; refused addresses, redirects, pages, missing files, a server that
// hangs up and one that never stops sending leave no file behind. The link download's
// progress, cancel and content check, and the byte-counting download, are driven directly.
#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/fake_http.hpp"
#include "support/https_media_server.hpp"
#include "support/temp_env.hpp"
#include "tools/media/fetch_download.hpp"
#include "tools_support.hpp"

namespace tools_fetch_download_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace fetch = qm_mcp::fetch;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;
using Kind = fetch::LinkFetchError::Kind;

// Every entry of a folder (none when it is missing), names only.
std::vector<std::string> entries(const fs::path& folder) {
  // Names are compared as plain strings, so a leftover temporary file shows up as an extra entry
  // in the tests that expect an exact list.
  std::vector<std::string> out;
  // Passing an error_code keeps a missing folder from throwing: the iterator then equals the end
  // and the loop runs zero times.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename());
  // Directory order is unspecified, so the names are sorted and a test can compare them with a
  // fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

// SipHash-1-3 with both keys zero over the address and a 0xFF byte, from Python's own hash of
// bytes (SipHash-1-3 with a zero key when hashing is not randomised).
std::string python_name(const std::string& address, const std::string& ext) {
  // The address is spelt byte by byte as escapes, so "h" becomes \x68, and a quote or backslash in
  // it can't end the Python literal it is pasted into.
  std::string escaped;
  for (const unsigned char c : address) {
    // Four characters and the closing null, as in \x2f for a slash.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    escaped += hex;
  }
  // Seed 0 turns Python's hash randomisation off. The assert makes a Python built with another
  // algorithm exit with an error instead of printing a different name. Python's hash is signed, so
  // the mask turns it into the unsigned 64-bit value, -2 becoming fffffffffffffffe, and %016x
  // keeps leading zeros.
  const auto r = media_tools::run({"env", "PYTHONHASHSEED=0", "python3", "-c",
                                   "import sys\nassert sys.hash_info.algorithm == 'siphash13'\n"
                                   "print('%016x' % (hash(b'" +
                                       escaped + "' + b'\\xff') & (2**64 - 1)))"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Python's print ends with a newline, which must not become part of the file name.
  std::string hex = r.out.substr(0, r.out.find('\n'));
  return hex + "." + ext;
}

// Runs the tools against a local https server and a host whose folders sit under one scratch
// folder. Tests put files into the served folder with ffmpeg, call tools through the dispatcher,
// then look at the project copy, the saved files and the server's request list.
class Fetch : public ::testing::Test {
 protected:
  // The guard lists the same names that the body sets or unsets, so a variable added to the body
  // belongs in the list too. Members are built before the body runs, which is why the server can
  // already give its curl folder and certificate here.
  Fetch()
      : env_({"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_VIDEOS_DIR", "QM_ACTIVITY_FILE",
              "QM_SETTINGS_FILE", "CURL_HOME", "CURL_CA_BUNDLE", "QM_TLS_CA_FILE", "https_proxy",
              "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    ::setenv("XDG_VIDEOS_DIR", (dir_ / "videos").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
    ::setenv("CURL_HOME", server_.curl_home().c_str(), 1);
    ::setenv("CURL_CA_BUNDLE", server_.certificate().c_str(), 1);
    ::setenv("QM_TLS_CA_FILE", server_.certificate().c_str(), 1);
    // curl reads these from the environment, in both spellings for https, so a proxy set on the
    // developer's machine would otherwise change where the requests go.
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(proxy);
  }

  // The caller gives the input and encoding options. The result lands in the folder the server
  // serves, and its path is returned so a test can compare the download with the source bytes.
  fs::path make(const std::string& name, std::vector<std::string> source) {
    const fs::path file = server_.served() / name;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), source.begin(), source.end());
    // ffmpeg applies options to the file that follows them, so the output path comes last. The -y
    // overwrites an existing file instead of asking.
    argv.insert(argv.end(), {"-y", file.native()});
    const auto made = media_tools::run(argv);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }
  fs::path video(const std::string& name = "clip.mp4") {
    // Two seconds at 160x90 in H.264, the codec and size that the ffprobe checks expect. The
    // format is named outright, so it doesn't depend on the file name.
    return make(name, {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=2", "-c:v", "libx264",
                       "-pix_fmt", "yuv420p", "-f", "mp4"});
  }
  fs::path picture(const std::string& name = "logo.png") {
    return make(name, {"-f", "lavfi", "-i", "color=red:s=64x48", "-frames:v", "1", "-f", "image2",
                       "-c:v", "png"});
  }
  fs::path gif(const std::string& name) {
    // Naming the format lets tests use names such as ".gif" or "My Cat!.GIF" without ffmpeg having
    // to work it out from the ending.
    return make(name, {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=1", "-f", "gif"});
  }

  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  qm_core::model::project::Project project() {
    // The document is only reached inside the callback, so a copy is taken and the assertions run
    // on a snapshot that later tool calls don't change.
    std::optional<qm_core::model::project::Project> copy;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    // Throws if the callback didn't run, so a test stops there instead of checking an empty
    // project.
    return copy.value();
  }
  // Follows XDG_VIDEOS_DIR from the constructor. The folder isn't made up front: a refused address
  // leaves it missing.
  fs::path downloads() const { return dir_ / "videos" / "Quillmont" / "Downloads"; }
  long asked(std::string_view path) const {
    // Matches the whole request path with its query. A fragment isn't sent over HTTP, so an
    // address ending in "logo.png?size=2#top" is counted under "/files/logo.png?size=2".
    const auto r = server_.requests();
    return std::count(r.begin(), r.end(), std::string(path));
  }

  // Members are built in this order and destroyed in reverse. The folder comes first because the
  // server and host take their paths from it, and the environment guard outlives both of them.
  fs::path dir_ = media_tools::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  qm_mcp_test::HttpsMediaServer server_{dir_ / "server"};
  FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

TEST_F(Fetch, MediaFetchPlacesVideoAndPictureAsMediaAddDoes) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Fetch"}})));
  const fs::path clip = video();
  const fs::path logo = picture();
  const std::string clip_url = server_.url("/files/clip.mp4");
  const std::string logo_url = server_.url("/files/logo.png?size=2#top");

  // The start is in microseconds, so 500'000 places the clip half a second in.
  const json placed = call("media_fetch", {{"url", clip_url}, {"start", 500'000}});
  ASSERT_FALSE(is_error(placed)) << placed.dump();
  EXPECT_EQ(first_json(placed).at("undo"), "Add media");
  // A path sent beside the address is replaced by the downloaded file.
  const json pic =
      call("media_fetch", {{"url", logo_url}, {"path", clip.native()}, {"track", "images"}});
  ASSERT_FALSE(is_error(pic)) << pic.dump();

  const auto p = project();
  ASSERT_EQ(p.media.size(), 2u);
  EXPECT_EQ(fs::path(p.media[0].path), downloads() / python_name(clip_url, "mp4"));
  // The name is hashed from the address as given, with its query and fragment, while the ending
  // comes out as plain png.
  EXPECT_EQ(fs::path(p.media[1].path), downloads() / python_name(logo_url, "png"));
  EXPECT_EQ(p.timeline.clips.at(0).start.us, 500'000);
  // Equal bytes show the download is stored as served, not encoded again.
  EXPECT_EQ(media_tools::read_bytes(p.media[0].path), media_tools::read_bytes(clip));
  const json v = media_tools::probe(p.media[0].path);
  const json* vs = media_tools::stream_of(v, "video");
  ASSERT_NE(vs, nullptr) << v.dump();
  EXPECT_EQ((*vs)["codec_name"], "h264");
  EXPECT_EQ((*vs)["width"], 160);
  EXPECT_EQ((*vs)["height"], 90);
  const json pi = media_tools::probe(p.media[1].path);
  const json* ps = media_tools::stream_of(pi, "video");
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ((*ps)["codec_name"], "png");
  EXPECT_EQ((*ps)["width"], 64);
  EXPECT_EQ((*ps)["height"], 48);
  // The names are hashes, so their order can't be known beforehand. They are sorted the way
  // entries() sorts, and equality also rules out a leftover partial file.
  std::vector<std::string> saved = {python_name(clip_url, "mp4"), python_name(logo_url, "png")};
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(entries(downloads()), saved);

  // The same address again is the saved file: nothing is asked of the server, even though the
  // served file changed.
  media_tools::write_bytes(logo, "changed");
  EXPECT_FALSE(is_error(call("media_fetch", {{"url", logo_url}})));
  EXPECT_EQ(asked("/files/logo.png?size=2"), 1);
  // The repeat fetch reuses the picture's media entry and adds only a clip: media stays at 2 while
  // clips go from 2 to 3.
  EXPECT_EQ(project().media.size(), 2u);
  EXPECT_EQ(project().timeline.clips.size(), 3u);

  // One undo takes back the last placement; two more take back each import with its clip.
  for (const std::size_t media_left : {2u, 1u, 0u}) {
    EXPECT_FALSE(is_error(call("history_undo")));
    // The repeat fetch imported nothing, so undoing it leaves both media. The next two undos take
    // away the picture and then the video.
    EXPECT_EQ(project().media.size(), media_left);
  }
  EXPECT_TRUE(project().timeline.clips.empty());
}

TEST_F(Fetch, RefusedAndFailedFetchesLeaveNothingBehind) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Refusals"}})));
  // The clip really is served, so a refusal below can't be put down to a missing file.
  video();
  // SVG and address refusals come before the downloads folder is made.
  const struct {
    json args;
    std::string text;
  } early[] = {
      {json::object(), "url is required"},
      {{{"url", 5}}, "media_fetch: url: invalid type: integer `5`, expected a string"},
      {{{"url", " " + server_.url("/files/clip.mp4")}}, "only https addresses can be fetched"},
      {{{"url", "http://media.example.test/files/clip.mp4"}},
       "only https addresses can be fetched"},
      {{{"url", "HTTPS://media.example.test/files/clip.mp4"}},
       "only https addresses can be fetched"},
      {{{"url", "https://localhost:" + std::to_string(server_.port()) + "/files/clip.mp4"}},
       "addresses on this computer or the local network can't be fetched"},
      {{{"url", "https://127.0.0.1:" + std::to_string(server_.port()) + "/files/clip.mp4"}},
       "addresses on this computer or the local network can't be fetched"},
      {{{"url", "https://[::ffff:127.0.0.1]/files/clip.mp4"}},
       "addresses on this computer or the local network can't be fetched"},
      // The test server itself behind a zone the download program drops.
      {{{"url",
         "https://[::ffff:127.0.0.1%41]:" + std::to_string(server_.port()) + "/files/clip.mp4"}},
       "addresses on this computer or the local network can't be fetched"},
      {{{"url", server_.url("/files/logo.SVG?v=2")}},
       "SVG files aren't supported; find a PNG of the logo (or the og:image)"},
  };
  for (const auto& c : early)
    EXPECT_EQ(first_text(call("media_fetch", c.args)), c.text) << c.args.dump();
  EXPECT_FALSE(fs::exists(downloads()));
  // Several of these addresses point at the running server, so an empty request list shows they
  // were refused before anything was asked of it.
  EXPECT_TRUE(server_.requests().empty());

  // This points back at the test server, so following the redirect would leave a request that can
  // be counted, even though no such file was made.
  const std::string secret =
      "https://127.0.0.1:" + std::to_string(server_.port()) + "/files/secret.mp4";
  const struct {
    std::string path;
    std::string text;  // the whole answer, or its start when `starts` is set
    bool starts = false;
  } failed[] = {
      {"/missing/clip.mp4",
       "couldn't download it: curl: (22) The requested URL returned error: 404"},
      {"/hangup/clip.mp4", "couldn't download it: curl: (18) ", true},
      {"/page/pricing", "that address is a web page or SVG, not a picture or video file"},
      {"/upper/logo.png", "that address is a web page or SVG, not a picture or video file"},
      {"/svg/logo.png", "that address is a web page or SVG, not a picture or video file"},
      {"/go?to=" + secret,
       "couldn't download it: it redirects to an address on this computer or the local network"},
      {"/go?to=http://media.example.test/files/clip.mp4",
       "couldn't download it: it redirects to an address that isn't https"},
      {"/loop/0.mp4", "couldn't download it: it redirects more than 5 times"},
      {"/endless/clip.mp4", "couldn't download it: the file is over the 40 MiB limit"},
  };
  for (const auto& c : failed) {
    const std::string text = first_text(call("media_fetch", {{"url", server_.url(c.path)}}));
    // For a broken transfer only curl's exit code is pinned, because the rest of its message is
    // curl's own wording.
    if (c.starts)
      EXPECT_TRUE(text.starts_with(c.text)) << c.path << ": " << text;
    else
      EXPECT_EQ(text, c.text) << c.path;
    // Checked after every case, so a leftover file is blamed on the address that left it.
    EXPECT_EQ(entries(downloads()), std::vector<std::string>{}) << c.path;
  }
  // The refused redirect was never followed; the loop was followed five times, then stopped.
  EXPECT_EQ(asked("/files/secret.mp4"), 0);
  // Requests 0 to 5 are the first address and five redirects. Going on to 6 would be the sixth
  // redirect, which is over the limit.
  EXPECT_EQ(asked("/loop/5.mp4"), 1);
  EXPECT_EQ(asked("/loop/6.mp4"), 0);
  EXPECT_TRUE(project().media.empty());
  EXPECT_TRUE(project().timeline.clips.empty());
}

TEST_F(Fetch, RedirectsWithinTheRulesAreFollowed) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Moved"}})));
  const fs::path logo = picture();
  // Two hops: the first goes to another host name, the second has a target without a host, which
  // resolves against that other host.
  const std::string moved =
      server_.url("/go?to=" + server_.url("/go?to=/files/logo.png", "other.example.test"));
  const json placed = call("media_fetch", {{"url", moved}});
  ASSERT_FALSE(is_error(placed)) << placed.dump();
  const auto p = project();
  ASSERT_EQ(p.media.size(), 1u);
  // The name is hashed from the address asked for, not from where the redirects ended. The ending
  // is still png although the path asked for, /go, has none.
  EXPECT_EQ(fs::path(p.media[0].path), downloads() / python_name(moved, "png"));
  EXPECT_EQ(media_tools::read_bytes(p.media[0].path), media_tools::read_bytes(logo));
}

// A public-looking name whose address is private is refused where it is looked up: as the first
// address and as a redirect's target, before anything is asked of it.
TEST_F(Fetch, NamesThatLeadToPrivateAddressesAreRefused) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Inside"}})));
  // With the clip served, a connection that slipped past the check would succeed and show in the
  // request count below.
  video();
  fetch::testing::serve_names({"inside.example.test"}, "10.0.0.7", "127.0.0.1");
  fetch::testing::serve_names({"mapped.example.test"}, "::ffff:127.0.0.1", "127.0.0.1");
  const std::string port = std::to_string(server_.port());
  for (const std::string& url :
       {"https://inside.example.test:" + port + "/files/clip.mp4",
        "https://mapped.example.test:" + port + "/files/clip.mp4",
        server_.url("/go?to=https://inside.example.test:" + port + "/files/clip.mp4")}) {
    EXPECT_EQ(first_text(call("media_fetch", {{"url", url}})),
              "couldn't download it: that address leads to this computer or the local network")
        << url;
  }
  // The link download is a separate way in and has to make the same check. Its error holds the
  // bare reason, while media_fetch puts "couldn't download it: " in front.
  const auto link =
      fetch::download_media_link("https://inside.example.test:" + port + "/files/clip.mp4",
                                 dir_ / "links", std::atomic<bool>{false}, [](float) {});
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().message, "that address leads to this computer or the local network");
  EXPECT_EQ(asked("/files/clip.mp4"), 0);
  EXPECT_EQ(entries(downloads()), std::vector<std::string>{});
  EXPECT_EQ(entries(dir_ / "links"), std::vector<std::string>{});
}

// A .curlrc in the person's home never reaches a download: not its headers, not a proxy or a
// connection of its own in place of the one the address check pinned.
TEST_F(Fetch, ThePersonsOwnCurlConfigurationIsNeverRead) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Fetch"}})));
  video();
  const qm_mcp_test::TempDir home;
  // curl looks in CURL_HOME and XDG_CONFIG_HOME before HOME, so both are unset below. With the
  // fixture's CURL_HOME left in place the test could pass without the .curlrc ever being a
  // candidate. The fixture's own guard covers CURL_HOME, so it isn't listed here.
  const qm_mcp_test::EnvGuard env({"HOME", "XDG_CONFIG_HOME"});
  ::setenv("HOME", home.path().c_str(), 1);
  ::unsetenv("CURL_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  // The first setting would show up as a header. The other two would send the connection to port 9
  // on this computer, where the test runs no server, so the fetch would fail.
  const char* configurations[] = {
      "header = \"X-Curlrc: read\"\n",
      "proxy = \"http://127.0.0.1:9\"\n",
      "connect-to = \"::127.0.0.1:9\"\n",
  };
  int n = 0;
  for (const char* rc : configurations) {
    media_tools::write_bytes(home.path() / ".curlrc", rc);
    // Each round needs a new address, because one already downloaded is answered from the saved
    // file without running curl. The query gives n=1, 2 and 3 for the same served clip.
    const std::string path = "/files/clip.mp4?n=" + std::to_string(++n);
    const json placed = call("media_fetch", {{"url", server_.url(path)}});
    EXPECT_FALSE(is_error(placed)) << rc << placed.dump();
    EXPECT_EQ(asked(path), 1) << rc;
  }
  const auto requests = server_.requests();
  EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const std::string& r) {
    return r.find("X-Curlrc") != std::string::npos;
  }));
}

// Proxy variables never carry a download: a proxy would look the name up again itself, past the
// check that pinned the connection. A stand-in proxy on this computer sees nothing.
TEST_F(Fetch, ProxyVariablesNeverCarryADownloadPastTheCheck) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Proxied"}})));
  video();
  qm_mcp_test::FakeHttp proxy;
  proxy.on([](const std::string&) {
    // The proxy answers with a success and a video type, and it records what it is asked, so a
    // download that used it would be noticed.
    return qm_mcp_test::FakeResponse{200, "from the proxy", "video/mp4"};
  });
  // The fixture's constructor cleared these, so they are set here, after it. Its guard already
  // lists all four.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::setenv(name, proxy.base().c_str(), 1);
  fetch::testing::serve_names({"inside.example.test"}, "10.0.0.7", "127.0.0.1");
  const json placed = call("media_fetch", {{"url", server_.url("/files/clip.mp4?proxied=1")}});
  ASSERT_FALSE(is_error(placed)) << placed.dump();
  EXPECT_EQ(asked("/files/clip.mp4?proxied=1"), 1);
  const std::string inside =
      "https://inside.example.test:" + std::to_string(server_.port()) + "/files/clip.mp4";
  // If the name were left to the proxy to look up, the private address behind it would go unseen
  // and this refusal wouldn't come.
  EXPECT_EQ(first_text(call("media_fetch", {{"url", inside}})),
            "couldn't download it: that address leads to this computer or the local network");
  const auto link =
      fetch::download_media_link(inside, dir_ / "links", std::atomic<bool>{false}, [](float) {});
  ASSERT_FALSE(link);
  EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(Fetch, TheSameAddressFetchedTwiceAtOnceGivesOneWholeFile) {
  const fs::path clip = video();
  const std::string address = server_.url("/paced/clip.mp4");
  std::expected<std::string, std::string> answers[2];
  // The two threads write different array elements and the join comes before the reads, so no lock
  // is needed. Calling the download function directly also keeps the host out of the second
  // thread.
  std::thread second([&] { answers[1] = fetch::media_fetch_download(address); });
  answers[0] = fetch::media_fetch_download(address);
  second.join();
  for (const auto& a : answers) {
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(fs::path(*a), downloads() / python_name(address, "mp4"));
  }
  // A saved file would have answered the later call without a request, so a count of 2 shows that
  // both downloads were under way before either had finished.
  EXPECT_EQ(asked("/paced/clip.mp4"), 2);
  // Both downloads end at the same name, and neither leaves a partial file beside it.
  EXPECT_EQ(entries(downloads()), std::vector<std::string>{python_name(address, "mp4")});
  EXPECT_EQ(media_tools::read_bytes(*answers[0]), media_tools::read_bytes(clip));
}

TEST_F(Fetch, LinksGivenToMediaAddLandInTheProjectsMediaFolder) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Links"}})));
  // Links given to media_add are saved inside the project, unlike media_fetch, which uses the
  // shared downloads folder.
  const fs::path media = host_.project_path().value() / "media";
  const fs::path cat = gif("My Cat!.GIF");
  gif(".gif");
  gif("escape.gif");
  std::string long_name;
  std::string long_link;
  // Seventy two-byte letters are 140 bytes. A cut at sixty characters keeps 120 bytes, hence the
  // substr(0, 120) below, while a cut at sixty bytes would keep only thirty letters.
  for (int i = 0; i < 70; ++i) {
    long_name += "\xc3\xa9";  // é
    long_link += "%C3%A9";
  }
  gif(long_name + ".gif");
  video();

  // The saved name is the decoded last part of the link with "!" dropped and the ending in lower
  // case. A link with nothing before the ending is called "GIF", and the next one gets a number
  // because that name is taken.
  const struct {
    std::string path;
    std::string saved;
  } cases[] = {
      {"/files/My%20Cat%21.GIF", "My Cat.gif"},
      {"/files/.gif", "GIF.gif"},
      {"/files/.gif?again=1", "GIF 2.gif"},
      // Folder parts in the name are only characters of the name.
      {"/files/..%2F..%2Fescape.gif", "escape.gif"},
      {"/files/clip.mp4", "clip.mp4"},
      // Sixty characters, not sixty bytes.
      {"/files/" + long_link + ".gif", long_name.substr(0, 120) + ".gif"},
  };
  for (const auto& c : cases) {
    // Spaces and a newline around the link are accepted here, whereas media_fetch refuses an
    // address with a space in front.
    const json placed = call("media_add", {{"path", "  " + server_.url(c.path) + "\n"}});
    ASSERT_FALSE(is_error(placed)) << c.path << " " << placed.dump();
    EXPECT_EQ(first_json(placed).at("undo"), "Add media");
    // A new import is added at the end of the media list, so the last entry belongs to this link.
    EXPECT_EQ(fs::path(project().media.back().path), media / c.saved) << c.path;
  }
  EXPECT_EQ(media_tools::read_bytes(media / "My Cat.gif"), media_tools::read_bytes(cat));
  const json gi = media_tools::probe(media / "My Cat.gif");
  const json* g = media_tools::stream_of(gi, "video");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ((*g)["codec_name"], "gif");
  // The order is by byte: a space sorts before a dot, so "GIF 2.gif" precedes "GIF.gif", capitals
  // come before small letters, and the accented name, starting with byte C3, is last.
  EXPECT_EQ(entries(media),
            (std::vector<std::string>{"GIF 2.gif", "GIF.gif", "My Cat.gif", "clip.mp4",
                                      "escape.gif", long_name.substr(0, 120) + ".gif"}));
  // From the media folder, "../../escape.gif" would land one level above the project folder, which
  // is the place checked here.
  EXPECT_FALSE(fs::exists(host_.project_path().value().parent_path() / "escape.gif"));

  // The first three are refused for the link itself. The others end in .gif or .mp4 and so get as
  // far as the server, failing on the content, the status, the broken transfer or the redirect.
  const struct {
    std::string link;
    std::string text;
    bool starts = false;
  } refused[] = {
      {"http://media.example.test/files/cat.gif",
       "only https links to a .gif, .webp or .mp4 file can be added"},
      {server_.url("/files/logo.png"),
       "only https links to a .gif, .webp or .mp4 file can be added"},
      {"https://localhost/files/cat.gif",
       "only https links to a .gif, .webp or .mp4 file can be added"},
      {server_.url("/page/cat.gif"), "that link didn't lead to a GIF, WebP or MP4 file"},
      {server_.url("/missing/cat.gif"),
       "couldn't download it: curl: (22) The requested URL returned error: 404"},
      {server_.url("/hangup/clip.mp4"), "couldn't download it: curl: (18) ", true},
      {server_.url("/go/cat.gif?to=https://10.0.0.1/cat.gif"),
       "couldn't download it: it redirects to an address on this computer or the local network"},
  };
  // The media folder already holds the files added above, so each refusal is compared with this
  // list and not with an empty folder.
  const auto before = entries(media);
  const auto clips = project().timeline.clips.size();
  for (const auto& c : refused) {
    const std::string text = first_text(call("media_add", {{"path", c.link}}));
    if (c.starts)
      EXPECT_TRUE(text.starts_with(c.text)) << c.link << ": " << text;
    else
      EXPECT_EQ(text, c.text) << c.link;
    EXPECT_EQ(entries(media), before) << c.link;
  }
  EXPECT_EQ(project().timeline.clips.size(), clips);
}

TEST_F(Fetch, LinkDownloadReportsProgressAndStopsWhenCancelled) {
  // The server sends the file in pieces over a second and a half, so curl reports along the way.
  const fs::path clip = video();
  // The test doesn't make this folder; the download has to create it.
  const fs::path folder = dir_ / "links";
  std::atomic<bool> cancel{false};
  std::vector<float> seen;
  const auto saved = fetch::download_media_link(server_.url("/paced/clip.mp4"), folder, cancel,
                                                [&](float f) { seen.push_back(f); });
  ASSERT_TRUE(saved) << fetch::link_error_text(saved.error());
  EXPECT_EQ(*saved, folder / "clip.mp4");
  EXPECT_EQ(media_tools::read_bytes(*saved), media_tools::read_bytes(clip));
  // Reports must not go backwards, must stay within 0 and 1, and must end at exactly 1. At least
  // one has to fall strictly between, so a lone 0 and 1 wouldn't pass.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float f) { return f > 0.0f && f < 1.0f; }))
      << "no report between the start and the end";
  for (const float f : seen) EXPECT_TRUE(f >= 0.0f && f <= 1.0f) << f;

  // Cancelled while the server trickles: the server never ends that answer, and the download's
  // own time limit would end it as a failure, so only the cancel can end it as cancelled. The
  // cancel comes once the server has the request, with nothing left in the folder.
  gif("slow.gif");
  // The finished download above left a 1.0 in the list, which would spoil the check that the
  // cancelled one reports no completion.
  seen.clear();
  std::thread stopper([&] {
    // The wait is bounded: if the request doesn't arrive within sixty seconds the cancel is set
    // anyway, so the test ends and the request count below reports the failure.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (asked("/slow/slow.gif") == 0 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel = true;
  });
  const auto stopped = fetch::download_media_link(server_.url("/slow/slow.gif"), folder, cancel,
                                                  [&](float f) { seen.push_back(f); });
  // The join has to come before the ASSERT, which returns from the test when it fails: destroying
  // a thread that wasn't joined ends the whole program.
  stopper.join();
  EXPECT_EQ(asked("/slow/slow.gif"), 1);
  ASSERT_FALSE(stopped);
  // The error is compared as a whole with the other fields at their defaults, so a cancel mustn't
  // carry a download failure's message.
  EXPECT_EQ(stopped.error(), (fetch::LinkFetchError{Kind::Cancelled}));
  EXPECT_EQ(fetch::link_error_text(stopped.error()), "cancelled");
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), 1.0f) == seen.end());
  // The file from the first download stays, and nothing of the cancelled one does.
  EXPECT_EQ(entries(folder), std::vector<std::string>{"clip.mp4"});
}

TEST(FetchSignature, OnlyGifWebpAndMp4StartsPass) {
  const fs::path dir = media_tools::scratch_dir();
  // Strings with zero bytes are given a length, or they would end at the first zero. The literals
  // after \x18 are split because the "f" of "ftyp" is itself a hex digit and would be read into
  // the escape. "RIFFftypWEB" passes on the "ftyp" at bytes 4 to 7, though it is one byte short of
  // a WebP start; "GIF8" and eight bytes up to "ftyp" are the shortest starts that pass here.
  const struct {
    std::string bytes;
    bool media;
  } cases[] = {
      {"GIF89a\x01\x00\x01\x00", true},
      {"GIF8", true},
      {"GIF", false},
      {"", false},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {std::string("RIFF\x10\0\0\0AVI LIST", 16), false},
      {std::string("RIFF\0\0\0\0WEB", 11), false},
      {std::string("RIFFftypWEB", 11), true},
      {std::string("\0\0\0\x18"
                   "ftypmp42",
                   12),
       true},
      {std::string("\0\0\0\x18"
                   "ftyp",
                   8),
       true},
      {std::string("\0\0\0\x18"
                   "fty",
                   7),
       false},
      {"<!DOCTYPE html>", false},
  };
  for (const auto& c : cases) {
    media_tools::write_bytes(dir / "f", c.bytes);
    EXPECT_EQ(fetch::has_media_signature(dir / "f"), c.media) << c.bytes;
  }
  // A file that can't be opened counts as not media; the check gives false for it and no error.
  EXPECT_FALSE(fetch::has_media_signature(dir / "missing"));
}

}  // namespace tools_fetch_download_test
