// The open screenshots of this process, by picture path, behind one lock, and the operations
// that the agent tools and the desktop editor both run on them. Each operation loads the marks
// file when it changed on disk, works on the session and writes the file back only when the
// document changed.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/screenshot/shot_session.hpp"

namespace qm_mcp::screenshot {

// "<picture>.marks.json"
std::string marks_path(const std::string& picture);
// Width and height from the file's header, by its extension (PNG, JPEG, GIF, WebP); none when
// there is no reader for it or the header can't be read.
std::optional<PictureSize> picture_size(const std::filesystem::path& picture);
std::optional<FileStamp> file_modified(const std::filesystem::path& path);

// {"can_redo", "can_undo", "doc", "output", "picture"}
nlohmann::json shot_state_json(const ShotSession& session);

struct Applied {
  nlohmann::json state;
  ShotTouched touched;
};
std::expected<Applied, std::string> shot_apply(const std::string& picture, const std::string& label,
                                               std::span<const ShotCall> calls,
                                               const std::optional<std::string>& merge_key);

struct UndoneOrRedone {
  std::optional<std::string> label;
  nlohmann::json state;
};
std::expected<UndoneOrRedone, std::string> shot_undo_or_redo(const std::string& picture, bool redo);

// The state of the picture's session; `size`, when the caller knows the picture's size (the
// editor window), replaces the one read from the file.
std::expected<nlohmann::json, std::string> shot_state(
    const std::string& picture, std::optional<PictureSize> size = std::nullopt);

}  // namespace qm_mcp::screenshot
