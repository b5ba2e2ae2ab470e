/*
 * Lists the font files found one level down, in the family folders of the fonts folder. Weight and
 * italics are read from each file's name alone; no font is opened. Both handlers treat an empty
 * fonts path as a normal case, answering null or an empty list, and `font_files_in` sorts folders
 * and files so the order doesn't depend on the disk.
 */
#include "commands/agent/font_folders.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "qm/core/text/utf8.hpp"
#include "qm/engine/text/font_packs.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string lower(std::string s) {
  // `tolower` is undefined for negative values, which a plain `char` above 127 can be, hence the
  // `unsigned char`.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The weight and italics a file's name gives; none for a file that isn't a font.
std::optional<std::pair<int, bool>> face_of(const fs::path& file) {
  const std::string ext = lower(file.extension().string());
  if (ext != ".ttf" && ext != ".otf") return std::nullopt;
  std::string stem = lower(file.stem().string());
  bool italic = false;
  // The ending is cut off so that only the weight is left: "700italic" leaves "700" and "400i"
  // leaves "400". A file named just "italic" leaves nothing and keeps weight 400.
  if (stem.ends_with("italic")) {
    italic = true;
    stem.resize(stem.size() - 6);
  } else if (stem.ends_with('i')) {
    italic = true;
    stem.pop_back();
  }
  int weight = 400;
  if (!stem.empty()) {
    const auto [end, err] = std::from_chars(stem.data(), stem.data() + stem.size(), weight);
    // The whole stem must be a number from 1 to 1000. For "70x" `from_chars` has already stored
    // 70, so the weight must be set back to 400.
    if (err != std::errc() || end != stem.data() + stem.size() || weight < 1 || weight > 1000)
      weight = 400;
  }
  return std::pair{weight, italic};
}

}  // namespace

json font_files_in(const fs::path& folder) {
  json out = json::array();
  std::vector<std::string> families;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) families.push_back(it->path().filename().string());
  std::sort(families.begin(), families.end());
  for (const auto& family : families) {
    std::vector<fs::path> files;
    std::error_code fe;
    for (fs::directory_iterator it(folder / family, fe), end; !fe && it != end; it.increment(fe))
      if (it->is_regular_file(fe)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      const auto face = face_of(f);
      if (!face) continue;
      // JSON text must be UTF-8, which a folder name on Linux need not be, so the name goes
      // through `lossy` first.
      out.push_back(json{{"family", qm_core::text::utf8::lossy(family)},
                         {"weight", face->first},
                         {"italic", face->second},
                         {"path", qm_core::text::utf8::path_text(f)}});
    }
  }
  return out;
}

Result fonts_folder(Context&) {
  const fs::path dir = qm_engine::font_packs::fonts_dir();
  if (dir.empty()) return Answer(nullptr);
  return Answer(json(qm_core::text::utf8::path_text(dir)));
}

Result fonts_files(Context&) {
  const fs::path dir = qm_engine::font_packs::fonts_dir();
  if (dir.empty()) return Answer(json::array());
  return Answer(font_files_in(dir));
}

}  // namespace qm_desktop::commands
