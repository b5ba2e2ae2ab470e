// The voice-over generator's voice list: the engine's name is checked exactly, the system speech
// program's listing and the voice service's answer become voice records, and without a key the
// service is not asked. The service is a stand-in on this computer that keeps the key it got.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "commands/tools/voice_list.hpp"
#include "support/test_app.hpp"

extern char** environ;

namespace qm_desktop {
namespace {

using nlohmann::json;

// Sets a variable for the test's length.
struct Env {
  Env(const char* name, const std::string& value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    ::setenv(name, value.c_str(), 1);
  }
  ~Env() {
    if (was_)
      ::setenv(name_, was_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> was_;
};

// A voice service on 127.0.0.1: GET /v1/voices answers two voices and a broken item when the
// key header is "k-123", 401 with its "detail" otherwise; each key it got is written to `log`.
struct StandIn {
  explicit StandIn(const std::filesystem::path& dir) {
    const auto script = dir / "voices.py";
    std::ofstream(script) << R"py(import http.server, json, sys
log = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        key = self.headers.get("xi-api-key", "")
        open(log, "a").write(key + "\n")
        if self.path != "/v1/voices" or key != "k-123":
            body = json.dumps({"detail": {"status": "invalid_api_key", "message": "Invalid API key"}}).encode()
            self.send_response(401)
        else:
            body = json.dumps({"voices": [{"voice_id": "v1", "name": "Rachel", "labels": {}},
                                          {"name": "no id"}, {"voice_id": "v2", "name": "Adam"}]}).encode()
            self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a): pass
s = http.server.HTTPServer(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
)py";
    log = dir / "keys.log";
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string a0 = "python3", a1 = script.string(), a2 = log.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    EXPECT_EQ(::posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char ch;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    url = "http://127.0.0.1:" + line;
  }
  ~StandIn() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  std::string keys() const {
    std::ifstream in(log);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  pid_t pid = 0;
  std::filesystem::path log;
  std::string url;
};

TEST(VoiceList, EnginesByTheirExactNamesAndTheServiceOnlyWithAKey) {
  testing::TempDir dir;
  StandIn service(dir.path());
  const Env host("QM_ELEVENLABS_API_URL", service.url);
  const Env no_keychain("QM_NO_KEYCHAIN", "1");
  ::unsetenv("ELEVENLABS_API_KEY");
  testing::TestApp t;

  for (const char* engine : {"System", "elevenlabs ", "", "espeak"}) {
    const auto r = t.call("voice_list", {{"engine", engine}});
    ASSERT_FALSE(r.ok) << engine;
    EXPECT_EQ(r.value, json({{"kind", "internal"}, {"message", "unknown engine"}})) << engine;
  }
  EXPECT_EQ(t.ok("voice_list", {{"engine", "elevenlabs"}}), json::array())
      << "no key, nothing asked";
  EXPECT_EQ(service.keys(), "");

  {
    const Env key("ELEVENLABS_API_KEY", "k-123");
    EXPECT_EQ(
        t.ok("voice_list", {{"engine", "elevenlabs"}}),
        json::parse(
            R"([{"id":"v1","name":"Rachel","locale":null},{"id":"v2","name":"Adam","locale":null}])"));
  }
  {
    const Env key("ELEVENLABS_API_KEY", "wrong");
    const auto r = t.call("voice_list", {{"engine", "elevenlabs"}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.value["message"], "Invalid API key");
  }
  EXPECT_EQ(service.keys(), "k-123\nwrong\n") << "the key went as the service's header";

  // No speech program on the path: no system voices.
  {
    const Env path("PATH", dir.path().string());
    EXPECT_EQ(t.ok("voice_list", {{"engine", "system"}}), json::array());
  }
}

TEST(VoiceList, TheSpeechProgramsListingBecomesVoices) {
  // As espeak-ng --voices lays it out: a heading, then priority, language, age/gender, name,
  // file and other languages; a short line is skipped.
  const std::string listing =
      "Pty Language       Age/Gender VoiceName          File                 Other Languages\n"
      " 5  af              --/M      Afrikaans          gmw/af\n"
      " 2  en-gb           --/M      English_(Great_Britain) gmw/en            (en 2)\n"
      " 5  broken\n"
      " 5  pt-BR           --/M      Portuguese_(Brazil) roa/pt-BR         (pt 5)\n";
  EXPECT_EQ(commands::system_voices_from(listing), json::parse(R"j([
    {"id":"af","name":"Afrikaans","locale":"af"},
    {"id":"en-gb","name":"English (Great Britain)","locale":"en-gb"},
    {"id":"pt-BR","name":"Portuguese (Brazil)","locale":"pt-BR"}])j"));
  EXPECT_EQ(commands::system_voices_from(""), json::array());
}

}  // namespace
}  // namespace qm_desktop
