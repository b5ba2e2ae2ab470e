#include "qm/core/model/catalog/match.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace model_match_test {

using namespace qm_core::model::catalog;

const Emoji thumbs{"thumbs-up", "Thumbs Up", {"like", "approve", "yes"}, "\U0001F44D"};
const Emoji fire{"fire", "Fire", {"hot", "flame", "lit"}, "\U0001F525"};

std::optional<int> emoji_grade(const char* typed, const Emoji& e) {
  const auto m = emoji_match_grade(emoji_query(typed), 7, e);
  if (!m) return std::nullopt;
  EXPECT_EQ(m->position, 7u);
  EXPECT_EQ(m->emoji, &e);
  return m->grade;
}

TEST(MatchEmoji, QueryForms) {
  const auto q = emoji_query("  Thumbs\tUP  Now ");
  EXPECT_EQ(q.trimmed, "Thumbs\tUP  Now");
  EXPECT_EQ(q.lower, "thumbs\tup  now");
  // Only U+0020 turns into a hyphen; the tab stays.
  EXPECT_EQ(q.slug, "thumbs\tup--now");
  EXPECT_EQ(q.words, (std::vector<std::string>{"thumbs", "up", "now"}));
  // Full case mapping, and a final capital sigma lowers to the final form.
  EXPECT_EQ(emoji_query("\u0130 \u039F\u0394\u039F\u03A3").lower,
            "i\u0307 \u03BF\u03B4\u03BF\u03C2");
  // Trimming covers Unicode white space, not only ASCII.
  EXPECT_EQ(emoji_query("\u3000fire\u00A0").trimmed, "fire");
}

TEST(MatchEmoji, Grades) {
  struct Case {
    const char* typed;
    const Emoji* emoji;
    std::optional<int> grade;
  };
  const Case cases[] = {
      {"   ", &thumbs, 4},
      {"", &fire, 4},
      {"Thumbs Up", &thumbs, 0},       // slug equals the id
      {" \U0001F44D ", &thumbs, 0},    // the character itself, name does not hold it
      {"\U0001F44D", &fire, std::nullopt},
      {"thu", &thumbs, 1},
      {"FIRE", &fire, 0},              // id, before the name's prefix rule
      {"fir", &fire, 1},
      {"bs u", &thumbs, 2},            // inside the name
      {"appr ye", &thumbs, 3},         // each word begins a keyword
      {"up like", &thumbs, 3},         // one word in the name, one a keyword
      {"thumbs approve", &thumbs, 3},  // a keyword equal to the word counts
      {"prove", &thumbs, std::nullopt},  // inside a keyword, but not at its start
      {"up down", &thumbs, std::nullopt},
      {"hot stuff", &fire, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(emoji_grade(c.typed, *c.emoji), c.grade) << '"' << c.typed << "\" on " << c.emoji->id;
}

TEST(MatchEmoji, ComparesBytesOfLowerCasedName) {
  const Emoji e{"x", "\u00C9CLAIR", {}, ""};
  EXPECT_EQ(emoji_grade("\u00E9cl", e), 1);
  EXPECT_EQ(emoji_grade("\u00C9CL", e), 1);
  // Decomposed é is other bytes than the precomposed one in the name.
  EXPECT_EQ(emoji_grade("e\u0301cl", e), std::nullopt);
}

std::optional<int> icon_grade(const char* typed, const char* name,
                              const std::vector<std::string>& tags) {
  const auto m = icon_match_grade(icon_query(typed), name, tags);
  if (!m) return std::nullopt;
  EXPECT_EQ(m->name, name);
  return m->grade;
}

TEST(MatchIcon, QueryForms) {
  const auto q = icon_query("  Arrow Left\tUp ");
  EXPECT_EQ(q.key, "arrow-left\tup");
  EXPECT_EQ(q.words, (std::vector<std::string>{"Arrow", "Left", "Up"}));
}

TEST(MatchIcon, Grades) {
  const std::vector<std::string> arrow_tags{"direction", "pointer"};
  const std::vector<std::string> bell_tags{"notification", "alarm"};
  struct Case {
    const char* typed;
    const char* name;
    const std::vector<std::string>* tags;
    std::optional<int> grade;
  };
  const Case cases[] = {
      {"  ", "arrow-left", &arrow_tags, 4},
      {"arrow left", "arrow-left", &arrow_tags, 0},
      {"Arrow", "arrow", &arrow_tags, 0},          // through the lower-cased key
      {"Arrow", "arrow-left", &arrow_tags, 1},
      {"left", "arrow-left", &arrow_tags, 2},
      {"Arrow", "narrow", &arrow_tags, 2},
      {"point left", "arrow-left", &arrow_tags, 3},  // a tag need only contain the word
      {"tif alarm", "bell", &bell_tags, 3},
      {"Point left", "arrow-left", &arrow_tags, std::nullopt},  // words keep their case
      {"Bell ring", "bell", &bell_tags, std::nullopt},
      {"ring", "bell", &bell_tags, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(icon_grade(c.typed, c.name, *c.tags), c.grade)
        << '"' << c.typed << "\" on " << c.name;
}

TEST(MatchIcon, NoWordsMatchesNoIconButEveryEmoji) {
  // Forms a caller could build by hand: a key with no words.
  const IconQuery icon{"zz", {}};
  EXPECT_FALSE(icon_match_grade(icon, "bell", {}).has_value());
  const EmojiQuery emoji{"zz", "zz", "zz", {}};
  const auto m = emoji_match_grade(emoji, 0, fire);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->grade, 3);
}

TEST(SentenceCandidate, WordsAndSeconds) {
  struct Case {
    const char* text;
    double seconds;
    bool candidate;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"one two three four", 12.0, true},
      {"one two three four", 12.5, false},
      {"one two three", 1.0, false},
      {"  one\ttwo \u3000 three  ", 1.0, false},  // runs of white space split once
      {"one two three four five", 0.0, true},
      {"one two three four", nan, false},
      {"one two three four", std::numeric_limits<double>::infinity(), false},
  };
  for (const auto& c : cases) {
    const std::vector<Sentence> list{{c.text, c.seconds}};
    EXPECT_EQ(is_candidate_sentence(list, 0), c.candidate) << c.text << " / " << c.seconds;
  }
}

TEST(SentenceCandidate, OnlyLastOfSameTextQualifies) {
  const std::vector<Sentence> list{
      {"So, here we GO again!", 2.0},          // 0: same as 2
      {"A different thing said here.", 2.0},  // 1
      {"so here we go again", 2.0},            // 2: same as 0, last of them
      {"Say it  with double spaces.", 2.0},   // 3: not the same as 4
      {"say it with double spaces", 2.0},      // 4
      {"\u0394\u0399\u039A\u0391 one two three", 2.0},  // 5: same as 6 by per-letter lower case
      {"\u03B4\u03B9\u03BA\u03B1 one two three", 2.0},  // 6
  };
  const bool expected[] = {false, true, true, true, true, false, true};
  for (std::size_t i = 0; i < list.size(); ++i)
    EXPECT_EQ(is_candidate_sentence(list, i), expected[i]) << i;
  EXPECT_FALSE(is_candidate_sentence(list, list.size()));
}

TEST(SentenceCandidate, LaterTooShortSentenceStillBlocks) {
  // The later copy blocks the earlier one even when it fails on its own.
  const std::vector<Sentence> list{{"one two three four", 2.0}, {"One two three four.", 30.0}};
  EXPECT_FALSE(is_candidate_sentence(list, 0));
  EXPECT_FALSE(is_candidate_sentence(list, 1));
}

TEST(MatchJsonItemText, Forms) {
  struct Case {
    nlohmann::json value;
    const char* text;
  };
  const Case cases[] = {
      {3, "3"},
      {"3", "3"},
      {nlohmann::json::array({1, 2}), "[1,2]"},
      {"say \"hi\"\n", "say \"hi\"\n"},
      {true, "true"},
      {nullptr, "null"},
      {2.5, "2.5"},
      {nlohmann::json::parse(R"({"a":[1,"x"],"b":null})"), R"({"a":[1,"x"],"b":null})"},
      {nlohmann::json::array({"a\"b"}), R"(["a\"b"])"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_item_text(c.value), c.text) << c.value.dump();
}

}  // namespace model_match_test
