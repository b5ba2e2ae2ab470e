/*
 * Checks how requested speech cuts are widened into the silence between spoken words. Each row
 * passes one cut and a word list to natural_cut_bounds and compares the ranges that come back.
 * Widening happens only with the natural flag on, but a negative start is raised to zero even with
 * it off.
 */
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/logic/natural_cuts.hpp"

namespace logic_natural_cuts_test {

using qm_core::Range;
using qm_core::Time;
using qm_core::commands::captions::speech_cleanup::CutRange;
using qm_core::commands::captions::speech_cleanup::SpeechCut;
using qm_core::model::media::TimelineWord;

Time ms(long long v) { return Time{v * 1000}; }
TimelineWord word(long long from, long long to) {
  return TimelineWord{"w", ms(from), ms(to), false};
}

TEST(NaturalCuts, CutsWidenIntoTheSilenceAroundTheirWords) {
  struct Case {
    const char* what;
    std::vector<TimelineWord> words;
    CutRange cut;
    bool natural;
    std::vector<Range> want;
  };
  const std::vector<TimelineWord> spaced{word(200, 700), word(1050, 1450), word(1900, 2300)};
  // With the spaced words, the start moves to 700 + 120 = 820 ms and the end to 1900 − 80 = 1820
  // ms. In the second row the gap before is 50 ms, and half of it would start the cut at 1025 ms,
  // later than asked, so 1000 ms stays.
  const Case cases[] = {
      {"room of 120 ms after the word before and 80 ms before the next",
       spaced,
       {ms(1000), ms(1500)},
       true,
       {{ms(820), ms(1820)}}},
      {"a short gap before gives half of it, and never less than asked",
       {word(200, 1000), word(1050, 1450), word(1900, 2300)},
       {ms(1000), ms(1500)},
       true,
       {{ms(1000), ms(1820)}}},
      {"a cut inside one word is left", spaced, {ms(1100), ms(1300)}, true, {{ms(1100), ms(1300)}}},
      {"no words: left", {}, {ms(1000), ms(1500)}, true, {{ms(1000), ms(1500)}}},
      {"natural off: exactly as asked",
       spaced,
       {ms(1000), ms(1500)},
       false,
       {{ms(1000), ms(1500)}}},
      {"a start before zero is held at zero first",
       spaced,
       {ms(-500), ms(200)},
       false,
       {{ms(0), ms(200)}}},
      {"an empty cut goes", spaced, {ms(400), ms(400)}, true, {}},
  };
  for (const Case& c : cases) {
    SpeechCut args;
    args.natural = c.natural;
    args.cuts = {c.cut};
    EXPECT_EQ(qm_core::logic::natural_cut_bounds(args.cuts, args, c.words), c.want) << c.what;
  }
}

}  // namespace logic_natural_cuts_test
