/*
 * Loads and saves two small JSON files, converting the design history between its structs and a
 * compact tuple form on the way. Loading runs from file to text to typed map, and a failure at
 * either stage ends in an empty map. Saving builds the whole text first and then replaces the
 * file's content, so a caller that wants to add an entry has to load the earlier ones first.
 */
#include "tools/shared/recent_use.hpp"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace qm_mcp::recent {

namespace fs = std::filesystem;

namespace {

// The file form of a history entry: [title, seconds, [choices]].
using EntryForm = std::tuple<std::string, std::uint64_t, std::vector<std::string>>;

// An empty file gives an empty string rather than nullopt, so the reader gets to judge it.
std::optional<std::string> whole_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

void write_in_place(const fs::path& file, const std::string& text) {
  std::error_code ec;
  // A bare file name has no folder to make. The error code keeps this from throwing; if the folder
  // can't be made, the open below fails and nothing is written.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out << text;
}

}  // namespace

std::expected<DesignHistory, qm_core::rec::ReadError> read_design_history(std::string_view text) {
  auto read = qm_core::rec::from_text<std::map<std::string, EntryForm>>(text);
  if (!read) return std::unexpected(std::move(read.error()));
  DesignHistory history;
  for (auto& [id, entry] : *read) {
    auto& [title, recorded, choices] = entry;
    // The list of choices becomes a set, so repeats collapse and order is lost: ["b", "a", "b"] is
    // kept as a, b.
    history[id] = DesignEntry{std::move(title), recorded, {choices.begin(), choices.end()}};
  }
  return history;
}

std::string design_history_text(const DesignHistory& history) {
  std::map<std::string, EntryForm> form;
  for (const auto& [id, entry] : history)
    form[id] = EntryForm{entry.title, entry.recorded, {entry.choices.begin(), entry.choices.end()}};
  return qm_core::rec::to_text(form);
}

std::expected<MusicUse, qm_core::rec::ReadError> read_music_use(std::string_view text) {
  return qm_core::rec::from_text<MusicUse>(text);
}

std::string music_use_text(const MusicUse& use) { return qm_core::rec::to_text(use); }

DesignHistory load_design_history(const fs::path& file) {
  const auto text = whole_file(file);
  if (!text) return {};
  auto read = read_design_history(*text);
  return read ? std::move(*read) : DesignHistory{};
}

MusicUse load_music_use(const fs::path& file) {
  const auto text = whole_file(file);
  if (!text) return {};
  auto read = read_music_use(*text);
  return read ? std::move(*read) : MusicUse{};
}

void save_design_history(const fs::path& file, const DesignHistory& history) {
  write_in_place(file, design_history_text(history));
}

void save_music_use(const fs::path& file, const MusicUse& use) {
  write_in_place(file, music_use_text(use));
}

}  // namespace qm_mcp::recent
