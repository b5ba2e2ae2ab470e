/*
 * Tells whether the app is running by reading the process id in its pid file and probing that
 * process. An unreadable file, malformed text or an id out of range all count as not running.
 */
#include "qm/mcp/server/app_process.hpp"

#include <charconv>
#include <climits>
#include <csignal>
#include <fstream>
#include <iterator>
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
  // Digits alone can still overflow: "4294967296" is one past the 32-bit range and gives none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return pid;
}

bool process_alive(std::uint32_t pid) {
  // 0 and ids beyond pid_t would name a process group or every process to kill(2).
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  // Signal 0 delivers nothing; kill only checks that the process exists and may be signalled.
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

bool app_process_alive() {
  std::ifstream in(pid_file_path(), std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  auto pid = parse_pid_text(text);
  return pid && process_alive(*pid);
}

}  // namespace qm_mcp::bridge
