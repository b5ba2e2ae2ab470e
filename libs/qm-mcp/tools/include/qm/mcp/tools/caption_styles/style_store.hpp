// The person's saved caption styles: one JSON file per style in the styles folder, which the
// desktop program and the tool server read and write alike. Nothing is cached: every operation
// reads the folder afresh, and none holds a lock.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/actions/saved_caption_style.hpp"
#include "qm/core/ids.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::caption_styles {

using qm_core::actions::saved_caption_style::SavedStyle;

// $QM_CAPTION_STYLES as given, else "caption-styles" in the application data folder. Made only
// when a style is saved.
std::filesystem::path styles_dir();

// The file a style name is kept in: trimmed, lower-cased, each run of characters that are
// neither letters nor digits made one "-", ends dropped, then ".json". None for a name without
// letters or digits.
std::optional<std::filesystem::path> style_file_path(std::string_view name);

// The text of a style's file: pretty-printed, absent settings as null, "overrides" only when set.
std::string style_file_text(const SavedStyle& style);
// The style as tools answer it (keys in byte order).
nlohmann::json style_json(const SavedStyle& style);

// A style file's style; none when it can't be read or isn't a saved style.
std::optional<SavedStyle> read_saved_style_file(const std::filesystem::path& file);

// Every "*.json" of the folder that reads as a style, by lower-cased name (stable); a missing
// folder and unreadable or foreign files give fewer styles, never an error.
std::vector<SavedStyle> list_saved_styles();

// The first style whose stored name equals `name` trimmed, ASCII letters compared without case.
const SavedStyle* find_caption_style(const std::vector<SavedStyle>& styles, std::string_view name);
// Each style's JSON object with "in_brand": whether the favourites hold "caption:" or
// "saved-caption:" followed by its name, exactly; in the styles' order.
nlohmann::json caption_style_rows(std::span<const SavedStyle> styles,
                                  std::span<const std::string> favourites);
// The styles' names, in order.
std::vector<std::string> caption_style_names(std::span<const SavedStyle> styles);
std::optional<SavedStyle> saved_style(std::string_view name);

// Writes the style under its trimmed name, replacing the file of that name; the reason when the
// name is refused or the file can't be written. The old file stays whole until the new one is.
std::expected<void, std::string> save_style(const SavedStyle& style);
// Whether the style's file was removed.
bool delete_style(std::string_view name);
std::expected<void, std::string> rename_style(std::string_view old_name, std::string_view new_name);

// The look of a caption clip as a style called `name` (trimmed, not checked here).
std::expected<SavedStyle, std::string> style_from_clip(
    const qm_core::model::project::Project& project, qm_core::ClipId clip, std::string_view name);

}  // namespace qm_mcp::caption_styles
