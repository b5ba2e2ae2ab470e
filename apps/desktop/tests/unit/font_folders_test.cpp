// The fonts folder and its font files as the front end lists them.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/agent/font_folders.hpp"
#include "support/test_app.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The files go in out of order and the whole array is compared, so one check covers the order, the
// weight and style read from each name, and the path. The text file and the loose font have to be
// absent, since one extra entry makes the arrays differ.
TEST(FontFolders, FamilyFoldersListTheirFilesByWeightAndItalics) {
  qm_desktop::testing::TempDir dir;
  const fs::path fonts = dir.path() / "fonts";
  fs::create_directories(fonts / "Inter");
  fs::create_directories(fonts / "Lora");
  for (const char* name : {"700.ttf", "400.ttf", "400i.ttf", "notes.txt"})
    std::ofstream(fonts / "Inter" / name) << "x";
  // There is no number in this name, yet the entry expected below has weight 400, with italic
  // taken from the word in the name.
  std::ofstream(fonts / "Lora" / "Lora-Italic.otf") << "x";
  std::ofstream(fonts / "loose.ttf") << "x";  // a plain file in the folder itself: no family

  const json files = qm_desktop::commands::font_files_in(fonts);
  // Upright comes before italic at the same weight: 400, 400i, 700, then the next family.
  const json expected = json::array({
      {{"family", "Inter"},
       {"weight", 400},
       {"italic", false},
       {"path", (fonts / "Inter" / "400.ttf").string()}},
      {{"family", "Inter"},
       {"weight", 400},
       {"italic", true},
       {"path", (fonts / "Inter" / "400i.ttf").string()}},
      {{"family", "Inter"},
       {"weight", 700},
       {"italic", false},
       {"path", (fonts / "Inter" / "700.ttf").string()}},
      {{"family", "Lora"},
       {"weight", 400},
       {"italic", true},
       {"path", (fonts / "Lora" / "Lora-Italic.otf").string()}},
  });
  EXPECT_EQ(files, expected);
}

TEST(FontFolders, CommandsAnswerTheFolderAndAnEmptyList) {
  qm_desktop::testing::TestApp t;
  const fs::path fonts = t.base / "my fonts";
  fs::create_directories(fonts);
  const char* before = std::getenv("QUILLMONT_FONTS");
  // Copied because a later setenv may invalidate the pointer from getenv; the pointer itself then
  // only tells whether the variable was set.
  const std::string kept = before ? before : "";
  ::setenv("QUILLMONT_FONTS", fonts.c_str(), 1);
  EXPECT_EQ(t.ok("fonts_folder"), fonts.string());
  EXPECT_EQ(t.ok("fonts_files"), json::array());
  if (before)
    ::setenv("QUILLMONT_FONTS", kept.c_str(), 1);
  else
    ::unsetenv("QUILLMONT_FONTS");
}

}  // namespace
