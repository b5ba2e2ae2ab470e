/*
 * Supplies the checks, naming rules and JSON schema for importing a folder of media; it reads no
 * files itself. check() vets the raw arguments, while wants_kind() and kind_from_file_name()
 * settle which files count, judged by extension alone. panel_folder() builds the destination by
 * passing the base name and sub-folders through panel_folder_parts(), which cleans each with
 * folder_name_part(). describe() holds the field table from which media_import_folder_schema()
 * derives its schema, so argument changes belong there.
 */
#include "qm/core/actions/media_import_folder.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::actions::media_import_folder {

namespace utf8 = qm_core::text::utf8;
using edit::CoreError;

namespace {

// Counted in bytes, not characters: 200 bytes hold only 100 two-byte UTF-8 letters.
constexpr std::size_t into_folder_max_bytes = 200;

// A C0 control, DEL, or a C1 control (U+0080–U+009F, written 0xC2 0x80–0x9F).
bool holds_control_character(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 32 || b == 127) return true;
    // The second byte decides: 0xC2 0x85 is a control, but 0xC2 0xA0 (no-break space) passes. The
    // bound keeps a trailing 0xC2 from reading past the end.
    if (b == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which UTF-8
  // bytes become where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::expected<void, CoreError> MediaImportFolder::check() const {
  // Trimming only tests for blankness; `path` itself stays as given.
  if (utf8::trim_white_space(path).empty() || path.find('\0') != std::string::npos)
    return std::unexpected(CoreError::invalid("path: name the folder to import"));
  // An absent `into_folder` passes. The length is measured before trimming, so surrounding spaces
  // count towards the limit.
  if (into_folder &&
      (utf8::trim_white_space(*into_folder).empty() ||
       into_folder->size() > into_folder_max_bytes || holds_control_character(*into_folder)))
    return std::unexpected(CoreError::invalid("into_folder: a short folder name"));
  return {};
}

// An empty `kinds` accepts every kind, not none.
bool MediaImportFolder::wants_kind(MediaKind kind) const {
  return kinds.empty() || std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// With `into_folder` " Footage " and sub-folders "Day 1" and "A/B", the result is "Footage/Day 1/A
// B". It is empty when no part survives cleaning.
std::string MediaImportFolder::panel_folder(std::string_view own_name,
                                            std::span<const std::string> sub_folders) const {
  std::string_view base = own_name;
  if (into_folder) {
    const std::string_view trimmed = utf8::trim_white_space(*into_folder);
    // A blank `into_folder` falls back to the folder's own name, so this holds even if check() was
    // not called.
    if (!trimmed.empty()) base = trimmed;
  }
  std::string out;
  for (const std::string& part : panel_folder_parts(base, sub_folders)) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::vector<std::string> panel_folder_parts(std::string_view base,
                                            std::span<const std::string> sub_folders) {
  std::vector<std::string> parts;
  const auto add = [&](std::string_view part) {
    std::string segment = folder_name_part(part);
    // Blank parts are dropped, so the joined path never gets an empty segment or a doubled slash.
    if (!segment.empty()) parts.push_back(std::move(segment));
  };
  add(base);
  for (const std::string& sub : sub_folders) add(sub);
  return parts;
}

// Slashes become spaces so that one name stays one level once parts are joined with '/'. Trimming
// comes last to remove spaces made from outer slashes: "/Clips/" gives "Clips", and "/" gives an
// empty string.
std::string folder_name_part(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), '/', ' ');
  std::replace(s.begin(), s.end(), '\\', ' ');
  return std::string(utf8::trim_white_space(s));
}

std::optional<MediaKind> kind_from_file_name(std::string_view name) {
  const auto dot = name.rfind('.');
  // Only the last dot counts: "take.1.MOV" yields "mov", while "README" and "clip." have no kind.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  const std::string ext = lower_ascii(name.substr(dot + 1));
  using namespace std::string_view_literals;
  static constexpr std::array video = {"mp4"sv, "mov"sv, "m4v"sv,  "mkv"sv,
                                       "avi"sv, "mts"sv, "webm"sv, "m2ts"sv};
  static constexpr std::array audio = {"mp3"sv, "wav"sv,  "m4a"sv,  "aac"sv, "ogg"sv,
                                       "aif"sv, "flac"sv, "opus"sv, "aiff"sv};
  static constexpr std::array image = {"png"sv, "jpg"sv,  "gif"sv,  "bmp"sv,  "tif"sv,
                                       "svg"sv, "jpeg"sv, "webp"sv, "heic"sv, "tiff"sv};
  const auto holds = [&](const auto& table) {
    return std::find(table.begin(), table.end(), ext) != table.end();
  };
  if (holds(video)) return MediaKind::video;
  if (holds(audio)) return MediaKind::audio;
  if (holds(image)) return MediaKind::image;
  return std::nullopt;
}

// The pointer is unnamed and never read; its type only selects this overload. The tables are
// static because a reference to `desc` is returned.
const rec::RecordDesc& describe(const MediaImportFolder*) {
  using T = MediaImportFolder;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::path>("path", rec::required, "The folder (absolute, or `~/\u2026`)."),
      rec::field<&T::recursive>("recursive", rec::defaulted,
                                "Look in sub-folders too (default true)."),
      rec::field<&T::kinds>("kinds", rec::defaulted,
                            "Only these kinds: `video`, `audio`, `image` (default: all three)."),
      rec::field<&T::into_folder>(
          "into_folder", rec::optional_defaulted,
          "The Media panel folder to put them in (\"Footage\"); default: the folder's own name."),
  };
  static constexpr rec::RecordDesc desc{
      "MediaImportFolder", fields,
      "Imports every supported video, audio and picture file in a folder into the open\n"
      "project, keeping its sub-folders as Media panel folders. Only a folder the person has\n"
      "let agents use (Settings \u203a MCP & Agents \u203a Folders, or the prompt the call shows), "
      "the\n"
      "project, or Quillmont's own folders. Files the project already has are skipped.",
      "qm_core::actions::media_import_folder::MediaImportFolder", rec::record_strict};
  return desc;
}

nlohmann::json media_import_folder_schema() {
  nlohmann::json schema = rec::root_schema<MediaImportFolder>();
  if (schema.is_object()) {
    schema.erase("$schema");
    schema.erase("title");
    // An optional member's default is none: said as null, like the defaulted members' values.
    const nlohmann::json required = schema.value("required", nlohmann::json::array());
    // Only properties that are neither required nor already given a default get null. Without a
    // "required" list, all count as optional.
    if (auto props = schema.find("properties"); props != schema.end() && props->is_object())
      for (auto& [name, property] : props->items())
        if (property.is_object() && !property.contains("default") &&
            std::find(required.begin(), required.end(), name) == required.end())
          property["default"] = nullptr;
  }
  return schema;
}

}  // namespace qm_core::actions::media_import_folder
