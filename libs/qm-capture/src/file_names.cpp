/*
 * Reads meaning out of file names and their neighbours: the number of a recording, the listing
 * entry of a screenshot, and percent-encoded text. Names are handled as raw bytes, since a Linux
 * path need not be UTF-8; text that is handed out goes through a lossy conversion first. Names
 * that don't fit give an empty optional rather than an error.
 */
#include "qm/capture/file_names.hpp"

#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"

namespace qm_capture {

namespace {

// The stem and extension of the last component: ".hidden" is a stem without extension.
struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};

// Only the last dot counts: "screen-1.cut-off.mov" has the stem "screen-1.cut-off". A trailing dot
// gives an empty extension, which is not the same as none.
NameParts split_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// With the prefix "screen", "screen-12.mov" gives 12 and "screen-+7.mp4" gives 7. The extension is
// compared case-sensitively, so "screen-12.MOV" gives nothing.
std::optional<std::uint32_t> recording_file_number(const std::filesystem::path& path,
                                                   std::string_view prefix) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const NameParts parts = split_name(name);
  if (!parts.extension || !qm_core::text::utf8::valid(*parts.extension)) return std::nullopt;
  if (*parts.extension != "mov" && *parts.extension != "mp4") return std::nullopt;
  const std::string_view stem = parts.stem;
  if (!qm_core::text::utf8::valid(stem)) return std::nullopt;
  if (stem.size() <= prefix.size() || stem.substr(0, prefix.size()) != prefix) return std::nullopt;
  if (stem[prefix.size()] != '-') return std::nullopt;
  std::string_view digits = stem.substr(prefix.size() + 1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value stays within 32 bits before the next multiplication and
    // the 64-bit sum can't wrap, however long the name.
    if (value > 0xFFFF'FFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool screenshot_has_marks(const std::filesystem::path& path) {
  // The suffix is added to the whole name: "a.png" has its marks in "a.png.marks.json".
  std::ifstream in(std::filesystem::path(path).concat(".marks.json"), std::ios::binary);
  if (!in) return false;
  // Parsing without exceptions: broken JSON comes back as a discarded value, which is not an
  // object and so counts as no marks.
  const auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return false;
  const auto marks = j.find("marks");
  return marks != j.end() && marks->is_array() && !marks->empty();
}

std::optional<ScreenshotEntry> screenshot_entry(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // A time before 1970 would wrap to a huge number in the unsigned conversion below.
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  const std::string file = path.filename().native();
  if (file.empty() || file == "." || file == "..") return std::nullopt;
  const std::string stem(split_name(file).stem);
  ScreenshotEntry e;
  e.path = qm_core::text::utf8::lossy(path.native());
  e.name = qm_core::text::utf8::lossy(stem);
  // Seconds and nanoseconds become milliseconds: 5 s and 250,000,000 ns give 5250.
  e.modified_ms = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                  static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
  e.size_bytes = static_cast<std::uint64_t>(st.st_size);
  e.annotated = e.name.ends_with(" edited") || screenshot_has_marks(path);
  return e;
}

std::string percent_decode_text(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // An escape needs two more characters, so the sign in "100%" is copied as it stands. "%41"
    // gives 4 * 16 + 1 = 65, the letter A.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 3;
        continue;
      }
    }
    bytes.push_back(text[i]);
    ++i;
  }
  // Converted only after all bytes are joined, because one character may span several escapes, as
  // "%C3%A9" does.
  return qm_core::text::utf8::lossy(bytes);
}

}  // namespace qm_capture
