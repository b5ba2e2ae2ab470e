// The three schemes' request handling, called as the shell calls it: the bridge's answers and
// refusals, the app pages' headers, and the asset scope's decisions.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "front/bridge.hpp"
#include "pack/frontend_pack_data.hpp"
#include "qm/core/rec/api.hpp"
#include "settings/settings.hpp"
#include "support/bridge_call.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"
#include "web/app_pages.hpp"
#include "web/asset_files.hpp"
#include "web/asset_scope.hpp"
#include "web/content_type.hpp"
#include "web/origins.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::TestApp;

using testing::own_call;

// Takes the request by value, so a test can send it, change one field and send it again.
web::WebResponse answer(TestApp& t, front::BridgeRequest r) {
  return testing::bridge_answer(*t.app, std::move(r));
}

// Successes and refusals alike are JSON and carry the app's origin. Without that header the web
// view would keep a cross-origin answer from the page, and the page couldn't read why its call
// failed.
TEST(Bridge, AnswersWithStatusJsonAndTheAppOrigin) {
  TestApp t;
  struct Case {
    std::string name, body;
    int status;
    json value;
  };
  // An empty body counts as no arguments, the same as "{}". A missing argument and a command's own
  // failure are both 400, but the first answers with a plain string and the second with an object
  // holding a code, kind and message.
  const Case cases[] = {
      {"settings_get", "{}", 200, json::object()},
      {"settings_get", "", 200, json::object()},
      {"no_such_thing", "{}", 404, "Command no_such_thing not found"},
      {"project_new", "{}", 400,
       "invalid args `title` for command `project_new`: command project_new missing required key "
       "title"},
      {"project_trash",
       "{\"path\": \"/tmp/x.zip\"}",
       400,
       {{"code", "project.notAProject"},
        {"kind", "internal"},
        {"message", "That isn't a Quillmont project."}}},
  };
  for (const auto& c : cases) {
    const auto r = answer(t, own_call(c.name, c.body));
    EXPECT_EQ(r.status, c.status) << c.name;
    // Compared as parsed values, so spacing and key order don't matter.
    EXPECT_EQ(qm_core::rec::parse_json(r.body).value(), c.value) << c.name;
    ASSERT_TRUE(r.header("Access-Control-Allow-Origin"));
    EXPECT_EQ(*r.header("Access-Control-Allow-Origin"), "quillmont://app");
    EXPECT_EQ(*r.header("Content-Type"), "application/json");
  }
  auto bad_json = own_call("settings_get", "{\"a\": ");
  EXPECT_EQ(answer(t, bad_json).status, 400);
  // The same command with an empty body succeeded above, so the method alone earns the 405.
  auto get = own_call("settings_get", "");
  get.method = "GET";
  EXPECT_EQ(answer(t, get).status, 405);
  // Bytes instead of JSON: keyed arguments can't be read from them.
  auto bytes = own_call("project_new", "raw picture bytes");
  // The content type decides how the body is read, whatever the bytes look like.
  bytes.headers["content-type"] = "application/octet-stream";
  bytes.headers["x-source"] = "/a.png";
  EXPECT_TRUE(qm_core::rec::parse_json(answer(t, bytes).body)
                  ->get<std::string>()
                  .ends_with("but the IPC call used a bytes payload"));
}

// A call must come from the program's own view, and its page and origin must be right too. The
// first case fails by its view alone, the fifth by its origin alone, the last by having none.
TEST(Bridge, RefusesWhatDoesntComeFromTheProgramsOwnPages) {
  TestApp t;
  struct Case {
    const char* why;
    bool ours;
    std::string page, origin;
  };
  const Case cases[] = {
      {"a web view the program didn't make", false, "quillmont://app/index.html",
       "quillmont://app"},
      {"a page of another origin in a window", true, "https://example.com/", "https://example.com"},
      {"a page served by the asset protocol", true, "asset://localhost/tmp/a.html",
       "asset://localhost"},
      {"a lookalike origin", true, "quillmont://application/index.html", "quillmont://application"},
      {"a frame of another origin inside the page", true, "quillmont://app/index.html",
       "asset://localhost"},
      {"no origin at all", true, "quillmont://app/index.html", ""},
  };
  for (const auto& c : cases) {
    // A complete, valid write: had any refused call run, it would have left the key that is looked
    // for after the loop.
    auto r = own_call("settings_set", R"({"key": "reached", "value": 1})");
    r.from_our_view = c.ours;
    r.page_url = c.page;
    // An empty origin in the table means the header is absent, not sent empty.
    if (c.origin.empty())
      r.headers.erase("origin");
    else
      r.headers["origin"] = c.origin;
    EXPECT_TRUE(front::bridge_refusal(r)) << c.why;
    EXPECT_EQ(answer(t, r).status, 403) << c.why;
  }
  EXPECT_FALSE(t.app->settings().get("reached"));
  // The unaltered call passes, which shows that the refusals above come from what each case
  // changed.
  EXPECT_FALSE(front::bridge_refusal(own_call("settings_get", "{}")));
}

TEST(Bridge, ABodyOverTheLimitIsRefusedBeforeAnyCommand) {
  TestApp t;
  auto r = own_call("settings_set", "");
  // The flag alone stands for an oversized body, so the test needn't build one.
  r.body_over_limit = true;
  const auto refused = answer(t, r);
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(qm_core::rec::parse_json(refused.body).value(),
            "the call's body is larger than 128 MB");
  EXPECT_EQ(*refused.header("Access-Control-Allow-Origin"), "quillmont://app");
  // A stranger's call is refused for what it is, whatever its size.
  r.from_our_view = false;
  // Both reasons hold now and 403 wins over 413: where a call comes from is judged before its
  // size.
  EXPECT_EQ(answer(t, r).status, 403);
}

// The file exists and its folder is allowed in every case, so the status depends only on who asks.
TEST(AssetFiles, OnlyTheProgramsOwnPagesAreServed) {
  TempDir dir;
  std::ofstream(dir.path() / "a.png") << "png";
  web::AssetScope scope;
  scope.allow_folder(dir.path());
  // The absolute path brings its own leading slash, which ends the host part of the address.
  const std::string url = "asset://localhost" + (dir.path() / "a.png").string();
  const struct {
    const char* who;
    bool ours;
    std::string page;
    int status;
  } cases[] = {
      {"the app's page", true, "quillmont://app/index.html#/editor", 200},
      {"a web view the program didn't make", false, "quillmont://app/index.html", 403},
      {"an outside page", true, "http://127.0.0.1:8080/", 403},
      {"an asset page", true, "asset://localhost/tmp/a.html", 403},
      {"a lookalike origin", true, "quillmont://application/", 403},
  };
  for (const auto& c : cases) {
    const auto r = web::serve_asset(scope, url, c.ours, c.page);
    EXPECT_EQ(r.status, c.status) << c.who;
    // A refusal must not hand over the file along with its status.
    EXPECT_EQ(r.file.has_value(), c.status == 200) << c.who;
  }
}

TEST(AppPages, EveryFileWithItsTypeAndThePolicy) {
  auto table = web::FrontendTable::read(frontend_pack_bytes());
  ASSERT_TRUE(table);
  // Finding the index also proves the table isn't empty, so the loop below checks at least one
  // entry.
  ASSERT_TRUE(table->find("/index.html"));
  EXPECT_FALSE(table->find("/nothing.js"));
  for (const auto& e : table->entries()) {
    const auto r = web::serve_app_page(*table, "quillmont://app" + std::string(e.path));
    EXPECT_EQ(r.status, 200) << e.path;
    EXPECT_EQ(r.body.size(), e.size) << e.path;
    EXPECT_EQ(*r.header("Content-Type"), web::content_type_for(e.path)) << e.path;
    // Exact equality holds while the packed pages have no inline scripts; one that had would get a
    // script-src part added to its policy, as the next test shows.
    EXPECT_EQ(*r.header("Content-Security-Policy"), web::content_policy()) << e.path;
  }
  // The part after "#" is ignored when looking up the file, and the bare root serves the index.
  const auto index = web::serve_app_page(*table, "quillmont://app/index.html#/library");
  EXPECT_EQ(index.body, web::serve_app_page(*table, "quillmont://app/").body);
  // The second address names a file that exists but under another host, so the host is checked as
  // well as the path. Even these 404 answers carry the policy.
  for (const char* missing : {"quillmont://app/nothing.js", "quillmont://other/index.html"}) {
    const auto r = web::serve_app_page(*table, missing);
    EXPECT_EQ(r.status, 404) << missing;
    EXPECT_EQ(*r.header("Content-Security-Policy"), web::content_policy()) << missing;
  }
  // Seven directives; fetches reach the page's origin and the bridge in both forms only.
  const std::string policy(web::content_policy());
  EXPECT_NE(policy.find("connect-src 'self' ipc: http://ipc.localhost;"), std::string::npos);
  // Six separators for seven directives means no semicolon at the end, which lets a page's policy
  // add its own part starting with "; ".
  EXPECT_EQ(std::ranges::count(policy, ';'), 6);
}

// The pack the build makes of a folder with a page of two inline scripts (one twice) and one
// from a file: the policy lets run just the two, by the hashes openssl gives for their bytes.
TEST(AppPages, InlineScriptsOfThePagesRunOnlyByTheirHashes) {
  TempDir dir;
  const fs::path dist = dir.path() / "dist";
  fs::create_directories(dist / "assets");
  // The line breaks belong to the script: the hash covers every byte between the tags, so trimming
  // them would give a hash the browser doesn't match.
  const std::string first = "\n  window.ready = 1;\n";
  // The accented letter takes more than one byte, so a hash made over characters and not bytes
  // would differ.
  const std::string second = "console.log(\"é\")";
  // The upper-case tag must be recognised too. The script with a src gets no hash, since 'self'
  // already lets it load.
  std::ofstream(dist / "index.html")
      << "<!doctype html><html><head><SCRIPT>" << first
      << "</SCRIPT><script type=\"module\" src=\"/assets/a.js\"></script>"
      << "</head><body><script>" << second << "</script><script>" << first
      << "</script></body></html>";
  std::ofstream(dist / "assets" / "a.js") << "export const a = 1;";
  const fs::path pack = dir.path() / "front.pack";
  ASSERT_EQ(testing::run_child({QM_FRONTEND_PACK_TOOL, dist.string(), pack.string()}).status, 0);
  // Read in binary so that no byte of the pack is changed on the way in.
  std::ifstream in(pack, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  auto table = web::FrontendTable::read(bytes);
  ASSERT_TRUE(table) << table.error();

  // Works out the expected value with a separate tool, so a mistake in the program's own hashing
  // can't confirm itself. The raw digest goes through a file, then base64 turns it into the text
  // form a policy uses.
  const auto openssl_hash = [&](const std::string& body) {
    const fs::path file = dir.path() / "body";
    // The unnamed stream closes at the end of this statement, so the whole body is on disk before
    // openssl reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << body;
    const auto digest = testing::run_child({"openssl", "dgst", "-sha256", "-binary", "-out",
                                            (dir.path() / "digest").string(), file.string()});
    EXPECT_EQ(digest.status, 0);
    auto b64 =
        testing::run_child({"openssl", "base64", "-A", "-in", (dir.path() / "digest").string()});
    EXPECT_EQ(b64.status, 0);
    while (!b64.out.empty() && (b64.out.back() == '\n' || b64.out.back() == '\r'))
      b64.out.pop_back();
    return "sha256-" + b64.out;
  };
  std::vector<std::string> want = {openssl_hash(first), openssl_hash(second)};
  // Only the expected list is sorted: the table itself must give its hashes in order and without
  // the repeat, two for three inline scripts.
  std::ranges::sort(want);
  const std::vector<std::string> got(table->script_hashes().begin(), table->script_hashes().end());
  EXPECT_EQ(got, want);

  const auto page = web::serve_app_page(*table, "quillmont://app/index.html");
  const std::string policy = *page.header("Content-Security-Policy");
  EXPECT_TRUE(policy.starts_with(web::content_policy())) << policy;
  EXPECT_TRUE(policy.ends_with("; script-src 'self' '" + want[0] + "' '" + want[1] + "'"))
      << policy;
  // The search starts at script-src, so the same word in an earlier directive doesn't count.
  EXPECT_EQ(policy.find("unsafe-inline", policy.find("script-src")), std::string::npos) << policy;
  // Only hash texts reach the policy.
  const std::string_view odd[] = {"sha256-abc' 'unsafe-inline", "sha256-", "md5-abc"};
  // The first text would close its quotes and slip in a source of its own, the second has no
  // digest and the third names another algorithm. All three are dropped, leaving 'self' alone.
  EXPECT_EQ(web::page_policy(odd), std::string(web::content_policy()) + "; script-src 'self'");
}

TEST(AssetScope, ResolvesInsideAndRefusesEveryWayOut) {
  TempDir dir;
  const fs::path in = dir.path() / "in";
  const fs::path out = dir.path() / "out";
  fs::create_directories(in / "sub");
  fs::create_directories(out);
  std::ofstream(in / "sub" / "a b.png") << "x";
  std::ofstream(out / "secret.txt") << "x";
  std::ofstream(dir.path() / "single.txt") << "x";
  // A link inside the allowed folder that leads outside it: the path looks allowed, but the file
  // it reaches is not.
  fs::create_symlink(out, in / "door");
  web::AssetScope scope;
  scope.allow_folder(in);
  scope.allow_file(dir.path() / "single.txt");
  const std::string i = in.string();
  // A path is decoded once, so "a%20b.png" finds "a b.png". Encoded slashes, backslashes and zero
  // bytes, broken escapes, relative paths and ".." are refused with 403, even where the ".." would
  // end inside the folder. 404 is for allowed places with no file to serve: a folder, or a name
  // that isn't there.
  const struct {
    std::string path;
    int status;  // 0: served
  } cases[] = {
      {i + "/sub/a%20b.png", 0},
      {dir.path().string() + "/single.txt", 0},
      {i + "/sub/../sub/a%20b.png", 403},
      {i + "/door/secret.txt", 403},
      {out.string() + "/secret.txt", 403},
      {i + "%2Fsub%2Fa%20b.png", 403},
      {i + "/sub%5Ca%20b.png", 403},
      {i + "/sub/a%00.png", 403},
      {i + "/sub/a%2", 403},
      {i + "/sub/a%zz.png", 403},
      {"sub/a%20b.png", 403},
      {i + "/sub", 404},
      {i + "/sub/none.png", 404},
  };
  for (const auto& c : cases) {
    const auto r = scope.resolve(c.path);
    if (c.status == 0) {
      // The reason is read only when there is an error, since a successful result holds none.
      EXPECT_TRUE(r) << c.path << ": " << (r ? "" : r.error().reason);
    } else {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error().status, c.status) << c.path << ": " << r.error().reason;
    }
  }
  // A folder allowed later, or one that appears later, is found where it is then.
  const fs::path later = dir.path() / "later";
  // Allowed before it exists, so the scope can't depend on the folder being there when it is
  // added.
  scope.allow_folder(later);
  fs::create_directories(later);
  std::ofstream(later / "x.txt") << "x";
  EXPECT_TRUE(scope.resolve(later.string() + "/x.txt"));
}

}  // namespace
}  // namespace qm_desktop
