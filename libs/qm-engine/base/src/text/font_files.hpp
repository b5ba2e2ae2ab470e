// The font files of the fonts folder's family folders, walked one folder at a time.
#pragma once

#include <filesystem>
#include <optional>
#include <set>

namespace qm_engine::text {

// `candidate` when its extension is "ttf" or "otf" in any ASCII case and it isn't among the
// loaded files (paths compared component by component); else none.
std::optional<std::filesystem::path> font_file_filter(const std::set<std::filesystem::path>& loaded,
                                                      const std::filesystem::path& candidate);

// The font files of one opened family folder, in listing order; a listing error ends it.
class FolderFontFiles {
 public:
  FolderFontFiles(std::filesystem::directory_iterator folder,
                  const std::set<std::filesystem::path>& loaded);
  std::optional<std::filesystem::path> next();

 private:
  std::filesystem::directory_iterator at_;
  const std::set<std::filesystem::path>* loaded_;
};

// The sequences keep a reference to `loaded`: it must outlive them.
FolderFontFiles folder_font_files(std::filesystem::directory_iterator folder,
                                  const std::set<std::filesystem::path>& loaded);
FolderFontFiles folder_font_files(std::filesystem::directory_iterator,
                                  const std::set<std::filesystem::path>&&) = delete;

// The font files one level down in the fonts folder, family folder by family folder, each
// folder opened only when the walk reaches it. Entries named like a script pack's family are
// the pack loader's and are passed over; files lying in the fonts folder itself, and entries
// that can't be opened as folders, are passed over too. Listing order; nothing is sorted.
class FamilyFontFiles {
 public:
  FamilyFontFiles(std::filesystem::directory_iterator fonts,
                  const std::set<std::filesystem::path>& loaded);
  std::optional<std::filesystem::path> next();

 private:
  std::filesystem::directory_iterator at_;
  const std::set<std::filesystem::path>* loaded_;
  std::optional<FolderFontFiles> family_;
};

FamilyFontFiles family_font_files(std::filesystem::directory_iterator fonts,
                                  const std::set<std::filesystem::path>& loaded);
FamilyFontFiles family_font_files(std::filesystem::directory_iterator,
                                  const std::set<std::filesystem::path>&&) = delete;

}  // namespace qm_engine::text
