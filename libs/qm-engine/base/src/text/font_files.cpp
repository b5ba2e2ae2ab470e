/*
 * Walks font folders lazily, going no further per call than the next file that passes the filter.
 * `FamilyFontFiles` steps through the entries of the fonts folder and wraps each one it can open
 * in a `FolderFontFiles`, which puts its own entries through `font_file_filter`. Once a walk has
 * returned none, it is over.
 */
#include "text/font_files.hpp"

#include <string>
#include <system_error>

#include "qm/core/logic/writing_systems.hpp"
#include "qm/core/text/utf8.hpp"
#include "text/font_db.hpp"

namespace qm_engine::text {

namespace fs = std::filesystem;

std::optional<fs::path> font_file_filter(const std::set<fs::path>& loaded,
                                         const fs::path& candidate) {
  const std::string name = candidate.filename().native();
  // The last dot decides: "a.b.TTF" passes, "a.ttf.bak" doesn't.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  if (!ascii_iequal(ext, "ttf") && !ascii_iequal(ext, "otf")) return std::nullopt;
  if (loaded.contains(candidate)) return std::nullopt;
  return candidate;
}

FolderFontFiles::FolderFontFiles(fs::directory_iterator folder, const std::set<fs::path>& loaded)
    : at_(std::move(folder)), loaded_(&loaded) {}

std::optional<fs::path> FolderFontFiles::next() {
  while (at_ != fs::directory_iterator()) {
    // Copied before the step, which replaces the current entry. If the step fails, this entry is
    // still judged and the walk ends afterwards.
    const fs::path entry = at_->path();
    std::error_code ec;
    at_.increment(ec);
    if (ec) at_ = fs::directory_iterator();
    if (auto accepted = font_file_filter(*loaded_, entry)) return accepted;
  }
  return std::nullopt;
}

FolderFontFiles folder_font_files(fs::directory_iterator folder, const std::set<fs::path>& loaded) {
  return FolderFontFiles(std::move(folder), loaded);
}

FamilyFontFiles::FamilyFontFiles(fs::directory_iterator fonts, const std::set<fs::path>& loaded)
    : at_(std::move(fonts)), loaded_(&loaded) {}

std::optional<fs::path> FamilyFontFiles::next() {
  for (;;) {
    if (family_) {
      if (auto file = family_->next()) return file;
      // The used-up folder is closed before the next one is opened.
      family_.reset();
    }
    if (at_ == fs::directory_iterator()) return std::nullopt;
    const fs::path entry = at_->path();
    std::error_code ec;
    at_.increment(ec);
    if (ec) at_ = fs::directory_iterator();
    const std::string name = entry.filename().native();
    // Names on disk can be any bytes, so only valid UTF-8 is looked up; other names count as
    // ordinary families.
    if (qm_core::text::utf8::valid(name) && qm_core::logic::scripts::pack_for_family(name))
      continue;
    std::error_code open;
    fs::directory_iterator family(entry, open);
    if (open) continue;
    family_.emplace(std::move(family), *loaded_);
  }
}

FamilyFontFiles family_font_files(fs::directory_iterator fonts, const std::set<fs::path>& loaded) {
  return FamilyFontFiles(std::move(fonts), loaded);
}

}  // namespace qm_engine::text
