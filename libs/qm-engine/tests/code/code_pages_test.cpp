// What code layers' pages get from the cache around them: the pictures they name that are
// missing (restored from the gallery where it has them, mirrored to it where the cache has
// them), the clips naming a missing picture, the gallery sync, and the @font-face block for the
// installed font families a page names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "decode/media_tools.hpp"
#include "qm/engine/code/code_cache.hpp"

namespace qm_engine::code {
namespace {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CodePages, MissingPicturesAreRestoredFromTheGalleryOrNamed) {
  const fs::path dir = qm_test::media::work_dir();
  const fs::path cache = dir / "code", gallery = dir / "gallery";
  set_code_cache_dir(cache);
  set_code_gallery_dir(gallery);
  write(cache / "pictures" / "ab12.png", "in the cache");
  write(gallery / "cd34.jpg", "in the gallery");
  struct Case {
    std::string page;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {"<div style=\"background:url(code/pictures/ab12.png)\">", {}},
      // The name is the run of letters, digits and dots: "my-pic.png" names "my".
      {"<img src='code/pictures/my-pic.png'>", {"my"}},
      {"code/pictures/gone.png code\\pictures\\gone.png code\\\\pictures\\\\other.webp",
       {"gone.png", "other.webp"}},
      {"<img src=\"code/pictures/cd34.jpg\">", {}},
      {"code/pictures/ nothing named", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(missing_code_pictures(c.page), c.missing) << c.page;
  // The cache's picture went to the gallery, the gallery's came back into the cache.
  EXPECT_EQ(read(gallery / "ab12.png"), "in the cache");
  EXPECT_EQ(read(cache / "pictures" / "cd34.jpg"), "in the gallery");

  qm_core::model::timeline::Timeline timeline;
  auto code_clip = [](std::string html, std::map<std::string, std::string> vars) {
    clip::Clip c;
    c.id = qm_core::ClipId::random();
    c.content = clip::ClipContent{std::in_place_type<clip::CodeContent>};
    auto& code = std::get<clip::CodeContent>(*c.content);
    code.html = std::move(html);
    code.vars = std::move(vars);
    return c;
  };
  timeline.clips.push_back(code_clip("<img src=code/pictures/ab12.png>", {}));
  timeline.clips.push_back(code_clip("<p>{{photo}}</p>", {{"photo", "code/pictures/lost.png"}}));
  timeline.clips.push_back(clip::Clip{});
  timeline.clips.push_back(code_clip("code/pictures/gone.png", {}));
  EXPECT_EQ(clips_with_missing_pictures(timeline),
            (std::vector<qm_core::ClipId>{timeline.clips[1].id, timeline.clips[3].id}));

  write(cache / "pictures" / "ef56.gif", "new");
  sync_code_pictures();
  EXPECT_EQ(read(gallery / "ef56.gif"), "new");
}

TEST(CodePages, InstalledFontsThePageNamesAreBroughtIn) {
  const fs::path dir = qm_test::media::work_dir();
  const fs::path fonts = dir / "fonts", code = dir / "code";
  write(fonts / "Inter" / "Inter-700.ttf", "bold");
  write(fonts / "Inter" / "Inter-italic.OTF", "italic");
  write(fonts / "Inter" / "notes.txt", "not a font");
  write(fonts / "Roboto" / "Roboto.ttf", "regular");
  write(fonts / "Open Sans" / "Open Sans Italic.ttf", "capital italic");
  ::setenv("QUILLMONT_FONTS", fonts.c_str(), 1);

  const std::string plain = "<p style=\"font-family: Georgia\">no installed family</p>";
  EXPECT_EQ(with_code_fonts(plain, code), plain);

  const std::string page = "<p style=\"font-family: 'INTER'\">a</p>";
  const std::string out = with_code_fonts(page, code);
  ASSERT_TRUE(out.starts_with("<style>")) << out;
  EXPECT_TRUE(out.ends_with("</style>\n" + page));
  EXPECT_NE(
      out.find("@font-face{font-family:\"Inter\";src:url(\"../lib/fonts/Inter/Inter-700.ttf\");"
               "font-weight:700;font-style:normal}\n"),
      std::string::npos);
  EXPECT_NE(
      out.find("@font-face{font-family:\"Inter\";src:url(\"../lib/fonts/Inter/Inter-italic.OTF\");"
               "font-weight:400;font-style:italic}\n"),
      std::string::npos);
  EXPECT_EQ(out.find("notes.txt"), std::string::npos);
  EXPECT_EQ(read(code / "lib" / "fonts" / "Inter" / "Inter-700.ttf"), "bold");

  // Families match by containment; spaces are escaped in addresses; "Italic" is not "italic".
  const std::string both = with_code_fonts("Roboto Mono and open sans", code);
  EXPECT_NE(
      both.find("src:url(\"../lib/fonts/Roboto/Roboto.ttf\");font-weight:400;font-style:normal}"),
      std::string::npos);
  EXPECT_NE(both.find("@font-face{font-family:\"Open Sans\";src:url(\"../lib/fonts/Open%20Sans/"
                      "Open%20Sans%20Italic.ttf\");font-weight:400;font-style:normal}"),
            std::string::npos);
  ::unsetenv("QUILLMONT_FONTS");
}

}  // namespace
}  // namespace qm_engine::code
