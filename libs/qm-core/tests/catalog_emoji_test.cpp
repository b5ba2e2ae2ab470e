// The built-in emoji catalogue and its search.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qm/core/catalog/emoji.hpp"

namespace {

using qm_core::catalog::EmojiCatalogText;
using qm_core::catalog::EmojiCatalogue;
using qm_core::catalog::emoji_catalogue;
using qm_core::catalog::read_emoji_catalogue;

// Checks the emoji catalogue built into the program against the JSON file in the source tree.
// Entry lines are counted in the raw text, so entries lost by the JSON reader can't also lower the
// expected count. The tests then check ids, glyphs, groups and lookup, and compare the catalogue's
// address as seen by two threads. A file that can't be opened gives an empty string here, not an
// exception.
std::string source_text() {
  std::ifstream in(std::string(QM_TEST_SOURCE_DIR) + "/../catalog/data/emoji/emoji.json");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Entries counted by their lines in the source, apart from the JSON reader.
std::size_t entry_lines(const std::string& text) {
  std::size_t n = 0;
  // The match depends on layout: an entry starts its own line, indented four spaces, with "id"
  // first. Reformatting the JSON changes the count.
  for (std::size_t at = text.find("\n    {\"id\": "); at != std::string::npos;
       at = text.find("\n    {\"id\": ", at + 1))
    ++n;
  return n;
}

TEST(EmojiCatalogue, BuiltInReadsWhole) {
  const std::string text = source_text();
  ASSERT_FALSE(text.empty());
  const EmojiCatalogue& c = emoji_catalogue();
  EXPECT_EQ(c.entries().size(), entry_lines(text));
  EXPECT_GT(c.entries().size(), 1000u);
  EXPECT_EQ(c.revision(), "unicode-emoji 15.0; cldr 41");

  const std::regex kebab("[a-z0-9]+(-[a-z0-9]+)*");
  std::set<std::string> ids;
  std::set<std::string> groups;
  for (std::size_t i = 0; i < c.entries().size(); ++i) {
    const auto& e = c.entries()[i].emoji;
    EXPECT_TRUE(std::regex_match(e.id, kebab)) << e.id;
    EXPECT_TRUE(ids.insert(e.id).second) << "repeated id " << e.id;
    EXPECT_FALSE(e.glyph.empty()) << e.id;
    groups.insert(std::string(c.group_of(i)));
  }
  // Equality works both ways: an unlisted group fails, and so does a listed one without entries.
  EXPECT_EQ(groups, (std::set<std::string>{"smileys", "people", "animals", "food", "travel",
                                           "activities", "objects", "symbols", "flags"}));
  EXPECT_EQ(c.entries().front().emoji.id, "grinning-face");
  EXPECT_EQ(c.entries().front().emoji.name, "Grinning face");
  const auto* wave = c.find("waving-hand");
  ASSERT_TRUE(wave);
  EXPECT_TRUE(wave->tones);
  EXPECT_FALSE(c.find("grinning-face")->tones);
  // Ids match by exact case, and a miss gives null.
  EXPECT_EQ(c.find("Grinning-face"), nullptr);
}

TEST(EmojiCatalogue, FirstUseFromTwoThreadsGivesOneObject) {
  const EmojiCatalogue* seen[2] = {};
  // Each thread writes its own element, and both joins come before the comparison reads them.
  std::jthread a([&] { seen[0] = &emoji_catalogue(); });
  std::jthread b([&] { seen[1] = &emoji_catalogue(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
