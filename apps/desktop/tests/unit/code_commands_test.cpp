// The code-layer editor's commands: preview pages made self-contained (library scripts inlined
// only for their exact tags, "</script" kept from closing the element, local pictures as data
// addresses checked against base64 of the file), written once per content; the picture list
// from folders and files; and the Rive description's read errors.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/code/code_commands.hpp"
#include "qm/web/page_capture.hpp"
#include "support/test_app.hpp"

namespace qm_desktop::commands {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CodeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    code = dir.path() / "code";
    fs::create_directories(code / "lib" / "three-addons");
    // Stand-ins as long as the carried files, which the library install leaves as they are.
    const fs::path carried = dir.path() / "carried";
    ASSERT_TRUE(qm_web::install_page_library(carried));
    const auto stand_in = [&](const char* name, std::string text) {
      text.resize(fs::file_size(carried / "lib" / name), ' ');
      std::ofstream(code / "lib" / name, std::ios::binary) << text;
      return text;
    };
    lottie = stand_in("lottie.min.js", "var a = '</script>'; lottie();");
    stand_in("three.module.min.js", "export const THREE = 1;");
    // A library file that can't be written: its tag stays.
    fs::create_directories(code / "lib" / "rive.js");
    // Two pixels' worth of PNG bytes stand for a picture: only the bytes are carried.
    std::ofstream(dir.path() / "pic one.png", std::ios::binary) << std::string("\x89PNG\r\n", 6);
    std::ofstream(dir.path() / "pic.PNG", std::ios::binary) << "PNG2";
    std::ofstream(dir.path() / "notes.txt") << "text";
  }
  std::string page(std::string_view html) {
    auto built = build_code_preview_page(code, html);
    EXPECT_TRUE(built) << built.error();
    return built ? slurp(*built) : std::string();
  }

  testing::TempDir dir;
  fs::path code;
  std::string lottie;
};

TEST_F(CodeCommands, LibraryTagsAreInlinedOnlyAsWritten) {
  const std::string exact = page("<script src=\"../lib/lottie.min.js\"></script><p>x</p>");
  std::string inlined = lottie;
  inlined.replace(inlined.find("</script"), 8, "<\\/script");
  EXPECT_EQ(exact, "<script>" + inlined + "</script><p>x</p>");
  const std::string spaced = "<script  src=\"../lib/lottie.min.js\"></script>";
  EXPECT_EQ(page(spaced), spaced);
  // A library file that isn't there keeps its tag.
  const std::string rive = "<script src=\"../lib/rive.js\"></script>";
  EXPECT_EQ(page(rive), rive);

  const std::string map =
      R"(<script type="importmap">{"imports": {"three": "../lib/three.module.min.js", "three/addons/": "../lib/three-addons/"}}</script>)";
  const std::string three = page(map);
  EXPECT_NE(three.find(R"("three":"data:text/javascript;base64,ZXhwb3J0IGNvbnN0IFRIUkVFID0g)"),
            std::string::npos)
      << three;
  // The installed studio module is among the addons.
  EXPECT_NE(three.find(R"("three/addons/studio.js":"data:text/javascript;base64,)"),
            std::string::npos);
  const std::string other_spacing =
      R"(<script type="importmap">{"imports":{"three": "../lib/three.module.min.js", "three/addons/": "../lib/three-addons/"}}</script>)";
  EXPECT_EQ(page(other_spacing), other_spacing);
}

TEST_F(CodeCommands, LocalPicturesBecomeDataAddresses) {
  const std::string base = dir.path().string();
  const std::string built =
      page("<img src=\"file://" + base + "/pic%20one.png\"><img src='file://" + base +
           "/pic.PNG'> file://" + base + "/notes.txt and file://" + base + "/gone.png)");
  EXPECT_EQ(built,
            "<img src=\"data:image/png;base64,iVBORw0K\"><img "
            "src='data:image/png;base64,UE5HMg=='> file://" +
                base + "/notes.txt and file://" + base + "/gone.png)");
}

TEST_F(CodeCommands, APageIsWrittenOncePerContent) {
  const auto first = build_code_preview_page(code, "<p>same</p>");
  ASSERT_TRUE(first);
  EXPECT_EQ(fs::path(*first).parent_path(), code / "preview");
  EXPECT_EQ(fs::path(*first).filename().string().size(), 16u + 5u);
  // FNV-1a 64 of "<p>same</p>", worked out by hand from the standard basis and prime.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char c : std::string("<p>same</p>")) h = (h ^ c) * 0x100000001b3ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.html", static_cast<unsigned long long>(h));
  EXPECT_EQ(fs::path(*first).filename(), name);
  const auto when = fs::last_write_time(*first);
  std::ofstream(*first, std::ios::app) << " ";  // touched: a second call must not rewrite it
  const auto again = build_code_preview_page(code, "<p>same</p>");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(slurp(*again), "<p>same</p> ");
  (void)when;
}

TEST_F(CodeCommands, PicturesComeFromFoldersAndNamedFiles) {
  const fs::path many = dir.path() / "many";
  fs::create_directories(many);
  for (int i = 299; i >= 0; --i) {
    char n[32];
    std::snprintf(n, sizeof n, "p%03d.JPG", i);
    std::ofstream(many / n) << "x";
  }
  std::ofstream(many / "clip.mp4") << "x";
  fs::create_directories(many / "sub.png");
  const std::string mp4 = (dir.path() / "direct.mp4").string();
  std::ofstream(mp4) << "x";
  auto listed = list_code_pictures({mp4, (dir.path() / "missing.png").string(), many.string()});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 200u);
  EXPECT_EQ(listed->at(0), mp4);
  EXPECT_EQ(listed->at(1), (many / "p000.JPG").string());
  EXPECT_EQ(listed->at(199), (many / "p198.JPG").string());
}

TEST_F(CodeCommands, RiveFilesAreReadByPathOrAddress) {
  const std::string gone = (dir.path() / "gone.riv").string();
  const auto missing = describe_rive_path(gone);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "couldn't read " + gone + ": No such file or directory");
  const auto by_address = describe_rive_path("file://" + (dir.path() / "pic%20one.png").string());
  ASSERT_FALSE(by_address);
  EXPECT_EQ(by_address.error(), "not a Rive file (.riv)");
}

}  // namespace
}  // namespace qm_desktop::commands
