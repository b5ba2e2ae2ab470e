// The filler-word table: its entries and the language each transcript language reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "qm/core/catalog/filler_words.hpp"

namespace catalog_filler_words_test {

namespace cat = qm_core::catalog;
using Language = std::optional<std::string>;

TEST(CatalogFillerWords, TableHoldsSixteenLanguagesAndTheRest) {
  const auto& table = cat::filler_word_table();
  // Sixteen languages plus the entry under the empty key. With the 17 distinct codes looked up
  // below, the exact size also proves that there is no further key.
  EXPECT_EQ(table.size(), 17u);
  // The expected number of distinct words in the two sets kept under one key.
  struct Row {
    const char* code;
    std::size_t hesitation, discourse;
  };
  const Row rows[] = {{"en", 15, 15}, {"es", 9, 8}, {"pt", 8, 6},  {"fr", 5, 9}, {"de", 7, 8},
                      {"it", 5, 8},   {"nl", 6, 4}, {"ja", 15, 5}, {"ko", 6, 8}, {"zh", 4, 10},
                      {"hi", 6, 10},  {"id", 6, 6}, {"ru", 8, 6},  {"ar", 8, 4}, {"fa", 11, 11},
                      {"ur", 11, 13}, {"", 3, 0}};
  // Sets of comparison forms: a combining mark is not a letter, so the Hindi "हम्म" and "ह्म्म"
  // compare alike and count once.
  for (const Row& row : rows) {
    // This has to stop the test, because at() throws for a missing key.
    ASSERT_TRUE(table.contains(row.code)) << row.code;
    EXPECT_EQ(table.at(row.code).hesitation.size(), row.hesitation) << row.code;
    EXPECT_EQ(table.at(row.code).discourse.size(), row.discourse) << row.code;
  }
  EXPECT_EQ(table.at("").hesitation, (std::unordered_set<std::string>{"uh", "uhh", "ehm"}));
}

// No language at all reads the English table, while an empty or unknown one reads the rest under
// "". Case, outer spaces and a region part don't matter: "pt_BR" gives "pt". A space inside a name
// or a missing first part is not repaired, so "eng lish" and "-en" both give "".
TEST(CatalogFillerWords, LanguageToTableKey) {
  const std::pair<Language, std::string> rows[] = {
      {std::nullopt, "en"}, {"en-GB", "en"}, {"ENGLISH", "en"}, {" english ", "en"},
      {"tl", "en"},         {"fil", "en"},   {"Tagalog", "en"}, {"pt_BR", "pt"},
      {"fre", "fr"},        {"ger", "de"},   {"cmn", "zh"},     {"Cantonese", "zh"},
      {"flemish", "nl"},    {"farsi", "fa"}, {"urd", "ur"},     {"Swedish", ""},
      {"sv", ""},           {"", ""},        {"-en", ""},       {"eng lish", ""},
  };
  for (const auto& [language, key] : rows)
    EXPECT_EQ(cat::filler_table_key(language), key) << language.value_or("(none)");
}

TEST(CatalogFillerWords, FirstUseFromTwoThreadsBuildsOneTable) {
  const void* seen[2] = {};
  // Each thread writes only its own slot and both are joined before the slots are read, so no lock
  // is needed. Equal addresses mean that both got the same object.
  std::jthread a([&] { seen[0] = &cat::filler_word_table(); });
  std::jthread b([&] { seen[1] = &cat::filler_word_table(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace catalog_filler_words_test
