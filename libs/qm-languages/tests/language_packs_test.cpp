/*
 * Exercises the language-pack store from download to removal, along with the curl fetch and the
 * checks beneath it. Tests that install first build a small site in a temporary folder: make_pack
 * writes and compresses a pack, entry_of describes it, and write_index signs the list. A
 * LanguagePacks then reads that site over HTTP, through a lambda, by file URL or by plain path.
 * The order counts, because an entry carries the size and digest of the compressed bytes, so a
 * changed pack needs a new entry and a newly signed index. The programs gzip, sha256sum, python3
 * and curl have to be installed.
 */
#include "qm/languages/language_packs.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/languages/curl_fetch.hpp"
#include "signing.hpp"

namespace qm_languages {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that can't be opened gives an empty string, which the wait for the server's port in Site
// relies on.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Makes missing parent folders and replaces an existing file. The stream is a temporary, so it is
// flushed and closed before the call returns and a program started next sees all the bytes.
void spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}
// Collects only the command's standard output. The exit status is dropped, so a command that fails
// shows up as missing or empty output in the caller.
std::string run(const std::string& command) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  char buffer[4096];
  // The null check sits in the loop's condition, so a failed popen skips the loop and gives an
  // empty string.
  for (std::size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
    out.append(buffer, n);
  // Waits for the shell to end, so a file made by a foreground command is complete when run
  // returns.
  if (f) ::pclose(f);
  return out;
}
// Keeps the shell from splitting a path at spaces; the path itself must not contain a single
// quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Owns a temporary folder for the length of a scope: made on construction, removed with everything
// in it on destruction.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp writes the chosen letters over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/qm-langs-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path); }
};

// A pack as the site serves it: gzip's and sha256sum's own output, the digest in capitals.
struct SitePack {
  json pack;
  // The index entry's size and digest are taken from these compressed bytes, not from the JSON
  // text.
  std::string gz;
  // With capitals here, an accepted pack also shows that the digest check doesn't depend on the
  // case of the hex digits.
  std::string sha;
};

// Leaves only <locale>.json.gz in the site folder, since gzip removes its input. A second call for
// the same locale replaces the served file, while a SitePack made earlier keeps its own bytes.
SitePack make_pack(const fs::path& site, json pack) {
  const std::string locale = pack["locale"];
  spit(site / (locale + ".json"), pack.dump());
  // -n keeps the name and time out of the gzip header, so equal JSON gives equal bytes; -f
  // overwrites the file of an earlier call.
  run("gzip -n -f " + quoted(site / (locale + ".json")));
  // The pack is moved from first, yet the paths still hold because locale is a separate copy.
  SitePack out{std::move(pack), slurp(site / (locale + ".json.gz")), ""};
  // sha256sum prints the digest and then the file name; the first 64 characters are the 32 bytes
  // in hex.
  out.sha = run("sha256sum " + quoted(site / (locale + ".json.gz"))).substr(0, 64);
  // toupper is undefined for negative values, hence the cast to unsigned char.
  for (char& c : out.sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A complete pack without platform texts. The default min_app lies below the program versions the
// tests use (0.2.0 and 1.0.0), so a pack is refused for its version only where a test asks for
// that.
json pack_json(std::string locale, std::uint32_t version, std::string min_app = "0.1.0") {
  return {{"locale", locale},
          {"name", "Français"},
          {"dir", "ltr"},
          {"packVersion", version},
          {"minApp", min_app},
          {"messages", {{"rail.library", "Bibliothèque"}, {"rail.assets", "Ressources"}}}};
}

// Copies the header fields from the pack, so index and header agree unless a test changes the
// entry afterwards.
json entry_of(const SitePack& p) {
  return {{"locale", p.pack["locale"]},
          {"name", p.pack["name"]},
          {"dir", p.pack["dir"]},
          {"packVersion", p.pack["packVersion"]},
          {"minApp", p.pack["minApp"]},
          {"size", p.gz.size()},
          {"sha256", p.sha}};
}

// Replaces the site's index with one that verifies under test_key(). Entries must be a JSON array,
// even for a single pack.
void write_index(const fs::path& site, const json& entries, int format = 1) {
  spit(site / "index.json",
       testing::signed_file(json{{"format", format}, {"packs", entries}}.dump()));
}

// The parsed key is dereferenced at once, so the signer's public text has to be a valid key.
PublicKey test_key() { return *public_key_from_base64(testing::test_signer().public_text()); }

// A folder served on 127.0.0.1 by python's own server, with the paths it was asked for.
// Whether something takes connections on the port.
bool listening(int port) {
  // No socket counts as nobody listening.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connecting is the whole probe: no request is sent, so it adds no line to the server's log.
  const bool taken = ::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
  ::close(fd);
  return taken;
}

// Runs the server as a background process for the life of the object. The constructor blocks until
// the port is known or about 30 seconds have passed (1500 rounds of 20 ms); port then stays 0,
// which a test can assert on. The destructor stops the server before the member root removes the
// folder under it.
struct Site {
  Folder root;
  // One requested path per line, appended by the script. It lies beside www, so it isn't part of
  // the served folder.
  fs::path log;
  // 0 until the server has printed its port, and left unchanged by stop() so that a test can still
  // probe it.
  int port = 0;
  // -1 means there is no process to stop.
  pid_t pid = -1;
  Site() {
    log = root.path / "requests.log";
    const fs::path script = root.path / "serve.py";
    // The script binds port 0, so the system picks a free one, and prints it. Paths under
    // /unsized/ get a body without Content-Length that ends when the connection closes; the slice
    // from 8 turns "/unsized/ten" into "/ten". That branch logs by hand because send_response_only
    // doesn't.
    spit(script, R"(import http.server, functools, sys
class H(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if not self.path.startswith('/unsized/'): return super().do_GET()
        self.log_message('')
        body = open(sys.argv[1] + self.path[8:], 'rb').read()
        self.send_response_only(200)
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True
    def log_message(self, *a):
        with open(sys.argv[2], 'a') as f: f.write(self.path + '\n')
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(H, directory=sys.argv[1]))
print(s.server_address[1], flush=True)
s.serve_forever()
)");
    fs::create_directories(root.path / "www");
    // The shell puts the server in the background and echoes its process id, the only thing run
    // reads. The server's output must go to files: if it held the pipe, run would wait for the
    // server to end.
    const std::string line =
        run("python3 " + quoted(script) + " " + quoted(root.path / "www") + " " + quoted(log) +
            " > " + quoted(root.path / "port") + " 2>/dev/null & echo $!");
    // stoi stops at the newline, and throws if the shell printed no id.
    pid = std::stoi(line);
    // Until the server has told its port (a generous deadline: a busy machine starts it late).
    for (int i = 0; i < 1500 && port == 0; ++i) {
      // The newline is the sign that the number is whole: a read that catches "431" of "43127\n"
      // is ignored and tried again.
      const std::string text = slurp(root.path / "port");
      if (!text.empty() && text.back() == '\n')
        port = std::stoi(text);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Site() { stop(); }
  // Ends the server and waits until its port refuses connections.
  void stop() {
    // A second call does nothing, so a test may stop the site early and leave the destructor to
    // run. The check also keeps -1 from kill, where it would mean every process the user may
    // signal.
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      // Waits at most about 30 seconds, 3000 rounds of 10 ms.
      for (int i = 0; i < 3000 && port > 0 && listening(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
  }
  fs::path www() const { return root.path / "www"; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
  // Counts the log lines equal to the whole path, leading slash included; with no log yet the
  // count is 0.
  int asked(std::string_view path) const {
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == path;
    return n;
  }
};

// Pins the command line word for word, then runs curl against a live server to check both ways a
// body can pass the limit.
TEST(LanguageCurl, FixedArgumentsAndTheLimitOfTheBody) {
  const auto https = curl_command("https://x.test/i", 262144);
  const std::vector<std::string> expected = {
      "curl",   "--silent",       "--show-error", "--fail",       "--location", "--proto",
      "=https", "--proto-redir",  "=https",       "--max-redirs", "5",          "--max-time",
      "60",     "--max-filesize", "262144"};
  EXPECT_EQ(https, expected);
  for (const char* url : {"http://x.test/i", "HTTPS://x.test/i"}) {
    const auto c = curl_command(url, 1);
    EXPECT_EQ(c[6], "=http,https") << url;
    EXPECT_EQ(c[8], "=https") << url;
  }

  Site site;
  ASSERT_GT(site.port, 0);
  spit(site.www() / "ten", "0123456789");
  // Without a length announced, the body is counted: exactly the limit is taken, a byte more isn't.
  EXPECT_EQ(curl_fetch(site.url() + "/unsized/ten", 10), "0123456789");
  EXPECT_EQ(curl_fetch(site.url() + "/unsized/ten", 9), std::unexpected(std::string("too large")));
  // A length announced past the limit, and a refused status: curl's own message, without its
  // newline, as curl itself prints it.
  const auto curl_says = [](const std::string& args) {
    // The order of the redirections matters: standard error goes to the pipe first, then standard
    // output is thrown away. The other way round, both would be lost.
    std::string text = run("curl --silent --show-error --fail " + args + " 2>&1 >/dev/null");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  };
  // The server announces 10 bytes for this file, so curl itself refuses it at a limit of 9.
  EXPECT_EQ(curl_fetch(site.url() + "/ten", 9),
            std::unexpected(curl_says("--max-filesize 9 " + site.url() + "/ten")));
  EXPECT_EQ(curl_fetch(site.url() + "/missing", 262144),
            std::unexpected(curl_says(site.url() + "/missing")));
  // Makes sure the comparison above is with a real HTTP failure (curl's exit code 22) and not
  // between two equal but unrelated texts.
  EXPECT_TRUE(curl_says(site.url() + "/missing").starts_with("curl: (22)"));
}

// Follows one pack through its whole life in a single cache folder. Each stage depends on the
// files left by the one before, so the steps can't be reordered.
TEST(LanguagePacks, InstalledOverHttpLoadedListedAndRemoved) {
  Site site;
  Folder cache;
  const SitePack fr = make_pack(site.www(), pack_json("fr", 4));
  write_index(site.www(), json::array({entry_of(fr)}));
  // The slash at the end is dropped from the source, as checked.json shows below. Program 0.2.0 is
  // new enough for the pack's 0.1.0.
  const LanguagePacks packs(cache.path / "languages", site.url() + "/", test_key(), "0.2.0");

  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  auto pack =
      packs.install("fr", [&](std::uint64_t d, std::uint64_t t) { reports.emplace_back(d, t); });
  ASSERT_TRUE(pack) << pack.error().text();
  EXPECT_EQ(pack->messages.at("rail.library"), "Bibliothèque");
  // Platform texts the pack doesn't have come out empty and are no error.
  EXPECT_TRUE(pack->windows.empty() && pack->linux.empty() && pack->source.empty());
  ASSERT_FALSE(reports.empty());
  // Progress opens at 0 with the total already known and closes with the full size.
  EXPECT_EQ(reports.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{fr.gz.size()}));
  EXPECT_EQ(reports.back(),
            std::make_pair(std::uint64_t{fr.gz.size()}, std::uint64_t{fr.gz.size()}));
  EXPECT_EQ(site.asked("/fr.json.gz"), 1);
  // The installed files are the site's bytes; no part file stays behind, no list files yet.
  EXPECT_EQ(slurp(cache.path / "languages" / "fr.json.gz"), fr.gz);
  // The pack has its own copy of the signed index, apart from the index.json that listing keeps,
  // so deleting the latter further down leaves the pack listed.
  EXPECT_EQ(slurp(cache.path / "languages" / "fr.index.json"), slurp(site.www() / "index.json"));
  EXPECT_FALSE(fs::exists(cache.path / "languages" / ".fr.json.gz.part"));
  EXPECT_FALSE(fs::exists(cache.path / "languages" / "checked.json"));

  EXPECT_EQ(packs.load("fr"), pack);
  // Nothing has been kept yet, so even an age of a day leads to a download here.
  auto rows = packs.list(86400);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  // The first 4 is the version on offer, the last 4 the version installed.
  EXPECT_EQ((*rows)[0], (LanguageRow{"fr", "Français", "ltr", 4, fr.gz.size(), 4}));
  // checked.json: compact, "at" then "source".
  const std::string checked = slurp(cache.path / "languages" / "checked.json");
  EXPECT_TRUE(checked.starts_with("{\"at\":")) << checked;
  EXPECT_TRUE(checked.ends_with(",\"source\":\"" + site.url() + "\"}")) << checked;

  // A day's age reads the kept index; 0 fetches again.
  const int asked = site.asked("/index.json");
  ASSERT_TRUE(packs.list(86400));
  EXPECT_EQ(site.asked("/index.json"), asked);
  ASSERT_TRUE(packs.list(0));
  EXPECT_EQ(site.asked("/index.json"), asked + 1);

  // No network: the kept index still lists; nothing kept and nothing installed: the download error.
  site.stop();
  // Without this, a server still running would make the next checks pass or fail for the wrong
  // reason.
  ASSERT_FALSE(listening(site.port)) << "the site is gone";
  ASSERT_TRUE(packs.list(0));
  // With the kept index gone, the row can only come from the installed pack.
  fs::remove(cache.path / "languages" / "index.json");
  rows = packs.list(0);
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0].installed, std::optional<std::uint32_t>(4));
  // Removing the pack takes away the last thing a list could be made from, so the download error
  // comes through.
  ASSERT_TRUE(packs.remove("fr"));
  EXPECT_EQ(packs.list(0).error().text(), "couldn't download index.json");
  EXPECT_EQ(packs.load("fr").error().kind, LanguageError::Kind::cache);
  EXPECT_TRUE(packs.remove("fr"));  // never installed is no failure
}

// Swaps curl for a function, which shows the exact URLs, limits and progress calls that pass
// between the store and its fetch.
TEST(LanguagePacks, AGivenFetchBringsTheIndexAndThePackInsteadOfCurl) {
  Folder site;
  Folder cache;
  const SitePack fr = make_pack(site.path, pack_json("fr", 2));
  write_index(site.path, json::array({entry_of(fr)}));
  std::vector<std::string> asked;
  bool answering = true;
  // Captures by reference, so changing answering later also changes the fetch the store already
  // holds.
  const LanguageFetch fetch =
      [&](const std::string& url, std::uint64_t limit,
          const LanguageProgress& progress) -> std::expected<std::string, std::string> {
    // Recorded before the failure check, so refused requests would count too.
    asked.push_back(url);
    if (!answering) return std::unexpected(std::string("no connection"));
    EXPECT_EQ(limit, url.ends_with("index.json") ? language_index_limit : language_pack_limit);
    // The part after the last slash is the file name: ".../languages/fr.json.gz" reads fr.json.gz
    // from the site folder.
    const std::string body = slurp(site.path / url.substr(url.rfind('/') + 1));
    // The caller may pass no progress function, hence the test before the call.
    if (progress) progress(body.size() / 2, 0);  // a server that names no length
    if (progress) progress(body.size(), 0);
    return body;
  };
  const LanguagePacks packs(cache.path / "languages", "https://packs.test/languages/", test_key(),
                            "0.2.0", fetch);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  auto pack =
      packs.install("fr", [&](std::uint64_t d, std::uint64_t t) { reports.emplace_back(d, t); });
  ASSERT_TRUE(pack) << pack.error().text();
  // The index comes first, since the pack's size and digest are taken from it.
  EXPECT_EQ(asked, (std::vector<std::string>{"https://packs.test/languages/index.json",
                                             "https://packs.test/languages/fr.json.gz"}));
  const std::uint64_t size = fr.gz.size();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), std::make_pair(std::uint64_t{0}, size));
  // The fetch said (size / 2, 0), but the caller sees the index's size as the total. The report is
  // searched for because its position isn't part of the contract.
  EXPECT_NE(std::find(reports.begin(), reports.end(), std::make_pair(size / 2, size)),
            reports.end());
  EXPECT_EQ(reports.back(), std::make_pair(size, size));
  EXPECT_EQ(slurp(cache.path / "languages" / "fr.json.gz"), fr.gz);
  // A fetch that fails is the store's download error.
  answering = false;
  ASSERT_TRUE(packs.remove("fr"));
  // The kept index has to go as well as the pack, or list would fall back on it. Removing a file
  // that isn't there is no error.
  fs::remove(cache.path / "languages" / "index.json");
  EXPECT_EQ(packs.list(0).error().text(), "couldn't download index.json");
}

// Freshness hangs on both age and source. The site changes between calls, and the number of rows
// tells which copy of the index was read.
TEST(LanguagePacks, TheKeptIndexIsFreshForItsSourceOnly) {
  Folder site, cache;
  const SitePack fr = make_pack(site.path, pack_json("fr", 1));
  write_index(site.path, json::array({entry_of(fr)}));
  const std::string location = "file://" + site.path.string() + "/";
  const LanguagePacks packs(cache.path, location, test_key(), "1.0.0");
  ASSERT_EQ(packs.base(), "file://" + site.path.string());
  // The first listing fills the cache with an index of one pack.
  ASSERT_EQ(packs.list(86400)->size(), 1u);

  // The site now offers a second pack (and one that needs a newer program).
  const SitePack de = make_pack(site.path, pack_json("de", 1));
  const SitePack ja = make_pack(site.path, pack_json("ja", 1, "9.0.0"));
  write_index(site.path, json::array({entry_of(fr), entry_of(de), entry_of(ja)}));
  EXPECT_EQ(packs.list(86400)->size(), 1u);  // fresh: the kept copy
  // The new index has three entries, but this program is 1.0.0, so "ja" is left out of the list;
  // installing it by name still says why.
  EXPECT_EQ(packs.list(0)->size(), 2u);  // "ja" needs 9.0.0
  EXPECT_EQ(packs.install("ja", {}).error().text(), "needs Quillmont 9.0.0 or later");

  // Another source makes the kept copy stale at once.
  write_index(site.path, json::array({entry_of(fr)}));
  // The same folder written as a plain path counts as another source. The kept copy has two usable
  // packs and the site now one, so a single row proves a new download.
  const LanguagePacks elsewhere(cache.path, site.path.string(), test_key(), "1.0.0");
  EXPECT_EQ(elsewhere.list(86400)->size(), 1u);
}

// Calls the two checking functions directly, with no store or cache, and compares the exact text
// of each refusal.
TEST(LanguagePacks, FilesThatFailTheirChecksAreRefusedWithTheirTexts) {
  Folder site;
  const PublicKey key = test_key();
  // Success is turned into the word "read", so accepted and refused files can be compared in the
  // same way.
  const auto index_error = [&](const std::string& envelope) {
    auto r = verify_language_index(envelope, key);
    return r ? std::string("read") : r.error().text();
  };
  const auto payload = [](json entries, int format = 1) {
    return json{{"format", format}, {"packs", entries}}.dump();
  };
  const SitePack fr = make_pack(site.path, pack_json("fr", 4));
  json en = entry_of(fr);
  // Only the locale is wrong in this copy. One bad entry refuses the whole index, though the entry
  // before it is good.
  en["locale"] = "en_US";
  EXPECT_EQ(index_error(testing::signed_file(payload(json::array(), 2))),
            "bad language file: index format 2");
  EXPECT_EQ(index_error(testing::signed_file(payload(json::array({entry_of(fr), en})))),
            "bad language file: locale en_US");
  // The signature is genuine for this payload but made with the other key.
  EXPECT_EQ(index_error(testing::envelope(payload(json::array()),
                                          testing::other_signer().sign(payload(json::array())))),
            "index.json isn't signed with the language-pack key");
  EXPECT_EQ(index_error(testing::signed_file(payload(json::array({entry_of(fr)})))), "read");

  struct Case {
    const char* name;
    json pack;
    // Laid over the entry after it was derived from the pack, which lets the index and the pack's
    // header disagree.
    json entry_change;
    // "read" means accepted; "bad member" is a marker for which only the start of the message is
    // compared.
    std::string expected;
  } cases[] = {
      {"header version differs",
       pack_json("fr", 3),
       {{"packVersion", 4}},
       "bad language file: the pack's header doesn't match the index"},
      {"direction in capitals",
       [] {
         // Pack and entry both say "LTR", so it is the value that is refused and not a mismatch.
         auto p = pack_json("fr", 4);
         p["dir"] = "LTR";
         return p;
       }(),
       {{"dir", "LTR"}},
       "bad language file: direction LTR"},
      {"needs a newer program",
       pack_json("fr", 4, "3.0.0"),
       {{"minApp", "3.0.0"}},
       "needs Quillmont 3.0.0 or later"},
      {"no messages",
       [] {
         auto p = pack_json("fr", 4);
         p.erase("messages");
         return p;
       }(),
       json::object(), "bad member"},
      {"texts for the platforms",
       [] {
         auto p = pack_json("fr", 4);
         p["linux"] = {{"b", "2"}, {"a", "1"}};
         p["source"] = "s";
         return p;
       }(),
       json::object(), "read"},
  };
  for (auto& c : cases) {
    // Each case overwrites the site's fr.json.gz; fr still holds the first pack's bytes in memory
    // for the check after the loop.
    const SitePack p = make_pack(site.path, c.pack);
    json entry = entry_of(p);
    for (auto& [k, v] : c.entry_change.items()) entry[k] = v;
    LanguageEntry e{entry["locale"], entry["name"], entry["dir"],   entry["packVersion"],
                    entry["minApp"], entry["size"], entry["sha256"]};
    auto r = check_language_pack(p.gz, e, "1.0.0");
    const std::string got = r ? "read" : r.error().text();
    if (c.expected == "bad member") {
      EXPECT_TRUE(got.starts_with("bad language file: ")) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.name;
    }
    if (r && std::string(c.name) == "texts for the platforms") {
      EXPECT_EQ(r->linux, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
      EXPECT_EQ(r->source, "s");
    }
  }

  // One byte changed in the file.
  LanguageEntry e{"fr", "Français", "ltr", 4, "0.1.0", fr.gz.size(), fr.sha};
  std::string changed = fr.gz;
  changed[changed.size() / 2] ^= 1;
  EXPECT_EQ(check_language_pack(changed, e, "1.0.0").error().text(),
            "the pack doesn't match the index");

  // Exactly the decompressed limit reads; one byte more is too large.
  for (std::size_t extra : {0u, 1u}) {
    json p = pack_json("fr", 4);
    p["messages"] = {{"pad", ""}};
    // Measures the JSON around an empty text. Each 'x' then adds exactly one byte, as it needs no
    // escape: with 120 bare bytes and a limit of 1000, 880 letters would reach the limit and 881
    // pass it.
    const std::size_t bare = p.dump().size();
    p["messages"]["pad"] = std::string(language_unpacked_limit - bare + extra, 'x');
    ASSERT_EQ(p.dump().size(), language_unpacked_limit + extra);
    const SitePack big = make_pack(site.path, p);
    LanguageEntry be{"fr", "Français", "ltr", 4, "0.1.0", big.gz.size(), big.sha};
    auto r = check_language_pack(big.gz, be, "1.0.0");
    if (extra == 0) {
      EXPECT_TRUE(r) << r.error().text();
    } else {
      EXPECT_EQ(r.error().text(), "bad language file: the pack is too large");
    }
  }
}

// Compares the cached files byte for byte after each refusal, to show that a failed update changes
// nothing.
TEST(LanguagePacks, ATamperedOrForeignDownloadLeavesTheLastGoodPackAndIndex) {
  Folder site, cache;
  const SitePack fr = make_pack(site.path, pack_json("fr", 4));
  write_index(site.path, json::array({entry_of(fr)}));
  const LanguagePacks packs(cache.path, site.path.string(), test_key(), "1.0.0");
  ASSERT_TRUE(packs.install("fr", {}));
  // Listing is what puts index.json in the cache, so it must come before the snapshot below.
  ASSERT_TRUE(packs.list(0));
  const std::string kept_index = slurp(cache.path / "index.json");
  const std::string kept_pack = slurp(cache.path / "fr.json.gz");

  // An index signed with another key: listing falls back to the kept one, installing says why.
  const std::string foreign = json{{"format", 1}, {"packs", json::array({entry_of(fr)})}}.dump();
  spit(site.path / "index.json", testing::envelope(foreign, testing::other_signer().sign(foreign)));
  auto rows = packs.list(0);
  ASSERT_TRUE(rows) << rows.error().text();
  EXPECT_EQ((*rows)[0].installed, std::optional<std::uint32_t>(4));
  EXPECT_EQ(packs.install("fr", {}).error().text(),
            "index.json isn't signed with the language-pack key");
  EXPECT_EQ(slurp(cache.path / "index.json"), kept_index);

  // A newer pack whose file lost a byte on the way: refused, the installed one still loads.
  const SitePack fr5 = make_pack(site.path, pack_json("fr", 5));
  // The index is signed for the intact version 5 before the broken file takes its place, so the
  // digest in it no longer fits what is served.
  write_index(site.path, json::array({entry_of(fr5)}));
  std::string broken = fr5.gz;
  broken[broken.size() / 2] ^= 1;
  spit(site.path / "fr.json.gz", broken);
  EXPECT_EQ(packs.install("fr", {}).error().text(), "the pack doesn't match the index");
  EXPECT_EQ(slurp(cache.path / "fr.json.gz"), kept_pack);
  auto loaded = packs.load("fr");
  ASSERT_TRUE(loaded) << loaded.error().text();
  // Version 4 is still in use although the index offers 5.
  EXPECT_EQ(loaded->pack_version, 4u);
}

// A tag becomes part of file names such as fr.json.gz, so its form is checked strictly: two or
// three letters, then non-empty parts joined by hyphens. "abcdefghi" has nine letters, one more
// than a part of a language tag may have.
TEST(LanguagePacks, LocaleTagsAndABuildWithoutAKey) {
  struct Case {
    const char* tag;
    bool fine;
  } cases[] = {{"fr", true},
               {"pt-BR", true},
               {"zh-Hant-TW", true},
               {"gsw", true},
               {"sr-Latn-2018", true},
               {"", false},
               {"en_US", false},
               {"e", false},
               {"engl", false},
               {"pt-", false},
               {"pt--BR", false},
               {"1a", false},
               {"de-abcdefghi", false},
               {"fr/..", false}};
  for (const auto& c : cases) {
    const auto r = check_locale_tag(c.tag);
    EXPECT_EQ(r.has_value(), c.fine) << c.tag;
    if (!c.fine) {
      // The message repeats the tag as given, so for the empty tag it ends in the space after
      // "locale".
      EXPECT_EQ(r.error().text(), std::string("bad language file: locale ") + c.tag);
    }
  }

  Folder cache;
  // The contents are no valid pack or index, so the key error below shows that the missing key is
  // reported ahead of any fault in them.
  spit(cache.path / "fr.json.gz", "x");
  spit(cache.path / "fr.index.json", "x");
  const LanguagePacks packs(cache.path, cache.path.string(), std::nullopt, "1.0.0");
  EXPECT_EQ(packs.list(0).error().text(), "no language-pack key in this build");
  EXPECT_EQ(packs.load("fr").error().text(), "no language-pack key in this build");
  EXPECT_EQ(packs.install("fr", {}).error().text(), "no language-pack key in this build");
  // Removing verifies nothing, so it works without a key; it does check the tag.
  EXPECT_TRUE(packs.remove("fr"));
  EXPECT_FALSE(fs::exists(cache.path / "fr.json.gz") || fs::exists(cache.path / "fr.index.json"));
  EXPECT_EQ(packs.remove("pt_BR").error().text(), "bad language file: locale pt_BR");
}

}  // namespace
}  // namespace qm_languages
