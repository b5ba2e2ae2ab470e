#include "qm/mcp/server/app_process.hpp"

#include <array>
#include <charconv>
#include <climits>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "qm/core/text/utf8.hpp"
#include "qm/mcp/server/link_paths.hpp"

namespace qm_mcp::bridge {

namespace {

// Unicode White_Space beyond ASCII, as UTF-8.
constexpr std::array<std::string_view, 19> wide_spaces{
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool strip_space_front(std::string_view& s) {
  if (!s.empty() && std::string_view(" \t\n\v\f\r").find(s.front()) != std::string_view::npos) {
    s.remove_prefix(1);
    return true;
  }
  for (auto w : wide_spaces)
    if (s.starts_with(w)) {
      s.remove_prefix(w.size());
      return true;
    }
  return false;
}

bool strip_space_back(std::string_view& s) {
  if (!s.empty() && std::string_view(" \t\n\v\f\r").find(s.back()) != std::string_view::npos) {
    s.remove_suffix(1);
    return true;
  }
  for (auto w : wide_spaces)
    if (s.ends_with(w)) {
      s.remove_suffix(w.size());
      return true;
    }
  return false;
}

}  // namespace

std::optional<std::uint32_t> parse_pid_text(std::string_view text) {
  if (!qm_core::text::utf8::valid(text)) return std::nullopt;
  while (strip_space_front(text)) {
  }
  while (strip_space_back(text)) {
  }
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

bool app_process_alive() {
  std::ifstream in(pid_file_path(), std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  auto pid = parse_pid_text(text);
  return pid && process_alive(*pid);
}

}  // namespace qm_mcp::bridge
