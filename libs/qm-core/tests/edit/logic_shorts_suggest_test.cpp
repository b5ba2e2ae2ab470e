// Suggested shorts: sentences from the transcript, the stretches that fit the length window,
// their scores and titles, and which of them are chosen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qm/core/logic/shorts_suggest.hpp"
#include "qm/core/model/project/short.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace logic_shorts_suggest_test {

using namespace qm_test::clips;
using qm_core::Range;
using qm_core::logic::shorts_suggest::ShortSuggestion;
using qm_core::logic::shorts_suggest::suggest;
using qm_core::logic::shorts_suggest::SuggestReason;
using qm_core::logic::shorts_suggest::SuggestRequest;
using qm_core::model::media::Word;
using R = SuggestReason;

Word word(std::string text, double start, double end, bool filler = false) {
  return Word{std::move(text), secs(start), secs(end), filler};
}

// `count` back-to-back words of `each` seconds from `start`, the last one closing with `mark`.
std::vector<Word> sentence(double start, int count, double each = 0.5, const char* mark = ".") {
  std::vector<Word> out;
  for (int i = 0; i < count; ++i) {
    const double from = start + i * each;
    out.push_back(word(i + 1 == count ? std::string("w") + mark : "w", from, from + each));
  }
  return out;
}

std::vector<Word> joined(std::vector<std::vector<Word>> parts) {
  std::vector<Word> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One recording of `length` seconds on `track` from 0, its media transcribed with `words`.
Project talk(std::vector<Word> words, double length = 300, TrackKind track = TrackKind::Screen,
             ClipKind kind = ClipKind::ScreenVideo) {
  MediaRef m = media(1, MediaKind::video, length);
  m.transcript.emplace();
  m.transcript->words = std::move(words);
  return project({with_media(clip(1, track, 0, length, kind), 1)}, {m});
}

SuggestRequest request(std::uint64_t count, double min_s, double max_s) {
  return SuggestRequest{count, secs(min_s), secs(max_s)};
}

std::vector<Range> ranges(const std::vector<ShortSuggestion>& list) {
  std::vector<Range> out;
  for (const auto& s : list) out.push_back(s.range);
  return out;
}

Range span(double a, double b) { return Range{secs(a), secs(b)}; }

TEST(ShortsSuggest, AQuestionOpeningScoredReasonByReason) {
  // so and um are fillers: the sentence reads "what if we tried?".
  const Project p =
      talk({word("so", 0, 0.3, true), word("um", 0.4, 0.7, true), word("what", 0.8, 1.1),
            word(" if ", 1.2, 1.5), word("we", 1.6, 1.9), word("tried?", 2.0, 2.3)},
           30);
  const auto got = suggest(p, request(5, 1, 60));
  ASSERT_EQ(got.size(), 1u);
  const ShortSuggestion& s = got.front();
  // From 0 (the lead-in is held at 0) to 0.25 s past the last word.
  EXPECT_EQ(s.range, span(0, 2.55));
  EXPECT_EQ(s.title, "What if we tried");
  // 55 for the question, +10 quick hook, pace 6 words / 2.55 s → 19 points (dense), +10 for the
  // clean end, fillers 2 of 6 earn nothing, −5 for being under 25 s.
  EXPECT_EQ(s.score, 89);
  EXPECT_EQ(s.reasons,
            (std::vector<R>{R::opens_on_question, R::quick_hook, R::dense, R::ends_cleanly}));
  EXPECT_EQ(qm_core::rec::to_text(s),
            R"({"range":{"start":0,"end":2550000},"title":"What if we tried","score":89,)"
            R"("reasons":["opens_on_question","quick_hook","dense","ends_cleanly"]})");
}

TEST(ShortsSuggest, LengthPaceAndFillerPoints) {
  // One sentence of two words a second, starting 0.15 s after 10 s so that the stretch is
  // exactly its words plus 0.4 s.
  struct Case {
    const char* name;
    double length;  // s of the stretch
    int fillers;
    int score;
  };
  const Case cases[] = {
      {"exactly 25 s", 25, 0, 16 + 40 + 10 + 5},
      {"exactly 50 s", 50, 0, 16 + 40 + 10 + 5},
      {"24 s", 24, 0, 16 + 40 + 10 + 5 - 5},
      {"51 s", 51, 0, 16 + 40 + 10 + 5 - 5},
      {"one filler in fifty earns the bonus still", 25, 1, 16 + 40 + 10 + 5},
      {"two fillers in forty-nine do not", 25, 2, 16 + 40 + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int count = static_cast<int>((c.length - 0.4) * 2 + 0.5);
    std::vector<Word> words = sentence(10.15, count, (c.length - 0.4) / count);
    for (int i = 0; i < c.fillers; ++i) words[static_cast<std::size_t>(i)].filler = true;
    // Pace: words over the stretch's length; 2 a second earns 16.
    const auto got = suggest(talk(words), request(5, 15, 60));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].range, span(10, 10 + c.length));
    EXPECT_EQ(got[0].score, c.score);
    std::vector<R> reasons = {R::ends_cleanly};
    if (c.fillers < 2) reasons.push_back(R::few_fillers);
    EXPECT_EQ(got[0].reasons, reasons);
  }
}

TEST(ShortsSuggest, OnlyStretchesEndingOnPunctuationAreCandidates) {
  // A sentence cut off by a pause alone, then one that ends properly 1 s later.
  const std::vector<Word> paused = sentence(0.15, 20, 0.5, "");
  const Project lone = talk(paused);
  EXPECT_TRUE(suggest(lone, request(5, 1, 60)).empty());

  const Project p = talk(joined({paused, sentence(11.15, 18)}));
  // Alone the second sentence is 9.4 s, too short; with the first it is a candidate.
  EXPECT_EQ(ranges(suggest(p, request(5, 15, 60))), (std::vector<Range>{span(0, 20.4)}));

  // A pause of exactly 0.7 s does not end a sentence: the two halves are one.
  const Project joined_up = talk(joined({sentence(0.15, 4, 0.5, ""), sentence(2.85, 4)}));
  const auto one = suggest(joined_up, request(5, 1, 60));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].range, span(0, 5.1));
  EXPECT_EQ(one[0].title, "W w w w w w") << "the title comes from the whole sentence";
}

TEST(ShortsSuggest, TheLengthWindow) {
  // Stretches of 1.2 s, 10.4 s and 0.9 s, far apart.
  const Project p =
      talk(joined({sentence(5.15, 2, 0.4), sentence(20.15, 20), sentence(40.15, 1, 0.5)}));
  struct Case {
    const char* name;
    SuggestRequest request;
    std::vector<Range> want;
  };
  const Case cases[] = {
      {"min 0 acts as 1 s", request(5, 0, 11), {span(5, 6.2), span(20, 30.4)}},
      {"min 2 s", request(5, 2, 11), {span(20, 30.4)}},
      {"max below min acts as min", request(5, 10.4, 3), {span(20, 30.4)}},
      {"max 10.3 s", request(5, 1, 10.3), {span(5, 6.2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ranges(suggest(p, c.request)), c.want);
  }
  // The end is held at the end of the timeline.
  const Project short_clip = talk(sentence(0.15, 4, 0.45), 2.1);
  EXPECT_EQ(ranges(suggest(short_clip, request(5, 1, 60))), (std::vector<Range>{span(0, 2.1)}));
}

TEST(ShortsSuggest, HowManyAreChosen) {
  // 25 short sentences 10 s apart: each alone beats any longer stretch starting with it.
  std::vector<std::vector<Word>> parts;
  for (int i = 0; i < 25; ++i) parts.push_back(sentence(1.15 + 10 * i, 3));
  const Project p = talk(joined(parts));
  struct Case {
    std::uint64_t count;
    std::size_t got;
  };
  for (const Case c : {Case{0, 1}, Case{3, 3}, Case{50, 20}}) {
    SCOPED_TRACE(c.count);
    const auto got = suggest(p, request(c.count, 1, 60));
    ASSERT_EQ(got.size(), c.got);
    // The best are equal, so the earliest win, and the list comes sorted by start.
    EXPECT_EQ(got.front().range, span(1, 2.9));
    for (std::size_t i = 1; i < got.size(); ++i)
      EXPECT_LT(got[i - 1].range.start, got[i].range.start);
  }
}

TEST(ShortsSuggest, OverlapsWithEachOtherAndWithShortsAlreadyMade) {
  // Three alike sentences of 14.5 s: the pairs (1, 2) and (2, 3) score the same and overlap.
  const Project p = talk(joined({sentence(10.15, 29), sentence(24.85, 29), sentence(39.55, 29)}));
  EXPECT_EQ(ranges(suggest(p, request(5, 20, 35))), (std::vector<Range>{span(10, 39.6)}));

  // One 20 s stretch from 10 s to 30 s against a piece of a short already made.
  struct Case {
    const char* name;
    Range piece;
    bool kept;
  };
  const Case cases[] = {
      {"inside a 40 s piece", span(0, 40), false},
      {"sharing 5 s", span(25, 65), true},
      {"sharing exactly half of itself", span(20, 60), true},
      {"sharing more than half of a short piece", span(28, 31), false},
      {"touching", span(30, 40), true},
  };
  const std::vector<Word> words = sentence(10.15, 49, 19.6 / 49);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project with_short = talk(words);
    qm_core::model::shorts::Short s;
    s.pieces.push_back({qm_core::PieceId{}, c.piece});
    with_short.timeline.shorts.push_back(s);
    EXPECT_EQ(suggest(with_short, request(5, 15, 60)).size(), c.kept ? 1u : 0u);
  }
}

TEST(ShortsSuggest, Titles) {
  struct Case {
    std::vector<Word> words;
    std::string title;
  };
  const Case cases[] = {
      {{word("hello,", 0, 0.5), word("world!!", 0.5, 1.2)}, "Hello, world"},
      {{word("...", 0, 1.2)}, "Short"},
      {{word("ünïcode", 0, 0.5), word("words.", 0.5, 1.2)}, "Ünïcode words"},
      {{word("ßig", 0, 0.5), word("deal.", 0.5, 1.2)}, "SSig deal"},
      {{word("one", 0, 0.2), word("two", 0.2, 0.4), word("three", 0.4, 0.6), word("four", 0.6, 0.8),
        word("five", 0.8, 1.0), word("six,", 1.0, 1.1), word("seven.", 1.1, 1.2)},
       "One two three four five six"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto got = suggest(talk(c.words), request(5, 1, 60));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].title, c.title);
  }
}

TEST(ShortsSuggest, WhereTheWordsComeFrom) {
  EXPECT_TRUE(suggest(project({clip(1, TrackKind::Screen, 0, 60)}), {}).empty()) << "no transcript";
  // Words on a track that carries no speech are used when no speech track has any.
  const Project music = talk(sentence(0.15, 40), 300, TrackKind::Music, ClipKind::Music);
  EXPECT_EQ(ranges(suggest(music, {})), (std::vector<Range>{span(0, 20.4)}));
}

}  // namespace logic_shorts_suggest_test
