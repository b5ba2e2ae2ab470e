/*
 * Compares the projects of the library with the record of an earlier version and lists the ones
 * that version may not open. The library listing supplies path, title and change time, while the
 * schema number is read from each project's own file, first by a cheap text search and then by a
 * full parse. The resulting paths are what a person's choice of projects to copy is later checked
 * against.
 */
#include "updates/at_risk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "qm/library/projects/listing.hpp"

namespace qm_desktop::updates {

namespace fs = std::filesystem;
using nlohmann::json;

json to_json(const ProjectAtRisk& p) {
  json o = json::object();
  o["path"] = p.path;
  o["title"] = p.title;
  o["why"] = p.why == ProjectAtRisk::Why::newer_format ? "newerFormat" : "saved";
  return o;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the digits after the first key and its colon without parsing, so a document cut off in the
// middle is no obstacle: `"schema_version" : 12,` gives 12. A missing key or a value that doesn't
// start with a digit gives nothing, and the caller then parses the whole file.
std::optional<std::uint32_t> quick_look(std::string_view head) {
  constexpr std::string_view key = "\"schema_version\"";
  std::size_t at = head.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  at += key.size();
  while (at < head.size() && is_space(head[at])) ++at;
  if (at >= head.size() || head[at] != ':') return std::nullopt;
  ++at;
  while (at < head.size() && is_space(head[at])) ++at;
  std::size_t end = at;
  while (end < head.size() && head[end] >= '0' && head[end] <= '9') ++end;
  if (end == at) return std::nullopt;
  std::uint32_t value = 0;
  const auto [p, ec] = std::from_chars(head.data() + at, head.data() + end, value);
  // A number too large for 32 bits, such as 4294967296, sets ec and gives nothing rather than a
  // wrapped value.
  if (ec != std::errc() || p != head.data() + end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint32_t> read_schema_version(const fs::path& folder) {
  const fs::path file = folder / "project.json";
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char head[512];
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  if (got < 0) return std::nullopt;
  if (auto quick = quick_look(std::string_view(head, static_cast<std::size_t>(got)))) return quick;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // With false as the last argument, broken JSON doesn't throw but gives a discarded value, which
  // the object test below turns away.
  const json j = json::parse(text.str(), nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto it = j.find("schema_version");
  if (it == j.end()) return std::nullopt;
  // Negative numbers, fractions and text aren't unsigned numbers; the range test comes before the
  // cast, which would otherwise turn 4294967296 into 0.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= 0xffffffffull)
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  return std::nullopt;
}

std::vector<ProjectAtRisk> list_projects_at_risk(const fs::path& library, const Kept& earlier) {
  std::vector<ProjectAtRisk> out;
  for (const auto& entry : qm_library::projects::library_folder_listing(library)) {
    const auto schema = read_schema_version(entry.path);
    // The format is tested first, so a project that is both newer and recently changed counts as
    // newer_format. With earlier.schema 6, schema 7 lands here; schema 6, or one that can't be
    // read, goes on to the time test, which a left_ms of 0 switches off and a change at exactly
    // left_ms passes.
    if (schema && *schema > earlier.schema)
      out.push_back({entry.path, entry.title, ProjectAtRisk::Why::newer_format});
    else if (earlier.left_ms > 0 && entry.modified_ms >= earlier.left_ms)
      out.push_back({entry.path, entry.title, ProjectAtRisk::Why::saved});
  }
  return out;
}

std::expected<std::vector<std::string>, std::string> check_keep_copies(
    const std::vector<std::string>& keep, const std::vector<std::string>& at_risk) {
  std::vector<std::string> taken;
  for (const std::string& path : keep) {
    if (std::find(at_risk.begin(), at_risk.end(), path) == at_risk.end())
      return std::unexpected("keep_copies: " + path +
                             " isn't one of the projects that may not open in the older version");
    // Repeats are dropped while the first order stays: b, a, b becomes b, a.
    if (std::find(taken.begin(), taken.end(), path) == taken.end()) taken.push_back(path);
  }
  return taken;
}

}  // namespace qm_desktop::updates
