/*
 * Checks how .cube text is parsed and how accepted LUT files are stored in a package or a brand
 * kit. The parser tests feed text straight to parse_cube_lut and compare sizes, values and exact
 * refusal messages. The store tests write source files to a scratch folder, import them and look
 * at both the returned record and the folder's contents. Stored names come from a hash of the
 * file's bytes, which is what lets a second import of the same content reuse the first file. The
 * cube helper supplies the small valid LUT that most of these cases start from.
 */
#include <unistd.h>

#include "qm/library/luts/cube_lut.hpp"
#include "qm/library/luts/lut_store.hpp"
#include "support/scratch.hpp"

namespace qm_luts_store_test {

namespace fs = std::filesystem;
using namespace qm_library::assets;
using qm_library::luts::CubeLutError;
using qm_library::luts::lut_name_looks_log;
using qm_library::luts::parse_cube_lut;
using qm_library_test::names_in;
using qm_library_test::read_bytes;
using qm_library_test::ScratchDir;
using qm_library_test::write_bytes;

// A size-2 identity cube with an optional header line.
std::string cube(const std::string& header = "") {
  std::string s = header + "LUT_3D_SIZE 2\n";
  // Red changes fastest and blue slowest, the order of a .cube file. The rows start 0 0 0, then 1
  // 0 0, so values[3], the red of the second row, is 1.
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r)
        s += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
  return s;
}

TEST(CubeLut, ReadsSizeTitleAndValues) {
  // Mixes CRLF and LF endings, a comment, a quoted title, the default domain and trailing blank
  // lines, none of which may disturb the numbers.
  const auto lut = parse_cube_lut(
      "# made by hand\r\nTITLE \"My Look\"\r\nDOMAIN_MIN 0.0 0.0 0.0\n"
      "DOMAIN_MAX 1 1 1\n" +
      cube().substr(0) + "\n\n");
  ASSERT_TRUE(lut) << lut.error().message();
  EXPECT_EQ(lut->size, 2);
  EXPECT_EQ(lut->title, "My Look");
  // 2 x 2 x 2 entries with three channels each make 24 floats.
  ASSERT_EQ(lut->values.size(), 24u);
  EXPECT_EQ(lut->values[3], 1.0f);  // second entry, red
}

// Files saved elsewhere: a UTF-8 byte-order mark in front, and lines ended by CR alone (old
// Mac editors) or mixed with CRLF; line numbers in refusals count such lines too.
TEST(CubeLut, ReadsByteOrderMarkAndCarriageReturnLines) {
  std::string cr_only = cube("TITLE \"Old Mac\"\n");
  for (char& c : cr_only)
    if (c == '\n') c = '\r';
  for (const std::string& text : {"\xEF\xBB\xBF" + cube(), cr_only, "\xEF\xBB\xBF" + cr_only}) {
    const auto lut = parse_cube_lut(text);
    ASSERT_TRUE(lut) << lut.error().message();
    EXPECT_EQ(lut->size, 2);
    ASSERT_EQ(lut->values.size(), 24u);
    EXPECT_EQ(lut->values[3], 1.0f);
  }
  // A title without a size or numbers is well formed but still holds no LUT.
  EXPECT_EQ(parse_cube_lut("TITLE \"Old Mac\"\r").error().message(), "This file has no LUT in it.");
  const auto late = parse_cube_lut("LUT_3D_SIZE 2\r\n0 0 0\rTITLE x\r");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "Line 3: TITLE comes after the numbers have started.");
}

TEST(CubeLut, RefusalsSayWhatIsWrong) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The eight number rows without their header, so that cases can put their own lines around them.
  const std::string rows8 = cube().substr(std::string("LUT_3D_SIZE 2\n").size());
  const Case cases[] = {
      {"0 0 0\nLUT_3D_SIZE 2\n",
       "Line 1: the numbers start before LUT_3D_SIZE. This doesn't look like a .cube file."},
      {"LUT_3D_SIZE 1\n", "Line 1: LUT_3D_SIZE must be a whole number from 2 to 129."},
      {"LUT_3D_SIZE 130\n", "Line 1: LUT_3D_SIZE must be a whole number from 2 to 129."},
      {"LUT_3D_SIZE two\n", "Line 1: LUT_3D_SIZE must be a whole number from 2 to 129."},
      {"TITLE a\nTITLE b\n", "Line 2: TITLE appears twice."},
      {"LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n", "Line 2: LUT_3D_SIZE appears twice."},
      {"DOMAIN_MAX 1 1\n", "Line 1: only LUTs with a 0 to 1 input range are supported."},
      {"DOMAIN_MIN -1 0 0\n", "Line 1: only LUTs with a 0 to 1 input range are supported."},
      {"lut_3d_size 2\n", "Line 1: \"lut_3d_size\" isn't part of the .cube format."},
      {"LUT_1D_SIZE 1024\n", "This is a 1D LUT. Only 3D LUTs are supported."},
      {"\n# x\nLUT_3D_SIZE 2\n0 0\n", "Line 4 has 2 numbers, and each line needs 3."},
      {"LUT_3D_SIZE 2\n0 0 0 0\n", "Line 2 has 4 numbers, and each line needs 3."},
      {"LUT_3D_SIZE 2\n0 red 0\n", "Line 2 has a value that isn't a usable number."},
      {"LUT_3D_SIZE 2\n0 20 0\n", "Line 2 has a value that isn't a usable number."},
      {"LUT_3D_SIZE 2\n0 nan 0\n", "Line 2 has a value that isn't a usable number."},
      {"LUT_3D_SIZE 2\n0 0 0\nTITLE late\n", "Line 3: TITLE comes after the numbers have started."},
      {"LUT_3D_SIZE 2\n" + rows8 + "0 0 0\n", "This LUT says it has 8 colours but has 9."},
      {"# only a comment\n", "This file has no LUT in it."},
      {"", "This file has no LUT in it."},
      {"LUT_3D_SIZE 2\n\xff\xfe", "This isn't a text file, so it can't be a .cube LUT."},
  };
  for (const Case& c : cases) {
    const auto lut = parse_cube_lut(c.text);
    ASSERT_FALSE(lut) << c.text;
    EXPECT_EQ(lut.error().message(), c.message) << c.text;
  }
  // 16 and -16 are accepted, while 20 is refused above, and a leading plus sign is allowed.
  // substr(6) drops the first row, "0 0 0" and its line break, so the replacement row keeps the
  // count at eight.
  EXPECT_TRUE(parse_cube_lut("LUT_3D_SIZE 2\n" + std::string("16 -16 +0.5\n") + rows8.substr(6)));
}

TEST(CubeLut, LogNames) {
  struct Case {
    const char* name;
    bool log;
  };
  // The check sees only the text of the name, so "Dialog 3.cube" counts as log as well. An empty
  // name does not.
  const Case cases[] = {
      {"Camera S-Log3 to Rec709.cube", true},
      {"Sony_SLog3-to-709.cube", true},
      {"ARRI LogC4.cube", true},
      {"Dialog 3.cube", true},
      {"HLG.cube", true},
      {"Film Emulation.cube", false},
      {"warm.cube", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(lut_name_looks_log(c.name), c.log) << c.name;
}

TEST(LutStore, HashNames) {
  // With no bytes to mix in, the hash is the FNV-1a starting value, which also makes the name
  // expected for empty content below.
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(stored_lut_name(""), "cbf29ce484222325.cube");
}

TEST(LutStore, SameBytesAreStoredOnce) {
  ScratchDir disk;
  const fs::path package = disk / "Talk.quillmont";
  write_bytes(disk / "src/warm.cube", cube());
  write_bytes(disk / "other/Copy of warm.cube", cube());
  // The colours equal those of warm.cube and only the title line differs. That is enough for a
  // second stored file, because the name is taken from the bytes and not from the parsed values.
  write_bytes(disk / "src/cool.cube", cube("TITLE cool\n"));

  const auto first = import_lut(package, disk / "src/warm.cube");
  ASSERT_TRUE(first) << first.error().message();
  // Built from the content alone, so the source's folder and file name have no part in where it is
  // stored.
  const fs::path stored = package / "luts" / stored_lut_name(cube());
  EXPECT_EQ(first->path, stored.string());
  EXPECT_EQ(first->name, "warm.cube");
  EXPECT_EQ(first->size, 2);
  EXPECT_EQ(first->intensity, 100.0f);
  EXPECT_FALSE(first->log);
  EXPECT_EQ(read_bytes(stored), cube());

  const auto when = fs::last_write_time(stored);
  // The same bytes under another file name. The optional third argument replaces the file name as
  // the display name, while the stored path stays that of the first import.
  const auto again = import_lut(package, disk / "other/Copy of warm.cube", "Warm look");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->path, first->path);
  EXPECT_EQ(again->name, "Warm look");
  EXPECT_EQ(fs::last_write_time(stored), when);  // nothing written

  const auto other = import_lut(package, disk / "src/cool.cube");
  ASSERT_TRUE(other);
  EXPECT_NE(other->path, first->path);
  EXPECT_EQ(
      names_in(package / "luts"),
      (std::set<std::string>{stored_lut_name(cube()), stored_lut_name(cube("TITLE cool\n"))}));
}

TEST(LutStore, LogFromTheNameOrTheTitle) {
  ScratchDir disk;
  write_bytes(disk / "Camera S-Log3 to Rec709.cube", cube());
  // The file name says nothing about log here, so the flag can only come from the title inside the
  // file.
  write_bytes(disk / "warm.cube", cube("TITLE \"S-Log3\"\n"));
  write_bytes(disk / "plain/warm.cube", cube("TITLE \"Warm\"\n"));
  EXPECT_TRUE(import_lut(disk / "P", disk / "Camera S-Log3 to Rec709.cube")->log);
  EXPECT_TRUE(import_lut(disk / "P", disk / "warm.cube")->log);
  // Neither the name nor the title points to log. The next import gives the same file a log name
  // and expects the flag to turn on.
  EXPECT_FALSE(import_lut(disk / "P", disk / "plain/warm.cube")->log);
  // A given name is what the test reads.
  EXPECT_TRUE(import_lut(disk / "P", disk / "plain/warm.cube", "SLog grade")->log);
}

TEST(LutStore, KitLutsLiveInTheKitFolder) {
  ScratchDir disk;
  const fs::path kit = disk / "Brands/Acme";
  write_bytes(disk / "in/warm.cube", cube());
  // Unlike a package import, this puts the file directly in the kit folder with a "lut-" prefix,
  // and the display name loses its extension.
  const auto lut = import_kit_lut(kit, disk / "in/warm.cube");
  ASSERT_TRUE(lut) << lut.error().message();
  EXPECT_EQ(lut->name, "warm");
  EXPECT_EQ(lut->path, (kit / ("lut-" + stored_lut_name(cube()))).string());
  EXPECT_EQ(lut->size, 2);
  EXPECT_EQ(lut->bytes, cube().size());
  EXPECT_FALSE(lut->log);
  EXPECT_FALSE(lut->is_default);
  // The exact set also shows that no temporary file is left beside the stored one.
  EXPECT_EQ(names_in(kit), std::set<std::string>{"lut-" + stored_lut_name(cube())});
}

TEST(LutStore, BadFilesAreRefusedAndNothingIsStored) {
  ScratchDir disk;
  write_bytes(disk / "one-d.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
  // The length is given because the data ends in a zero byte, which a plain C string would cut
  // off.
  write_bytes(disk / "binary.cube", std::string("\x89PNG\r\n\x1a\n\xff\x00", 10));
  write_bytes(disk / "empty.cube", "");
  write_bytes(disk / "short.cube", "LUT_3D_SIZE 2\n0 0 0\n");
  fs::create_directories(disk / "folder.cube");
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"one-d.cube", "This is a 1D LUT. Only 3D LUTs are supported."},
      {"binary.cube", "This isn't a text file, so it can't be a .cube LUT."},
      {"empty.cube", "This file has no LUT in it."},
      {"short.cube", "This LUT says it has 8 colours but has 1."},
      {"missing.cube", "This file couldn't be opened."},
      {"folder.cube", "This file couldn't be opened."},
  };
  // Both importers run on each file and must give the same message, so the refusal does not depend
  // on the destination.
  for (const Case& c : cases) {
    const auto lut = import_lut(disk / "P", disk / c.file);
    ASSERT_FALSE(lut) << c.file;
    EXPECT_EQ(lut.error().message(), c.message) << c.file;
    const auto kit = import_kit_lut(disk / "Kit", disk / c.file);
    ASSERT_FALSE(kit) << c.file;
    EXPECT_EQ(kit.error().message(), c.message) << c.file;
  }
  // Not even the destination folders may appear, so a file has to be accepted before anything is
  // created for it.
  EXPECT_FALSE(fs::exists(disk / "P/luts"));
  EXPECT_FALSE(fs::exists(disk / "Kit"));
}

TEST(LutStore, SixtyFourMebibytesIsTheLimit) {
  ScratchDir disk;
  const fs::path at_limit = disk / "big.cube";
  // The "#" opens a comment that swallows the padding: resize_file fills with zero bytes, and with
  // no line break among them they stay on that one line.
  write_bytes(at_limit, cube() + "#");
  fs::resize_file(at_limit, qm_library::luts::max_lut_bytes);  // the comment runs to the end
  const auto ok = import_lut(disk / "P", at_limit);
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->size, 2);

  // One byte over the limit. read_lut_file refuses it by itself, and the import passes on the
  // too_large kind without creating the luts folder.
  fs::resize_file(at_limit, qm_library::luts::max_lut_bytes + 1);
  const auto big = read_lut_file(at_limit);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "This file is larger than 64 MB, which is too big for a LUT.");
  EXPECT_EQ(import_lut(disk / "Q", at_limit).error().kind, CubeLutError::Kind::too_large);
  EXPECT_FALSE(fs::exists(disk / "Q/luts"));
}

}  // namespace qm_luts_store_test
