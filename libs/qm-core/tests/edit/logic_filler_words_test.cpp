// The built-in filler vocabulary: language names resolved to the table, the four lists of each
// language, and the hesitation that opens a Japanese or Chinese phrase.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "logic/filler_words.hpp"

namespace logic_filler_words_test {

namespace fillers = qm_core::logic::fillers;
using Language = std::optional<std::string>;

TEST(FillerWords, LanguageNamesResolveToTheTableCodes) {
  struct Case {
    Language name;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {std::nullopt, "en"},
      {"", "en"},
      {"  \t", "en"},
      {"tl", "en"},
      {"fil", "en"},
      {"Filipino", "en"},
      {"EN-us", "en"},
      {" english ", "en"},
      {"pt-BR", "pt"},
      {"zh_TW", "zh"},
      {"yue", "zh"},
      {"Cantonese", "zh"},
      {"fre", "fr"},
      {"per", "fa"},
      {"Farsi", "fa"},
      {"dut", "nl"},
      {"JPN", "ja"},
      {"urd", "ur"},
      {"castilian", "es"},
      {"sv", std::nullopt},
      {"-en", std::nullopt},  // nothing before the cut
      {"eng lish", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.name.value_or("(none)") + "\"");
    const auto code = fillers::language_code(c.name);
    EXPECT_EQ(code ? std::optional<std::string>(*code) : std::nullopt, c.code);
  }
  // Names are lower-cased beyond ASCII: the Kelvin sign lower-cases to k.
  EXPECT_EQ(fillers::language_code(std::string("\u212Aorean")),
            std::optional<std::string_view>("ko"));
}

TEST(FillerWords, EachListOfEachLanguage) {
  struct Case {
    Language language;
    const char* word;
    bool sound, word_filler, stutter;
  };
  const Case cases[] = {
      // English, and Tagalog through the English lists.
      {std::nullopt, "Um,", true, false, false},
      {"en", "UHM", true, false, false},
      {"tl", "kasi", false, true, true},
      {"filipino", "parang", false, true, false},
      {"en", "Okay,", false, true, false},  // a discourse word people also double on purpose
      {"en", "the", false, false, true},
      {"en", "no", false, false, false},
      {"en", "It's", false, false, true},
      {"en", "it’s", false, false, false},  // the typographic apostrophe is dropped: "its"
      {"en", "mmm", true, false, false},    // one of the sounds every language shares
      {"en-GB", "um", true, false, false},
      {"English", "UM", true, false, false},
      {std::nullopt, "Basically", false, true, false},
      {"tl", "'yung", false, true, true},
      // Languages outside the table use the English lists and the sounds of the table's entry
      // for every other language; blank names are English.
      {"sv", "um", true, false, false},
      {"sv", "so", false, true, true},
      {"Swedish", "uh", true, false, false},
      {"Swedish", "ehm", true, false, false},
      {"en", "ehm", false, false, false},
      {"   ", "ehm", false, false, false},
      {"   ", "basically", false, true, false},
      // The shared sounds are in every language.
      {"ja", "hmm", true, false, false},
      {"zh", "Mhm.", true, false, false},
      {"ar", "hm", true, false, false},
      {"ja", "um", false, false, false},
      // The lists of the other languages.
      {"es", "Este", false, true, false},
      {"es", "el", false, false, true},
      {"es", "sí", false, false, false},
      {"pt-BR", "né", false, true, false},
      {"pt", "meu", false, false, true},
      {"fr", "Euh…", true, false, false},
      {"fr", "c'est", false, false, true},
      {"fr", "bon", false, true, false},  // a discourse word that may be doubled
      {"de_AT", "Ähm", true, false, false},
      {"de", "und", false, false, true},
      {"de", "so", false, false, false},
      {"de", "also", false, true, false},
      {"it", "cioè", false, true, false},
      {"it", "per", false, false, true},
      {"nl", "dus", false, true, false},
      {"nl", "het", false, false, true},
      {"ja", "えーと", true, false, false},
      {"ja", "まあ", false, true, false},
      {"jpn", "なんか", false, true, false},
      {"ja", "の", false, false, false},
      {"ko", "음", true, false, false},
      {"ko", "제가", false, false, true},
      {"ko", "네", false, false, false},
      {"zh", "那个", false, true, false},
      {"hi", "हम्म", true, false, false},
      {"hi", "toh", false, true, false},
      {"hi", "है", false, false, true},
      {"id", "eee", true, false, false},
      {"id", "yang", false, false, true},
      {"ru", "Ну", false, true, false},
      {"ru", "что", false, false, true},
      {"ar", "يعني", false, true, false},
      {"ar", "في", false, false, true},
      {"fa", "خب", false, true, false},
      {"fa", "که", false, false, true},
      {"ur", "اچھا", false, true, false},
      {"ur", "سے", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " in " + c.language.value_or("(none)"));
    EXPECT_EQ(fillers::is_filler(c.language, c.word), c.sound);
    EXPECT_EQ(fillers::is_discourse_word(c.language, c.word), c.word_filler);
    EXPECT_EQ(fillers::is_common_word(c.language, c.word), c.stutter);
  }
}

TEST(FillerWords, ListsAreSharedAndComplete) {
  const fillers::FillerLists& en = fillers::lists_for("en");
  EXPECT_EQ(&fillers::lists_for(std::nullopt), &en);
  EXPECT_EQ(&fillers::lists_for("tagalog"), &en);
  // Every unlisted language shares one set of lists: the English ones and three sounds more.
  const fillers::FillerLists& other = fillers::lists_for("sv");
  EXPECT_EQ(&fillers::lists_for("Swedish"), &other);
  EXPECT_EQ(other.sounds.size(), en.sounds.size() + 1);  // "uh" and "uhh" are English already
  EXPECT_EQ(other.words, en.words);
  EXPECT_EQ(other.doubles, en.doubles);
  EXPECT_EQ(en.sounds.size(), 16u);  // fifteen listed, with mmm from the shared five
  EXPECT_EQ(en.words.size(), 15u);
  EXPECT_EQ(en.doubles.size(), 39u);
  EXPECT_EQ(en.keep_doubled.size(), 10u);
  // Both lists hold okay: a stutter needs the word in doubles and not in keep_doubled.
  EXPECT_TRUE(en.keep_doubled.contains("okay"));
  EXPECT_FALSE(en.doubles.contains("okay"));
  const fillers::FillerLists& zh = fillers::lists_for("zh");
  EXPECT_EQ(zh.sounds.size(), 9u);
  EXPECT_TRUE(zh.doubles.empty());
  EXPECT_TRUE(zh.keep_doubled.empty());
}

TEST(FillerWords, ComparisonForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"Um,", "um"}, {"UM", "um"},           {"It's—", "it's"}, {"ÄHM!", "ähm"},
      {"…", ""},     {"don’t", "dont"},      {"3D", "3d"},      {" 'yung ", "'yung"},
      {"Ну,", "ну"}, {"えーと、", "えーと"},
  };
  for (const auto& [word, form] : cases) EXPECT_EQ(fillers::normalise_word(word), form) << word;
}

TEST(FillerWords, LeadingHesitationOfAPhrase) {
  struct Case {
    const char* text;
    bool found;
    std::size_t chars;
  };
  const Case cases[] = {
      {"えーと、今日は", true, 4},  // three characters and the comma
      {"えーと", false, 0},  // the whole word is the filler
      {"えーと。", false, 0},  // only trailing marks after it
      {"えーと、", false, 0},
      {"嗯嗯我觉得", true, 2},  // the longer of 嗯 and 嗯嗯
      {"嗯，好的", true, 2},
      {"えーっと、、そう", true, 6},  // the longest Japanese form, both commas
      {"あーーーはい", true, 4},  // a long mark after the hesitation is skipped too
      {"あのー…はい", true, 4},
      {"えーとー", false, 0},  // only long marks after the hesitation
      {"今日は", false, 0},
      {"", false, 0},
      {"um hello", false, 0},  // English sounds never open a phrase
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fillers::leading_hesitation(c.text), std::make_pair(c.found, c.chars));
  }
}

TEST(FillerWords, ALanguagesEntryBecomesFourSetsWithTheHummingSounds) {
  fillers::LanguageSets sets;
  fillers::language_sets({"xx", {{{"hmm", "eh"}, {"like"}, {"the", "bye"}, {"bye"}}}}, sets);
  const fillers::FillerLists& xx = sets.at("xx");
  EXPECT_EQ(xx.sounds, (std::unordered_set<std::string>{"hmm", "eh", "hm", "mm", "mmm", "mhm"}));
  EXPECT_EQ(xx.words, (std::unordered_set<std::string>{"like"}));
  EXPECT_EQ(xx.doubles, (std::unordered_set<std::string>{"the", "bye"}));
  EXPECT_EQ(xx.keep_doubled, (std::unordered_set<std::string>{"bye"}));
  // A later entry with the same code replaces the earlier; empty third and fourth lists stay empty.
  fillers::language_sets({"xx", {{{"ah"}, {}, {}, {}}}}, sets);
  EXPECT_EQ(sets.at("xx").sounds,
            (std::unordered_set<std::string>{"ah", "hmm", "hm", "mm", "mmm", "mhm"}));
  EXPECT_TRUE(sets.at("xx").doubles.empty());
  // The built-in table: "bye" is short but excluded, "the" is common, "no" is neither for Japanese.
  EXPECT_TRUE(fillers::is_common_word("en", "the"));
  EXPECT_FALSE(fillers::is_common_word("en", "bye"));
  EXPECT_FALSE(fillers::is_common_word("ja", "no"));
  EXPECT_TRUE(fillers::is_discourse_word("en", "basically"));
  EXPECT_TRUE(fillers::is_filler("ja", "mhm"));
}

}  // namespace logic_filler_words_test
