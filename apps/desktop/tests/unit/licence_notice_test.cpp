// The open-source notice: put together in its order, written to the cache folder and opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "commands/system/licence_notice.hpp"
#include "qm/core/folders.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestApp;

TEST(LicenceNotice, PartsInOrderAndAnApplicationImagesOwnNotices) {
  ::unsetenv("APPDIR");
  // With APPDIR unset this is the plain notice, the baseline that both later comparisons with an
  // image folder build on.
  const std::string text = commands::licence_notice_text();
  EXPECT_TRUE(
      text.starts_with("Quillmont uses these open-source parts. Thank you to their authors.\n\n" +
                       std::string(72, '=') + "\nnlohmann-json (the program's JSON values), "));
  // The 72-character rule is part of the search, so this finds FFmpeg's own heading. The two
  // searches below start from that offset, so text from an earlier part can't satisfy them.
  const auto ffmpeg = text.find(std::string(72, '=') + "\nFFmpeg ");
  ASSERT_NE(ffmpeg, std::string::npos);
  EXPECT_NE(text.find("GNU LESSER GENERAL PUBLIC LICENSE", ffmpeg), std::string::npos);
  EXPECT_NE(text.find("outside packages are used by this build.", ffmpeg), std::string::npos);
  TempDir image;
  ::setenv("APPDIR", image.path().c_str(), 1);
  EXPECT_EQ(commands::licence_notice_text(), text);  // no notices file there: nothing added
  fs::create_directories(image.path() / "usr/share/doc/Quillmont/third-party");
  // The stream is a temporary, closed at the end of this statement, so the bytes are written
  // before the notice is built again.
  std::ofstream(image.path() / "usr/share/doc/Quillmont/third-party/NOTICES.txt")
      << "image notices";
  EXPECT_EQ(commands::licence_notice_text(), text + std::string(72, '=') + "\nimage notices");
  ::unsetenv("APPDIR");
}

TEST(LicenceNotice, WrittenToTheCacheFolderAndOpened) {
  TestApp t;
  t.ok("licenses_open");
  // The second run meets the file left by the first; the size check below would fail if the text
  // were appended.
  t.ok("licenses_open");
  const fs::path file = qm_core::folders::cache_dir() / "Quillmont Open-Source Licences.txt";
  EXPECT_EQ(fs::file_size(file), commands::licence_notice_text().size());
  EXPECT_EQ(t.shell.calls().back(), "open_uri file://" + file.string());
}

}  // namespace
}  // namespace qm_desktop
