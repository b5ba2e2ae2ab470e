/*
 * Turns the engine's error text into what the script's writer reads: positions are moved back to
 * the script's own line numbers, the wrapper's frames are left out, and a stop or an endless wait
 * is replaced by one plain sentence. clean_error takes the first lines of the text, passes each
 * through mapped_line and joins what is left.
 */
#include "qm/mcp/script/engine.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace qm_mcp::script {

namespace {

// The evaluated text holds two lines before the script's first.
constexpr std::int64_t wrapper_lines = 2;

std::vector<std::string_view> first_lines(std::string_view text, std::size_t most) {
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < most) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string mapped_line(std::string_view line) {
  constexpr std::string_view mark = "eval_script:";
  const std::size_t at = line.find(mark);
  if (at == std::string_view::npos) return std::string(line);
  const std::string_view before = line.substr(0, at);
  std::string_view rest = line.substr(at + mark.size());
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  std::int64_t n = 0;
  if (digits == 0 || std::from_chars(rest.data(), rest.data() + digits, n).ec != std::errc{})
    return std::string(line);
  std::string_view tail = rest.substr(digits);
  while (tail.ends_with(')')) tail.remove_suffix(1);
  if (n - wrapper_lines <= 0) return std::string(before) + "(Quillmont's script wrapper)";
  return std::string(before) + "script line " + std::to_string(n - wrapper_lines) +
         std::string(tail) + ")";
}

}  // namespace

std::string clean_error(std::string_view text) {
  std::string out;
  // The six are counted before any line is dropped, so fewer may be left, or none.
  for (std::string_view raw : first_lines(text, 6)) {
    const std::string line = mapped_line(raw);
    if (line.find("(Quillmont's script wrapper)") != std::string::npos) continue;
    const std::size_t lead = line.find_first_not_of(" \t");
    if (lead != std::string::npos && std::string_view(line).substr(lead).starts_with("at <eval>"))
      continue;
    if (!out.empty()) out += '\n';
    out += line;
  }
  if (out.find("interrupted") != std::string::npos)
    return "The script was stopped (time limit or cancel).";
  if (out.find("WouldBlock") != std::string::npos || out.find("would block") != std::string::npos)
    return "The script waited for something that never happens: there are no timers or events "
           "here, only qm calls (await them).";
  return out;
}

}  // namespace qm_mcp::script
