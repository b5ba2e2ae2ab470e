// Web font families from the page against a font service on this computer: searched, installed
// into the fonts folder (the file fc-scan reads back), listed and removed, with their events; and
// a title in an installed family drawn with it in the next frame.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/fonts/web_font_library.hpp"
#include "support/child.hpp"
#include "support/font_service.hpp"
#include "support/files.hpp"
#include "support/local_site.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_desktop::testing::read_file;
using qm_desktop::testing::write_file;
using testing::TestApp;

TEST(WebFonts, SearchedInstalledListedAndRemoved) {
  TestApp t;
  const fs::path fonts = t.base / "fonts";
  ::setenv("QUILLMONT_FONTS", fonts.c_str(), 1);
  testing::LocalSite site(t.base / "site");
  write_file(site.folder() / "metadata/fonts",
             json({{"familyMetadataList",
                    {{{"family", "Harbour Sans"}, {"category", "Sans Serif"}, {"popularity", 2}},
                     {{"family", "Harbour Serif"}, {"category", "Serif"}, {"popularity", 1}},
                     {{"family", "Other"}, {"category", "Display"}, {"popularity", 3}}}}})
                 .dump());
  const std::string prefix = site.url("/files/");
  write_file(
      site.folder() / "css2",
      "@font-face {\n  font-family: 'Harbour Sans';\n  font-style: normal;\n  font-weight: 400;\n"
      "  src: url(" +
          prefix + "harbour-400.ttf) format('truetype');\n}\n");
  write_file(site.folder() / "files/harbour-400.ttf",
             read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  qm_mcp::fonts::set_web_font_service(site.url("/metadata/fonts"), site.url("/css2"), prefix,
                                      false);

  // A folder named like a family in another case is not that family.
  fs::create_directories(fonts / "harbour sans");
  const json hits = t.ok("fonts_search", {{"query", "harbour"}});
  ASSERT_EQ(hits.size(), 2u) << hits.dump();
  for (const auto& h : hits) EXPECT_EQ(h["installed"], false) << h.dump();

  EXPECT_EQ(t.ok("fonts_install", {{"family", "Harbour Sans"}}), "Harbour Sans");
  // The installed file is the font the service sent, as fontconfig reads it.
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fonts / "Harbour Sans")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(testing::run_child({"fc-scan", "--format", "%{family[0]}", files[0].string()}).out,
            "DejaVu Sans");
  const json after = t.ok("fonts_search", {{"query", "harbour"}, {"category", "Sans Serif"}});
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0],
            json({{"family", "Harbour Sans"}, {"category", "Sans Serif"}, {"installed", true}}));
  EXPECT_EQ(t.ok("fonts_installed"), json::array({"Harbour Sans", "harbour sans"}));

  // Names with a hyphen or an accent are refused before anything is fetched.
  for (const char* bad : {"Harbour-Sans", "Harbour Sáns"}) {
    const auto refused = t.call("fonts_install", {{"family", bad}});
    ASSERT_FALSE(refused.ok) << bad;
    EXPECT_NE(refused.value.get<std::string>().find("isn't a Google Fonts family name"),
              std::string::npos);
  }
  EXPECT_TRUE(t.ok("fonts_remove", {{"family", "Harbour Sans"}}).is_null());
  EXPECT_FALSE(fs::exists(fonts / "Harbour Sans"));
  const auto gone = t.call("fonts_remove", {{"family", "Harbour Sans"}});
  ASSERT_FALSE(gone.ok);
  EXPECT_EQ(gone.value, "Harbour Sans isn't downloaded");
  int changed = 0;
  for (const auto& e : t.shell.events()) changed += e.name == "fonts:changed";
  EXPECT_EQ(changed, 2);  // one install, one removal
  ::unsetenv("QUILLMONT_FONTS");
}

TEST(WebFonts, ATitleInAFamilyIsDrawnWithItOnceItIsInstalled) {
  TestApp t;
  const fs::path fonts = t.base / "fonts";
  ::setenv("QUILLMONT_FONTS", fonts.c_str(), 1);
  testing::LocalSite site(t.base / "site");
  testing::serve_web_font(site, "Harbour Serif", "harbour-400.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");

  t.ok("project_new", {{"title", "Type"}});
  const auto add_title = [&](const char* family) {
    t.ok("command_execute", {{"call",
                              {{"command", "clip_add_text"},
                               {"args",
                                {{"text", "Harbour"},
                                 {"start", 0},
                                 {"size", 220},
                                 {"weight", 400},
                                 {"font", family}}}}}});
  };
  // The frame as ffmpeg decodes it.
  const auto frame = [&](const std::string& name) {
    const auto reply = t.call("export_frame", {{"timeUs", 1'000'000}, {"width", 160}});
    EXPECT_TRUE(reply.ok && reply.bytes) << reply.value.dump();
    const fs::path file = t.base / (name + ".png");
    std::ofstream(file, std::ios::binary) << (reply.bytes ? reply.bytes->bytes : std::string());
    const auto r = testing::run_child(
        {"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(r.out.size(), 160u * 90u * 3u);
    return r.out;
  };
  const auto differing = [](const std::string& a, const std::string& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      n += std::abs(int(a[i]) - int(b[i])) > 8;
    return n;
  };

  add_title("Harbour Serif");
  const std::string missing = frame("missing");
  EXPECT_EQ(t.ok("fonts_install", {{"family", "Harbour Serif"}}), "Harbour Serif");
  const std::string installed = frame("installed");
  // The reference: the same title in the same font file under the name the system knows it by.
  t.ok("history_undo");
  add_title("DejaVu Serif");
  const std::string reference = frame("reference");
  EXPECT_GT(differing(missing, installed), 50u) << "the frame didn't change when the family came";
  EXPECT_EQ(differing(installed, reference), 0u);
}

}  // namespace
}  // namespace qm_desktop
