// Saved looks: colour grades kept under a name, one file per look in the person's looks folder,
// and the tool that lists, saves, applies and deletes them.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/colour/colour.hpp"
#include "tools/text/names.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::color {

using nlohmann::json;
namespace fs = std::filesystem;

// Gives a pointer into the caller's own storage, valid only as long as that storage is. When
// several names match, the first in the span wins; null means none did.
const SavedLook* find_look(std::span<const SavedLook> looks, std::string_view name) {
  for (const SavedLook& look : looks)
    if (text::same_name_ignoring_ascii_case(look.name, name)) return &look;
  return nullptr;
}

json look_rows(std::span<const SavedLook> looks) {
  json rows = json::array();
  for (const SavedLook& look : looks)
    rows.push_back(json{{"name", look.name}, {"grade", qm_core::rec::to_tree(look.grade)}});
  return rows;
}

namespace {

// Lists the folder afresh on every call and returns a copy, because the pointer from the other
// find_look points into a local vector that ends with this function.
std::optional<SavedLook> find_look(std::string_view name) {
  const std::vector<SavedLook> looks = list_looks();
  const SavedLook* found = find_look(looks, name);
  return found ? std::optional(*found) : std::nullopt;
}

std::string not_found(std::string_view name) {
  return fmt::format("no saved look called \"{}\"", name);
}

// The grade as a project file writes it, one level in.
std::string nested(const ColorGrade& grade) {
  // Two spaces go in after each line break but not before the first line, which follows `"grade":
  // `. A closing "}" at the left edge thus lands two columns in, under its key.
  std::string out;
  for (char c : qm_core::rec::to_text(grade, qm_core::rec::Style::pretty)) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

}  // namespace

fs::path looks_dir() {
  // The variable is read on each call and nothing is cached, so listing, saving and deleting
  // follow the folder it names at that moment.
  if (const char* set = std::getenv("QM_LOOKS")) return fs::path(set);
  return qm_core::folders::data_dir() / "looks";
}

std::optional<fs::path> look_path(std::string_view name) {
  // The file is found from the name alone, so two names with the same stem share one file and
  // saving the second replaces the first. A name that leaves no stem has no path.
  const std::string slug = text::name_file_stem(name);
  if (slug.empty()) return std::nullopt;
  return looks_dir() / (slug + ".json");
}

std::optional<fs::path> look_path_of(SavedLook look) { return look_path(look.name); }

// The name goes through the JSON writer, so quotes and backslashes in it are escaped; that writer
// throws on text that isn't valid UTF-8. The grade is already JSON text and goes in as it is.
std::string look_file_text(const SavedLook& look) {
  // "name" before "grade", as the file is written.
  return "{\n  \"name\": " + json(look.name).dump() + ",\n  \"grade\": " + nested(look.grade) +
         "\n}";
}

// Takes the text only when it holds a single string "name" and a single readable "grade". Other
// keys are allowed, and every failure gives the same empty result with no reason.
std::optional<SavedLook> read_look_file(std::string_view text) {
  auto content = qm_core::rec::parse_content(text);
  if (!content) return std::nullopt;
  const auto* map = std::get_if<qm_core::rec::ContentMap>(&content->v);
  if (!map) return std::nullopt;
  // Counted on the parsed entries because a JSON object keeps one value per key, so a repeated
  // "name" could no longer be seen once the tree is built.
  std::size_t names = 0, grades = 0;
  for (const auto& entry : *map) {
    names += entry.first == "name";
    grades += entry.first == "grade";
  }
  if (names != 1 || grades != 1) return std::nullopt;
  json tree = qm_core::rec::content_to_tree(*content);
  const json& name = tree["name"];
  if (!name.is_string()) return std::nullopt;
  // `name` is a reference into the same tree. Moving the grade out leaves that member in place, so
  // it can still be read at the end.
  json grade_tree = std::move(tree["grade"]);
  auto grade = qm_core::rec::from_tree<ColorGrade>(std::move(grade_tree));
  if (!grade) return std::nullopt;
  return SavedLook{name.get<std::string>(), std::move(*grade)};
}

// Reads the looks that can be read and leaves out the rest, so one damaged file doesn't hide the
// others. A folder that is missing or can't be opened gives an empty list.
std::vector<SavedLook> list_looks() {
  std::vector<SavedLook> out;
  std::error_code ec;
  fs::directory_iterator it(looks_dir(), ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error while walking the folder ends the walk but keeps the looks read so far.
    if (ec) break;
    const fs::path& path = it->path();
    if (path.extension() != ".json") continue;
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) continue;
    const std::string bytes = text.str();
    // Checked before parsing, so names in the list are valid UTF-8 and can later be written out as
    // JSON.
    if (!qm_core::text::utf8::valid(bytes)) continue;
    if (auto look = read_look_file(bytes)) out.push_back(std::move(*look));
  }
  // Lower-cased names are worked out once and sorted with their positions, as a folder is read in
  // no fixed order. "Warm" at 0 and "amber" at 1 sort to amber, warm, so the looks are taken from
  // positions 1 and 0.
  std::vector<std::pair<std::string, std::size_t>> keys;
  for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(text::lower(out[i].name), i);
  std::ranges::stable_sort(keys, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SavedLook> sorted;
  // Each position appears once in `keys`, so no look is moved from twice.
  for (const auto& k : keys) sorted.push_back(std::move(out[k.second]));
  return sorted;
}

// Checks name, grade and path before touching the disk, so a refused look leaves no folder or file
// behind.
Result<void> save_look(SavedLook look) {
  look.name = text::trim(look.name);
  // Counted in characters, after trimming: sixty accented letters pass although they take more
  // than sixty bytes.
  const std::size_t length = text::char_count(look.name);
  if (length == 0 || length > 60)
    return std::unexpected(std::string("give the look a name (up to 60 characters)"));
  // validate answers with a refusal when something is wrong and with nothing when the grade is
  // good, so a value here means failure.
  if (auto refused = look.grade.validate()) return std::unexpected(std::move(*refused));
  const auto path = look_path(look.name);
  if (!path) return std::unexpected(std::string("that name has no letters or digits"));
  std::error_code ec;
  if (path->has_parent_path()) {
    fs::create_directories(path->parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }
  const std::string text = look_file_text(look);
  // Opening with trunc replaces a look already saved under the same file stem, without asking.
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return {};
}

bool remove_look_file(const fs::path& path) {
  std::error_code ec;
  // Removing a file that isn't there gives false without an error code, so "nothing was deleted"
  // counts as failure too.
  return fs::remove(path, ec) && !ec;
}

Result<std::string> name_argument(const json& args) {
  if (auto it = args.find("name"); it != args.end() && it->is_string()) {
    // A name of nothing but spaces is treated like a missing one.
    std::string trimmed = text::trim(it->get_ref<const std::string&>());
    if (!trimmed.empty()) return trimmed;
  }
  return std::unexpected(std::string("name is required"));
}

json looks_result() { return json{{"looks", look_rows(list_looks())}}; }

// Carries out one action per call. Saving and deleting answer with the list read again from disk,
// so the reply shows the folder as it is after the change.
Answer looks(ToolHost& host, const json& args) {
  const auto action = args.find("action");
  const std::string what =
      action != args.end() && action->is_string() ? action->get<std::string>() : "";
  if (what == "list") return dispatch::json_text_result(looks_result());
  if (what == "save") {
    auto project = open_project(host);
    if (!project) return std::unexpected(std::move(project.error()));
    auto clip = clip_argument(project->timeline.clips, args, "clip_id");
    if (!clip) return std::unexpected(std::move(clip.error()));
    auto name = name_argument(args);
    if (!name) return std::unexpected(std::move(name.error()));
    if (auto saved = save_look({*name, grade_or_neutral(**clip)}); !saved)
      return std::unexpected(std::move(saved.error()));
    return dispatch::json_text_result(looks_result());
  }
  if (what == "apply") {
    auto name = name_argument(args);
    if (!name) return std::unexpected(std::move(name.error()));
    // Looked up before the project is opened, so a wrong look name is reported even when no
    // project can be.
    auto look = find_look(*name);
    if (!look) return std::unexpected(not_found(*name));
    auto project = open_project(host);
    if (!project) return std::unexpected(std::move(project.error()));
    const auto ids = selected_clip_ids(project->timeline.clips, args);
    if (ids.empty()) return std::unexpected(std::string("none of those clips are in the project"));
    // One command per clip, handed over together as a single "Apply look" step rather than one
    // step for each clip.
    std::vector<qm_core::commands::CommandCall> calls;
    for (const auto& id : ids) calls.push_back(grade_command(id, look->grade));
    if (auto applied = apply_step(host, "Apply look", calls); !applied)
      return std::unexpected(std::move(applied.error()));
    return dispatch::json_text_result(json{{"clips", ids.size()}, {"look", look->name}});
  }
  if (what == "delete") {
    auto name = name_argument(args);
    if (!name) return std::unexpected(std::move(name.error()));
    auto look = find_look(*name);
    if (!look) return std::unexpected(not_found(*name));
    // The path comes from the name stored in the look, not from the argument, whose letter case
    // may differ. The argument is kept for the error text, as the look has been moved from.
    const auto path = look_path_of(std::move(*look));
    if (!path || !remove_look_file(*path)) return std::unexpected(not_found(*name));
    return dispatch::json_text_result(looks_result());
  }
  return std::unexpected(std::string("action is \"list\", \"save\", \"apply\" or \"delete\""));
}

}  // namespace qm_mcp::color
