// The design history and the music use file: each read as a whole map (one entry that doesn't
// read leaves the whole file empty), written compact with keys in byte order.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_env.hpp"
#include "tools/shared/recent_use.hpp"

namespace tools_recent_use_test {

namespace recent = qm_mcp::recent;

// Checks how the two stores of recent choices, the design history and the music use, are read,
// written, loaded and saved. Text goes through the readers into maps, which are compared with
// literal maps and turned back into text that must match byte for byte; for bad input the tests
// look at the start of the error message, or just at the failure. The last test takes the same
// path through real files in a temporary folder, with binary streams in both helpers so that the
// comparison sees the exact bytes on disk.
std::string read_back(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so the file is closed by the end of the statement, before a test
// loads it. An existing file is cut to nothing first, which lets one path hold several texts in
// turn. The folder must exist already.
void write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(RecentUse, DesignHistoryEntriesReadAsTitleTimeAndASetOfChoices) {
  // The second "b" replaces time 9 with 11 and its choices with none, and the two "preset x"
  // choices become one member of the set.
  const auto read = recent::read_design_history(
      R"( {"b":["Second",9,["music a.wav"]],
           "a":["First",5,["preset x","font Inter","preset x"]],
           "b":["Again",11,[]]} )");
  ASSERT_TRUE(read) << read.error().message;
  const recent::DesignHistory expected = {
      {"a", {"First", 5, {"font Inter", "preset x"}}},
      {"b", {"Again", 11, {}}},  // a key given twice: the later entry
  };
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(recent::design_history_text(*read),
            R"({"a":["First",5,["font Inter","preset x"]],"b":["Again",11,[]]})");
  EXPECT_EQ(recent::read_design_history(recent::design_history_text(*read)), *read);

  const auto empty = recent::read_design_history("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(RecentUse, ADesignHistoryThatDoesntReadGivesTheReadersWords) {
  struct Case {
    const char* text;
    const char* starts;
  };
  const Case cases[] = {
      {R"({"a":["First",5]})", "invalid length 2, expected a tuple of size 3"},
      {R"({"a":{"t":"First","s":5,"c":[]}})", "invalid type: map, expected a tuple of size 3"},
      {R"({"a":"First"})", "invalid type: string \"First\", expected a tuple of size 3"},
      {R"({"a":["First",5,"font Inter"]})",
       "invalid type: string \"font Inter\", expected a sequence"},
      {R"({"a":["First",5,[],1]})", "trailing characters"},
      {R"({"a":["First",-5,[]]})", "invalid value: integer `-5`, expected u64"},
      {R"({"a":["First",5,[7]]})", "invalid type: integer `7`, expected a string"},
      {R"(["First",5,[]])", "invalid type: sequence, expected a map"},
  };
  for (const Case& c : cases) {
    const auto read = recent::read_design_history(c.text);
    ASSERT_FALSE(read) << c.text;
    // Just the start is compared, so a message may carry more after these words.
    EXPECT_TRUE(read.error().message.starts_with(c.starts))
        << c.text << ": " << read.error().message;
  }
}

TEST(RecentUse, MusicUseIsAMapOfWholeSecondsAndOneBadValueEmptiesIt) {
  // The value is the largest that 64 unsigned bits hold; read through a double it would come back
  // as a different number. One more than it, in the bad list below, must fail and not wrap to 0.
  const auto read = recent::read_music_use(R"({"zz":5,"aa":7,"zz":18446744073709551615})");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, (recent::MusicUse{{"aa", 7}, {"zz", 18446744073709551615ull}}));
  EXPECT_EQ(recent::music_use_text(*read), R"({"aa":7,"zz":18446744073709551615})");
  for (const char* bad : {R"({"a":1.5})", R"({"a":-1})", R"({"a":"1"})", R"({"a":null})", "[1]",
                          R"({"a":1} x)", R"({"a":18446744073709551616})"})
    EXPECT_FALSE(recent::read_music_use(bad)) << bad;
}

TEST(RecentUse, FilesThatAreMissingOrDontReadLoadEmptyAndSavesMakeTheirFolder) {
  qm_mcp_test::TempDir dir;
  const auto history = dir.path() / "data" / "design-history.json";
  const auto music = dir.path() / "data" / "music-used.json";
  EXPECT_TRUE(recent::load_design_history(history).empty());
  EXPECT_TRUE(recent::load_music_use(music).empty());

  const recent::DesignHistory kept = {{"p", {"Launch", 3, {"backdrop {}", "font A"}}}};
  // The folder "data" doesn't exist yet, so this save has to make it, and the plain writes further
  // down depend on that.
  recent::save_design_history(history, kept);
  EXPECT_EQ(read_back(history), R"({"p":["Launch",3,["backdrop {}","font A"]]})");
  EXPECT_EQ(recent::load_design_history(history), kept);
  recent::save_music_use(music, {{"track-1", 10}});
  EXPECT_EQ(read_back(music), R"({"track-1":10})");
  EXPECT_EQ(recent::load_music_use(music), (recent::MusicUse{{"track-1", 10}}));

  // One entry that doesn't read: nothing of the file is known.
  write(history, R"({"p":["Launch",3,["font A"]],"q":["Two",4]})");
  EXPECT_TRUE(recent::load_design_history(history).empty());
  write(music, R"({"track-1":10,"track-2":-1})");
  EXPECT_TRUE(recent::load_music_use(music).empty());
  write(music, "");
  EXPECT_TRUE(recent::load_music_use(music).empty());
}

}  // namespace tools_recent_use_test
