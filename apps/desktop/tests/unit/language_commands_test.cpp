// Language packs from the window: the answers' JSON, a current pack kept without a download,
// progress sent once per report, the store's failures as "language.unavailable", and installs
// and removals taking turns.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/progress_events.hpp"
#include "commands/updates/language_commands.hpp"
#include "qm/core/folders.hpp"
#include "signing.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using qm_languages::LanguagePacks;

// Returns what the shell command prints on standard output. The exit status is not looked at, and
// a failed popen gives an empty string, so callers notice a failure only by the text. Callers put
// paths in single quotes, which a path containing one would break.
std::string run(const std::string& command) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  char buffer[4096];
  for (std::size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
    out.append(buffer, n);
  if (f) ::pclose(f);
  return out;
}
// A file that can't be opened reads as empty, which lets the port poll below call this before the
// file has been written.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A site folder of packs made by gzip and digested by sha256sum, with its signed index.
struct PackSite {
  fs::path dir;
  json entries = json::array();
  explicit PackSite(fs::path d) : dir(std::move(d)) { fs::create_directories(dir); }
  // Adds a pack or replaces the one for the same locale: writes the message file, compresses it,
  // and renews its index row and the whole index. Adding "fr" 5 after "fr" 4 keeps the row's place
  // in the list.
  void add(const std::string& locale, std::uint32_t version, const std::string& hello) {
    const json pack = {
        {"locale", locale},  {"name", locale + " name"},
        {"dir", "ltr"},      {"packVersion", version},
        {"minApp", "0.0.1"}, {"messages", {{"rail.settings", hello}, {"a.first", "1"}}}};
    const fs::path raw = dir / (locale + ".json");
    std::ofstream(raw) << pack.dump();
    // -n keeps the file name and time out of the archive, and -f overwrites the .gz of an earlier
    // version. gzip removes the plain file afterwards.
    run("gzip -n -f '" + raw.string() + "'");
    const fs::path gz = dir / (locale + ".json.gz");
    // Size and digest describe the compressed file, the one that is downloaded. sha256sum prints
    // 64 hex digits and then the file name, so the rest is cut off.
    json e = {{"locale", locale},
              {"name", locale + " name"},
              {"dir", "ltr"},
              {"packVersion", version},
              {"minApp", "0.0.1"},
              {"size", fs::file_size(gz)},
              {"sha256", run("sha256sum '" + gz.string() + "'").substr(0, 64)}};
    for (auto& row : entries)
      if (row["locale"] == locale) row = e;
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const json& r) { return r["locale"] == locale; }))
      entries.push_back(e);
    // The index is signed as one text, so any changed row means signing and writing all of it
    // again.
    std::ofstream(dir / "index.json")
        << qm_languages::testing::signed_file(json{{"format", 1}, {"packs", entries}}.dump());
  }
};

qm_languages::PublicKey test_key() {
  return *qm_languages::public_key_from_base64(qm_languages::testing::test_signer().public_text());
}

// Keys in the order the text has them. The ordered type matters: plain json would sort them and
// hide a wrong order.
std::vector<std::string> keys_of(const std::string& text) {
  std::vector<std::string> out;
  const ordered_json parsed = ordered_json::parse(text);
  for (const auto& [k, v] : parsed.items()) out.push_back(k);
  return out;
}

// Gives "code: message" for a failure, with an empty part where a key is missing, and "answered"
// for a success so that a mismatch reads clearly in the test output.
std::string error_text(const commands::Result& r) {
  if (r) return "answered";
  return r.error().value.value("code", std::string()) + ": " +
         r.error().value.value("message", std::string());
}

// Reads the shell's whole event list each time, so the counts in a test add up over all its
// installs.
std::vector<json> progress_events(testing::TestApp& t) {
  std::vector<json> out;
  for (const auto& e : t.shell.events())
    if (e.name == "language:progress") out.push_back(e.payload);
  return out;
}

TEST(LanguageCommands, AnswersInTheirOrderAndACurrentPackIsNotFetchedAgain) {
  testing::TestApp t;
  PackSite site(t.base / "site");
  site.add("fr", 4, "Réglages");
  site.add("de", 2, "Einstellungen");
  // The site's address may be a plain folder, as here, or an http address, as in the turn-taking
  // test below.
  const LanguagePacks store(t.base / "data" / "languages", site.dir.string(), test_key(), "1.0.0");

  const auto installed =
      commands::install_language(store, "fr", app::LanguageProgress(*t.app, "fr"));
  ASSERT_TRUE(installed) << error_text(installed);
  ASSERT_TRUE(installed->text);
  EXPECT_EQ(keys_of(*installed->text),
            (std::vector<std::string>{"locale", "name", "dir", "packVersion", "minApp", "source",
                                      "messages", "windows", "linux"}));
  const json pack = json::parse(*installed->text);
  EXPECT_EQ(pack["messages"]["rail.settings"], "Réglages");
  EXPECT_TRUE(installed->text->find("\"a.first\"") <
              installed->text->find("\"rail.settings\""));  // byte order
  // A local site reports the whole file, and the store's closing report repeats it: one event.
  const std::uint64_t size = fs::file_size(site.dir / "fr.json.gz");
  EXPECT_EQ(progress_events(t),
            (std::vector<json>{{{"locale", "fr"}, {"done", 0}, {"total", size}},
                               {{"locale", "fr"}, {"done", size}, {"total", size}}}));

  const auto listed = commands::list_languages(store, false);
  ASSERT_TRUE(listed && listed->text);
  const json rows = json::parse(*listed->text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(listed->text->starts_with(
      "[{\"locale\":\"fr\",\"name\":\"fr name\",\"dir\":\"ltr\",\"packVersion\":4,"))
      << *listed->text;
  // Rows follow the index order, fr and then de. Only fr has been installed, so de has null in
  // place of a version.
  EXPECT_EQ(rows[0]["installed"], 4);
  EXPECT_TRUE(rows[1]["installed"].is_null());

  // The index still offers version 4: the kept pack, no event, and the site's file untouched.
  fs::remove(site.dir / "fr.json.gz");
  // With the pack gone from the site a download could not succeed, so this answer has to come from
  // the cache folder.
  const auto again = commands::install_language(store, "fr", app::LanguageProgress(*t.app, "fr"));
  ASSERT_TRUE(again) << error_text(again);
  EXPECT_EQ(json::parse(*again->text), pack);
  EXPECT_EQ(progress_events(t).size(), 2u);
  EXPECT_EQ(json::parse(*commands::load_language(store, "fr")->text), pack);

  // A newer version in the index is downloaded (force lists it at once).
  site.add("fr", 5, "Paramètres");
  ASSERT_TRUE(commands::list_languages(store, true));
  const auto newer = commands::install_language(store, "fr", app::LanguageProgress(*t.app, "fr"));
  ASSERT_TRUE(newer) << error_text(newer);
  EXPECT_EQ(json::parse(*newer->text)["messages"]["rail.settings"], "Paramètres");
  EXPECT_GT(progress_events(t).size(), 2u);

  // The store's failures.
  EXPECT_EQ(error_text(commands::install_language(store, "it", {})),
            "language.unavailable: no pack for it");
  // "de" is in the index but was never installed, and loading does not fetch it. Only the first 36
  // characters, the fixed part, are compared.
  EXPECT_EQ(error_text(commands::load_language(store, "de")).substr(0, 36),
            "language.unavailable: language cache");
  EXPECT_EQ(error_text(commands::remove_language(store, "pt_BR")),
            "language.unavailable: bad language file: locale pt_BR");
  // Removing a pack that isn't there counts as success, while the malformed locale above is
  // refused.
  EXPECT_TRUE(commands::remove_language(store, "de"));  // never installed
  ASSERT_TRUE(commands::remove_language(store, "fr"));
  EXPECT_FALSE(fs::exists(t.base / "data" / "languages" / "fr.json.gz"));

  // The program's own store: "languages" in the data folder, the key the build carries.
  const LanguagePacks own = commands::language_store_open();
  EXPECT_EQ(own.cache_folder(), qm_core::folders::data_dir() / "languages");
  EXPECT_EQ(own.base(), "http://127.0.0.1:9/languages");
  // Only a build without a catalogue key can be checked for this message, so the call is skipped
  // when there is one.
  if (!qm_languages::builtin_catalogue_key()) {
    const auto r = t.call("language_list", {{"force", nullptr}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.value.value("message", ""), "no language-pack key in this build") << r.value.dump();
  }
  // A string is refused where the command wants a flag.
  const auto bad = t.call("language_list", {{"force", "yes"}});
  EXPECT_FALSE(bad.ok);
}

// A site that holds back every pack it is asked for (noting it in "asked") until a file "go" is
// there, so that installs overlap unless they take turns.
struct SlowSite {
  fs::path dir;
  int port = 0;
  pid_t pid = -1;
  // Writes the server script beside the site folder and starts it. Port 0 lets the system pick a
  // free port, which the script prints into a file. If none turns up within ten seconds the port
  // stays 0, and the test has to check for that. Only .gz requests are held, so the index is
  // answered at once, and each request has its own thread.
  explicit SlowSite(fs::path d) : dir(std::move(d)) {
    const fs::path script = dir.parent_path() / "slow.py";
    std::ofstream(script) << R"(import http.server, functools, os, sys, time
held = os.path.dirname(os.path.abspath(sys.argv[1]))
class H(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.endswith('.gz'):
            with open(os.path.join(held, 'asked'), 'a') as f: f.write(self.path + '\n')
            while not os.path.exists(os.path.join(held, 'go')): time.sleep(0.01)
        super().do_GET()
    def log_message(self, *a): pass
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(H, directory=sys.argv[1]))
print(s.server_address[1], flush=True)
s.serve_forever()
)";
    const fs::path port_file = dir.parent_path() / "port";
    // The shell puts the server in the background and prints its process id. The server's own
    // output must go elsewhere: if it kept the pipe open, run would read on until the server
    // ended.
    pid = std::stoi(run("python3 '" + script.string() + "' '" + dir.string() + "' > '" +
                        port_file.string() + "' 2>/dev/null & echo $!"));
    (void)testing::wait_until(
        [&] {
          const std::string text = slurp(port_file);
          // The number counts only once its newline is there; otherwise a half-written 41 of 4123
          // could be taken for the port.
          if (!text.empty() && text.back() == '\n') port = std::stoi(text);
          return port != 0;
        },
        std::chrono::seconds(10));
  }
  // The server loops forever, so it has to be ended by signal.
  ~SlowSite() { ::kill(pid, SIGTERM); }
};

TEST(LanguageCommands, InstallsAndRemovalsTakeTurns) {
  testing::TestApp t;
  PackSite site(t.base / "www");
  site.add("fr", 1, "Réglages");
  site.add("de", 1, "Einstellungen");
  SlowSite server(site.dir);
  ASSERT_GT(server.port, 0);
  const LanguagePacks store(t.base / "languages", "http://127.0.0.1:" + std::to_string(server.port),
                            test_key(), "1.0.0");

  // Guards the list below, which three threads append to.
  std::mutex lock;
  std::vector<std::string> seen;  // locales of events and "removed"/"installed" marks, in order
  const auto note = [&](std::string what) {
    std::lock_guard hold(lock);
    seen.push_back(std::move(what));
  };
  const auto sink = [&](const std::string& locale) {
    // The locale is copied because the parameter is gone once sink returns, while the callback is
    // used throughout the install.
    return [&, locale](std::uint64_t, std::uint64_t) { note(locale); };
  };
  // The French install holds the site's answer while the German one and the removal come.
  std::thread first([&] {
    EXPECT_TRUE(commands::install_language(store, "fr", sink("fr")));
    note("fr installed");
  });
  // The outcome is kept and checked later instead of asserted here: returning from the test with
  // an unjoined thread would end the whole process.
  const bool fetching =
      testing::wait_until([&] { return fs::exists(site.dir.parent_path() / "asked"); });
  // Started only after the site has been asked for the French pack, so the first install already
  // holds the turn.
  std::thread second([&] {
    EXPECT_TRUE(commands::install_language(store, "de", sink("de")));
    note("de installed");
  });
  // If the step before failed, this wait is skipped and doesn't run into its own time limit.
  const bool one_waits =
      fetching && testing::wait_until([] { return commands::language_changes_waiting() == 1; });
  std::thread removal([&] {
    EXPECT_TRUE(commands::remove_language(store, "fr"));
    note("fr removed");
  });
  const bool both_wait =
      one_waits && testing::wait_until([] { return commands::language_changes_waiting() == 2; });
  // Written whatever the waits gave, since the held request, and with it all three joins, depends
  // on it.
  std::ofstream(site.dir.parent_path() / "go") << "go";
  EXPECT_TRUE(fetching) << "the French pack is asked for";
  EXPECT_TRUE(one_waits) << "the German install waits for its turn";
  EXPECT_TRUE(both_wait) << "the removal waits for its turn";
  first.join();
  second.join();
  removal.join();
  // Each install's events come together; the removal waits for the install running when it came.
  ASSERT_GE(seen.size(), 6u);
  // Index of the first match, or the list's size if there is none.
  const auto at = [&](const std::string& s) {
    return std::find(seen.begin(), seen.end(), s) - seen.begin();
  };
  // Index of the last match. base() points one past the element found from the back, hence the
  // minus one: in "fr", "fr", "fr installed" the last "fr" gives base 2 and index 1. No match
  // gives -1.
  const auto last_of = [&](const std::string& s) {
    return std::find(seen.rbegin(), seen.rend(), s).base() - seen.begin() - 1;
  };
  EXPECT_LT(last_of("fr"), at("fr installed"));
  EXPECT_LT(at("fr installed"), at("fr removed"));
  // No German event may fall between the French ones, as it could if both downloads ran at once.
  EXPECT_LT(last_of("fr"), at("de"));
  EXPECT_LT(last_of("de"), at("de installed"));
  // The order of the two waiting changes is left open. Either way the French file is gone and the
  // German one stays.
  EXPECT_FALSE(fs::exists(t.base / "languages" / "fr.json.gz"));
  EXPECT_TRUE(fs::exists(t.base / "languages" / "de.json.gz"));
}

}  // namespace
}  // namespace qm_desktop
