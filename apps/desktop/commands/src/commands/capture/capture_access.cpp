/*
 * Answers whether the input devices can be read, what kind of desktop session runs and which
 * folder a file dialog opens in. Input access is tried for real by opening an event device; when
 * that fails, the user is looked up in the "input" group, first in /etc/group and then through
 * `id`. The parsing helpers work on their arguments alone, and the bodies gather the environment,
 * file text and program output for them. Nothing is kept between calls.
 */
#include "commands/capture/capture_access.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <pwd.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/folders.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace access {

namespace {

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Empty pieces are kept, so field positions hold: "a::b" cut at ':' gives "a", "" and "b", and an
// empty text gives one empty piece. The views point into the text behind `s`, which must outlive
// them.
std::vector<std::string_view> split(std::string_view s, char at) {
  std::vector<std::string_view> out;
  for (std::size_t from = 0;;) {
    const std::size_t to = s.find(at, from);
    out.push_back(
        s.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    if (to == std::string_view::npos) return out;
    from = to + 1;
  }
}

// An input event device under /dev/input can be opened for reading.
bool input_devices_open() {
  DIR* dir = ::opendir("/dev/input");
  if (!dir) return false;
  bool opened = false;
  while (const dirent* e = ::readdir(dir)) {
    if (std::string_view(e->d_name).rfind("event", 0) != 0) continue;
    const int fd =
        ::open((std::string("/dev/input/") + e->d_name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      opened = true;
      break;
    }
  }
  ::closedir(dir);
  return opened;
}

// Runs `id` without a shell, so the name stays one plain argument. Given a name, `id` looks the
// groups up afresh instead of printing this process's own, which may be older. Nullopt when it
// cannot be started or exits with a failure.
std::optional<std::string> id_groups(const std::string& user) {
  gchar* out = nullptr;
  gint status = 0;
  const gchar* argv[] = {"id", "-Gn", user.c_str(), nullptr};
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &out, nullptr, &status, nullptr))
    return std::nullopt;
  std::string text = out ? out : "";
  // Freed before the exit status is checked, so the failing return does not leak it.
  g_free(out);
  if (!g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  return qm_core::text::utf8::lossy(text);
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace

// A set WAYLAND_DISPLAY wins even when DISPLAY is set too. A session type other than the two known
// ones falls through to DISPLAY: "tty" with ":0" gives "x11", and "tty" without a display gives
// "none".
std::string session_type(const char* wayland, const char* session, const char* display) {
  if (wayland && *wayland) return "wayland";
  if (session) {
    const std::string s = lower_ascii(session);
    if (s == "x11" || s == "wayland") return s;
  }
  return display && *display ? "x11" : "none";
}

// For "input:x:104:ana,ben" the fourth field is "ana,ben", so "ben" is found. A user whose primary
// group is "input" need not stand in that list, which is why the caller also asks `id`.
bool listed_in_input_group(std::string_view group_file, std::string_view user) {
  for (std::string_view line : split(group_file, '\n')) {
    const auto fields = split(trim(line), ':');
    if (fields.size() < 4 || fields[0] != "input") continue;
    for (std::string_view member : split(fields[3], ','))
      if (trim(member) == user) return true;
  }
  return false;
}

// Compares whole words, so "ana input video" matches and "ana inputs" does not.
bool input_among_groups(std::string_view out) {
  std::size_t at = 0;
  while (at < out.size()) {
    while (at < out.size() && is_space(out[at])) ++at;
    std::size_t end = at;
    while (end < out.size() && !is_space(out[end])) ++end;
    if (out.substr(at, end - at) == "input") return true;
    at = end;
  }
  return false;
}

}  // namespace access

Result permissions_status(CaptureAccessContext&) {
  // No camera companion program ships on this platform: camera and microphone count as granted
  // (the page asks for them itself); key and click capture need the input devices.
  return Answer::json_text(fmt::format(
      R"({{"screen":"granted","camera":"granted","microphone":"granted","accessibility":"{}"}})",
      access::input_devices_open() ? "granted" : "ask"));
}

Result permission_request(CaptureAccessContext&) { return Answer{true}; }

Result input_access_status(CaptureAccessContext&) {
  const std::string session = access::session_type(
      std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"), std::getenv("DISPLAY"));
  const bool allowed = access::input_devices_open();
  // Devices that open settle both answers. Otherwise `listed` may be true while `allowed` is
  // false, as when the user was added to the group after logging in: running processes keep the
  // groups they started with.
  bool listed = allowed;
  if (!listed) {
    const char* user = access::env("USER");
    if (!user) user = access::env("LOGNAME");
    if (user) {
      std::ifstream in("/etc/group", std::ios::binary);
      const std::string groups =
          in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
      listed = in && access::listed_in_input_group(groups, user);
      if (!listed) {
        const auto out = access::id_groups(user);
        listed = out && access::input_among_groups(*out);
      }
    }
  }
  return Answer::json_text(fmt::format(R"({{"session":{},"allowed":{},"listed":{}}})",
                                       json(session).dump(), allowed ? "true" : "false",
                                       listed ? "true" : "false"));
}

Result dialog_dir(CaptureAccessContext& c) {
  std::error_code ec;
  // The last folder is used only while it still exists; otherwise `kind` decides, and an unknown
  // kind ends at the home folder.
  if (const auto* last = c.args.get<std::string>("last"); last && fs::is_directory(*last, ec))
    return Answer{qm_core::text::utf8::lossy(*last)};
  const std::string& kind = c.args.at<std::string>("kind");
  const auto special = [](GUserDirectory which) -> std::optional<fs::path> {
    if (const char* d = g_get_user_special_dir(which)) return fs::path(d);
    return std::nullopt;
  };
  std::optional<fs::path> folder;
  if (kind == "code" || kind == "pictures") {
    folder = base::pictures_dir();
  } else if (kind == "media") {
    folder = qm_core::folders::videos_dir();
  } else if (kind == "brand" || kind == "presets" || kind == "downloads") {
    folder = special(G_USER_DIRECTORY_DOWNLOAD);
  } else if (kind == "projects") {
    folder = c.state.library_folder();
    if (folder->empty()) folder.reset();
  } else if (kind == "export") {
    const auto setting = c.settings.get("export.folder");
    if (setting && setting->is_string() && fs::path(setting->get<std::string>()).is_absolute())
      folder = fs::path(setting->get<std::string>());
    else
      folder = qm_core::folders::videos_dir() / "Quillmont" / "Exports";
  }
  if (!folder) {
    if (const char* home = std::getenv("HOME"))
      folder = fs::path(home);
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
      folder = fs::path(pw->pw_dir);
    else
      folder = fs::path("/");
  }
  // A failure here is not reported: the path is answered either way.
  fs::create_directories(*folder, ec);
  return Answer{qm_core::text::utf8::lossy(folder->string())};
}

}  // namespace qm_desktop::commands
