// Going back to the earlier version: its package address and install command, and the go-back
// itself against a local release site: projects at risk copied first, the package (made by
// dpkg-deb, signed by minisign) fetched with progress, checked and saved; a bad signature, a
// missing file and a cancel save nothing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/updates/registry.hpp"
#include "front/startup.hpp"
#include "commands/updates/service.hpp"
#include "state/app_state.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/local_site.hpp"
#include "support/signing_key.hpp"
#include "support/test_app.hpp"
#include "updates/go_back.hpp"

// The tool server's test https server, which curl reaches through a private CURL_HOME.
#pragma push_macro("QM_TEST_SOURCE_DIR")
#undef QM_TEST_SOURCE_DIR
// Holds for the next include only: push_macro has saved the value this file was built with, and
// pop_macro brings it back afterwards.
#define QM_TEST_SOURCE_DIR QM_MCP_TEST_SOURCE_DIR
#include "support/https_media_server.hpp"
#pragma pop_macro("QM_TEST_SOURCE_DIR")

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_desktop::testing::read_file;
using qm_desktop::testing::run_child;
using qm_desktop::testing::write_file;
using testing::TestApp;
using namespace qm_desktop::updates;

// Without a signed package the record carries no address of its own, so package_url has to build
// one from the root, channel and version.
Kept earlier(std::string version, std::string channel,
             std::optional<Signed> signed_package = std::nullopt) {
  Kept k;
  k.version = std::move(version);
  k.channel = std::move(channel);
  k.signed_package = std::move(signed_package);
  return k;
}

TEST(GoBack, PackageAddressesAndInstallCommands) {
  const std::string root = "https://dl.example.test/updates";
  // An empty want means no address is given at all. The signed https address is paired with an
  // http root to show that the root no longer matters once a signed address is used.
  struct Case {
    const char* what;
    Kept kept;
    BundleKind kind;
    std::string root;
    std::optional<std::string> want;
  } cases[] = {
      {"built from the root and the record's channel", earlier("2.0.88", "beta"), BundleKind::deb,
       root, root + "/beta/2.0.88/Quillmont_2.0.88_amd64.deb"},
      {"trailing slashes dropped", earlier("2.0.88", "beta"), BundleKind::deb, root + "///",
       root + "/beta/2.0.88/Quillmont_2.0.88_amd64.deb"},
      {"the running channel when the record has none", earlier("2.0.88", ""), BundleKind::rpm, root,
       root + "/stable/2.0.88/Quillmont-2.0.88-1.x86_64.rpm"},
      {"a root that isn't https", earlier("2.0.88", "beta"), BundleKind::deb,
       "http://dl.example.test", std::nullopt},
      {"the signed https address wins",
       earlier("2.0.88", "beta", Signed{"https://cdn.example.test/q.deb", "sig"}), BundleKind::deb,
       "http://dl.example.test", "https://cdn.example.test/q.deb"},
      {"a signed address that isn't https",
       earlier("2.0.88", "beta", Signed{"http://cdn.example.test/q.deb", "s"}), BundleKind::deb,
       "http://dl.example.test", std::nullopt},
  };
  // The running channel is "stable" while the records say "beta", so an address built from the
  // wrong one can't match. Only the rpm case, whose record has an empty channel, ends up under
  // /stable/.
  for (const Case& c : cases)
    EXPECT_EQ(package_url(c.kept, c.kind, c.root, "stable"), c.want) << c.what;

  // A path of plain characters stays unquoted; the space in the next one brings single quotes
  // around the whole path.
  EXPECT_EQ(install_command(BundleKind::deb, "/home/a/Downloads/Quillmont_2.0.88_amd64.deb"),
            "sudo apt install --allow-downgrades /home/a/Downloads/Quillmont_2.0.88_amd64.deb");
  EXPECT_EQ(install_command(BundleKind::rpm, "/home/a/My Downloads/q.rpm"),
            "sudo rpm -Uvh --oldpackage '/home/a/My Downloads/q.rpm'");
  // A single quote can't be escaped inside single quotes, so the quoting is closed, \' is added
  // and it is opened again. The shell check after this cuts off 36 characters, the length of "sudo
  // apt install --allow-downgrades " with its last space, which leaves printf just the quoted
  // path.
  EXPECT_EQ(install_command(BundleKind::deb, "/home/o'neil/q.deb"),
            "sudo apt install --allow-downgrades '/home/o'\\''neil/q.deb'");
  // What the command gives the shell is the path itself.
  EXPECT_EQ(
      run_child({"sh", "-c",
                 "printf %s " + install_command(BundleKind::deb, "/a b/o'n \"x\".deb").substr(36)})
          .out,
      "/a b/o'n \"x\".deb");
}

// A release site with the earlier version's package and its signature.
struct EarlierRelease {
  // Builds a real package at the path under the site's folder that matches the address go_back
  // will ask for, then reads and signs it. The channel, version and file name here must stay in
  // step with the record the test uses, or the download ends in a 404.
  explicit EarlierRelease(const fs::path& dir) : key(dir / "key"), site(dir / "site") {
    const fs::path root = dir / "pkg";
    write_file(root / "DEBIAN/control",
               "Package: quillmont-test\nVersion: 2.0.88\nArchitecture: all\n"
               "Maintainer: Test <t@example.test>\nDescription: test\n");
    // With -Znone the package isn't compressed, so these 200000 bytes make the download at least
    // that large.
    write_file(root / "usr/share/quillmont-test/readme", std::string(200000, 'r'));
    const fs::path deb = site.folder() / "beta/2.0.88/Quillmont_2.0.88_amd64.deb";
    fs::create_directories(deb.parent_path());
    // A constructor can't use ASSERT_EQ, which returns from the function, so a failed build is
    // reported and the lines after it still run.
    EXPECT_EQ(
        run_child({"dpkg-deb", "--root-owner-group", "-Znone", "-b", root.native(), deb.native()})
            .status,
        0);
    package = read_file(deb);
    // Signed from the finished file, so the package must not be rebuilt or changed after this.
    signature = key.sign(deb);
  }
  // The https address of the release server answered by the local site.
  std::function<std::expected<net::Response, net::HttpError>(const net::Request&)> download() {
    // The request is copied and only its address is replaced, so whatever else go_back put in it
    // reaches net::get. The part after kRoot is kept: "/beta/2.0.88/..." is asked of the local
    // site. The function holds this object's pointer, so the release must outlive the setup that
    // uses it.
    return [this](const net::Request& r) {
      net::Request local = r;
      EXPECT_TRUE(r.url.starts_with(kRoot)) << r.url;
      local.url = site.url(r.url.substr(kRoot.size()));
      asked.push_back(r.url);
      // Runs before the transfer starts, so a cancel set here is already in place when net::get
      // begins.
      if (during_download) during_download();
      return net::get(local);
    };
  }
  static inline const std::string kRoot = "https://dl.example.test/updates";
  testing::SigningKey key;
  testing::LocalSite site;
  std::string package;
  std::string signature;
  std::vector<std::string> asked;
  std::function<void()> during_download;
};

// Drives go_back directly with callbacks that record what it asks for, first through a refusal,
// then a full success, then a table of failures that reuse the same setup.
TEST(GoBack, TheEarlierPackageIsCopiedFetchedCheckedAndSaved) {
  TestApp t;
  EarlierRelease release(t.base / "release");
  // One project saved since the earlier version was left, open in the program.
  t.ok("project_new", {{"title", "Harbour"}});
  t.ok("project_save");
  const std::string open = t.app->state().project_path()->string();
  const fs::path downloads = t.base / "Downloads";
  fs::create_directories(downloads);

  std::vector<json> events;
  std::vector<std::string> saved;
  std::vector<std::string> signatures_asked;
  std::atomic<bool> cancel{false};
  // The setup keeps references to the lists above and the address of cancel, so those are declared
  // first and outlive it.
  GoBackSetup setup;
  setup.kind = BundleKind::deb;
  setup.versions.previous = earlier("2.0.88", "beta");
  setup.library = t.app->state().library_folder();
  setup.root = EarlierRelease::kRoot;
  // Differs from the record's "beta" on purpose: the address expected below shows that the
  // record's channel is the one used.
  setup.channel = "stable";
  setup.public_key = release.key.public_key();
  setup.downloads = downloads;
  setup.cancel = &cancel;
  setup.progress = [&](const json& p) { events.push_back(p); };
  setup.save_if_open = [&](const std::string& p) -> std::expected<void, GoBackError> {
    saved.push_back(p);
    return {};
  };
  // Answers from memory, so this test needs no https server; fetch_signature has its own test
  // below.
  setup.signature = [&](const std::string& address) -> std::expected<std::string, GoBackError> {
    signatures_asked.push_back(address);
    return release.signature;
  };
  setup.download = release.download();

  // A path that isn't at risk refuses the whole choice before anything is copied.
  setup.keep_copies = {open, "/elsewhere/Other.quillmont"};
  auto refused = go_back(setup);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "invalid");
  EXPECT_TRUE(events.empty());

  // The same path twice counts as one project: one save, one copy and a total of 1 in the progress
  // events.
  setup.keep_copies = {open, open};
  auto done = go_back(setup);
  ASSERT_TRUE(done) << done.error().code << ": " << done.error().text;
  const std::string url = EarlierRelease::kRoot + "/beta/2.0.88/Quillmont_2.0.88_amd64.deb";
  EXPECT_EQ(signatures_asked, std::vector<std::string>{url + ".sig"});
  EXPECT_EQ(release.asked, std::vector<std::string>{url});
  EXPECT_EQ(saved, std::vector<std::string>{open});
  // The copy is a package of its own, titled as the copy.
  int copies = 0;
  for (const auto& e : fs::directory_iterator(fs::path(open).parent_path()))
    copies += e.path().filename().string().find("copy") != std::string::npos;
  EXPECT_EQ(copies, 1);
  // The number of download reports in between isn't fixed, so only the first three events and the
  // last one are compared.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], json({{"step", "copying"}, {"done", 0}, {"total", 1}}));
  EXPECT_EQ(events[1], json({{"step", "copying"}, {"done", 1}, {"total", 1}}));
  EXPECT_EQ(events[2], json({{"step", "downloading"}, {"progress", 0.0}}));
  EXPECT_EQ(events.back(), json({{"step", "downloading"}, {"progress", 1.0}}));
  const fs::path file = downloads / "Quillmont_2.0.88_amd64.deb";
  EXPECT_EQ(*done, (ManualInstall{"2.0.88", file.string(),
                                  "sudo apt install --allow-downgrades " + file.string()}));
  EXPECT_EQ(read_file(file), release.package);
  EXPECT_EQ(run_child({"dpkg-deb", "-f", file.native(), "Version"}).out, "2.0.88\n");
  // The failures below check that the folder is empty, which this file would spoil.
  fs::remove(file);

  // Failures save nothing.
  setup.keep_copies = {};
  // Each arrange changes the shared setup or release through references. Version 2.0.87 still gets
  // a signature, as that callback answers for any address, so its 404 comes from the package
  // download. An empty text means that only the code is compared.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string code;
    std::string text;
  } cases[] = {
      {"signed by another key",
       [&] { setup.public_key = testing::SigningKey(t.base / "other").public_key(); },
       "goBack.signature", ""},
      {"not on the server", [&] { setup.versions.previous = earlier("2.0.87", "beta"); },
       "goBack.missing", "Download request failed with status: 404"},
      {"cancelled while downloading", [&] { release.during_download = [&] { cancel = true; }; },
       "goBack.cancelled", "cancelled"},
      {"no earlier version", [&] { setup.versions.previous.reset(); }, "goBack.none",
       "there's no earlier version on this computer"},
      {"a folder build", [&] { setup.kind = BundleKind::none; }, "goBack.unavailable", "package"},
  };
  for (const Case& c : cases) {
    // Taken before arrange so that one case's change doesn't reach the next. The copy covers the
    // setup alone; during_download and cancel live outside it and are reset by hand at the end of
    // the loop.
    const GoBackSetup kept = setup;
    c.arrange();
    events.clear();
    auto failed = go_back(setup);
    ASSERT_FALSE(failed) << c.what;
    EXPECT_EQ(failed.error().code, c.code) << c.what << ": " << failed.error().text;
    if (!c.text.empty()) {
      EXPECT_EQ(failed.error().text, c.text) << c.what;
    }
    EXPECT_TRUE(fs::is_empty(downloads)) << c.what;
    setup = kept;
    release.during_download = nullptr;
    cancel = false;
  }
}

// The signature beside a package, fetched by curl over https only.
TEST(GoBack, SignaturesAreFetchedOverHttpsAndTheirFailuresSorted) {
  testing::TempDir dir;
  qm_mcp_test::HttpsMediaServer server(dir.path() / "https");
  // The spaces in front and the newline at the end should go, while the newline between the two
  // lines has to stay.
  write_file(server.served() / "q.deb.sig", "  untrusted comment: x\nRWQ=\n");
  const char* home = std::getenv("CURL_HOME");
  // Kept as a copy because setenv may invalidate the pointer; home is used later only to tell a
  // variable that was unset from one that was empty.
  const std::string kept_home = home ? home : "";
  ::setenv("CURL_HOME", server.curl_home().c_str(), 1);
  // The plain http case names the test server's own port and a file that exists, yet must give the
  // same error as an address where nothing listens. Only a file the server doesn't have is told
  // apart, as "goBack.missing".
  struct Case {
    const char* what;
    std::string address;
    std::expected<std::string, GoBackError> want;
  } cases[] = {
      {"trimmed at both ends", server.url("/files/q.deb.sig"), "untrusted comment: x\nRWQ="},
      {"not on the server", server.url("/missing/q.deb.sig"),
       std::unexpected(GoBackError{"goBack.missing", "the update file isn't on the server", {}})},
      {"plain http is never fetched",
       "http://127.0.0.1:" + std::to_string(server.port()) + "/files/q.deb.sig",
       std::unexpected(GoBackError{"goBack.offline", "couldn't reach the update server", {}})},
      {"nothing listening", "https://127.0.0.1:1/q.deb.sig",
       std::unexpected(GoBackError{"goBack.offline", "couldn't reach the update server", {}})},
  };
  for (const Case& c : cases) EXPECT_EQ(fetch_signature(c.address), c.want) << c.what;
  // No curl on this computer: the start's own error.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (dir.path() / "empty").c_str(), 1);
  // PATH names a folder that was never made, so no curl can be found. It is put back before the
  // checks, since a failing ASSERT_FALSE leaves the test at once and later tests would run without
  // their programs.
  const auto no_curl = fetch_signature(server.url("/files/q.deb.sig"));
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(no_curl);
  EXPECT_EQ(no_curl.error().code, "goBack.offline");
  // Taken from the system's own message for ENOENT, so the expected text follows the C library.
  EXPECT_EQ(no_curl.error().text, std::error_code(ENOENT, std::generic_category()).message());
  if (home)
    ::setenv("CURL_HOME", kept_home.c_str(), 1);
  else
    ::unsetenv("CURL_HOME");
}

TEST(GoBack, AFolderBuildOffersNoGoBackAndASecondOneIsRefusedWhileOneRuns) {
  TestApp t;
  const json info = t.ok("version_go_back_info");
  EXPECT_EQ(info["platform"], "linux");
  EXPECT_EQ(info["unavailable"], "package");
  EXPECT_EQ(info["crashOffer"], false);
  EXPECT_TRUE(info["previous"].is_null());
  const auto unavailable = t.call("version_go_back", {{"keepCopies", json::array()}});
  ASSERT_FALSE(unavailable.ok);
  EXPECT_EQ(unavailable.value["code"], "goBack.unavailable") << unavailable.value.dump();

  // A reference to the service that the commands use, so a flag set here is seen by the next call.
  auto& service = commands::update_service(front::update_owner(*t.app));
  EXPECT_FALSE(service.go_back_busy.load());  // cleared after the refusal
  // Stands in for a running go-back without starting one. This app is still a folder build, so the
  // "goBack.busy" answer also shows that the flag is checked before the kind of build.
  service.go_back_busy = true;  // one running
  const auto busy = t.call("version_go_back", {{"keepCopies", json::array()}});
  ASSERT_FALSE(busy.ok);
  EXPECT_EQ(busy.value["code"], "goBack.busy");
  EXPECT_TRUE(service.go_back_busy.load());  // the running one keeps its flag
  service.go_back_busy = false;
}

}  // namespace
}  // namespace qm_desktop
