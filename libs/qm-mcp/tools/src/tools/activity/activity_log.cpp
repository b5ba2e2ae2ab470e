#include "qm/mcp/tools/activity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::activity {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::uintmax_t trim_above = 1048576;
constexpr std::size_t kept_lines = 2000;

// Appends and trims of this process take turns, so a trim never drops an entry of another
// thread written between its read and its rename.
std::mutex log_mutex;

std::uint64_t now_seconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

bool read_utf8(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  out = s.str();
  return qm_core::text::utf8::valid(out);
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A file descriptor closed when it goes.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The bytes of `fd` from `from` to its end.
bool read_from(int fd, off_t from, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, from);
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    from += n;
  }
}

// A log past 1 MiB is cut to its last lines on a thread of its own, one at a time: the call whose
// entry took it past answers without waiting for the log to be read and written again, nor for
// the disk to free the old file. Entries appended meanwhile are carried over.
struct Trims {
  std::mutex mutex;
  std::condition_variable done;
  bool running = false;
  std::function<void()> hook;
};
// Never destroyed: a trim may still run as the process ends.
Trims& trims() {
  static Trims* t = new Trims;
  return *t;
}

void trim(const fs::path& p) {
  // Read without holding up the appends: only whole lines count, and what comes after them is
  // carried over below.
  std::string content;
  {
    const Fd log(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (log.fd < 0 || !read_from(log.fd, 0, content)) return;
  }
  content.resize(content.rfind('\n') == std::string::npos ? 0 : content.rfind('\n') + 1);
  if (!qm_core::text::utf8::valid(content)) return;
  const auto lines = lines_of(content);
  if (lines.size() <= kept_lines) return;
  std::string kept;
  for (std::size_t i = lines.size() - kept_lines; i < lines.size(); ++i) {
    kept += lines[i];
    kept += '\n';
  }
  fs::path temporary = p;
  temporary.replace_extension("jsonl.tmp");
  const Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  // On the disk before the rename, which would otherwise write it out then.
  if (out.fd < 0 || !write_all(out.fd, kept) || ::fdatasync(out.fd) != 0) return;
  if (const std::function<void()> hook = [] {
        std::lock_guard lock(trims().mutex);
        return trims().hook;
      }())
    hook();
  // Held past the rename, so the old file's blocks are freed once the appends go on.
  std::optional<Fd> old;
  {
    std::lock_guard lock(log_mutex);
    old.emplace(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    std::string since;
    struct stat st{};
    if (old->fd < 0 || ::fstat(old->fd, &st) != 0 ||
        static_cast<std::uintmax_t>(st.st_size) < content.size() ||
        !read_from(old->fd, static_cast<off_t>(content.size()), since) || !write_all(out.fd, since))
      return;
    std::error_code ec;
    fs::rename(temporary, p, ec);
  }
}

void trim_beside(const fs::path& p) {
  Trims& t = trims();
  {
    std::lock_guard lock(t.mutex);
    if (t.running) return;
    t.running = true;
  }
  const auto trim_and_end = [p] {
    trim(p);
    Trims& t = trims();
    {
      std::lock_guard lock(t.mutex);
      t.running = false;
    }
    t.done.notify_all();
  };
  try {
    std::thread(trim_and_end).detach();
  } catch (const std::system_error&) {
    // No room for a thread: the next append past the size tries again.
    std::lock_guard lock(t.mutex);
    t.running = false;
  }
}

}  // namespace

fs::path log_path() {
  if (const char* v = std::getenv("QM_ACTIVITY_FILE")) return v;
  return data_dir() / "agent-activity.jsonl";
}

std::uint64_t whole_ms(std::chrono::nanoseconds d) {
  if (d.count() < 0) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return static_cast<std::uint64_t>(ms);
}

void append(const json& entry) {
  const fs::path p = log_path();
  std::lock_guard lock(log_mutex);
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string line = dispatch::compact_json(entry);
  line += '\n';
  write_all(fd, line);
  struct stat st{};
  const bool past = ::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > trim_above;
  ::close(fd);
  if (past) trim_beside(p);
}

void settle() {
  Trims& t = trims();
  std::unique_lock lock(t.mutex);
  t.done.wait(lock, [&] { return !t.running; });
}

void set_trim_hook(std::function<void()> hook) {
  std::lock_guard lock(trims().mutex);
  trims().hook = std::move(hook);
}

std::vector<std::string> arg_names(const json& args) {
  std::vector<std::string> out;
  if (!args.is_object()) return out;
  for (const auto& [key, value] : args.items()) out.push_back(text::first_chars(key, 40));
  return out;
}

void record_call(const ActivityCall& call) {
  json args = json::array();
  // Key order is byte order, and a cut keeps it: the names come sorted.
  if (call.args)
    for (auto& name : arg_names(*call.args)) {
      if (args.size() == 20) break;
      args.push_back(std::move(name));
    }
  json entry = json::object();
  entry["agent"] = text::first_chars(call.agent, 60);
  entry["args"] = std::move(args);
  entry["at"] = now_seconds();
  entry["category"] = std::string(revision::tool_category(call.tool));
  entry["kind"] = "call";
  entry["ms"] = call.ms;
  entry["ok"] = call.ok;
  entry["place"] = std::string(call.place);
  entry["tool"] = text::first_chars(call.tool, 60);
  append(entry);
}

void record_script(std::string_view agent, std::string_view label, std::uint64_t calls, bool ok,
                   std::string_view end, std::uint64_t ms,
                   const std::vector<std::string>& not_undone) {
  json entry = json::object();
  entry["agent"] = text::first_chars(agent, 60);
  entry["at"] = now_seconds();
  entry["calls"] = calls;
  entry["end"] = std::string(end);
  entry["kind"] = "script";
  entry["label"] = text::first_chars(label, 100);
  entry["ms"] = ms;
  entry["not_undone"] = not_undone;
  entry["ok"] = ok;
  append(entry);
}

std::vector<json> recent(std::size_t limit) {
  std::vector<json> out;
  if (limit == 0) return out;
  std::string content;
  {
    std::lock_guard lock(log_mutex);
    if (!read_utf8(log_path(), content)) return out;
  }
  const auto lines = lines_of(content);
  for (auto it = lines.rbegin(); it != lines.rend() && out.size() < limit; ++it) {
    json value = json::parse(*it, nullptr, false);
    if (value.is_discarded()) continue;
    out.push_back(std::move(value));
  }
  return out;
}

void clear() {
  std::error_code ec;
  fs::remove(log_path(), ec);
}

}  // namespace qm_mcp::activity
