// The fonts folder, the weight ladder of pack folders, the font generation counter, the script
// pack tables and system fonts, and the carried fonts.
#include <gtest/gtest.h>

#include <unicode/uscript.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string_view>

#include "qm/core/text/utf8.hpp"
#include "qm/engine/text/font_packs.hpp"
#include "text/builtin_fonts.hpp"
#include "text/font_files.hpp"
#include "text/font_db.hpp"
#include "text/system_impl.hpp"
#include "text/text_support.hpp"

namespace {

using namespace qm_engine::text;
using namespace qm_text_test;
namespace packs = qm_engine::font_packs;

// Faces of `family`; with `under`, only those loaded from files in that folder (the system
// has Noto faces of its own).
std::vector<const FaceRecord*> faces_named(TextSystem& sys, const std::string& family,
                                           const std::filesystem::path& under = {}) {
  // The pointers lead into the database's own records, so use them before the next reload, which
  // may drop faces, and while the system is alive.
  std::vector<const FaceRecord*> out;
  for (const auto& [id, r] : sys.impl().db.faces()) {
    if (!under.empty() && !r.path.starts_with(under.string())) continue;
    // The name may be any of the face's families, but it has to match exactly, letter case
    // included, unlike the lookup in nearest_weight.
    if (std::find(r.families.begin(), r.families.end(), family) != r.families.end())
      out.push_back(&r);
  }
  return out;
}

std::map<std::uint16_t, std::string> weight_sources(TextSystem& sys, const std::string& family) {
  // Maps each weight to the name of the file that answers it, so one file standing in for several
  // weights appears under each of them. The folder is asked for at the time of the call and
  // therefore follows the environment.
  std::map<std::uint16_t, std::string> out;
  for (const FaceRecord* r : faces_named(sys, family, packs::fonts_dir()))
    out[r->weight] = std::filesystem::path(r->path).filename().string();
  return out;
}

TEST(TextFontsFolder, FolderComesFromTheEnvironmentOrTheDataFolder) {
  // The variable wins over the data folder, and its value is returned as it stands, whether or not
  // the folder exists.
  setenv("QUILLMONT_FONTS", "/no/such/fonts", 1);
  EXPECT_EQ(packs::fonts_dir(), std::filesystem::path("/no/such/fonts"));
  // It has to be unset before the second half, or it would still hide XDG_DATA_HOME. The second
  // answer also shows that the folder is worked out anew at each call.
  unsetenv("QUILLMONT_FONTS");
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(packs::fonts_dir(), std::filesystem::path("/data/home/app.quillmont/fonts"));
}

TEST(TextFontsFolder, BrandFontsTakeFolderFamilyAndFileNameWeight) {
  const auto fonts = work_dir() / "fonts";
  // The file is the regular DejaVu Sans under the name 700.ttf, so a weight of 700 can only have
  // come from the file name.
  place_file(kDejaVuSans, fonts / "My Brand" / "700.ttf");
  place_file(kDejaVuSerif, fonts / "Loose.TTF");
  place_file(kDejaVuSansBold, fonts / "deep" / "er" / "Face.otf");
  TextSystem sys = system_with_fonts(fonts);

  const auto brand = faces_named(sys, "My Brand");
  ASSERT_EQ(brand.size(), 1u);
  EXPECT_EQ(brand[0]->weight, 700);
  // The folder's name is put first and the font's own family is kept behind it, so a text can ask
  // for either.
  EXPECT_EQ(brand[0]->families.front(), "My Brand");
  EXPECT_NE(std::find(brand[0]->families.begin(), brand[0]->families.end(), "DejaVu Sans"),
            brand[0]->families.end());
  // The lookup ignores letter case, and as the family has just one face, a wish for 400 ends at
  // 700. A name with no faces to choose from, such as the unknown family below, gets the wished
  // weight back unchanged.
  EXPECT_EQ(nearest_weight(sys, std::string("my brand"), 400), 700);
  EXPECT_EQ(nearest_weight(sys, std::string("mono"), 450), 450);
  EXPECT_EQ(nearest_weight(sys, std::string("No Such Family"), 450), 450);
  // Only family folders one level down hold fonts: a file in the fonts folder itself and one
  // two folders down are not loaded.
  EXPECT_TRUE(faces_named(sys, "fonts").empty());
  EXPECT_TRUE(faces_named(sys, "er").empty());
  // The folder argument matters here: DejaVu faces loaded from elsewhere would otherwise be
  // counted.
  EXPECT_TRUE(faces_named(sys, "DejaVu Serif", fonts).empty());
  EXPECT_TRUE(faces_named(sys, "DejaVu Sans", fonts / "deep").empty());

  TextSpec spec;
  spec.text = "Brand";
  spec.font = "My Brand";
  spec.weight = 700;
  spec.auto_width = true;
  const BuiltLayout built = build_layout(sys, spec);
  // Follows a glyph of the finished layout back to its face, which shows that shaping really used
  // the brand font and not a fallback.
  const FaceRecord* used = sys.impl().db.face(built.layout.lines()[0].glyphs[0].face);
  ASSERT_NE(used, nullptr);
  EXPECT_EQ(used->families.front(), "My Brand");
}

// A FIFO under a font's name in the fonts folder would block the walk in `open` for good; it
// is passed over and the real font beside it still loads.
TEST(TextFontsFolder, AFifoNamedLikeAFontIsPassedOver) {
  const auto fonts = work_dir() / "fonts";
  place_file(kDejaVuSans, fonts / "Family" / "Real.ttf");
  const auto fifo = fonts / "Family" / "Stuck.ttf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The load runs on its own thread so the test can give up waiting for it. The lambda returns a
  // count and not the faces, because the system they belong to ends with it.
  auto loaded = std::async(std::launch::async, [&] {
    TextSystem sys = system_with_fonts(fonts);
    return faces_named(sys, "Family").size();
  });
  // The 30 seconds are a limit, not a delay: the wait ends as soon as the load does.
  if (loaded.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // Let the blocked reader go (a writer that closes at once) so the test ends as a failure.
    const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
    ADD_FAILURE() << "loading the fonts folder blocked on the FIFO";
  }
  // Only Real.ttf counts; the FIFO adds no face.
  EXPECT_EQ(loaded.get(), 1u);
}

// Name records are outside input: a lone high surrogate, or one followed by a plain unit, reads
// as U+FFFD, never as a surrogate code point or one above U+10FFFF.
TEST(TextFontsFolder, FamilyNamesThatArentUtf16AreRepaired) {
  const auto fonts = work_dir() / "fonts";
  std::filesystem::create_directories(fonts / "Broken");
  const auto file = fonts / "Broken" / "Broken.ttf";
  // The script rewrites the family names, IDs 1 and 16, of the Windows English records. The new
  // name has a high surrogate before a plain letter twice and one at the very end, where no unit
  // follows. It uses single quotes only, because the shell command wraps it in double quotes.
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1])\n"
      "for r in f['name'].names:\n"
      "    if r.platformID == 3 and r.langID == 0x409 and r.nameID in (1, 16):\n"
      "        r.string = b'\\x00B\\xd8\\x00\\x00a\\xdb\\xff\\x00b\\xd8\\x00'\n"
      "f.save(sys.argv[2])\n";
  const std::string command =
      "/usr/bin/python3 -c \"" + script + "\" " + kDejaVuSans.string() + " " + file.string();
  // Needs python3 with fontTools at that path; without them the test stops here as a failure.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  TextSystem sys = system_with_fonts(fonts);
  // The literal is split before a and b because both are hex digits, and a \x escape would take
  // them in as part of its number.
  const std::string repaired =
      "B\xef\xbf\xbd"
      "a\xef\xbf\xbd"
      "b\xef\xbf\xbd";
  bool found = false;
  for (const auto& [id, r] : sys.impl().db.faces()) {
    // Looks only at faces from the rewritten file. Records the script left alone may add other
    // names, so all of them have to be valid UTF-8 and at least one has to be the repaired name.
    if (r.path != file.string()) continue;
    for (const std::string& name : r.families) {
      EXPECT_TRUE(qm_core::text::utf8::valid(name)) << name;
      found = found || name == repaired;
    }
  }
  EXPECT_TRUE(found);
}

// A Windows FNT font (256 bytes the font-name fuzz target found) whose face name is the bytes
// 0xF4 alone: FreeType hands such names over as the file has them, and they are repaired too.
TEST(TextFontsFolder, FaceNamesOfOtherFormatsAreRepaired) {
  static const unsigned char fnt[] = {
      0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x80, 0x00, 0x03, 0x00, 0x20, 0x4f,
      0x53, 0x2f, 0x32, 0x40, 0xf6, 0x41, 0x38, 0x00, 0x00, 0x01, 0x28, 0x00, 0x00, 0x00, 0x60,
      0x63, 0x6d, 0x61, 0x70, 0x00, 0x0c, 0x00, 0x46, 0x00, 0x00, 0x01, 0xe4, 0x00, 0x00, 0x00,
      0x24, 0x68, 0x6d, 0x74, 0x78, 0x01, 0xf4, 0x00, 0x00, 0x00, 0x00, 0x01, 0x88, 0x00, 0x00,
      0x00, 0x04, 0x6c, 0x6f, 0x63, 0x61, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0xb8, 0x00,
      0x00, 0x00, 0x04, 0x6d, 0x61, 0x78, 0x70, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x01, 0x08,
      0x00, 0x00, 0x00, 0x20, 0x6e, 0x61, 0x6d, 0x65, 0x14, 0xff, 0xff, 0xff, 0xff, 0x00, 0x01,
      0xc0, 0x00, 0x00, 0x00, 0x70, 0x6f, 0x73, 0x74, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x02,
      0x40, 0x00, 0x00, 0x00, 0x24, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x95, 0x79,
      0xe0, 0x48, 0x5f, 0x0f, 0x3c, 0xf5, 0x00, 0x03, 0x03, 0xe8, 0x00, 0x00, 0x00, 0x00, 0xe7,
      0x59, 0x0b, 0x6d, 0x00, 0x00, 0x00, 0x00, 0x01, 0xb8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0x20, 0xff, 0x37, 0x00, 0x00, 0x01, 0xf4, 0x00, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x63,
      0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xb8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x61, 0x6d, 0x65, 0x14, 0x29, 0xc4, 0x0d, 0x00, 0x10, 0x63, 0x61,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00,
      0x00,
  };
  // A bare database is enough: the font comes from memory, with no folder walk and no TextSystem
  // around it.
  FontDatabase db;
  const auto ids = db.load_bytes(
      std::make_shared<const std::vector<unsigned char>>(std::begin(fnt), std::end(fnt)));
  // Stops the test before ids[0] is read if the font was refused.
  ASSERT_EQ(ids.size(), 1u);
  const auto* face = db.face(ids[0]);
  ASSERT_TRUE(face);
  // Exactly one name is expected: the bad byte becomes one U+FFFD, and the name is neither dropped
  // nor left empty.
  EXPECT_EQ(face->families, (std::vector<std::string>{"\xef\xbf\xbd"}));
  EXPECT_TRUE(qm_core::text::utf8::valid(face->postscript)) << face->postscript;
}

TEST(TextFontsFolder, TheFontFileFilterTakesTtfAndOtfNotYetLoaded) {
  const std::set<std::filesystem::path> loaded{"/fonts/Inter/Loaded.ttf"};
  // None of these files is created, so the answer has to come from the path and the loaded set
  // alone. The last case is why path::extension() would not do: it gives nothing for a name that
  // is only .ttf, yet the filter takes it.
  const std::pair<const char*, bool> cases[] = {
      {"/fonts/Inter/Inter.TTF", true},
      {"/fonts/Inter/Inter.otf", true},
      {"/fonts/Inter/Inter.oTf", true},
      {"/fonts/Inter/Inter.woff2", false},
      {"/fonts/Inter/Inter", false},
      {"/fonts/Inter/ttf", false},       // a name without a dot has no extension
      {"/fonts/Inter/Inter.ttf.bak", false},
      {"/fonts/Inter/Loaded.ttf", false},
      {"/fonts/Inter//Loaded.ttf", false},  // the same path, component by component
      {"/fonts/Inter/.ttf", true},          // the text after the last dot
  };
  for (const auto& [path, taken] : cases) {
    const auto got = font_file_filter(loaded, path);
    EXPECT_EQ(got.has_value(), taken) << path;
    if (got) {
      // The path comes back as it was given, with its letter case kept.
      EXPECT_EQ(*got, std::filesystem::path(path));
    }
  }
}

TEST(TextFontsFolder, FamilyFoldersOfferTheirFontFilesAndPackFoldersAreLeftToTheirLoader) {
  const auto fonts = work_dir() / "fonts";
  for (const char* name :
       {"Noto Sans JP/a.ttf", "noto sans jp/b.ttf", "Inter/Inter.TTF", "Inter/Inter.woff2",
        "Inter/Loaded.otf", "Inter/deeper/c.ttf", "Loose.ttf", "Empty/", "Noto Serif JP/d.otf"}) {
    const auto path = fonts / name;
    // For a name ending in a slash the parent path is the folder itself, so "Empty/" makes an
    // empty family folder and the next line writes no file for it.
    std::filesystem::create_directories(path.parent_path());
    if (!std::string_view(name).ends_with('/')) std::ofstream(path) << "x";
  }
  // A folder that carries a font's extension, to show that the walk goes by name and does not look
  // at the file type.
  std::filesystem::create_directories(fonts / "Inter" / "folder.otf");
  const std::set<std::filesystem::path> loaded{fonts / "Inter" / "Loaded.otf"};
  // The walk hands out one path per next() and an empty optional at its end. It goes one level
  // down, so Loose.ttf and Inter/deeper/c.ttf do not appear, and the two exactly named Noto
  // folders are passed over.
  auto walk = family_font_files(std::filesystem::directory_iterator(fonts), loaded);
  std::vector<std::string> got;
  while (auto file = walk.next()) got.push_back(std::filesystem::relative(*file, fonts).string());
  // Asking again after the end is allowed and still gives nothing.
  EXPECT_FALSE(walk.next());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(got.begin(), got.end());
  // The pack lookup is exact, so the lower-case folder is a family's; a folder named like a
  // font is offered and left to the loader's own check.
  EXPECT_EQ(
      got, (std::vector<std::string>{"Inter/Inter.TTF", "Inter/folder.otf", "noto sans jp/b.ttf"}));

  const std::set<std::filesystem::path> none;
  // The same folder on its own with nothing loaded: Loaded.otf is now offered, which shows that
  // only the loaded set held it back above.
  auto one = folder_font_files(std::filesystem::directory_iterator(fonts / "Inter"), none);
  std::vector<std::string> inter;
  while (auto file = one.next()) inter.push_back(file->filename().string());
  std::sort(inter.begin(), inter.end());
  EXPECT_EQ(inter, (std::vector<std::string>{"Inter.TTF", "Loaded.otf", "folder.otf"}));
  // A default-made directory_iterator is the end iterator, so the walk is over before it starts.
  EXPECT_FALSE(family_font_files(std::filesystem::directory_iterator(), none).next());
}

TEST(TextFontsFolder, APackFolderOffersItsTtfFilesInAnyCase) {
  const auto folder = work_dir() / "pack";
  // This also creates the pack folder, so it has to come before the files are written into it.
  std::filesystem::create_directories(folder / "sub.ttf");
  for (const char* name : {"a.ttf", "b.otf", "c.TTF", "d.ttf.bak", "e.Ttf", "ttf"})
    std::ofstream(folder / name) << "x";
  std::vector<std::string> names;
  for (const auto& p : packs::pack_ttf_files(folder)) names.push_back(p.filename().string());
  std::sort(names.begin(), names.end());
  // A folder named like a file is listed too: the loader's own open refuses it.
  EXPECT_EQ(names, (std::vector<std::string>{"a.ttf", "c.TTF", "e.Ttf", "sub.ttf"}));
  // A missing folder gives an empty list and does not throw.
  EXPECT_TRUE(packs::pack_ttf_files(work_dir() / "no such pack").empty());
}

TEST(TextFontsFolder, PackFoldersAnswerEveryWeight) {
  const auto fonts = work_dir() / "fonts";
  // Two files have to answer nine weights, 100 to 900, each served by the nearest file. 500 is 200
  // away from both 300 and 700 and goes to the lighter one; 600 is nearer to 700.
  place_file(kDejaVuSans, fonts / "Noto Sans Thai" / "300.ttf");
  place_file(kDejaVuSansBold, fonts / "Noto Sans Thai" / "700.TTF");
  place_file(kDejaVuSans, fonts / "Noto Sans Thai" / "500.otf");  // not a pack file
  place_file(kDejaVuSerif, fonts / "Noto Serif Lao" / "400.ttf");
  place_file(kDejaVuSans, fonts / "Noto Sans Hebrew" / "400.ttf");
  // Marking the script as served by a system font keeps its pack folder from loading, although the
  // file is there. It has to be written before the system is made, since the folder is read then.
  std::ofstream(fonts / "system-fonts.json") << "[\"hebr\"]";
  TextSystem sys = system_with_fonts(fonts);

  const std::map<std::uint16_t, std::string> thai{
      {100, "300.ttf"}, {200, "300.ttf"}, {300, "300.ttf"}, {400, "300.ttf"}, {500, "300.ttf"},
      {600, "700.TTF"}, {700, "700.TTF"}, {800, "700.TTF"}, {900, "700.TTF"}};
  EXPECT_EQ(weight_sources(sys, "Noto Sans Thai"), thai);
  // A pack with a single file still gets all nine weights.
  EXPECT_EQ(weight_sources(sys, "Noto Serif Lao").size(), 9u);
  EXPECT_TRUE(faces_named(sys, "Noto Sans Hebrew", fonts).empty());
  // Only the Lao pack is a serif one among those loaded, so the set holds just that name.
  EXPECT_EQ(sys.impl().serif_pack_families, (std::set<std::string>{"Noto Serif Lao"}));
}

TEST(TextFontsFolder, InstallsReachASystemAfterTheCounterMoves) {
  const auto fonts = work_dir() / "fonts";
  std::filesystem::create_directories(fonts);
  // Made while the folder is still empty, so whatever is found later must come from a reload.
  TextSystem sys = system_with_fonts(fonts);
  place_file(kDejaVuSansBold, fonts / "Later" / "800.ttf");
  place_file(kDejaVuSans, fonts / "Noto Sans Khmer" / "400.ttf");
  // The counter has not moved, so this sync does nothing: new files alone do not cause a reload.
  sync_fonts(sys);
  EXPECT_TRUE(faces_named(sys, "Later").empty());
  bump_font_generation();
  TextMeasureRequest req;
  req.text = "x";
  req.font = "Later";
  // Measuring is enough to pick up the change; no sync call is needed first.
  measure_text(sys, req, std::nullopt);  // the next use reloads
  EXPECT_EQ(faces_named(sys, "Later").size(), 1u);
  // The one pack file stands in for all nine weights, while the brand font above gives a single
  // face.
  EXPECT_EQ(faces_named(sys, "Noto Sans Khmer", fonts).size(), 9u);
  // Pack faces are rebuilt at each reload, loose files are kept once.
  std::filesystem::remove_all(fonts / "Noto Sans Khmer");
  // Removing files needs a counter move too, just like adding them.
  bump_font_generation();
  sync_fonts(sys);
  EXPECT_TRUE(faces_named(sys, "Noto Sans Khmer", fonts).empty());
  EXPECT_EQ(faces_named(sys, "Later").size(), 1u);
}

TEST(TextFontPacks, LocalePriority) {
  using V = std::vector<std::string_view>;
  // Each order puts the locale's own script first, and the Japanese order is also the default for
  // locales that match nothing else.
  const V ja{"jpan", "hans", "hant", "kore"}, ko{"kore", "jpan", "hans", "hant"},
      tw{"hant", "hans", "jpan", "kore"}, cn{"hans", "hant", "jpan", "kore"};
  // Letter case does not matter, and Hant outranks the region, so zh-Hant-CN is traditional. Only
  // a hyphen separates the parts: zh_TW is not read as Taiwan and gets the simplified order.
  const std::pair<const char*, V> rows[] = {
      {"", ja},      {"x", ja},     {"ja-JP", ja},   {"en-US", ja},      {"ko", ko},
      {"KO-kr", ko}, {"zh-TW", tw}, {"zh-hk-x", tw}, {"zh-Hant-CN", tw}, {"zh", cn},
      {"zh-CN", cn}, {"zh_TW", cn}, {"zh-Hans", cn}};
  for (const auto& [locale, order] : rows) EXPECT_EQ(packs::cjk_priority(locale), order) << locale;
}

TEST(TextFontPacks, FallbackListsPerScript) {
  const packs::PackFallback en = packs::build_fallback("en-US");
  const auto& thai = en.scripts().at(USCRIPT_THAI);
  // The checks below read two names from the front and three from the back, so a shorter list has
  // to stop the test here.
  ASSERT_GE(thai.size(), 5u);
  EXPECT_EQ(thai[0], "Noto Sans Thai");
  EXPECT_EQ(thai[1], "Noto Serif Thai");
  EXPECT_EQ(std::vector<std::string>(thai.end() - 3, thai.end()),
            (std::vector<std::string>{"Leelawadee UI", "Thonburi", "Ayuthaya"}));
  EXPECT_EQ(en.scripts().at(USCRIPT_TAMIL).back(), "Nirmala UI");
  // Han is shared by several packs, so its list follows cjk_priority: for en-US the Japanese sans
  // and serif come first, then simplified Chinese. With ko-KR the Korean pack leads.
  const auto& han = en.scripts().at(USCRIPT_HAN);
  EXPECT_EQ(std::vector<std::string>(han.begin(), han.begin() + 3),
            (std::vector<std::string>{"Noto Sans JP", "Noto Serif JP", "Noto Sans SC"}));
  EXPECT_EQ(packs::build_fallback("ko-KR").scripts().at(USCRIPT_HAN).front(), "Noto Sans KR");
  // Hangul belongs to the Korean pack, so it leads with KR even where the locale puts Japanese
  // first.
  const auto& hangul = en.scripts().at(USCRIPT_HANGUL);
  EXPECT_EQ(hangul[0], "Noto Sans KR");
  EXPECT_EQ(hangul.back(), "Noto Sans CJK KR");
  // Latin has no list of its own here, so script_families falls back to the platform's families.
  EXPECT_FALSE(en.scripts().contains(USCRIPT_LATIN));
  EXPECT_EQ(en.script_families(USCRIPT_LATIN, "en-US"),
            packs::platform_script_families(USCRIPT_LATIN, "en-US"));
  EXPECT_EQ(en.common_families().back(), "Noto Color Emoji");
  EXPECT_TRUE(en.forbidden_families().empty());
}

std::string read(const std::filesystem::path& p) {
  // Binary mode keeps the bytes as they are, for comparing JSON exactly and for passing on a font.
  // A file that cannot be opened gives an empty string.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TextFontPacks, SystemFontChoices) {
  const auto dir = work_dir() / "fonts";
  // The counter is shared by the whole process and other tests may have moved it, so only
  // differences from this value are checked.
  const std::uint64_t g0 = font_generation();
  ASSERT_TRUE(packs::set_system_font(dir, std::vector<std::string>{"jpan"}, true));
  EXPECT_EQ(read(dir / "system-fonts.json"), "[\"jpan\"]");
  EXPECT_EQ(font_generation(), g0 + 1);
  ASSERT_TRUE(packs::set_system_font(dir, std::vector<std::string>{"arab"}, true));
  // The tags are written in sorted order, not in the order they were added.
  EXPECT_EQ(read(dir / "system-fonts.json"), "[\"arab\",\"jpan\"]");
  const auto stamp = std::filesystem::last_write_time(dir / "system-fonts.json");
  // jpan is already on, and neither latn nor JPAN adds a tag. A call that changes nothing must
  // neither rewrite the file nor move the counter, so the time stamp stays and the count is still
  // g0 + 2.
  ASSERT_TRUE(packs::set_system_font(dir, std::vector<std::string>{"jpan", "latn", "JPAN"}, true));
  EXPECT_EQ(std::filesystem::last_write_time(dir / "system-fonts.json"), stamp);
  EXPECT_EQ(font_generation(), g0 + 2);
  ASSERT_TRUE(packs::set_system_font(dir, std::vector<std::string>{"arab"}, false));
  EXPECT_EQ(packs::read_system_font_tags(dir), (std::set<std::string>{"jpan"}));

  // Valid JSON but not an array: it reads as no tags, and the next change starts from an empty
  // set, so only hebr is written.
  std::ofstream(dir / "system-fonts.json") << "{\"jpan\": true}";
  EXPECT_TRUE(packs::read_system_font_tags(dir).empty());
  ASSERT_TRUE(packs::set_system_font(dir, std::vector<std::string>{"hebr"}, true));
  EXPECT_EQ(read(dir / "system-fonts.json"), "[\"hebr\"]");

  // A folder that cannot be made is an error and leaves the counter alone.
  std::ofstream(dir / "plain") << "x";
  const std::uint64_t g1 = font_generation();
  // "plain" is a file, so no folder can be made beneath it.
  EXPECT_FALSE(
      packs::set_system_font(dir / "plain" / "sub", std::vector<std::string>{"thai"}, true));
  EXPECT_EQ(font_generation(), g1);
}

TEST(TextFontPacks, InstalledPacksAndPackFiles) {
  const auto dir = work_dir() / "fonts";
  // Only this pack counts as installed: the Noto Serif JP folder holds no font, and Arabic is set
  // to use the system font, which rules out its folder.
  place_file(kDejaVuSans, dir / "Noto Sans JP" / "400.TTF");
  std::ofstream(dir / "Noto Sans JP" / "notes.txt") << "x";
  std::filesystem::create_directories(dir / "Noto Serif JP");
  place_file(kDejaVuSans, dir / "Noto Sans Arabic" / "400.ttf");
  std::ofstream(dir / "system-fonts.json") << "[\"arab\"]";
  const auto found = packs::installed_packs(dir);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pack->id, "jpan");
  EXPECT_EQ(found[0].style, packs::PackStyle::Sans);
  // The listed path keeps the name found on disk, 400.TTF, and the text file beside it is left
  // out.
  EXPECT_EQ(found[0].files, (std::vector<std::filesystem::path>{dir / "Noto Sans JP" / "400.TTF"}));
  // The path is put together from family and weight and not looked up: it ends in lower-case .ttf
  // although the disk holds 400.TTF.
  EXPECT_EQ(packs::pack_file(dir, "Noto Sans JP", 400), dir / "Noto Sans JP" / "400.ttf");
  EXPECT_TRUE(packs::installed_packs(dir / "missing").empty());
}

TEST(TextFontPacks, DrawsCharAndSystemFonts) {
  const std::string data = read(kDejaVuSans);
  // The span only views data, so the string has to outlive every use of bytes.
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(data.data()),
                                             data.size());
  EXPECT_TRUE(packs::draws_char(bytes, U'A'));
  EXPECT_FALSE(packs::draws_char(bytes, U'\u3042'));
  // Three bytes are too few even for the four-byte tag a font starts with, and the answer is
  // simply no.
  EXPECT_FALSE(packs::draws_char(bytes.first(3), U'A'));
  const unsigned char otto[] = {'O', 'T', 'T', 'O', 0, 0, 0, 0};
  EXPECT_FALSE(packs::draws_char(otto, U'A'));
  // A TrueType version tag followed by a table count of 0x0909, or 2313 tables, in a file of eight
  // bytes: the claimed count must not lead to reads past the end.
  const unsigned char junk[] = {0, 1, 0, 0, 9, 9, 9, 9};
  EXPECT_FALSE(packs::draws_char(junk, U'A'));

  const auto* hebrew = qm_core::logic::scripts::pack_by_id("hebr");
  EXPECT_EQ(packs::system_font_for(*hebrew), std::optional<std::string>("Noto Sans Hebrew"));
  // A tag the table does not know gets the same list as deva, not an empty one.
  EXPECT_EQ(packs::system_families("deva"), (std::vector<std::string_view>{"Nirmala UI"}));
  EXPECT_EQ(packs::system_families("toolong"), (std::vector<std::string_view>{"Nirmala UI"}));
}

TEST(TextCarriedFonts, AddedOnceWhenATextNamesTheirFamily) {
  // The exact face counts below hold only when all 37 carried fonts are installed, so a smaller
  // set skips the test.
  if (carried_fonts_present() < 37)
    GTEST_SKIP() << "the carried fonts are not installed (scripts/install-fonts.sh)";
  TextSystem sys = system_with_fonts();
  const std::size_t before = sys.impl().db.faces().size();
  TextSpec plain;
  plain.text = "no family";
  // A text that names no family must not pay for loading the carried fonts.
  ensure_builtin_fonts(sys, plain);
  EXPECT_EQ(sys.impl().db.faces().size(), before);
  TextSpec inter;
  inter.text = "Inter";
  inter.font = "Inter";
  inter.weight = 700;
  inter.auto_width = true;
  ensure_builtin_fonts(sys, inter);
  // Naming one carried family adds all 37 faces at once, not just those of Inter. That is why the
  // later request for Anton leaves the count unchanged.
  EXPECT_EQ(sys.impl().db.faces().size(), before + 37);
  TextSpec anton;
  anton.font = "Anton";
  ensure_builtin_fonts(sys, anton);
  EXPECT_EQ(sys.impl().db.faces().size(), before + 37);
  // 650 is 50 away from both 600 and 700, and the tie goes to the lighter weight.
  EXPECT_EQ(nearest_weight(sys, std::string("inter"), 650), 600);
  const BuiltLayout built = build_layout(sys, inter);
  // As in the brand font test, the glyph's face shows what the layout really used: Inter at the
  // wished 700.
  const FaceRecord* face = sys.impl().db.face(built.layout.lines()[0].glyphs[0].face);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->families.front(), "Inter");
  EXPECT_EQ(face->weight, 700);
  // Neither family was ever named by a text; their faces came in with the rest when Inter was
  // asked for.
  EXPECT_EQ(faces_named(sys, "JetBrains Mono").size(), 8u);
  EXPECT_EQ(faces_named(sys, "Playfair Display").size(), 12u);
}

}  // namespace
