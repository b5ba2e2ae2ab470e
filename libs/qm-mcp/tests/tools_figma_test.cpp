// The design import tools against a local stand-in for the design service: links, the API's
// refusals as texts, picture downloads in chunks, the translation of a frame's layers into clip
// descriptions, and both tools end to end on the file host (a storyboard of frames becoming beats
// of editable layers as one undo step; one frame placed as a picture). The token travels only in
// a request header: it never shows in an answer, an error or what the server writes to its log.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/ai/keys.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/fake_http.hpp"
#include "support/temp_env.hpp"
#include "tools/figma/design_access.hpp"
#include "tools/figma/design_import.hpp"
#include "tools/figma/design_nodes.hpp"
#include "tools_support.hpp"

namespace tools_figma_test {

namespace fs = std::filesystem;
namespace figma = qm_mcp::figma;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using qm_mcp_test::FakeResponse;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// The tests search answers, request targets and captured log text for this exact string, so it has
// to be distinctive enough never to turn up there by chance.
constexpr const char* kToken = "figd_Secret-Token_0123456789";
// Fourteen letters and digits, which satisfies parse_design_link: the link table below accepts a
// key of ten characters and refuses one of nine.
constexpr const char* kKey = "AbCdEfGhIjKl12";

// Binary mode keeps the bytes of a PNG unchanged. A file that can't be opened yields an empty
// string, so a comparison with a real picture fails instead of throwing.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------------------------
// Links

TEST(DesignLink, KeyAndNodeIdFromEveryLinkForm) {
  struct Case {
    const char* link;
    // Three results must stay apart: no link at all, a link without a node, and a link whose node
    // is the empty text, which is what "node-id=" with nothing after it gives.
    std::optional<figma::DesignLink> want;
  };
  // Spelling out both optional layers keeps std::nullopt for the node from being taken as "no
  // link": link(key, std::nullopt) is a valid link to a whole file.
  const auto link = [](std::string key, std::optional<std::string> node) {
    return std::optional<figma::DesignLink>(figma::DesignLink{std::move(key), std::move(node)});
  };
  // The node rows fix how an id is read: "12-345" and "12%3A345" both become "12:345", while the
  // lower-case escape in "12%3a345" is left as it stands. The parameter may come anywhere in the
  // query, and its value ends at the next '&'.
  const Case cases[] = {
      {"https://www.figma.com/design/AbCdEfGhIj/Name", link("AbCdEfGhIj", std::nullopt)},
      {"https://www.figma.com/file/AbCdEfGhIj/Name", link("AbCdEfGhIj", std::nullopt)},
      {"https://www.figma.com/proto/AbCdEfGhIj/Name", link("AbCdEfGhIj", std::nullopt)},
      {"https://figma.com/design/file/AbCdEfGhIj", link("AbCdEfGhIj", std::nullopt)},
      {"https://figma.com/design/design/AbCdEfGhIj", link("AbCdEfGhIj", std::nullopt)},
      // file/ before design/ leaves "design/..." as the key's place: no key
      {"https://figma.com/file/design/AbCdEfGhIj", std::nullopt},
      {"https://www.figma.com/design/AbCdEfGhI/Name", std::nullopt},  // 9 characters
      {"https://www.figma.com/board/AbCdEfGhIj/Name", std::nullopt},
      {"https://www.figma.com/", std::nullopt},
      {"https://example.com/design/AbCdEfGhIj/Name", std::nullopt},
      {"AbCdEfGhIjKl", std::nullopt},
      {"https://figma.com/design/AbCdEfGhIj/N?node-id=12-345", link("AbCdEfGhIj", "12:345")},
      {"https://figma.com/design/AbCdEfGhIj/N?t=1&node-id=12%3A345&m=dev",
       link("AbCdEfGhIj", "12:345")},
      {"https://figma.com/design/AbCdEfGhIj/N?node-id=12%3a345", link("AbCdEfGhIj", "12%3a345")},
      {"https://figma.com/design/AbCdEfGhIj/N?node-id=&t=2", link("AbCdEfGhIj", "")},
      {"https://figma.com/design/AbCdEfGhIj/N?node=1-2", link("AbCdEfGhIj", std::nullopt)},
      // the key stops at the first character that is no letter or digit
      {"https://figma.com/design/AbCdEfGhIj-x/N", link("AbCdEfGhIj", std::nullopt)},
  };
  for (const Case& c : cases) EXPECT_EQ(figma::parse_design_link(c.link), c.want) << c.link;
}

TEST(DesignLink, ErrorWordingByStatusAndText) {
  // This hint follows a 401 whatever its text says, as "Unauthorized" shows, and a 403 whose text
  // mentions a token in any letter case.
  const std::string token_hint =
      "; paste a fresh personal access token in Settings › AI & Transcription › Providers";
  struct Case {
    std::uint64_t status;
    const char* text;
    std::string want;
  };
  // A 403 that mentions a scope gets different advice, because a new token is needed there. Other
  // statuses get only the "Figma: " prefix and the text as it came.
  const Case cases[] = {
      {401, "Unauthorized", std::string("Figma: Unauthorized") + token_hint},
      {403, "Invalid TOKEN", std::string("Figma: Invalid TOKEN") + token_hint},
      {403, "Missing Scope files:read",
       "Figma: Missing Scope files:read; scopes can't be changed on an existing token — generate a "
       "new "
       "one with File content: read and paste it in Settings › AI & Transcription › Providers"},
      {404, "Not found", "Figma: Not found"},
      {500, "request failed", "Figma: request failed"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(figma::design_api_error(c.status, c.text), c.want) << c.text;
}

// Colons and semicolons in a node id become hyphens so that the id can serve as a file name, and
// the scale is written in its shortest form: 2 gives "@2x" and 1.5 gives "@1.5x". The scale is
// part of the name, so renderings of one node at two scales don't overwrite each other.
TEST(DesignLink, PictureFileNames) {
  EXPECT_EQ(figma::picture_file_name("12:345", 2), "12-345@2x.png");
  EXPECT_EQ(figma::picture_file_name("12:345", 1.5), "12-345@1.5x.png");
  EXPECT_EQ(figma::picture_file_name("I1:2;3:4", 4), "I1-2-3-4@4x.png");
}

// ---------------------------------------------------------------------------------------------
// Requests to the stand-in service

class DesignService : public ::testing::Test {
 protected:
  // Each variable the body sets or unsets has to be named in this list, since env_ is the guard
  // for the environment that other tests in the process share. A variable added below belongs here
  // too.
  DesignService()
      : env_({"FIGMA_TOKEN", "QM_FIGMA_API_URL", "XDG_VIDEOS_DIR", "XDG_DATA_HOME",
              "XDG_CACHE_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE", "http_proxy", "HTTP_PROXY",
              "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    // curl takes its proxy settings from the environment, so a proxy set on the developer's
    // machine would catch the requests meant for the local server. The blanks around the token and
    // the extra slash after the base address are deliberate: the tests expect a trimmed token and
    // targets with a single slash before "v1".
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
    ::setenv("no_proxy", "*", 1);
    ::setenv("FIGMA_TOKEN", (std::string("  ") + kToken + "\n").c_str(), 1);
    ::setenv("QM_FIGMA_API_URL", (server_.base() + "/").c_str(), 1);
    ::setenv("XDG_VIDEOS_DIR", (dir() / "videos").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir() / "cache").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir() / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir() / "settings.json").c_str(), 1);
    // The keychain in use is one of the test's own, empty to begin with.
    qm_ai::keys::use_store_for_tests(keychain_.get());
  }
  // The destructor body runs before the members are destroyed, so the global pointer to the test
  // keychain is cleared before keychain_ frees the store.
  ~DesignService() override { qm_ai::keys::use_store_for_tests(nullptr); }

  const fs::path& dir() const { return tmp_.path(); }

  // A red PNG made by ffmpeg.
  std::string png(int width, int height) {
    // The size is part of the file name, so pictures of two sizes made in one test don't replace
    // each other.
    const fs::path file =
        dir() / ("made-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    // The lavfi colour source needs no input file, and "-frames:v 1" stops it after one picture.
    // The ffmpeg program must be installed for these tests to run.
    const auto made =
        media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                          "color=red:s=" + std::to_string(width) + "x" + std::to_string(height),
                          "-frames:v", "1", "-y", file.native()});
    // EXPECT is needed here because ASSERT returns without a value and can't be used in a function
    // that returns a string.
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return read_file(file);
  }

  // The list holds API calls and picture downloads together, in the order the server has them,
  // each as path plus query. Tests that want only one sort filter by prefix.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.target);
    return out;
  }

  // Members are built in this order, so the folder, the server's address and the store all exist
  // when the constructor body uses them. They are destroyed in reverse.
  qm_mcp_test::TempDir tmp_;
  qm_mcp_test::FakeHttp server_;
  qm_mcp_test::EnvGuard env_;
  std::unique_ptr<qm_ai::keys::SecretStore> keychain_ = qm_ai::keys::make_memory_store();
};

TEST_F(DesignService, AnswersAndRefusals) {
  // The keys carry the "/v1/" that design_api_get puts before the path it is given: "ok" in the
  // table of cases arrives here as "/v1/ok".
  server_.on([](const std::string& target) -> FakeResponse {
    static const std::map<std::string, FakeResponse> answers = {
        {"/v1/ok", {200, R"({"document":{"id":"0:0"}})"}},
        {"/v1/forbidden-token", {403, R"({"status":403,"err":"Invalid token"})"}},
        {"/v1/forbidden-scope",
         {403, R"({"status":403,"err":"Token lacks the file_content scope"})"}},
        {"/v1/missing-scope", {403, R"({"status":403,"err":"Missing scope"})"}},
        {"/v1/not-found", {404, R"({"status":404,"err":"Not found"})"}},
        {"/v1/err-with-200", {200, R"({"status":200,"err":"Rate limited"})"}},
        {"/v1/server-error", {500, R"({"status":500})"}},
        {"/v1/server-message", {500, R"({"status":500,"message":"Try again"})"}},
        {"/v1/status-text", {200, R"({"status":"500","value":1})"}},
        {"/v1/status-fraction", {200, R"({"status":403.5,"value":2})"}},
        {"/v1/not-json", {502, "<html>Bad gateway</html>", "text/html"}},
    };
    const auto found = answers.find(target);
    return found == answers.end() ? FakeResponse{404, "{}"} : found->second;
  });
  struct Case {
    const char* path;
    // A JSON answer is compared as a whole, so members such as "status" must come through
    // unchanged when the call succeeds.
    std::optional<json> answer;  // none: a refusal
    std::string message;
  };
  const std::string token_hint =
      "; paste a fresh personal access token in Settings › AI & Transcription › Providers";
  // A refusal can come from the HTTP status or from the body: "err" refuses even with HTTP 200.
  // Its text comes from "err", then "message", then the fixed words "request failed". A "status"
  // in the body that is a string or a fraction doesn't refuse, so both of those rows return the
  // whole answer.
  const Case cases[] = {
      {"ok", json::parse(R"({"document":{"id":"0:0"}})"), ""},
      {"forbidden-token", std::nullopt, "Figma: Invalid token" + token_hint},
      // "token" wins over "scope"
      {"forbidden-scope", std::nullopt, "Figma: Token lacks the file_content scope" + token_hint},
      {"missing-scope", std::nullopt,
       "Figma: Missing scope; scopes can't be changed on an existing token — generate a new one "
       "with "
       "File content: read and paste it in Settings › AI & Transcription › Providers"},
      {"not-found", std::nullopt, "Figma: Not found"},
      {"err-with-200", std::nullopt, "Figma: Rate limited"},
      {"server-error", std::nullopt, "Figma: request failed"},
      {"server-message", std::nullopt, "Figma: Try again"},
      {"status-text", json::parse(R"({"status":"500","value":1})"), ""},
      {"status-fraction", json::parse(R"({"status":403.5,"value":2})"), ""},
  };
  for (const Case& c : cases) {
    const auto got = figma::design_api_get(c.path);
    if (c.answer) {
      // The streamed error() is evaluated only when the check fails, which is the one case in
      // which an error exists to be read. ASSERT also stops the test before *got is dereferenced
      // without a value.
      ASSERT_TRUE(got.has_value()) << c.path << ": " << got.error();
      EXPECT_EQ(*got, *c.answer) << c.path;
    } else {
      ASSERT_FALSE(got.has_value()) << c.path;
      EXPECT_EQ(got.error(), c.message) << c.path;
    }
  }
  // This path stands outside the table because the JSON library words the rest of the message.
  // Only the prefix and the words "parse error" are held fixed.
  const auto not_json = figma::design_api_get("not-json");
  ASSERT_FALSE(not_json.has_value());
  EXPECT_TRUE(not_json.error().starts_with("Figma: ")) << not_json.error();
  EXPECT_NE(not_json.error().find("parse error"), std::string::npos) << not_json.error();

  // Every request carried the trimmed token in its header, and only there.
  const auto requests = server_.requests();
  // One request for each table row and one for "not-json" also shows that no refusal, not even a
  // 500 or 502, is tried again.
  ASSERT_EQ(requests.size(), std::size(cases) + 1);
  for (const auto& r : requests) {
    // The count is taken first so that a request without the header shows up as a mismatch naming
    // its target, where at() alone would throw.
    EXPECT_EQ(r.headers.count("x-figma-token") ? r.headers.at("x-figma-token") : "", kToken)
        << r.target;
    EXPECT_EQ(r.target.find(kToken), std::string::npos);
  }
}

TEST_F(DesignService, NoTokenNoRequest) {
  // Unset, empty and all-blank must count as the same thing. The cast gives the three list
  // elements one type, without which the loop's list type can't be deduced from nullptr beside
  // string literals.
  for (const char* blank : {static_cast<const char*>(nullptr), "", "  \t\n"}) {
    if (blank)
      ::setenv("FIGMA_TOKEN", blank, 1);
    else
      ::unsetenv("FIGMA_TOKEN");
    const auto got = figma::design_api_get("ok");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(
        got.error(),
        "Add a Figma personal access token in Settings › AI & Transcription › Providers (Figma › "
        "Settings › Security › Personal access tokens).");
  }
  // The refusal must come before any connection is made, so the server has seen nothing after
  // three calls.
  EXPECT_TRUE(server_.requests().empty());

  // A token saved in Settings is used when the environment has none, in the header only.
  ASSERT_TRUE(qm_ai::keys::store_provider_key(qm_ai::keys::ProviderId::Figma, " figd-STORED-7 "));
  server_.on([](const std::string&) { return qm_mcp_test::FakeResponse{200, R"({"ok":true})"}; });
  // FIGMA_TOKEN still holds only blanks from the last round of the loop, so this call also shows
  // that a blank variable doesn't hide the saved key.
  const auto got = figma::design_api_get("ok");
  ASSERT_TRUE(got.has_value()) << got.error();
  ASSERT_EQ(server_.requests().size(), 1u);
  // The key was stored with a blank on either side and goes out trimmed, like one from the
  // environment.
  EXPECT_EQ(server_.requests()[0].headers.at("x-figma-token"), "figd-STORED-7");
  EXPECT_EQ(server_.requests()[0].target.find("figd-STORED-7"), std::string::npos);
}

TEST_F(DesignService, UnreachableServiceAndEchoedToken) {
  // An answer that repeats the token back never carries it into the message.
  server_.on([](const std::string&) -> FakeResponse {
    // The token sits in the middle of the service's own sentence, so the message has to be cleaned
    // of it while the words before it survive, as the check on "Figma: token " requires.
    return {403, std::string(R"({"status":403,"err":"token )") + kToken + R"( was revoked"})"};
  });
  const auto echoed = figma::design_api_get("files/x");
  ASSERT_FALSE(echoed.has_value());
  EXPECT_EQ(echoed.error().find(kToken), std::string::npos) << echoed.error();
  EXPECT_TRUE(echoed.error().starts_with("Figma: token ")) << echoed.error();

  // A port nobody listens on: curl's own error text after the prefix.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so bind picks a free one and getsockname reads back which. The socket never
  // listens and is closed before the call, so a connection to that port is refused at once.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // getsockname reads this as the size of the buffer and writes back the size it used, so it must
  // be set beforehand.
  socklen_t length = sizeof at;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&at), &length);
  ::close(probe);
  ::setenv("QM_FIGMA_API_URL", ("http://127.0.0.1:" + std::to_string(ntohs(at.sin_port))).c_str(),
           1);
  // The service address is taken from the environment on each call, so the change just made
  // applies without building the fixture anew.
  const auto unreachable = figma::design_api_get("files/x");
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_TRUE(unreachable.error().starts_with("couldn't reach Figma: curl: (7)"))
      << unreachable.error();
  // curl ends its error output with a newline, which must not stay at the end of a message shown
  // to the user.
  EXPECT_EQ(unreachable.error().back() != '\n', true);
}

TEST_F(DesignService, PicturesComeInChunksOfFifty) {
  const std::string picture = png(8, 6);
  const std::string base = server_.base();
  // The handler holds picture and base by reference, so the requests it answers must all happen
  // while this test body is running.
  server_.on([&](const std::string& target) -> FakeResponse {
    if (target == "/pics/missing.png") return {404, "no", "text/plain"};
    if (target.starts_with("/pics/")) return {200, picture, "image/png"};
    if (!target.starts_with("/v1/images/")) return {404, "{}"};
    // Every asked id gets an address, but 0:3 gets null and 0:4 one that fails; one more key
    // would name a file outside the folder.
    const std::size_t from = target.find("ids=") + 4;
    // The list runs from just after "ids=" to the next '&'. Its commas arrive unescaped, which
    // both this handler and the chunk count below rely on.
    const std::string ids = target.substr(from, target.find('&', from) - from);
    json images = json::object();
    // The <= lets the last id through, and std::min turns "no more commas" into the end of the
    // text. For "0:0,0:1", seven characters, the commas are taken at 3 and 7, and then at becomes
    // 8 and the loop ends.
    for (std::size_t at = 0; at <= ids.size();) {
      const std::size_t comma = std::min(ids.find(',', at), ids.size());
      const std::string id = ids.substr(at, comma - at);
      if (id == "0:3")
        images[id] = nullptr;
      else
        images[id] = base + (id == "0:4" ? "/pics/missing.png" : "/pics/p.png");
      at = comma + 1;
    }
    images["../escape"] = base + "/pics/p.png";
    return {200, json{{"images", images}, {"status", 200}}.dump()};
  });

  // 120 ids are two full chunks and a remainder, so the split is tested at a full chunk and at a
  // short last one.
  std::vector<std::string> ids;
  for (int i = 0; i < 120; ++i) ids.push_back("0:" + std::to_string(i));
  // This replaces "0:7", so the count stays 120. The semicolon and the leading letter check that
  // such an id survives the request and is still the key of the result.
  ids[7] = "I1:2;3:4";
  // A scale of 0.5 is raised to 1, the lowest used. That shows both in the request, "scale=1", and
  // in the file names, "@1x".
  const auto got = figma::download_frame_pictures(kKey, ids, 0.5);
  ASSERT_TRUE(got.has_value()) << got.error();

  std::vector<std::size_t> chunk_sizes;
  for (const std::string& t : targets()) {
    if (!t.starts_with("/v1/images/")) continue;
    EXPECT_TRUE(t.starts_with(std::string("/v1/images/") + kKey + "?ids=")) << t;
    EXPECT_TRUE(t.ends_with("&format=png&scale=1")) << t;
    // The first '&' in the target comes right after the list, so the length is its position less
    // the position just after "ids=".
    const std::string list = t.substr(t.find("ids=") + 4, t.find('&') - t.find("ids=") - 4);
    // A list of n ids has n − 1 commas.
    chunk_sizes.push_back(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1);
  }
  // All 120 ids are asked for, in order of size 50, 50 and 20. The null address and the failed
  // download further down don't shorten a chunk or stop the ones after it.
  EXPECT_EQ(chunk_sizes, (std::vector<std::size_t>{50, 50, 20}));

  // The pictures go below XDG_VIDEOS_DIR, which the fixture points into its temporary folder, in a
  // subfolder for each design key.
  const fs::path folder = dir() / "videos" / "Quillmont" / "Downloads" / "figma" / kKey;
  EXPECT_EQ(got->size(), 118u);  // 0:3 had no address, 0:4's download failed
  EXPECT_FALSE(got->contains("0:3"));
  EXPECT_FALSE(got->contains("0:4"));
  EXPECT_FALSE(got->contains("../escape"));
  ASSERT_TRUE(got->contains("I1:2;3:4"));
  // The result is keyed by the node id as it was asked for, while the path uses the id with its
  // punctuation replaced.
  EXPECT_EQ(got->at("I1:2;3:4"), (folder / "I1-2-3-4@1x.png").string());
  EXPECT_EQ(got->at("0:12"), (folder / "0-12@1x.png").string());
  EXPECT_EQ(read_file(got->at("0:12")), picture);
  EXPECT_FALSE(fs::exists(folder.parent_path() / "escape@1x.png"));
}

// The images answer is outside input: a key nobody asked for is never fetched, and a picture
// address off the service's own host is a web download under the download rules (https, not
// this computer or the local network).
TEST_F(DesignService, PicturesComeOnlyForAskedIdsFromAllowedAddresses) {
  const std::string picture = png(8, 6);
  const std::string base = server_.base();
  // The port is the text after the last colon of the base address. Using it in the refused
  // addresses aims them at this same server, so a fetch over http that slipped through would
  // appear among its targets.
  const std::string port = base.substr(base.rfind(':') + 1);
  server_.on([&](const std::string& target) -> FakeResponse {
    if (target.starts_with("/pics/")) return {200, picture, "image/png"};
    // 1:1 is plain http and still allowed, because it lies on the service's own host. 1:3 reaches
    // the same port under the name localhost, which counts as another host, so the download rules
    // apply and refuse it. 1:2 hides a mapped loopback address behind a zone, and 9:9 was never
    // asked for.
    json images = {{"1:1", base + "/pics/asked.png"},
                   {"1:2", "https://[::ffff:127.0.0.1%41]:" + port + "/pics/zone.png"},
                   {"1:3", "http://localhost:" + port + "/pics/localhost.png"},
                   {"1:4", "https://127.0.0.1:" + port + "/pics/loopback.png"},
                   {"9:9", base + "/pics/not-asked.png"}};
    return {200, json{{"images", images}, {"status", 200}}.dump()};
  });
  // A refused address doesn't fail the call: the picture is left out of the map and the others are
  // still delivered.
  const auto got = figma::download_frame_pictures(kKey, {"1:1", "1:2", "1:3", "1:4"}, 1);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->size(), 1u);
  EXPECT_TRUE(got->contains("1:1"));
  std::vector<std::string> pictures;
  for (const std::string& t : targets())
    if (t.starts_with("/pics/")) pictures.push_back(t);
  // Comparing the full list shows that the refused addresses and the unasked key caused no request
  // at all, which an absent file alone wouldn't prove.
  EXPECT_EQ(pictures, std::vector<std::string>{"/pics/asked.png"});
  const fs::path folder = dir() / "videos" / "Quillmont" / "Downloads" / "figma" / kKey;
  EXPECT_FALSE(fs::exists(folder / "9-9@1x.png"));
}

// A design nested 30,000 levels deep is refused as soon as it is read, before anything walks
// or copies the tree (either would run out of stack); the translation itself never recurses.
TEST_F(DesignService, DeepDesignsAreRefusedAndNeverOverflowTheStack) {
  // Each round opens an object and its list of children, and the second loop closes them in the
  // same number. The single TEXT at the bottom is what the translation has to reach at the end of
  // the test.
  std::string deep;
  for (int i = 0; i < 30000; ++i) deep += R"({"type":"FRAME","children":[)";
  deep += R"({"type":"TEXT","characters":"x"})";
  for (int i = 0; i < 30000; ++i) deep += "]}";
  // The answer has the normal shape of a nodes request, so the refusal can only come from its
  // depth.
  server_.on([&](const std::string&) -> FakeResponse {
    return {200, R"({"nodes":{"1:2":{"document":)" + deep + "}}}"};
  });
  const auto got = figma::design_api_get("files/x/nodes?ids=1:2");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(),
            "Figma: the design is nested more than 512 levels deep, more than can be imported");
  // Ten times deeper, where copying the tree would overflow before any walk of ours.
  std::string deeper;
  for (int i = 0; i < 300000; ++i) deeper += R"({"children":[)";
  for (int i = 0; i < 300000; ++i) deeper += "]}";
  server_.on([&](const std::string&) -> FakeResponse {
    return {200, R"({"nodes":{"1:2":{"document":)" + deeper + "}}}"};
  });
  const auto deepest = figma::design_api_get("files/x/nodes?ids=1:2");
  ASSERT_FALSE(deepest.has_value());
  // The message names the limit and not the depth that was found, so both designs are refused in
  // the same words.
  EXPECT_EQ(deepest.error(), got.error());

  // Parsing the text here goes round the depth check in design_api_get and hands the translation a
  // tree it would otherwise never be given.
  const json root = json::parse(R"({"children":[)" + deep + "]}");
  std::vector<figma::DesignItem> items;
  std::vector<figma::RasterRequest> rasters;
  figma::translate_design_children(root, figma::DesignFit{}, 0, 1000000, items, rasters);
  // The 30,000 frames have no fill and so make no layer of their own. The one item is the TEXT at
  // the bottom, which proves that the walk went all the way down.
  EXPECT_EQ(items.size(), 1u);
}

// A failed images request is fatal for the whole download, unlike a single picture that fails. The
// scale of 7 is lowered to 4, so together with the 0.5 above the range in use is 1 to 4.
TEST_F(DesignService, AFailedImagesRequestEndsTheDownload) {
  server_.on([](const std::string&) -> FakeResponse {
    return {500, R"({"status":500,"err":"Render timeout"})"};
  });
  const auto got = figma::download_frame_pictures(kKey, {"1:1"}, 7);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "Figma: Render timeout");
  ASSERT_EQ(targets().size(), 1u);
  EXPECT_TRUE(targets()[0].ends_with("scale=4")) << targets()[0];
}

// ---------------------------------------------------------------------------------------------
// Translating a frame's layers

json node(std::string_view text) { return json::parse(text); }

// A fit of two canvas pixels per design unit from the design origin.
figma::DesignFit fit2() { return figma::DesignFit{0, 0, 2, 0, 0, 1920, 1080}; }

// items holds each layer in paint order, including a placeholder for a layer that needs a picture.
// rasters lists the nodes to be rendered for those placeholders.
struct Translated {
  std::vector<figma::DesignItem> items;
  std::vector<figma::RasterRequest> rasters;
};

// The times are microseconds: each layer begins at 1 s and lasts 2 s, the "start" and "duration"
// the expected arguments repeat.
Translated translate(const json& frame) {
  Translated t;
  figma::translate_design_children(frame, fit2(), 1'000'000, 2'000'000, t.items, t.rasters);
  return t;
}

// "label:command" per item, "label:raster" for a picture placeholder.
std::vector<std::string> shape_of(const Translated& t) {
  std::vector<std::string> out;
  // A description holds either "raster" with a node id or "command" with "args". "raster" has to
  // be tested first, because operator[] on a const json object must not be given a key that isn't
  // there.
  for (const auto& item : t.items)
    out.push_back(
        item.label + ":" +
        (item.command.contains("raster") ? "raster" : item.command["command"].get<std::string>()));
  return out;
}

TEST(DesignNodes, ColoursClampRoundAndCarryAlpha) {
  struct Case {
    const char* color;
    double opacity;
    std::string hex;
    double alpha;
  };
  // Channels are clamped to 0 to 1 and scaled to 255: 0.5 gives 127.5, which rounds to 128, hex
  // 80, and 0.2 gives 51, hex 33. The alpha is the colour's own times the opacity, 0.5 × 0.5 =
  // 0.25, and one that is absent or no number counts as 1. A null colour is black.
  const Case cases[] = {
      {R"({"r":1,"g":0,"b":0,"a":0.5})", 0.5, "#FF0000", 0.25},
      {R"({"r":2,"g":-1,"b":0.5})", 0.8, "#FF0080", 0.8},
      {R"({"r":0.2,"g":0.4,"b":0.6,"a":"x"})", 1, "#336699", 1},
      {"null", 0.3, "#000000", 0.3},
  };
  for (const Case& c : cases) {
    const figma::DesignColor got = figma::design_color(json::parse(c.color), c.opacity);
    EXPECT_EQ(got.hex, c.hex) << c.color;
    EXPECT_DOUBLE_EQ(got.alpha, c.alpha) << c.color;
  }
}

TEST(DesignNodes, LayersInPaintOrderWithWhatCantBeRebuiltAsPictures) {
  // The layers are arranged so that each tries a different rule. Only a real false hides a layer,
  // so Caption with "visible":"no" stays. Fade is a frame whose one fill is a gradient and makes
  // no background. A type that isn't known, such as STICKY, is left out together with its
  // children.
  const json frame = node(R"({"type":"FRAME","children":[
    {"type":"RECTANGLE","name":"Red","id":"1:1","opacity":0.8,"cornerRadius":4,
     "absoluteBoundingBox":{"x":96,"y":54,"width":480,"height":270},
     "fills":[{"type":"SOLID","visible":false,"color":{"r":0,"g":1,"b":0}},
              {"type":"SOLID","opacity":0.5,"color":{"r":1,"g":0,"b":0,"a":0.5}}],
     "strokes":[{"type":"SOLID","visible":false,"color":{"r":0,"g":0,"b":1,"a":0.3}}],"strokeWeight":3,
     "effects":[{"type":"DROP_SHADOW","visible":false,"radius":99},{"type":"INNER_SHADOW","radius":5},
                {"type":"DROP_SHADOW","color":{"r":0,"g":0,"b":0,"a":0.4},"radius":10,"offset":{"x":2,"y":3}}]},
    {"type":"TEXT","name":"Hidden","visible":false,"characters":"no"},
    {"type":"ELLIPSE","name":"Ring","id":"1:2","absoluteBoundingBox":{"x":0,"y":0,"width":10,"height":10},
     "strokes":[{"type":"GRADIENT_LINEAR"}]},
    {"type":"RECTANGLE","name":"Photo","id":"1:3","fills":[{"type":"IMAGE","visible":false},{"type":"SOLID"}]},
    {"type":"RECTANGLE","name":"Angular","id":"1:4","fills":[{"type":"GRADIENT_ANGULAR"}]},
    {"type":"GROUP","name":"Icon","id":"1:5","opacity":0.6,
     "absoluteBoundingBox":{"x":10,"y":10,"width":20,"height":20},
     "absoluteRenderBounds":{"x":8,"y":8,"width":24,"height":24},
     "children":[{"type":"VECTOR","visible":false},{"type":"BOOLEAN_OPERATION"}]},
    {"type":"FRAME","name":"Card","cornerRadius":6,"opacity":0.5,
     "absoluteBoundingBox":{"x":0,"y":0,"width":960,"height":540},
     "fills":[{"type":"SOLID","color":{"r":1,"g":1,"b":1,"a":0.5}}],
     "children":[{"type":"TEXT","name":"Caption","characters":"Hi","visible":"no"},
                 {"type":"VECTOR","name":"Arrow","id":"1:7","absoluteRenderBounds":null,
                  "absoluteBoundingBox":{"x":1,"y":2,"width":3,"height":4}}]},
    {"type":"FRAME","name":"Fade","fills":[{"type":"GRADIENT_LINEAR"}]},
    {"type":"STICKY","name":"Note","children":[{"type":"TEXT","name":"Inside"}]},
    {"type":"SECTION","name":"Empty"}
  ]})");
  const Translated t = translate(frame);
  // Card comes before Caption and Arrow because a container's background is painted under its
  // children. Icon is a group of drawn shapes only, so it becomes one picture instead of being
  // opened up.
  EXPECT_EQ(shape_of(t),
            (std::vector<std::string>{"Red:clip_add_shape", "Ring:clip_add_shape", "Photo:raster",
                                      "Angular:raster", "Icon:raster", "Card:clip_add_shape",
                                      "Caption:clip_add_text", "Arrow:raster"}));
  ASSERT_EQ(t.items.size(), 8u);

  // Positions are doubled by the fit and divided by the canvas: x is 96 × 2 / 1920 = 0.1 and the
  // height 270 × 2 / 1080 = 0.5. Lengths in pixels are only doubled, so radius 4 becomes 8, stroke
  // 3 becomes 6 and blur 10 becomes 20. The shadow comes from the third effect, as the first is
  // hidden and the second is an inner shadow.
  const json red = t.items[0].command["args"];
  EXPECT_EQ(red, node(R"({"shape":"rectangle","start":1000000,"duration":2000000,
    "rect":{"x":0.1,"y":0.1,"width":0.5,"height":0.5},"corner_radius":8,"fill":"#FF0000",
    "stroke":"#0000FF","stroke_width":6,
    "shadow":{"color":"#000000","opacity":0.4,"blur":20,"x":4,"y":6}})"));
  EXPECT_DOUBLE_EQ(t.items[0].opacity, 0.2);  // 0.8 × 0.5 × 0.5

  // An empty "fill" states that the shape has none. A stroke or shadow that can't be rebuilt is
  // left out as a key, so the gradient stroke of this ring leaves no "stroke" behind.
  const json ring = t.items[1].command["args"];
  EXPECT_EQ(ring["shape"], "ellipse");
  EXPECT_EQ(ring["fill"], "");
  EXPECT_FALSE(ring.contains("stroke"));
  EXPECT_FALSE(ring.contains("shadow"));

  // A placeholder takes the rendered bounds and the node's own opacity.
  EXPECT_EQ(t.items[4].command, node(R"({"raster":"1:5","start":1000000,"duration":2000000,
    "rect":{"x":0.008333333333333333,"y":0.014814814814814815,"width":0.025,"height":0.044444444444444446}})"));
  // No fill opacity is multiplied in here, because the picture is rendered with its fills already
  // in it.
  EXPECT_DOUBLE_EQ(t.items[4].opacity, 0.6);
  // A null render box falls back to the bounding box.
  EXPECT_DOUBLE_EQ(t.items[7].command["rect"]["x"].get<double>(), 2.0 / 1920);

  // The radius 6 doubles to 12, and the opacity is the frame's 0.5 times the 0.5 alpha of its
  // fill.
  const json card = t.items[5].command["args"];
  EXPECT_EQ(card["fill"], "#FFFFFF");
  EXPECT_EQ(card["corner_radius"], 12);
  EXPECT_DOUBLE_EQ(t.items[5].opacity, 0.25);
  // The container's opacity doesn't carry over to its children.
  EXPECT_DOUBLE_EQ(t.items[6].opacity, 1);

  // The requests follow the same order as the placeholders in the items, so a picture can be
  // matched to its layer by node id.
  std::vector<std::string> raster_ids;
  for (const auto& r : t.rasters) raster_ids.push_back(r.node_id);
  EXPECT_EQ(raster_ids, (std::vector<std::string>{"1:3", "1:4", "1:5", "1:7"}));
}

TEST(DesignNodes, IllTypedMembersTakeTheirDefaults) {
  // Children that aren't objects are passed over, and a group whose "children" isn't a list adds
  // nothing. Two layers remain, both with an empty label, since neither has a usable name.
  const json frame = node(R"({"children":[5,"x",null,
    {"type":"TEXT","fills":[7],"style":"big","characters":3,"opacity":"half","name":["n"]},
    {"type":"RECTANGLE","fills":{"type":"SOLID"},"strokes":[1],"effects":"none","cornerRadius":"4"},
    {"type":"GROUP","children":"none","fills":[null]}]})");
  const Translated t = translate(frame);
  ASSERT_EQ(shape_of(t), (std::vector<std::string>{":clip_add_text", ":clip_add_shape"}));
  const json& text = t.items[0].command["args"];
  EXPECT_EQ(text["text"], "");
  EXPECT_EQ(text["color"], "#000000");  // a fill without a colour
  // Without a usable style the font size is 24 design units, which the fit doubles to 48.
  EXPECT_EQ(text["size"], 48);
  EXPECT_DOUBLE_EQ(t.items[0].opacity, 1);
  const json& shape = t.items[1].command["args"];
  EXPECT_EQ(shape["fill"], "");  // "fills" that isn't a list: no fill
  EXPECT_EQ(shape["corner_radius"], 0);
  EXPECT_FALSE(shape.contains("stroke"));
  EXPECT_FALSE(shape.contains("shadow"));
}

TEST(DesignNodes, TextArguments) {
  struct Case {
    const char* text;
    // Only the keys given here are compared, so a row can leave out arguments that don't matter to
    // it.
    json want;  // the arguments that matter here
    double opacity;
  };
  // In the first row size is 32 × 2 = 64, tracking 3.2 / 32 = 0.1, line height 48 / 32 = 1.5 and
  // opacity 0.5 × 0.5 = 0.25. Weights are held to 100 to 900 and line heights to 0.6 to 3: 200 /
  // 20 = 10 becomes 3 and 5 / 20 = 0.25 becomes 0.6. A fractional weight falls back to 400. Text
  // without fills is white, and text with a gradient fill is black with that fill's opacity.
  const Case cases[] = {
      {R"({"type":"TEXT","characters":"Hello","opacity":0.5,
          "style":{"fontSize":32,"fontWeight":700,"fontFamily":"Inter","italic":true,"letterSpacing":3.2,
                   "lineHeightPx":48,"textAlignHorizontal":"CENTER"},
          "fills":[{"type":"SOLID","opacity":0.5,"color":{"r":0,"g":0,"b":1}}]})",
       node(R"({"text":"Hello","size":64,"weight":700,"font":"Inter","italic":true,"tracking":0.1,
               "line_height":1.5,"align":"center","color":"#0000FF"})"),
       0.25},
      {R"({"type":"TEXT","style":{"fontWeight":50,"lineHeightPx":200,"fontSize":20,"textAlignHorizontal":"RIGHT"}})",
       node(
           R"({"text":"","size":40,"weight":100,"italic":false,"tracking":0,"line_height":3,"align":"right",
               "color":"#FFFFFF"})"),
       1},
      {R"({"type":"TEXT","style":{"fontWeight":1000,"lineHeightPx":5,"fontSize":20,"italic":"yes"}})",
       node(R"({"weight":900,"line_height":0.6,"italic":false,"align":"left"})"), 1},
      {R"({"type":"TEXT","style":{"fontWeight":700.5,"fontSize":0,"letterSpacing":2,"fontFamily":7}})",
       node(R"({"weight":400,"size":0,"tracking":2})"), 1},
      {R"({"type":"TEXT","fills":[{"type":"GRADIENT_LINEAR","opacity":0.4}]})",
       node(R"({"color":"#000000","size":48,"weight":400})"), 0.4},
  };
  for (const Case& c : cases) {
    // The text layer is wrapped in a bare parent because the translation works on a node's
    // children and not on the node itself.
    const json frame = json{{"children", json::array({json::parse(c.text)})}};
    const Translated t = translate(frame);
    ASSERT_EQ(t.items.size(), 1u) << c.text;
    const json& args = t.items[0].command["args"];
    for (const auto& [key, value] : c.want.items())
      EXPECT_EQ(args[key], value) << c.text << " " << key;
    // An absent font has to be an absent key and not an empty name, and the comparison above can't
    // show that.
    if (!c.want.contains("font")) {
      EXPECT_FALSE(args.contains("font")) << c.text;
    }
    // line_height is likewise left out when the design gives none, instead of being filled with a
    // default.
    const json given = json::parse(c.text);
    if (!given.contains("style") || !given["style"].contains("lineHeightPx")) {
      EXPECT_FALSE(args.contains("line_height")) << c.text;
    }
    EXPECT_DOUBLE_EQ(t.items[0].opacity, c.opacity) << c.text;
  }
}

// "from" and "to" are the first and last stop. A "stops" list is added only when those two can't
// say everything: with a stop in between, as in the third row, or when a third handle shapes a
// radial gradient, as in the last.
TEST(DesignNodes, Gradients) {
  struct Case {
    const char* paint;
    json want;
  };
  // An alpha of 0.9995 counts as opaque and is dropped, while 0.9985 is written out although
  // 0.9985 × 255 rounds to 255, hex FF. The angle is that of the line from the first handle to the
  // second: (0, 0.5) to (1, 0.5) is 0 and (0.5, 0) to (0.5, 1) is 90. With fewer than two handles
  // it is 0, and without stops both colours are black.
  const Case cases[] = {
      {R"({"type":"GRADIENT_LINEAR","gradientHandlePositions":[{"x":0,"y":0.5},{"x":1,"y":0.5},{"x":0,"y":1}],
          "gradientStops":[{"position":0,"color":{"r":1,"g":0,"b":0,"a":1}},
                           {"position":1,"color":{"r":0,"g":0,"b":1,"a":0.9995}}]})",
       node(R"({"kind":"linear","from":"#FF0000","to":"#0000FF","angle":0})")},
      // just below the line: an alpha byte, even when it rounds to FF
      {R"({"type":"GRADIENT_LINEAR","gradientStops":[{"color":{"r":0,"g":0,"b":1,"a":0.9985}}]})",
       node(R"({"kind":"linear","from":"#0000FFFF","to":"#0000FFFF","angle":0})")},
      {R"({"type":"GRADIENT_LINEAR","gradientHandlePositions":[{"x":0.5,"y":0},{"x":0.5,"y":1}],
          "gradientStops":[{"color":{"r":0,"g":0,"b":0,"a":0.5}},{"position":0.5,"color":{"r":1,"g":1,"b":1}},
                           {"position":1,"color":{"r":0,"g":1,"b":0,"a":0}}]})",
       node(R"({"kind":"linear","from":"#00000080","to":"#00FF0000","angle":90,
               "stops":[{"at":0,"color":"#00000080"},{"at":0.5,"color":"#FFFFFF"},{"at":1,"color":"#00FF0000"}]})")},
      {R"({"type":"GRADIENT_LINEAR","gradientHandlePositions":[{"x":0.5,"y":0}]})",
       node(R"({"kind":"linear","from":"#000000","to":"#000000","angle":0})")},
      {R"({"type":"GRADIENT_RADIAL","gradientHandlePositions":[{"x":0.5,"y":0.5},{"x":1,"y":0.5}],
          "gradientStops":[{"position":0,"color":{"r":1,"g":1,"b":1}},{"position":1,"color":{"r":0,"g":0,"b":0}}]})",
       node(R"({"kind":"radial","from":"#FFFFFF","to":"#000000","angle":0})")},
      {R"({"type":"GRADIENT_RADIAL","gradientHandlePositions":[{"x":0.5,"y":0.5},{"x":0.5,"y":1},{"x":1.25,"y":0.5}],
          "gradientStops":[{"position":0,"color":{"r":1,"g":1,"b":1}},{"position":1,"color":{"r":0,"g":0,"b":0}}]})",
       node(
           R"({"kind":"radial","from":"#FFFFFF","to":"#000000","angle":90,"center":[0.5,0.5],"size":[0.5,0.75],
               "stops":[{"at":0,"color":"#FFFFFF"},{"at":1,"color":"#000000"}]})")},
  };
  // In the last row the second handle lies 0.5 below the centre and the third 0.75 to its right,
  // which gives the size [0.5, 0.75] and the angle 90.
  for (const Case& c : cases)
    EXPECT_EQ(figma::design_gradient(json::parse(c.paint)), c.want) << c.paint;

  // As a shape's fill, the gradient keeps the node's opacity.
  const Translated t = translate(json{
      {"children",
       json::array({json::parse(
           R"({"type":"RECTANGLE","opacity":0.7,"fills":[{"type":"GRADIENT_RADIAL","opacity":0.1}]})")})}});
  ASSERT_EQ(t.items.size(), 1u);
  EXPECT_EQ(t.items[0].command["args"]["gradient"]["kind"], "radial");
  // A shape gets either "gradient" or "fill", never both, so the editor isn't left to choose
  // between them.
  EXPECT_FALSE(t.items[0].command["args"].contains("fill"));
  // The paint's own opacity of 0.1 isn't multiplied in, whereas a solid fill's opacity is.
  EXPECT_DOUBLE_EQ(t.items[0].opacity, 0.7);
}

TEST(DesignNodes, PictureRequestsStopAtThreeHundred) {
  json children = json::array();
  // 305 pictures go past the limit, and the TEXT added after them shows whether the walk carries
  // on once the limit is reached.
  for (int i = 0; i < 305; ++i)
    children.push_back({{"type", "VECTOR"}, {"id", "2:" + std::to_string(i)}});
  children.push_back({{"type", "TEXT"}, {"characters", "after"}});
  Translated t;
  // Two frames share one list: the second frame's pictures count on from the first's.
  figma::translate_design_children(json{{"children", json::array({children[0]})}}, fit2(), 0, 1,
                                   t.items, t.rasters);
  figma::translate_design_children(json{{"children", children}}, fit2(), 0, 1, t.items, t.rasters);
  // The first call requests 2:0, which leaves room for 299 more, 2:0 to 2:298. The vectors after
  // that get neither a request nor a placeholder, so the items are the 300 placeholders and the
  // text, 301 in all.
  EXPECT_EQ(t.rasters.size(), 300u);
  EXPECT_EQ(t.rasters.back().node_id, "2:298");
  EXPECT_EQ(t.items.size(), 301u);
  EXPECT_EQ(t.items.back().command["command"], "clip_add_text");
}

// ---------------------------------------------------------------------------------------------
// The import's own steps

TEST(DesignImportSteps, ReadingOrderAspectAndNames) {
  // The fields are y, x and id, in that order. "c" has the smallest x but still comes last, since
  // its y of 250 puts it in the second row. "a" and "f" are equal in both and must keep the order
  // of the list.
  std::vector<figma::FrameRef> frames = {{0, 300, "a"},   {150, 100, "b"}, {250, 0, "c"},
                                         {199, 100, "d"}, {10, 300, "e"},  {0.0, 300, "f"}};
  figma::sort_reading_order(frames);
  std::vector<std::string> order;
  for (const auto& f : frames) order.push_back(f.node_id);
  // Row 0 (y 0 to 200) left to right, equal x by y and equal y in list order, then row 1.
  EXPECT_EQ(order, (std::vector<std::string>{"b", "d", "a", "f", "e", "c"}));

  struct Aspect {
    double w, h;
    const char* want;
  };
  // 900 by 1000 is 0.9, midway between 4:5 and 1:1, and goes to 1:1. Shapes beyond either end take
  // the end, so 3:1 is 16:9 and 1:10 is 9:16. A height of zero gives 16:9 instead of a division by
  // zero.
  for (const Aspect& a :
       {Aspect{1080, 1920, "9:16"}, Aspect{1920, 1080, "16:9"}, Aspect{1080, 1080, "1:1"},
        Aspect{1080, 1350, "4:5"}, Aspect{900, 1000, "1:1"}, Aspect{100, 0, "16:9"},
        Aspect{3000, 1000, "16:9"}, Aspect{100, 1000, "9:16"}})
    EXPECT_EQ(figma::nearest_aspect(a.w, a.h), a.want) << a.w << "x" << a.h;

  struct Name {
    json frame;
    std::size_t index;
    std::string want;
  };
  // A slash becomes a space because titles are used in folder names such as "Figma/Intro", where
  // it separates levels. Runs of blanks, the no-break space included, shrink to one. The title is
  // cut to 60 characters and then trimmed again, so 59 letters followed by " y" end as 59. With
  // nothing left, the name is the index plus one: index 2 gives "Frame 3".
  const Name names[] = {
      {{{"name", "Intro"}}, 0, "Intro"},
      {{{"name", "a/b"}}, 0, "a b"},
      {{{"name", "  Big\t\n  idea\r\u00a0 two "}}, 1, "Big idea two"},
      {{{"name", std::string(70, 'x')}}, 0, std::string(60, 'x')},
      {{{"name", std::string(59, 'x') + " y"}}, 0, std::string(59, 'x')},
      {{{"name", " / "}}, 2, "Frame 3"},
      {{{"name", 5}}, 0, "Frame 1"},
      {json::object(), 3, "Frame 4"},
  };
  for (const Name& n : names)
    EXPECT_EQ(figma::frame_title(n.frame, n.index), n.want) << n.frame.dump();
}

TEST(DesignImportSteps, BeatRowsAndFolderNames) {
  const std::vector<json> frames = {{{"name", "One"}}, json::object(), {{"name", "Three"}}};
  std::vector<figma::ImportedLayer> layers(3);
  // Frame 1 has no layers here, so its row must still appear with a count of 0. Rows are made from
  // the frames and not from the layers.
  layers[0].frame_index = 0;
  layers[1].frame_index = 2;
  layers[2].frame_index = 2;
  // Each row starts one beat after the one before: 500,000 + 2 × 2,000,000 = 4,500,000 for the
  // third. A frame without a name gives null here, not the "Frame 2" that frame_title would make.
  const auto rows = figma::figma_frame_rows(frames, 0, 500'000, 2'000'000, layers);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], node(R"({"beat":1,"frame":"One","layers":1,"start_us":500000})"));
  EXPECT_EQ(rows[1], node(R"({"beat":2,"frame":null,"layers":0,"start_us":2500000})"));
  EXPECT_EQ(rows[2], node(R"({"beat":3,"frame":"Three","layers":2,"start_us":4500000})"));

  // Entries that aren't strings are skipped, and a null pointer or a value that isn't a list gives
  // an empty set, so a project without folders needs no special case.
  const json folders = node(R"(["Figma/Intro", 3, null, "Logos"])");
  EXPECT_EQ(figma::folder_name_set(&folders), (std::set<std::string>{"Figma/Intro", "Logos"}));
  const json not_list = node(R"({"a":"b"})");
  EXPECT_TRUE(figma::folder_name_set(&not_list).empty());
  EXPECT_TRUE(figma::folder_name_set(nullptr).empty());
}

// ---------------------------------------------------------------------------------------------
// Both tools on the file host

// A page of tall frames: "Intro" (a title, a card, a dot and a logo picture), "Outro" to its
// right in the same row (gradient background: none made; a text the editor refuses, skipped), a
// hidden draft, a rectangle that is no frame, and a second "Intro" a row below with one logo
// that renders and one that doesn't.
constexpr const char* kPage = R"({"type":"CANVAS","id":"0:1","children":[
  {"type":"FRAME","id":"1:8","name":"Intro","absoluteBoundingBox":{"x":0,"y":2100,"width":1080,"height":1920}},
  {"type":"FRAME","id":"1:6","name":"Outro","absoluteBoundingBox":{"x":1200,"y":100,"width":1080,"height":1920}},
  {"type":"FRAME","id":"1:7","name":"Draft","visible":false,"absoluteBoundingBox":{"x":0,"y":0}},
  {"type":"RECTANGLE","id":"9:9","name":"Loose"},
  {"type":"FRAME","id":"1:1","name":"Intro","absoluteBoundingBox":{"x":0,"y":0,"width":1080,"height":1920}}]})";

// The frames are 1080 by 1920, so Title at 108, 192 lies at 0.1, 0.1 of the canvas. Positions are
// absolute in the design and have to be taken from the frame's own corner: Thanks at x 1308 in a
// frame at 1200 is 108 in, again 0.1. Badge and Spark lie in a frame that starts at y 2100.
constexpr const char* kFrames = R"({"nodes":{
  "1:1":{"document":{"type":"FRAME","id":"1:1","name":"Intro",
    "absoluteBoundingBox":{"x":0,"y":0,"width":1080,"height":1920},
    "fills":[{"type":"SOLID","color":{"r":1,"g":1,"b":1,"a":1}}],
    "children":[
      {"type":"TEXT","id":"1:2","name":"Title","characters":"Hello",
       "absoluteBoundingBox":{"x":108,"y":192,"width":864,"height":192},
       "style":{"fontSize":64,"fontWeight":700,"fontFamily":"Inter","textAlignHorizontal":"CENTER"},
       "fills":[{"type":"SOLID","color":{"r":0,"g":0,"b":1,"a":1}}]},
      {"type":"RECTANGLE","id":"1:3","name":"Card","opacity":0.5,"cornerRadius":12,
       "absoluteBoundingBox":{"x":540,"y":960,"width":432,"height":384},
       "fills":[{"type":"SOLID","color":{"r":1,"g":0,"b":0,"a":1}}]},
      {"type":"ELLIPSE","id":"1:4","name":"Dot","absoluteBoundingBox":{"x":108,"y":1536,"width":216,"height":216},
       "fills":[{"type":"GRADIENT_LINEAR","gradientHandlePositions":[{"x":0,"y":0},{"x":1,"y":1}],
                 "gradientStops":[{"position":0,"color":{"r":1,"g":1,"b":0,"a":1}},
                                  {"position":1,"color":{"r":0,"g":1,"b":0,"a":1}}]}]},
      {"type":"VECTOR","id":"1:5","name":"Logo","absoluteBoundingBox":{"x":864,"y":96,"width":160,"height":120}}]}},
  "1:6":{"document":{"type":"FRAME","id":"1:6","name":"Outro",
    "absoluteBoundingBox":{"x":1200,"y":100,"width":1080,"height":1920},
    "fills":[{"type":"GRADIENT_LINEAR"}],
    "children":[{"type":"TEXT","id":"1:11","name":"  ","characters":"Thanks",
                 "absoluteBoundingBox":{"x":1308,"y":292,"width":864,"height":192}},
                {"type":"TEXT","id":"1:12","name":"Broken","characters":"Small","style":{"fontSize":-10}}]}},
  "1:8":{"document":{"type":"FRAME","id":"1:8","name":"Intro",
    "absoluteBoundingBox":{"x":0,"y":2100,"width":1080,"height":1920},
    "children":[{"type":"INSTANCE","id":"1:9","name":"Badge","absoluteBoundingBox":{"x":0,"y":2100,"width":108,"height":192}},
                {"type":"STAR","id":"1:10","name":"Spark","absoluteBoundingBox":{"x":0,"y":2100,"width":10,"height":10}}]}}}})";

// Adds a file host and a scripted design to the service fixture. The handler matches whole
// targets, so a request with another scale, other ids or another order of ids gets the 404 at its
// end and the test fails visibly.
class DesignTools : public DesignService {
 protected:
  DesignTools() {
    logo_ = png(40, 30);
    const std::string base = server_.base();
    // base is a local and is copied into the handler, while logo_ is read through this each time.
    // A test that calls server_.on() again replaces all of these answers.
    server_.on([this, base](const std::string& target) -> FakeResponse {
      const std::string files = std::string("/v1/files/") + kKey;
      if (target == files + "/nodes?ids=0:1")
        return {200, json{{"nodes", {{"0:1", {{"document", json::parse(kPage)}}}}}}.dump()};
      if (target == files + "/nodes?ids=1:1,1:6,1:8") return {200, kFrames};
      // The ids come from two different frames, which is why the pictures must be asked for
      // together. 1:10 has no address, so the layer Spark can't be placed and is counted as
      // skipped.
      if (target == std::string("/v1/images/") + kKey + "?ids=1:5,1:9,1:10&format=png&scale=2")
        return {200, json{{"images",
                           {{"1:5", base + "/pics/logo.png"},
                            {"1:9", base + "/pics/logo.png"},
                            {"1:10", nullptr}}}}
                         .dump()};
      if (target == std::string("/v1/images/") + kKey + "?ids=1:5&format=png&scale=3")
        return {200, json{{"images", {{"1:5", base + "/pics/logo.png"}}}}.dump()};
      if (target == std::string("/v1/images/") + kKey + "?ids=1:5&format=png&scale=4")
        return {200, json{{"images", {{"1:5", base + "/pics/logo.png"}}}}.dump()};
      // The test calls figma_frame_image for this node without a scale, so 3 is the value used
      // when none is given.
      if (target == std::string("/v1/images/") + kKey + "?ids=2:2&format=png&scale=3")
        return {200, R"({"images":{"2:2":null}})"};
      // A null node and an empty list of pages are both successful answers. The import has to
      // notice by itself that there is nothing in them to use.
      if (target == files + "/nodes?ids=4:4") return {200, R"({"nodes":{"4:4":null}})"};
      if (target == files + "?depth=2") return {200, R"({"document":{"children":[]}})"};
      // Nothing in this section can be imported: a rectangle, a hidden frame, and a frame inside a
      // group, which isn't reached because only direct children are looked at.
      if (target == files + "/nodes?ids=5:5")
        return {200, R"({"nodes":{"5:5":{"document":{"type":"SECTION","children":[
          {"type":"RECTANGLE","id":"5:6"},{"type":"FRAME","id":"5:7","visible":false},
          {"type":"GROUP","id":"5:8","children":[{"type":"FRAME","id":"5:9"}]}]}}}})"};
      // The node answers with the id 6:7 although 6:6 was asked for. The second request uses the
      // id from the document, and its empty answer leaves no frames to import.
      if (target == files + "/nodes?ids=6:6")
        return {200, R"({"nodes":{"6:6":{"document":{"type":"FRAME","id":"6:7"}}}})"};
      if (target == files + "/nodes?ids=6:7") return {200, R"({"nodes":{}})"};
      if (target == "/pics/logo.png") return {200, logo_, "image/png"};
      return {404, R"({"status":404,"err":"Not found"})"};
    });
  }

  // The node goes in unchanged, so a test can pass "1-5" or the escaped "1%3A5". The parameter
  // after it checks that the id ends at the '&'.
  static std::string link(std::string_view node) {
    return std::string("https://www.figma.com/design/") + kKey +
           "/Storyboard?node-id=" + std::string(node) + "&t=Ab1";
  }

  // Answers are gathered here for the token search at the end of the tests, so a tool called in
  // any other way would escape that search.
  json call(std::string_view name, json args = json::object()) {
    const json result = qm_mcp::dispatch::call_tool(host_, name, std::move(args));
    results_ += result.dump();
    return result;
  }
  // An ASSERT in a helper leaves only the helper. If the project can't be created the test itself
  // runs on, and its later checks fail as well.
  void open_project() { ASSERT_FALSE(is_error(call("project_new", {{"title", "Figma"}}))); }

  // The tree leaves through the capture, and the null the lambda returns only says that it
  // succeeded. With no project open the lambda isn't run and the result is null.
  json project() {
    json out;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      out = qm_core::rec::to_tree(d.project());
      return json(nullptr);
    });
    return out;
  }
  // These are the labels of the steps that can be undone. An undone step is no longer among them,
  // which the tests use to count what a call added.
  std::vector<std::string> undo_labels() {
    std::vector<std::string> out;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      for (const auto& step : d.undo_steps()) out.push_back(step.label);
      return json(nullptr);
    });
    return out;
  }

  std::string logo_;
  std::string results_;  // every answer the test saw
  // The base fixture is complete before this member is built, so the folder exists and the
  // environment already points into it.
  FileHost host_{tmp_.path() / "Projects", tmp_.path() / "Exports"};
};

// The clip with this label.
const json& clip_labelled(const json& project, std::string_view label) {
  // The first match wins when labels repeat. The result refers into the project passed in, so that
  // must be a named value that outlives it.
  for (const json& c : project["timeline"]["clips"])
    if (c.value("label", "") == label) return c;
  // A static null gives the function something to refer to when nothing matches. ADD_FAILURE
  // doesn't stop the test, so a caller has to check for null before it reads members.
  static const json none;
  ADD_FAILURE() << "no clip labelled " << label;
  return none;
}

// The member, or the text "absent".
json get(const json& value, std::string_view key) {
  // Returning a text keeps an absent member apart from one that is present and null, and lets a
  // comparison fail with a readable value instead of throwing.
  if (!value.is_object()) return "absent";
  const auto it = value.find(key);
  return it == value.end() ? json("absent") : *it;
}

// The times and values of one property's keys, in time order.
std::vector<std::pair<std::int64_t, double>> keys_of(const json& clip, std::string_view property) {
  // The keys are taken in the order the clip stores them and aren't sorted here, so the checks by
  // index also test that order.
  std::vector<std::pair<std::int64_t, double>> out;
  for (const json& k : clip.value("keyframes", json::array()))
    if (k["property"] == property)
      out.emplace_back(k["time"].get<std::int64_t>(), k["value"].get<double>());
  return out;
}

TEST_F(DesignTools, StoryboardBecomesBeatsOfEditableLayersInOneStep) {
  open_project();
  // Kept for the comparison after the undo, so it must be taken before the import.
  const json before = project();
  // What the import and its child processes write to standard error, the server's log.
  ::testing::internal::CaptureStderr();
  // The beat is in seconds and the start in microseconds, so three frames of 2 s from 1 s begin at
  // 1, 3 and 5 s.
  const json result = call("figma_import", {{"url", link("0-1")}, {"beat", 2}, {"start", 1000000}});
  // The capture is ended before the first ASSERT, which could otherwise leave the test with
  // standard error still redirected.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(is_error(result)) << result.dump();
  // The five layers of the first frame include its background. The two skipped are the text with a
  // font size of −10 and the picture the service didn't render. Only a frame with more than one
  // layer forms a group, so there is one.
  EXPECT_EQ(first_json(result), node(R"({"imported_frames":3,"aspect":"9:16",
    "beats":[{"beat":1,"frame":"Intro","start_us":1000000,"layers":5},
             {"beat":2,"frame":"Outro","start_us":3000000,"layers":1},
             {"beat":3,"frame":"Intro","start_us":5000000,"layers":1}],
    "layers":7,"groups":1,"skipped":2,
    "note":"Each frame is a beat; every element has a simple entrance. Direct the motion from here (recipes, keyframes, camera, transitions between beats)."})"));

  // The page, then the chosen frames in one request (reading order, the draft and the loose
  // rectangle left out), then the pictures of all frames in one request.
  const std::string files = std::string("/v1/files/") + kKey;
  // Badge and Logo were given the same picture address, and each is downloaded to a file of its
  // own, hence the last target twice.
  EXPECT_EQ(targets(),
            (std::vector<std::string>{
                files + "/nodes?ids=0:1", files + "/nodes?ids=1:1,1:6,1:8",
                std::string("/v1/images/") + kKey + "?ids=1:5,1:9,1:10&format=png&scale=2",
                "/pics/logo.png", "/pics/logo.png"}));

  const json p = project();
  EXPECT_EQ(p["aspect"], "9:16");
  ASSERT_EQ(p["timeline"]["clips"].size(), 7u);

  // Each element where the frame has it, for one beat from its frame's start.
  struct Want {
    const char* label;
    const char* track;
    std::int64_t start;
    json content;  // the members that matter
    // The place is x, y, width and height as fractions of the canvas.
    std::array<double, 4> rect;
    std::int64_t delay;  // of its entrance
    double opacity;      // after the entrance
  };
  // Entrances are staggered by 60 ms for each layer and start again at 0 in each frame, so Logo,
  // the fifth, waits 240 ms. The gradient behind Outro makes no layer, so Thanks is first there
  // and doesn't wait. Its name in the design is blank, so its label comes from its text.
  const Want wants[] = {
      {"Background",
       "shapes",
       1000000,
       node(R"({"type":"shape","shape":"rectangle","fill":"#FFFFFF"})"),
       {0, 0, 1, 1},
       0,
       1},
      {"Title",
       "titles",
       1000000,
       node(
           R"({"type":"text","text":"Hello","font":"Inter","size":64.0,"weight":700,"color":"#0000FF","align":"center"})"),
       {0.1, 0.1, 0.8, 0.1},
       60000,
       1},
      {"Card",
       "shapes",
       1000000,
       node(R"({"type":"shape","shape":"rectangle","fill":"#FF0000","corner_radius":12.0})"),
       {0.5, 0.5, 0.4, 0.2},
       120000,
       0.5},
      {"Dot",
       "shapes",
       1000000,
       node(
           R"({"type":"shape","shape":"ellipse","gradient":{"kind":"linear","from":"#FFFF00","to":"#00FF00","angle":45.0}})"),
       {0.1, 0.8, 0.2, 0.1125},
       180000,
       1},
      {"Logo",
       "images",
       1000000,
       node(R"({"type":"image","fit":"cover"})"),
       {0.8, 0.05, 160.0 / 1080, 0.0625},
       240000,
       1},
      {"Thanks",
       "titles",
       3000000,
       node(R"({"type":"text","text":"Thanks","size":24.0,"color":"#FFFFFF"})"),
       {0.1, 0.1, 0.8, 0.1},
       0,
       1},
      {"Badge",
       "images",
       5000000,
       node(R"({"type":"image","fit":"cover"})"),
       {0, 0, 0.1, 0.1},
       0,
       1},
  };
  for (const Want& w : wants) {
    const json& c = clip_labelled(p, w.label);
    // clip_labelled has already reported the failure. Going on to the next row keeps one absent
    // clip from hiding the results for the others.
    if (c.is_null()) continue;
    EXPECT_EQ(c["track"], w.track) << w.label;
    EXPECT_EQ(c["start"], w.start) << w.label;
    EXPECT_EQ(c["duration"], 2000000) << w.label;
    for (const auto& [key, value] : w.content.items())
      EXPECT_EQ(get(get(c, "content"), key), value) << w.label << " " << key;
    const json& t = c["transform"];
    const double got[4] = {t["x"].get<double>(), t["y"].get<double>(), t["width"].get<double>(),
                           t["height"].get<double>()};
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(got[i], w.rect[static_cast<std::size_t>(i)], 1e-6) << w.label << " rect " << i;
    // Fades in from its delay over 350 ms and rises by 2 % of the canvas over 600 ms.
    const auto fade = keys_of(c, "opacity");
    // Three keys are expected even when the delay is 0. The first two then both lie at time 0 with
    // the value 0, as for the background. ASSERT guards the indexing that follows.
    ASSERT_EQ(fade.size(), 3u) << w.label;
    EXPECT_EQ(fade[0], (std::pair<std::int64_t, double>{0, 0.0})) << w.label;
    EXPECT_EQ(fade[1], (std::pair<std::int64_t, double>{w.delay, 0.0})) << w.label;
    EXPECT_EQ(fade[2].first, w.delay + 350000) << w.label;
    // The fade ends at the layer's own opacity and not at 1, so the half-transparent Card stops at
    // 0.5.
    EXPECT_NEAR(fade[2].second, w.opacity, 1e-6) << w.label;
    const auto rise = keys_of(c, "y");
    ASSERT_EQ(rise.size(), 3u) << w.label;
    EXPECT_EQ(rise[1].first, w.delay) << w.label;
    EXPECT_EQ(rise[2].first, w.delay + 600000) << w.label;
    // A larger y is lower on the canvas, so starting 0.02 below the final place makes the layer
    // rise into it.
    EXPECT_NEAR(rise[0].second, w.rect[1] + 0.02, 1e-6) << w.label;
    EXPECT_NEAR(rise[2].second, w.rect[1], 1e-6) << w.label;
    // The first frame's layers form the group "Intro"; single-layer frames get none.
    if (std::string_view(w.label) == "Thanks" || std::string_view(w.label) == "Badge") {
      EXPECT_FALSE(c.contains("group")) << w.label;
    } else {
      EXPECT_EQ(get(get(c, "group"), "name"), "Intro") << w.label;
    }
  }

  // Both pictures, 40 × 30 as rendered, filed once into the frames' shared folder.
  ASSERT_EQ(p["media"].size(), 2u);
  for (const json& m : p["media"]) {
    EXPECT_EQ(m["kind"], "image");
    EXPECT_EQ(m["width"], 40);
    EXPECT_EQ(m["height"], 30);
    EXPECT_EQ(m["folder"], "Figma/Intro");
  }
  EXPECT_EQ(fs::path(p["media"][0]["path"].get<std::string>()).filename(), "1-5@2x.png");
  EXPECT_EQ(read_file(p["media"][0]["path"].get<std::string>()), logo_);
  // The parent is listed as a folder in its own right, before the one inside it.
  EXPECT_EQ(p["folders"], node(R"(["Figma","Figma/Intro"])"));

  // The imported lanes sit on top, in the order their clips came.
  EXPECT_EQ(p["timeline"]["stack"],
            node(R"([{"track":"screen","lane_index":0},{"track":"shapes","lane_index":0},
    {"track":"shapes","lane_index":1},{"track":"shapes","lane_index":2},{"track":"titles","lane_index":0},
    {"track":"images","lane_index":0}])"));

  // One step: undone, the project is as it was before.
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Import from Figma"});
  // A single undo has to take back the clips, media, folders, lanes and aspect together, since the
  // comparison covers the whole project tree.
  ASSERT_FALSE(is_error(call("history_undo")));
  EXPECT_EQ(project(), before);

  // The token went out in each API request's header and nowhere else.
  for (const auto& r : server_.requests())
    if (r.target.starts_with("/v1/")) {
      EXPECT_EQ(r.headers.at("x-figma-token"), kToken);
    }
  // results_ also holds the answer to the undo, and the log was captured around the import, the
  // call that talks to the service.
  EXPECT_EQ(results_.find(kToken), std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos);
}

TEST_F(DesignTools, OnATimelineWithClipsTheOptionsHold) {
  open_project();
  // One clip is enough for the timeline to count as in use, and then the project's aspect is left
  // alone unless set_aspect asks for the change.
  ASSERT_FALSE(
      is_error(call("clip_add_text", {{"text", "Before"}, {"start", 0}, {"duration", 1000000}})));
  struct Case {
    json args;
    const char* project_aspect;
    bool keyframes;
    bool grouped;
  };
  const Case cases[] = {
      // Not set on a timeline with clips, but still named; no entrances: the card keeps its
      // opacity as a value; no groups, no folders.
      {{{"animate", false}, {"group", false}}, "16:9", false, false},
      {{{"set_aspect", true}}, "9:16", true, true},
  };
  // Each round ends with an undo, so both cases start from the same project and the label lookups
  // can't find clips of the round before.
  for (const Case& c : cases) {
    json args = c.args;
    args["url"] = link("0-1");
    const json result = call("figma_import", args);
    ASSERT_FALSE(is_error(result)) << result.dump();
    const json answer = first_json(result);
    // The answer names the shape of the frames even in the first case, where the project itself
    // stays at 16:9.
    EXPECT_EQ(answer["aspect"], "9:16");
    EXPECT_EQ(answer["groups"], c.grouped ? 1 : 0);
    const json p = project();
    EXPECT_EQ(p.value("aspect", "16:9"), c.project_aspect) << args.dump();  // left out when 16:9
    const json& card = clip_labelled(p, "Card");
    EXPECT_EQ(card.contains("keyframes") && !card["keyframes"].empty(), c.keyframes) << args.dump();
    if (!c.keyframes) {
      // With no entrance there is no last key to hold the layer's opacity, so it has to be in the
      // transform.
      EXPECT_NEAR(card["transform"]["opacity"].get<double>(), 0.5, 1e-6);
      EXPECT_NEAR(clip_labelled(p, "Title")["transform"]["opacity"].get<double>(), 1, 1e-6);
    }
    // The group option governs both the clip group and the media folder, so the two checks share
    // one expected value.
    EXPECT_EQ(card.contains("group"), c.grouped) << args.dump();
    EXPECT_EQ(!p.value("folders", json::array()).empty(), c.grouped) << args.dump();
    // Default beat 2.5 s from 0.
    EXPECT_EQ(clip_labelled(p, "Badge")["start"], 5000000);
    ASSERT_FALSE(is_error(call("history_undo")));
  }
  // Only the clip the test placed itself is left as a step, so each import was one step and was
  // undone completely.
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Add text"});
}

TEST_F(DesignTools, RefusalsSayWhatIsWrong) {
  open_project();
  struct Case {
    const char* tool;
    json args;
    std::string message;
    // The number of requests shows how far a call got: 0 for arguments refused on the spot, 1 when
    // the first answer was no use, and 2 when the chosen frames couldn't be fetched.
    std::size_t requests;
  };
  // The type of each argument is checked before the link is used, so a wrong "animate" is refused
  // with no request although its link is good. Node 8:8 isn't known to the handler and gets its
  // 404, which arrives as the service's own message.
  const Case cases[] = {
      {"figma_import", json::object(), "url is required", 0},
      {"figma_import",
       {{"url", 5}},
       "figma_import: url: invalid type: integer `5`, expected a string",
       0},
      {"figma_import",
       {{"url", "https://www.figma.com/design/AbCdEfGhIjKl/x"}, {"animate", "no"}},
       "figma_import: animate: invalid type: string \"no\", expected a boolean",
       0},
      {"figma_import",
       {{"url", "https://example.com/design/AbCdEfGhIjKl/x"}},
       "that isn't a Figma file link",
       0},
      {"figma_import",
       {{"url", "https://www.figma.com/design/Short/x"}},
       "that isn't a Figma file link",
       0},
      {"figma_import", {{"url", link("4-4")}}, "that Figma node wasn't found", 1},
      {"figma_import", {{"url", link("8-8")}}, "Figma: Not found", 1},
      {"figma_import",
       {{"url", std::string("https://www.figma.com/design/") + kKey + "/Storyboard"}},
       "the file has no pages",
       1},
      {"figma_import",
       {{"url", link("5-5")}},
       "no frames there; link a frame, a section or a page of frames",
       1},
      {"figma_import", {{"url", link("6-6")}}, "no frames to import", 2},
      {"figma_frame_image",
       {{"url", std::string("https://www.figma.com/design/") + kKey + "/x"}},
       "link a frame or layer (a URL with node-id)",
       0},
      {"figma_frame_image", {{"url", "figma.com/x"}}, "that isn't a Figma file link", 0},
      {"figma_frame_image", {{"scale", 2}}, "url is required", 0},
      {"figma_frame_image", {{"url", link("2-2")}}, "Figma didn't render that node", 1},
  };
  for (const Case& c : cases) {
    // The server keeps its list across calls, so it is emptied to count the requests of this case
    // alone.
    server_.forget_requests();
    const json result = call(c.tool, c.args);
    ASSERT_TRUE(is_error(result)) << c.tool << " " << c.args.dump();
    EXPECT_EQ(first_text(result), c.message) << c.tool << " " << c.args.dump();
    EXPECT_EQ(server_.requests().size(), c.requests) << c.tool << " " << c.args.dump();
  }
  // After all the refusals the project must have no clip and no undo step: a refused import leaves
  // nothing half done.
  EXPECT_TRUE(project()["timeline"].value("clips", json::array()).empty());
  EXPECT_TRUE(undo_labels().empty());

  // Without a token nothing is asked of the service.
  ::unsetenv("FIGMA_TOKEN");
  server_.forget_requests();
  // The test keychain is empty, so with the variable unset there is no other place for a token to
  // come from. The link is a good one, which leaves the token as the only reason to refuse.
  for (const char* tool : {"figma_import", "figma_frame_image"}) {
    const json result = call(tool, {{"url", link("0-1")}});
    EXPECT_EQ(
        first_text(result),
        "Add a Figma personal access token in Settings › AI & Transcription › Providers (Figma › "
        "Settings › Security › Personal access tokens).");
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(results_.find(kToken), std::string::npos);
}

TEST_F(DesignTools, AtMostFortyFramesInReadingOrder) {
  open_project();
  // 45 frames listed bottom row first: frame i lies in row 44 − i.
  json page = {{"type", "SECTION"}, {"children", json::array()}};
  // Rows lie 300 apart and reading order groups by 200, so no two frames share a row. Components
  // and instances are mixed in because both count as frames.
  for (int i = 0; i < 45; ++i)
    page["children"].push_back({{"type", i % 2 ? "COMPONENT" : "INSTANCE"},
                                {"id", "3:" + std::to_string(i)},
                                {"absoluteBoundingBox", {{"x", 0}, {"y", (44 - i) * 300}}}});
  const std::string files = std::string("/v1/files/") + kKey;
  // The second request gets an empty list of nodes, which ends the import there. The test needs
  // only the ids that were asked for.
  server_.on([&](const std::string& target) -> FakeResponse {
    if (target == files + "/nodes?ids=3:3")
      return {200, json{{"nodes", {{"3:3", {{"document", page}}}}}}.dump()};
    return {200, R"({"nodes":{}})"};
  });
  const json result = call("figma_import", {{"url", link("3-3")}});
  EXPECT_EQ(first_text(result), "no frames to import");
  ASSERT_EQ(targets().size(), 2u);
  std::string want = files + "/nodes?ids=";
  // Frame 44 lies at y 0 and is read first. Counting down to 5 gives 40 ids, and the five lowest
  // frames, 3:4 to 3:0, are left out.
  for (int i = 44; i >= 5; --i) want += "3:" + std::to_string(i) + (i > 5 ? "," : "");
  EXPECT_EQ(targets()[1], want);
}

TEST_F(DesignTools, WithoutAnOpenProjectTheHostSaysSo) {
  // The host's own error is fetched first and compared with the tools' answers, so this test
  // doesn't depend on its wording. The lambda isn't expected to run.
  const qm_mcp::Answer host_says =
      host_.with_project([](qm_core::edit::Document&) -> qm_mcp::Answer { return json(); });
  ASSERT_FALSE(host_says.has_value());
  const json result = call("figma_import", {{"url", link("0-1")}});
  ASSERT_TRUE(is_error(result));
  EXPECT_EQ(first_text(result), host_says.error());
  const json picture = call("figma_frame_image", {{"url", link("1-5")}});
  ASSERT_TRUE(is_error(picture));
  EXPECT_EQ(first_text(picture), host_says.error());
}

TEST_F(DesignTools, OneFrameAsOnePicture) {
  open_project();
  struct Case {
    json args;
    std::int64_t start;
    const char* track;
  };
  // Scale 9 is rendered at 4; "start" is passed on, and without it media_add places the picture
  // where it places media: the first picture on an empty main track becomes its still there.
  const Case cases[] = {
      {{{"url", link("1-5")}, {"scale", 9}, {"start", 1500000}}, 1500000, "images"},
      {{{"url", link("1%3A5")}, {"scale", 4}}, 0, "images"}};
  // The second round runs on the project the first one left, with its picture still on the
  // timeline.
  for (const Case& c : cases) {
    server_.forget_requests();
    const json result = call("figma_frame_image", c.args);
    ASSERT_FALSE(is_error(result)) << result.dump();
    // Both spellings of the node id and both scales, 9 and 4, must lead to this one target. The
    // picture itself is fetched by a later request.
    EXPECT_EQ(targets().front(), std::string("/v1/images/") + kKey + "?ids=1:5&format=png&scale=4");
    const json added = first_json(result)["added_clip_ids"];
    ASSERT_EQ(added.size(), 1u);
    const json p = project();
    // The pointer refers into p, which has to stay alive until the last use of clip.
    const json* clip = nullptr;
    for (const json& x : p["timeline"]["clips"])
      if (x["id"] == added[0]) clip = &x;
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ((*clip)["track"], c.track) << c.args.dump();
    EXPECT_EQ((*clip)["start"], c.start) << c.args.dump();
    // The newest media entry is the last in the list, and the clip must point to it by id.
    const json& media = p["media"].back();
    EXPECT_EQ((*clip)["media_id"], media["id"]);
    EXPECT_EQ(fs::path(media["path"].get<std::string>()).filename(), "1-5@4x.png");
    // These are the measurements of the PNG the server sends, not the node's 160 by 120 multiplied
    // by the scale, so the size is read from the file.
    EXPECT_EQ(media["width"], 40);
    EXPECT_EQ(media["height"], 30);
  }
  EXPECT_EQ(results_.find(kToken), std::string::npos);
}

}  // namespace tools_figma_test
