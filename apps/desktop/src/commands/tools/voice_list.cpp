/*
 * Lists the voices a speech engine offers, in one shape for both engines: an id, a name and a
 * locale. For the system engine it finds an espeak program on the PATH, runs it and reads the
 * table it prints; for the online one it fetches the account's voices over HTTP with the stored
 * key. The two parsers are kept apart from the running and fetching, so they work on text or JSON
 * alone. An engine that isn't set up gives an empty list, while one that fails gives an error.
 */
#include "commands/tools/voice_list.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "app/app.hpp"
#include "net/http_client.hpp"
#include "secrets/providers.hpp"

extern char** environ;

namespace qm_desktop::commands {

namespace {

using nlohmann::json;

std::optional<std::filesystem::path> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const auto candidate = std::filesystem::path(dir) / name;
    // A directory can pass the X_OK test too, so the candidate must also be a regular file.
    if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// The program's standard output (its exit status is not looked at); the system's text when it
// can't be started.
std::expected<std::string, std::string> output_of(const std::filesystem::path& program, const std::string& arg) {
  int out[2];
  // Close-on-exec keeps the child from inheriting the pipe's own two descriptors; the copy that
  // dup2 makes as descriptor 1 stays open in it.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string first = program.string(), second = arg;
  char* argv[] = {first.data(), second.data(), nullptr};
  pid_t pid = 0;
  const int started = ::posix_spawn(&pid, first.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // posix_spawn returns the error number itself, so started is put into words here, not errno.
  if (started != 0) {
    ::close(out[0]);
    return std::unexpected(std::string(std::strerror(started)));
  }
  std::string text;
  char buffer[4096];
  // Reads to the end before waiting for the child: a child with more output than the pipe holds
  // would block on writing and never exit. The end comes only because the parent has closed its
  // own write end above.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return text;
}

std::string elevenlabs_host() {
  const char* v = std::getenv("QM_ELEVENLABS_API_URL");
  std::string host = v ? v : "";
  // An unset or blank variable means the public service. Otherwise trailing slashes and spaces are
  // cut, as the caller adds a path that starts with a slash.
  if (host.find_first_not_of(" \t\r\n") == std::string::npos) return "https://api.elevenlabs.io";
  while (!host.empty() && (host.back() == '/' || host.back() == ' ')) host.pop_back();
  return host;
}

std::expected<json, std::string> account_voices(const std::string& key) {
  net::Request request;
  request.url = elevenlabs_host() + "/v1/voices";
  request.timeout = std::chrono::seconds(30);
  // 16 << 20 is 16777216 bytes, or 16 MiB.
  request.max_bytes = 16ull << 20;
  request.headers = {"xi-api-key: " + key, "Accept: application/json"};
  auto got = net::get(request);
  if (!got) return std::unexpected(got.error().message);
  if (got->status < 200 || got->status >= 300) {
    auto said = json::parse(got->body, nullptr, false);
    // The service's own explanation is preferred, whether "detail" is a string or an object with a
    // "message"; failing both, the status number is reported.
    if (said.is_object() && said.contains("detail")) {
      const auto& d = said["detail"];
      if (d.is_string()) return std::unexpected(d.get<std::string>());
      if (d.is_object() && d.value("message", json()).is_string()) return std::unexpected(d["message"].get<std::string>());
    }
    return std::unexpected("The voice service answered " + std::to_string(got->status) + ".");
  }
  auto answer = json::parse(got->body, nullptr, false);
  if (answer.is_discarded()) return std::unexpected(std::string("The voice service's answer isn't JSON."));
  return account_voices_from(answer);
}

}  // namespace

json system_voices_from(std::string_view listing) {
  json out = json::array();
  std::istringstream lines{std::string(listing)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream columns(line);
    std::vector<std::string> c;
    for (std::string w; columns >> w;) c.push_back(w);
    // Columns are split at white space and the first four are needed. A row "5 en-gb M
    // English_(Great_Britain) gmw/en" gives id and locale "en-gb" and the name "English (Great
    // Britain)"; shorter rows are skipped.
    if (c.size() < 4) continue;
    std::string name = c[3];
    for (char& ch : name)
      if (ch == '_') ch = ' ';
    out.push_back({{"id", c[1]}, {"name", name}, {"locale", c[1]}});
  }
  return out;
}

json account_voices_from(const json& answer) {
  json out = json::array();
  if (!answer.is_object() || !answer.contains("voices") || !answer["voices"].is_array()) return out;
  for (const auto& v : answer["voices"]) {
    // An entry without a text id and a text name is passed over, and the rest of the list is kept.
    if (!v.is_object() || !v.contains("voice_id") || !v["voice_id"].is_string() || !v.contains("name") ||
        !v["name"].is_string())
      continue;
    out.push_back({{"id", v["voice_id"]}, {"name", v["name"]}, {"locale", nullptr}});
  }
  return out;
}

Result voice_list(Context& c) {
  const auto& engine = c.args.at<std::string>("engine");
  if (engine == "system") {
    auto program = on_path("espeak-ng");
    if (!program) program = on_path("espeak");
    if (!program) return json::array();
    auto listing = output_of(*program, "--voices");
    if (!listing) return reject(app::app_error_internal(listing.error()));
    return system_voices_from(*listing);
  }
  if (engine == "elevenlabs") {
    const auto* provider = secrets::provider_from_id("elevenlabs");
    const auto key = provider ? secrets::provider_key(*provider, c.app.secrets()) : std::nullopt;
    // No stored key is not an error: the list is just empty.
    if (!key) return json::array();
    auto voices = account_voices(*key);
    if (!voices) return reject(app::app_error_internal(voices.error()));
    return *voices;
  }
  return reject(app::app_error_internal("unknown engine"));
}

}  // namespace qm_desktop::commands
