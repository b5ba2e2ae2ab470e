// The cover picture of a finished export: a JPEG beside the file ("<stem> cover.jpg") and, in
// MP4 and QuickTime files, an attached picture inside it that players show as the thumbnail.
// Nothing here fails an export: problems are logged and the export stays as written.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace qm_engine::export_ {

struct CoverFfmpeg {
  int code = 0;
  bool operator==(const CoverFfmpeg&) const = default;
};
struct CoverFileSystem {
  std::string text;
  bool operator==(const CoverFileSystem&) const = default;
};
struct CoverOther {
  std::string text;
  bool operator==(const CoverOther&) const = default;
};
using CoverError = std::variant<CoverFfmpeg, CoverFileSystem, CoverOther>;

// "ffmpeg: ...", the file system's own text, or "cover: ...".
std::string to_text(const CoverError& error);

std::string cover_file_path(const std::string& export_path);

// Rewrites the export with the picture attached (a stream copy) under a temporary name of its
// own beside it, so exports in one folder never share one; the export is untouched on failure.
std::expected<void, CoverError> attach_cover_to_mp4(const std::string& export_path,
                                                    std::span<const std::uint8_t> jpeg,
                                                    std::uint32_t width, std::uint32_t height);

// Writes the cover file and, for .mp4/.mov/.m4v, attaches it; answers the cover file's path,
// or none when it could not be written.
std::optional<std::string> place_cover(const std::string& export_path,
                                       std::span<const std::uint8_t> jpeg, std::uint32_t width,
                                       std::uint32_t height);

}  // namespace qm_engine::export_
