// Caption word lists: lower-cased texts, cleaned words, comparable forms and word counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/caption_look.hpp"
#include "logic/caption_word_lists.hpp"

namespace logic_caption_word_lists_test {

using namespace qm_core::logic;
using qm_core::Time;

TEST(CaptionWordLists, TextsAndCleanedWords) {
  const std::vector<CaptionWord> words = {{"ΣΟΦΟΣ", Time{0}},    {"Straße", Time{5}},
                                          {"  Hi,,  ", Time{7}}, {",,,", Time{9}},
                                          {" \u3000", Time{10}}, {"a,b,", Time{12}}};
  EXPECT_EQ(caption_word_texts(words, true)[0], "σοφος");
  EXPECT_EQ(caption_word_texts(words, true)[1], "straße");
  EXPECT_EQ(caption_word_texts(words, false)[0], "ΣΟΦΟΣ");
  EXPECT_EQ(clean_caption_words(words),
            (std::vector<CaptionWord>{
                {"ΣΟΦΟΣ", Time{0}}, {"Straße", Time{5}}, {"Hi", Time{7}}, {"a,b", Time{12}}}));
  EXPECT_TRUE(clean_caption_words({}).empty());

  // A caption line's words become caption words at their starts, cleaned the same way.
  qm_core::model::media::TimelineWord hello, gap, world;
  hello.text = " hello,";
  hello.start = Time{100};
  gap.text = ", ";
  gap.start = Time{200};
  world.text = "world";
  world.start = Time{300};
  const std::vector<const qm_core::model::media::TimelineWord*> line = {&hello, &gap, &world};
  EXPECT_EQ(caption_line_words(line),
            (std::vector<CaptionWord>{{"hello", Time{100}}, {"world", Time{300}}}));

  // Four words over 10 µs: 0, 2.5, 5, 7.5 truncated.
  const std::vector<std::string_view> four = {"a", "b", "c", "d"};
  std::vector<std::int64_t> at;
  for (const auto& w : words_spread_evenly(four, Time{10})) at.push_back(w.start.us);
  EXPECT_EQ(at, (std::vector<std::int64_t>{0, 2, 5, 7}));
}

TEST(CaptionWordLists, ComparableFormsAndCounts) {
  const std::vector<std::string> words = {"Don't!", "ÉCOLE,", "...", "x²", "٣rd"};
  EXPECT_EQ(cleanup_texts_lowercase(words),
            (std::vector<std::string>{"don't", "école", "", "x²", "٣rd"}));
  const std::vector<std::string> texts = {"a\u3000b", "   ", "", "one two\tthree\u00A0four",
                                          "\u200Bx"};
  // U+200B is not white space: it stays part of its word.
  EXPECT_EQ(word_counts(texts), (std::vector<std::size_t>{2, 0, 0, 4, 1}));
}

}  // namespace logic_caption_word_lists_test
