#include "launch/launch.hpp"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "qm/core/text/utf8.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_desktop::launch {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint32_t> early_ends{0};

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string trimmed(std::string_view text) {
  return std::string(qm_core::text::utf8::trim_ascii_space(text));
}

// The count after a launch of `stamp` that found its own "launching" marker.
std::uint32_t next_early_ends(const fs::path& logs, const std::string& stamp) {
  auto text = read_text(logs / "early-ends");
  if (!text) return 1;
  const std::string line = trimmed(*text);
  const auto space = line.find(' ');
  if (space == std::string::npos || line.substr(0, space) != stamp) return 1;
  std::string_view digits = std::string_view(line).substr(space + 1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t count = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 1;
  return count == UINT32_MAX ? count : count + 1;
}

std::string thread_name() {
  char name[32] = {};
  if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0 || !name[0]) return "unnamed";
  return name;
}

fs::path& hook_logs() {
  static fs::path logs;
  return logs;
}

}  // namespace

std::string build_stamp() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  struct ::stat st{};
  if (::stat(self.c_str(), &st) != 0) return "";
  return std::to_string(st.st_mtim.tv_sec);
}

LaunchCheck check_launch(const fs::path& logs, const std::string& stamp) {
  std::error_code ec;
  fs::create_directories(logs, ec);
  const auto launching = read_text(logs / "launching");
  const bool unsettled = launching.has_value() || fs::exists(logs / "launching", ec);

  LaunchCheck check;
  if (launching && trimmed(*launching) == stamp) check.early_ends = next_early_ends(logs, stamp);
  if (check.early_ends != 0)
    write_text(logs / "early-ends", stamp + " " + std::to_string(check.early_ends));

  if (unsettled) {
    crash_log(logs, stamp, "the last launch ended in its first seconds: starting safe");
    write_text(logs / "safe-start", stamp);
    check.safe = true;
  } else if (auto safe = read_text(logs / "safe-start")) {
    check.safe = trimmed(*safe) == stamp;
  }
  write_text(logs / "launching", stamp);
  return check;
}

void launch_settled(const fs::path& logs) {
  std::error_code ec;
  fs::remove(logs / "launching", ec);
  fs::remove(logs / "early-ends", ec);
}

void crash_log(const fs::path& logs, const std::string& stamp, std::string_view message) {
  std::error_code ec;
  fs::create_directories(logs, ec);
  const fs::path file = logs / "crash.log";
  const auto size = fs::file_size(file, ec);
  const bool restart = !ec && size > 65536;
  std::ofstream out(file, std::ios::binary | (restart ? std::ios::trunc : std::ios::app));
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  out << fmt::format("{} build {} {}\n", now < 0 ? 0 : now, stamp, message);
}

LaunchCheck start_launch(const fs::path& logs) {
  const std::string stamp = build_stamp();
  const LaunchCheck check = check_launch(logs, stamp);
  early_ends.store(check.early_ends);
  hook_logs() = logs;
  // A fatal error (an exception nobody caught) leaves a line naming the thread.
  static std::terminate_handler previous = std::set_terminate([] {
    crash_log(hook_logs(), build_stamp(), "panic in thread " + thread_name() + " at terminate");
    if (previous) previous();
    std::abort();
  });
  std::thread([logs] {
    qm_engine::name_this_thread("qm-launch-settle");
    std::this_thread::sleep_for(std::chrono::seconds(30));
    launch_settled(logs);
  }).detach();
  return check;
}

std::uint32_t early_end_count() { return early_ends.load(); }

}  // namespace qm_desktop::launch
