#include "qm/mcp/server/app_process.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <csignal>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

#include "qm/core/text/utf8.hpp"
#include "qm/mcp/server/link_paths.hpp"

namespace qm_mcp::bridge {

std::optional<std::uint32_t> parse_pid_text(std::string_view text) {
  if (!qm_core::text::utf8::valid(text)) return std::nullopt;
  text = qm_core::text::utf8::trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint32_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return pid;
}

bool process_alive(std::uint32_t pid) {
  // 0 and ids beyond pid_t would name a process group or every process to kill(2).
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

std::optional<std::int64_t> process_start_seconds(std::uint32_t pid) {
  std::ifstream stat_in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat_in || !std::getline(stat_in, line)) return std::nullopt;
  // The command name in parentheses may hold spaces; the fields count from its closing one.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return std::nullopt;
  unsigned long long start_ticks = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), start_ticks);
  if (ec != std::errc() || end != field.data() + field.size() || start_ticks == 0)
    return std::nullopt;
  std::ifstream boot_in("/proc/stat");
  std::int64_t boot = 0;
  for (std::string key; boot_in >> key;) {
    if (key == "btime") {
      boot_in >> boot;
      break;
    }
    boot_in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (boot <= 0 || ticks <= 0) return std::nullopt;
  return boot + static_cast<std::int64_t>(start_ticks / static_cast<unsigned long long>(ticks));
}

bool app_process_alive() {
  const auto path = pid_file_path();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  auto pid = parse_pid_text(text);
  if (!pid || !process_alive(*pid)) return false;
  // A program that ended without taking its pid file away leaves an id the system hands out
  // again: a process that began after the file was written can't be the one that wrote it.
  struct stat file_stat{};
  if (::stat(path.c_str(), &file_stat) != 0) return true;
  const auto started = process_start_seconds(*pid);
  return !started || *started <= static_cast<std::int64_t>(file_stat.st_mtime) + 2;
}

}  // namespace qm_mcp::bridge
