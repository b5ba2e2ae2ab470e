/*
 * Finds the web processes descended from this one and measures their private memory, all from text
 * files under /proc. `own_web_processes` takes one pass over the process table and walks down the
 * parent links; `private_bytes_of` then reads the counters of a single process. The parsers work
 * on plain text apart from the file reading, and missing or malformed text gives none instead of a
 * number. Processes may end between two reads, so callers have to expect none for an id just
 * found.
 */
#include "page_memory.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace qm_web {

namespace {

std::optional<std::string> read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// "Key:   1234 kB" somewhere in `text`, at the start of a line.
std::optional<std::uint64_t> kilobytes(std::string_view text, std::string_view key) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The colon must follow the key directly, so a longer field name that merely begins with the
    // key doesn't match.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
    line.remove_prefix(key.size() + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::uint64_t kb = 0;
    const auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), kb);
    if (ec != std::errc{} || std::string_view(rest, line.data() + line.size()) != " kB")
      return std::nullopt;
    return kb;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> private_bytes_of_status(std::string_view status) {
  const auto anon = kilobytes(status, "RssAnon");
  if (!anon) return std::nullopt;
  // No "VmSwap" line counts as nothing swapped. With 20480 kB resident and 1024 kB swapped, the
  // result is 21504 * 1024 = 22020096 bytes.
  return (*anon + kilobytes(status, "VmSwap").value_or(0)) * 1024;
}

std::optional<std::uint64_t> private_bytes_of(pid_t process) {
  const auto text = read_text("/proc/" + std::to_string(process) + "/status");
  return text ? private_bytes_of_status(*text) : std::nullopt;
}

std::optional<ProcessStat> read_process_stat(std::string_view stat) {
  // "<pid> (<name>) <state> <parent> ...": the name ends at the last ")".
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  ProcessStat out{std::string(stat.substr(open + 1, close - open - 1)), 0};
  std::string_view rest = stat.substr(close + 1);
  // After the bracket comes a space, one state letter and a space, as in " S 812 ...", so the
  // parent's id starts at index 3.
  if (rest.size() < 5 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  rest.remove_prefix(3);
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), out.parent);
  if (ec != std::errc{} || end == rest.data()) return std::nullopt;
  return out;
}

std::vector<pid_t> own_web_processes() {
  std::map<pid_t, ProcessStat> all;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t process = 0;
    const auto [last, bad] = std::from_chars(name.data(), name.data() + name.size(), process);
    if (bad != std::errc{} || last != name.data() + name.size()) continue;
    if (const auto text = read_text(it->path() / "stat"))
      if (auto stat = read_process_stat(*text)) all.emplace(process, std::move(*stat));
  }
  std::vector<pid_t> found, mine{::getpid()};
  // `mine` grows during the loop, which is how grandchildren are reached; an index stays valid
  // when `push_back` moves the storage, where an iterator wouldn't.
  for (std::size_t i = 0; i < mine.size(); ++i)
    for (const auto& [process, stat] : all)
      if (stat.parent == mine[i] && std::find(mine.begin(), mine.end(), process) == mine.end()) {
        mine.push_back(process);
        // The kernel cuts names to 15 bytes, so the comparison is with "WebKitWebProces".
        if (stat.name == std::string_view("WebKitWebProcess").substr(0, 15))
          found.push_back(process);
      }
  return found;
}

}  // namespace qm_web
