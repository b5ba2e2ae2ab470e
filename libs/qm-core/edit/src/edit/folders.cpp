#include "qm/core/edit/folders.hpp"

#include <algorithm>
#include <cstdint>

#include "qm/core/model/project/project.hpp"

namespace qm_core::edit {

namespace {

// Unicode White_Space.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The code point starting at `i` and its length in bytes; a stray byte stands for itself.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) n = 1;
  if (n == 1) return {b, 1};
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return {b, 1};
    c = (c << 6) | (cont & 0x3F);
  }
  return {c, n};
}

std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    const auto [c, n] = decode_at(s, 0);
    if (!is_space(c)) break;
    s.remove_prefix(n);
  }
  // From the back: find the start of the last code point.
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
           s.size() - start < 4)
      --start;
    const auto [c, n] = decode_at(s, start);
    if (start + n != s.size() || !is_space(c)) break;
    s.remove_suffix(n);
  }
  return s;
}

}  // namespace

std::expected<std::string, CoreError> normalize_folder_path(std::string_view path) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    const std::string_view part =
        trim(path.substr(from, slash == std::string_view::npos ? std::string_view::npos
                                                               : slash - from));
    if (part.empty()) return std::unexpected(CoreError::invalid("folder names can't be empty"));
    if (!out.empty() || from > 0) out += '/';
    out += part;
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  return out;
}

std::vector<std::string> with_parent_folders(const std::vector<std::string>& folders,
                                             std::string_view path) {
  std::vector<std::string> out = folders;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    const std::string prefix(path.substr(0, slash));
    if (std::find(out.begin(), out.end(), prefix) == out.end()) out.push_back(prefix);
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

void push_folders_change(ChangeList& list, const model::project::Project& project,
                         std::vector<std::string> folders) {
  if (folders == project.folders) return;
  list.push_back(change::FoldersChanged{project.folders, std::move(folders)});
}

}  // namespace qm_core::edit
