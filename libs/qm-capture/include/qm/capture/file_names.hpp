// Names of a recording's numbered files ("screen-1.mp4", "mic-2.mp4") and percent-decoding of
// a header value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm_capture {

// The number n of a file named "{prefix}-{n}.mp4" or ".mov"; none for any other name. Only the
// last component of the path counts.
std::optional<std::uint32_t> recording_file_number(const std::filesystem::path& path,
                                                   std::string_view prefix);

// A picture file of the screenshots folder as the window lists it.
struct ScreenshotEntry {
  std::string path;  // invalid UTF-8 replaced by U+FFFD
  std::string name;  // the file stem
  std::uint64_t modified_ms = 0;
  std::uint64_t size_bytes = 0;
  bool annotated = false;  // an edited copy (stem ends in " edited") or it carries marks
  bool operator==(const ScreenshotEntry&) const = default;
};

// None when the file can't be read, has no time or no name.
std::optional<ScreenshotEntry> screenshot_entry(const std::filesystem::path& path);
// Whether "<path>.marks.json" holds a non-empty "marks" list.
bool screenshot_has_marks(const std::filesystem::path& path);

// "%41" becomes "A"; a '%' without two hexadecimal digits stays, '+' stays '+'; invalid UTF-8 in
// the result is replaced by U+FFFD.
std::string percent_decode_text(std::string_view text);

}  // namespace qm_capture
