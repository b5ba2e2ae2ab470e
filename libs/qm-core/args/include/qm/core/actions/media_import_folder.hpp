// Importing a folder of footage into the open project: the agent tool's arguments, their check,
// the kinds a file name stands for and the Media panel folder each file goes to. The tool layer
// walks the folder and imports.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_core::actions::media_import_folder {

using model::media::MediaKind;

struct MediaImportFolder {
  std::string path{};                        // absolute, or "~/…"
  bool recursive = true;
  std::vector<MediaKind> kinds{};            // empty: all three
  std::optional<std::string> into_folder{};  // none: the folder's own name

  // The first limit the arguments break, as Invalid.
  std::expected<void, edit::CoreError> check() const;
  // Whether files of this kind are taken: `kinds` is empty or holds it.
  bool wants_kind(MediaKind kind) const;
  // The Media panel folder of a file `sub_folders` down from the imported folder, whose own
  // name is `own_name`: segments joined by "/", empty segments left out.
  std::string panel_folder(std::string_view own_name,
                           std::span<const std::string> sub_folders) const;

  bool operator==(const MediaImportFolder&) const = default;
};

const rec::RecordDesc& describe(const MediaImportFolder*);

// The text with every "/" and "\" made a space and white space trimmed from both ends.
std::string folder_name_part(std::string_view text);

// The segments of a Media panel folder: the base name, then each sub-folder name, each through
// `folder_name_part`, empty ones left out.
std::vector<std::string> panel_folder_parts(std::string_view base,
                                            std::span<const std::string> sub_folders);

// The kind a file's extension (case aside) stands for; none for other files and for names
// without an extension.
std::optional<MediaKind> kind_from_file_name(std::string_view name);

// The record's JSON Schema as a tool's input schema: draft 2020-12, shared definitions under
// "$defs", without the top-level "$schema" and "title".
nlohmann::json media_import_folder_schema();

}  // namespace qm_core::actions::media_import_folder
