// The write gate for paths that agents give: the forms expanded (quotes, file URLs, tilde) and
// the refusals in their order, over a temporary home folder with a link that leads out of it.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include "support/temp_env.hpp"
#include "tools/safe_path/safe_path.hpp"

namespace tools_safe_path_test {

namespace fs = std::filesystem;
namespace safe_path = qm_mcp::safe_path;

// Expansion is plain text work, so /home/u need not exist. A tilde becomes home when it stands
// alone or before a slash or backslash, which leaves ~bob as typed. Blanks and matching quotes
// come off layer by layer, three deep in the fifth row, while a lone quote has no partner and
// stays.
TEST(SafePath, ExpandsTheFormsAgentsType) {
  const fs::path home = "/home/u";
  // For file URLs the scheme matches in either case, an empty or localhost host is dropped and
  // percent escapes are decoded. A cut-off escape such as %2 stays as it is, a bare file: is left
  // alone, and the slash before a drive letter goes, giving C:/x.png.
  const struct {
    std::string text;
    fs::path expected;
  } rows[] = {
      {"~", "/home/u"},
      {"~/a.png", "/home/u/a.png"},
      {"~\\a.png", "/home/u/a.png"},
      {"~bob/a.png", "~bob/a.png"},
      {"  \"'`My Clip.mp4`'\"  ", "My Clip.mp4"},
      {"\" spaced \"", "spaced"},
      {"\"", "\""},
      {"file:///home/u/My%20Clip.mp4", "/home/u/My Clip.mp4"},
      {"file://localhost/tmp/x.png", "/tmp/x.png"},
      {"FILE:rel/x.png", "rel/x.png"},
      {"file:", "file:"},
      {"file:///C:/x.png", "C:/x.png"},
      {"file:///a%2", "/a%2"},
      {"Grüße.png", "Grüße.png"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(safe_path::expand(r.text, home), r.expected) << r.text;
}

TEST(SafePath, CheckResolvesInsideHomeAndRefusesTheRest) {
  qm_mcp_test::TempDir dir;
  // The check follows links to decide what lies inside home. Both folders therefore start from the
  // resolved temporary folder, or the expected paths could differ on a system whose temporary
  // folder is itself reached through a link.
  const fs::path home = fs::canonical(dir.path()) / "home";
  const fs::path outside = fs::canonical(dir.path()) / "outside";
  fs::create_directories(home / "Videos" / "Library");
  fs::create_directories(outside);
  // By its text ~/out/x.png lies in home; following this link shows that it lands in the sibling
  // folder outside.
  fs::create_symlink(outside, home / "out");
  const fs::path base = home / "Videos";
  // Endings are given without their dots and matched in either case, so out.PNG passes. The
  // refusal text names them in this order: .png or .jpg.
  const std::array<std::string_view, 2> png_jpg = {"png", "jpg"};

  // The length 7 keeps the zero byte inside the string; the literal alone would end at a. Relative
  // rows start from base, so plain out means Videos/out, not the link. The row .png is a hidden
  // name too, but a name whose one dot comes first has no extension, and the file type reason is
  // the one reported.
  const struct {
    std::string text;
    std::string result;  // the path, or the refusal's reason
  } rows[] = {
      {"x.png", (base / "x.png").string()},
      {"./x.png", (base / "x.png").string()},
      {"out.PNG", (base / "out.PNG").string()},
      {"New/Deeper/x.jpg", (base / "New" / "Deeper" / "x.jpg").string()},
      {"Library/x.png", (base / "Library" / "x.png").string()},  // only directly under home
      {"~/x.png", (home / "x.png").string()},
      {"   ", "that isn't a file path"},
      {std::string("a\0b.png", 7), "that isn't a file path"},
      {"~/Videos/../x.png", "paths can't step up with .."},
      {"out", "the file must end in .png or .jpg"},
      {"x.gif", "the file must end in .png or .jpg"},
      {".png", "the file must end in .png or .jpg"},
      {"/tmp/x.png", "only folders in your home are allowed"},
      {"~/out/x.png", "only folders in your home are allowed"},  // a link leading out
      {"~/library/x.png", "system and app settings folders are off limits"},
      {"~/AppData/x.png", "system and app settings folders are off limits"},
      {"~/.config/x.png", "hidden files and folders are off limits"},
      {".cache/x.png", "hidden files and folders are off limits"},
  };
  for (const auto& r : rows) {
    const auto got = safe_path::check(r.text, png_jpg, base, home);
    // Expected paths are absolute and no reason starts with a slash, so the first character tells
    // the two apart. The ASSERTs end the test before got is read as the wrong kind.
    if (r.result.starts_with("/")) {
      ASSERT_TRUE(got.has_value()) << r.text << ": " << got.error();
      EXPECT_EQ(got->string(), r.result) << r.text;
    } else {
      ASSERT_FALSE(got.has_value()) << r.text << " gave " << got->string();
      // The message repeats the text as typed, tilde and blanks included, not its expanded form.
      EXPECT_EQ(got.error(), "can't write to " + r.text + ": " + r.result);
    }
  }
  EXPECT_FALSE(fs::exists(base / "New"));  // checking creates nothing

  // With no home folder every absolute path counts as inside it; hidden names still don't pass.
  EXPECT_TRUE(safe_path::check("/tmp/x.png", png_jpg, base, fs::path()).has_value());
  EXPECT_FALSE(safe_path::check("/tmp/.x/y.png", png_jpg, base, fs::path()).has_value());
}

TEST(SafePath, LocateFindsWhatAPathArgumentMeans) {
  qm_mcp_test::TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  const fs::path home = root / "home";
  const fs::path first = root / "first";
  const fs::path second = root / "second";
  fs::create_directories(home / "clips");
  fs::create_directories(first / "only_first");
  fs::create_directories(second / "both");
  fs::create_directories(first / "both");
  fs::create_directories(second / "only_second");
  const std::array bases = {first, second};
  // Paths compare element by element, so a trailing slash counts: joining an empty path gives the
  // expected value that slash. Dots are folded in the text even when nothing is on disk, as
  // /no/such/../thing shows.
  const struct {
    std::string text;
    fs::path expected;
  } rows[] = {
      {(home / "clips").string(), home / "clips"},
      {"~/clips", home / "clips"},
      {"~/clips/../clips/./", home / "clips" / ""},
      {"\"~/clips\"", home / "clips"},
      {"both", first / "both"},  // the first base that holds it wins
      {"only_second", second / "only_second"},
      {"./only_second/", second / "only_second" / ""},
      {"nowhere/x", "nowhere/x"},  // found nowhere: the plain form, for the caller to refuse
      {"/no/such/../thing", "/no/thing"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(safe_path::locate(r.text, bases, home), r.expected) << r.text;
  // With no bases to search, the relative text comes back as typed, although first holds a folder
  // of that name.
  EXPECT_EQ(safe_path::locate("only_first", {}, home), fs::path("only_first"));
}

}  // namespace tools_safe_path_test

namespace tools_safe_path_test {

// A key is the lowered ASCII letters and digits run together, extension included. A letter
// followed by a combining accent is dropped along with it; otherwise the two spellings of é would
// give cafepng and cafpng and not match each other.
TEST(SafePath, NameKeysKeepAsciiLettersAndDigitsNotAccentedOnes) {
  const struct {
    std::string text;
    std::string key;
  } rows[] = {
      {"Cafe Menu.png", "cafemenupng"},
      {"cafe_menu.PNG", "cafemenupng"},
      {"café-menu.png", "cafmenupng"},
      {"caf\xc3\xa9.png", "cafpng"},   // precomposed é
      {"cafe\xcc\x81.png", "cafpng"},  // e and a combining acute
      {"\xe6\x9d\xb1\xe4\xba\xac 2.mp4", "2mp4"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(safe_path::name_key(r.text), r.key) << r.text;
}

TEST(SafePath, LocateTakesTheOneFileWhoseNameKeyMatches) {
  qm_mcp_test::TempDir dir;
  const fs::path lib = fs::canonical(dir.path());
  const fs::path home = lib / "home";
  fs::create_directories(lib / "twins");
  // A hex escape takes in whatever hex digits follow it, so the character after each one here has
  // to be something else, such as a dash.
  for (const char* f : {"cafe_menu.PNG", "caf\xc3\xa9-list.png", "twins/menu-card.png",
                        "twins/Menu Card.png", "\xe6\x9d\xb1\xe4\xba\xac-x.png"})
    std::ofstream(lib / f) << "x";
  const std::array bases = {lib};
  // Worked through: Cafe Menu.png and cafe_menu.PNG both give cafemenupng, so the file on disk is
  // returned. Both files in twins give menucardpng, and with two candidates the text comes back
  // unchanged. The kanji name keeps just x as its stem, too short to stand for a file even though
  // one shares the key.
  const struct {
    std::string text;
    fs::path expected;
  } rows[] = {
      {"Cafe Menu.png", lib / "cafe_menu.PNG"},
      {(lib / "CAFE-MENU.png").string(), lib / "cafe_menu.PNG"},  // absolute paths too
      {"café-menu.png", "café-menu.png"},                          // another key: not found
      {"cafe\xcc\x81 list.png", lib / "caf\xc3\xa9-list.png"},      // same key, either form
      {"twins/menucard.png", "twins/menucard.png"},                 // two files share the key
      {"\xe6\x9d\xb1\xe4\xba\xac x.png", "\xe6\x9d\xb1\xe4\xba\xac x.png"},  // too little kept
      {"Me.png", "Me.png"},                                         // a stem key under 3
  };
  for (const auto& r : rows)
    EXPECT_EQ(safe_path::locate(r.text, bases, home), r.expected) << r.text;
  EXPECT_EQ(safe_path::locate_text("Cafe Menu.png", bases, home), (lib / "cafe_menu.PNG").string());
}

TEST(SafePath, CheckWithExtensionAddsTheOneTypeAndFreeExportPathCounts) {
  qm_mcp_test::TempDir dir;
  const fs::path home = fs::canonical(dir.path());
  fs::create_directories(home / "Videos");
  EXPECT_EQ(safe_path::check_with_ext("Videos/clip", "mp4", home, home), home / "Videos/clip.mp4");
  // The blanks have to go before the ending is added, or .mp4 would follow a space.
  EXPECT_EQ(safe_path::check_with_ext(" Videos/clip ", "mp4", home, home),
            home / "Videos/clip.mp4");
  // A different ending is refused, not replaced or extended to clip.mov.mp4. In the next case the
  // ending was added first, so that refusal names /tmp/x.mp4.
  EXPECT_EQ(safe_path::check_with_ext("Videos/clip.mov", "mp4", home, home).error(),
            "can't write to Videos/clip.mov: the file must end in .mp4");
  EXPECT_EQ(safe_path::check_with_ext("/tmp/x", "mp4", home, home).error(),
            "can't write to /tmp/x.mp4: only folders in your home are allowed");

  const fs::path out = home / "Exports";
  fs::create_directories(out);
  EXPECT_EQ(safe_path::free_export_path(out, "Launch"), out / "Launch.mp4");
  std::ofstream(out / "Launch.mp4") << "x";
  std::ofstream(out / "Launch 2.mp4") << "x";
  // Numbering starts at 2 and goes on past names already taken: Launch and Launch 2 exist, so 3 is
  // free. A title of nothing but dots falls back to Untitled.
  EXPECT_EQ(safe_path::free_export_path(out, "Launch"), out / "Launch 3.mp4");
  EXPECT_EQ(safe_path::free_export_path(out, "..."), out / "Untitled.mp4");
}

}  // namespace tools_safe_path_test
