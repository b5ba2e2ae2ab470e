// The footage tools: the analysis steps on made-up samples, the description record and its
// cache, and the three tools through the router on clips that ffmpeg made, with shot changes,
// brightness, blackness and motion checked against ffmpeg's own filters (scene score,
// signalstats, blackdetect, tblend) and the contact sheet's frames against ffmpeg's decode.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "support/tool_calls.hpp"
#include "tools/footage/footage.hpp"
#include "tools/footage/index_steps.hpp"
#include "tools/watch/inspect.hpp"
#include "tools_support.hpp"

namespace tools_footage_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace footage = qm_mcp::footage;
namespace inspect = qm_mcp::watch::inspect;
namespace media_index = qm_mcp::media_index;
using footage::Description;
using footage::FrameStats;
using footage::IndexLook;
using footage::Range;
using footage::Sample;
using footage::Shot;
using nlohmann::json;
using qm_core::MediaId;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Project;
using tools_support::call;
using tools_support::error;
using tools_support::first_text;
using tools_support::is_error;
using tools_support::report;

// Times in these tests are whole microseconds, so 12 * kSecond stands for a 12 s length or
// position.
constexpr std::int64_t kSecond = 1'000'000;

// The argument order is not the struct's order: contrast and colorfulness come last because most
// rows leave them at their defaults. A contrast of 0.5 keeps a bright row from counting as too
// bright, and a colorfulness of 0.1 reads as "natural".
Sample sample(std::int64_t t, float brightness, float sharpness, float motion,
              float contrast = 0.5f, float colorfulness = 0.1f) {
  // The measures go in by position: brightness, contrast, sharpness, motion, colorfulness. They
  // are floats alike, so if the order of the fields changes, this line still compiles and mixes
  // the measures up.
  return Sample{t, FrameStats{brightness, contrast, sharpness, motion, colorfulness}};
}

// ---- Analysis steps ----

TEST(FootageAnalysis, SampleTimesAreTheMiddlesOfSteps) {
  // One length and the times expected for it. Only the first, second and last times are compared,
  // which together with the count pin down an even spacing.
  struct Case {
    std::int64_t duration;
    bool picture;
    std::size_t count;
    std::int64_t first, second, last;
  };
  // Up to 120 samples the step is half a second: 10 s gives 20 steps, and the first middle is 0.25
  // s. Past that the count stays at 120 and the step grows: 600 s / 120 is 5 s, so the first
  // middle is 2.5 s and the last 597.5 s. A length of zero and a picture both give the single time
  // 0, even when the picture carries a length.
  const Case cases[] = {
      {10 * kSecond, false, 20, 250'000, 750'000, 9'750'000},
      {120 * kSecond, false, 120, 500'000, 1'500'000, 119'500'000},
      {600 * kSecond, false, 120, 2'500'000, 7'500'000, 597'500'000},
      {0, false, 1, 0, 0, 0},
      {10 * kSecond, true, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto times = footage::sample_times(c.duration, c.picture);
    ASSERT_EQ(times.size(), c.count) << c.duration;
    EXPECT_EQ(times.front(), c.first);
    // The rows with one time have no second entry to read.
    if (times.size() > 1) {
      EXPECT_EQ(times[1], c.second);
    }
    EXPECT_EQ(times.back(), c.last);
  }
  // A video of a quarter of a second gets no time at all, since the middle of its first
  // half-second step would fall right at its end. The media_describe tool answers such an entry
  // with an error about reading frames.
  EXPECT_TRUE(footage::sample_times(250'000, false).empty());
}

// changes[i] is how far sample i differs from the one before it, and a span is a pair of
// positions, first included and last excluded. A cut needs both a large change at its own sample
// and a small one at the sample before.
TEST(FootageAnalysis, ACutIsASuddenChangeAfterASteadySample) {
  struct Case {
    std::vector<float> changes;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
  };
  // In the first row 0.4 follows a steady 0.2, so a new span opens at position 2. In the second
  // row 0.9 is far larger, but the 0.31 before it isn't steady, so no cut is made; this keeps a
  // stretch of fast movement in one shot. In the third row 0.35 is still too small to cut. The
  // fourth row shows that a span may hold one sample, and the last that a lone sample is a span
  // whatever its change.
  const Case cases[] = {
      {{0, 0.2f, 0.4f, 0.1f}, {{0, 2}, {2, 4}}},
      {{0, 0.31f, 0.9f, 0.1f}, {{0, 4}}},
      {{0, 0.2f, 0.35f, 0.1f}, {{0, 4}}},
      {{0, 0.1f, 0.5f, 0.1f, 0.6f}, {{0, 2}, {2, 4}, {4, 5}}},
      {{0.9f}, {{0, 1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(footage::shot_spans(c.changes), c.spans) << ::testing::PrintToString(c.changes);
}

TEST(FootageAnalysis, ShotWordsTakeTheFirstThresholdTheMeanIsBelow) {
  // Four measures go in and four words come out, one per measure and independent of each other, so
  // one row can check a step of each scale at once.
  struct Case {
    float motion, sharpness, brightness, colourfulness;
    const char *camera, *focus, *light, *colour;
  };
  // The rows walk down the scales. Motion of 0, 0.05, 0.08 and 0.25 gives still, slow, moving and
  // fast; sharpness of 0.1, 0.05 and 0.03 gives sharp, soft and blurred; brightness of 0.75, 0.5,
  // 0.1 and 0.03 gives bright, normal, dark and black.
  const Case cases[] = {
      {0.0f, 0.2f, 0.5f, 0.1f, "still", "sharp", "normal", "natural"},
      {0.08f, 0.1f, 0.75f, 0.25f, "moving", "sharp", "bright", "colourful"},
      {0.05f, 0.05f, 0.1f, 0.05f, "slow", "soft", "dark", "muted"},
      {0.25f, 0.03f, 0.03f, 0.3f, "fast", "blurred", "black", "colourful"},
  };
  for (const Case& c : cases) {
    // The first sample's change belongs to the cut and is left out of the mean.
    const std::vector<Sample> samples = {
        sample(250'000, c.brightness, c.sharpness, 0.9f, 0.5f, c.colourfulness),
        sample(750'000, c.brightness, c.sharpness, c.motion, 0.5f, c.colourfulness)};
    // The colour lists run parallel to the samples, one list per sample, so two empty lists are
    // needed even though this test doesn't look at colours.
    const std::vector<std::vector<std::string>> colours(2);
    // The length passed here becomes the end of the last shot. If the first sample's 0.9 were
    // counted, the row with motion 0 would have a mean of 0.45 and read "fast" instead of "still".
    // The 0.9 also opens no second shot, as there is no sample before it to cut from.
    const auto shots = footage::shots_of(samples, colours, 1'000'000);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].camera, c.camera) << c.motion;
    EXPECT_EQ(shots[0].focus, c.focus) << c.sharpness;
    EXPECT_EQ(shots[0].light, c.light) << c.brightness;
    EXPECT_EQ(shots[0].colour, c.colour) << c.colourfulness;
    EXPECT_EQ(shots[0].start_us, 0);
    EXPECT_EQ(shots[0].end_us, 1'000'000);
  }
}

TEST(FootageAnalysis, ShotsTileTheFileAndCountTheirColours) {
  // The third sample's 0.8 comes after a steady 0.01, so the cut falls there. The border is that
  // sample's own time, 1.25 s, and not a point halfway back to the sample before it.
  const std::vector<Sample> samples = {
      sample(250'000, 0.5f, 0.2f, 0), sample(750'000, 0.5f, 0.2f, 0.01f),
      sample(1'250'000, 0.5f, 0.2f, 0.8f), sample(1'750'000, 0.5f, 0.2f, 0.02f),
      sample(2'250'000, 0.5f, 0.2f, 0.02f)};
  // In the first shot red is counted twice and blue once. In the second, green and teal are both
  // counted twice, so the order between them has to come from which was met first.
  const std::vector<std::vector<std::string>> colours = {
      {"red"}, {"blue", "red"}, {"green"}, {"teal", "green"}, {"teal"}};
  const auto shots = footage::shots_of(samples, colours, 2'500'000);
  ASSERT_EQ(shots.size(), 2u);
  // The first shot begins at 0 and not at its first sample's 0.25 s, and the last one ends at the
  // file's length. With the shared border at 1.25 s, the shots leave no gap and don't overlap.
  EXPECT_EQ(shots[0].start_us, 0);
  EXPECT_EQ(shots[0].end_us, 1'250'000);
  EXPECT_EQ(shots[1].start_us, 1'250'000);
  EXPECT_EQ(shots[1].end_us, 2'500'000);
  EXPECT_EQ(shots[0].colours, (std::vector<std::string>{"red", "blue"}));
  // Equal counts keep the order first met.
  EXPECT_EQ(shots[1].colours, (std::vector<std::string>{"green", "teal"}));
  // The change of 0.8 that opened the shot is left out, so the mean is that of 0.02 and 0.02. With
  // it, the mean would be 0.28 and the shot would look as if the camera moved fast.
  EXPECT_FLOAT_EQ(shots[1].motion, 0.02f);
}

TEST(FootageAnalysis, FlagsFollowTheShotsMeans) {
  // The samples of one shot and the warning words expected for them, in the order the function
  // gives them: blurry, too dark, too bright, shaky.
  struct Case {
    std::vector<Sample> samples;
    std::vector<std::string> flags;
  };
  // The times are just 0, 1, 2 and so on, as these words depend on the measures. At a brightness
  // of 0.02 the missing sharpness isn't reported, since a black picture has no edges to judge. At
  // 0.95 the picture is too bright with a contrast of 0.1 and fine with 0.5. In the row that opens
  // with 0.9, the mean of the later changes, 0.3, is what makes it shaky.
  const Case cases[] = {
      {{sample(0, 0.5f, 0.2f, 0), sample(1, 0.5f, 0.2f, 0.01f)}, {}},
      {{sample(0, 0.5f, 0.05f, 0), sample(1, 0.5f, 0.05f, 0)}, {"blurry"}},
      {{sample(0, 0.1f, 0.2f, 0), sample(1, 0.1f, 0.2f, 0)}, {"too dark"}},
      {{sample(0, 0.02f, 0.01f, 0)}, {"too dark"}},
      {{sample(0, 0.95f, 0.2f, 0, 0.1f), sample(1, 0.95f, 0.2f, 0, 0.1f)}, {"too bright"}},
      {{sample(0, 0.95f, 0.2f, 0, 0.5f)}, {}},
      {{sample(0, 0.5f, 0.2f, 0.9f), sample(1, 0.5f, 0.2f, 0.3f), sample(2, 0.5f, 0.2f, 0.3f)},
       {"shaky"}},
      // Steady in the mean but jerky: 0, 0.2, 0, 0.2 has a mean of 0.1 and a deviation of 0.1.
      {{sample(0, 0.5f, 0.2f, 0), sample(1, 0.5f, 0.2f, 0), sample(2, 0.5f, 0.2f, 0.2f),
        sample(3, 0.5f, 0.2f, 0), sample(4, 0.5f, 0.2f, 0.2f)},
       {"shaky"}},
      {{sample(0, 0.5f, 0.2f, 0), sample(1, 0.5f, 0.2f, 0.1f), sample(2, 0.5f, 0.2f, 0.1f)}, {}},
      {{sample(0, 0.1f, 0.05f, 0), sample(1, 0.1f, 0.05f, 0.5f)}, {"blurry", "too dark", "shaky"}},
      {{}, {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(media_index::picture_problem_words(cases[i].samples), cases[i].flags) << i;
}

// A run opens at the time of a good sample and closes at the time of the next bad one, or at the
// file's length if no bad one follows. Runs shorter than one second are dropped.
TEST(FootageAnalysis, UsableRunsLastASecondAndReachTheEnd) {
  struct Case {
    std::vector<Sample> samples;
    std::int64_t duration;
    std::vector<Range> usable;
  };
  // Very dark, very soft and strongly moving samples all close a run. In the second row the sample
  // at 1.5 s is good again, but just 0.1 s is left before the end at 1.6 s, so that run is
  // dropped. In the third the run starts at 1 µs and is 999,999 µs long. In the fifth the run from
  // 0.75 s to 1.749999 s is one microsecond short too. A length of zero leaves nothing usable even
  // with a good sample.
  const Case cases[] = {
      // Good from 0 to the bad sample at exactly 1 s: listed; one microsecond less is dropped.
      {{sample(0, 0.5f, 0.2f, 0), sample(500'000, 0.5f, 0.2f, 0),
        sample(1'000'000, 0.5f, 0.2f, 0.5f)},
       5'000'000,
       {{0, 1'000'000}}},
      {{sample(0, 0.5f, 0.2f, 0), sample(500'000, 0.5f, 0.2f, 0),
        sample(1'000'000, 0.5f, 0.2f, 0.5f), sample(1'500'000, 0.5f, 0.2f, 0)},
       1'600'000,
       {{0, 1'000'000}}},
      {{sample(1, 0.5f, 0.2f, 0), sample(500'000, 0.5f, 0.2f, 0),
        sample(1'000'000, 0.02f, 0.2f, 0)},
       5'000'000,
       {}},
      // The open run reaches the file's length.
      {{sample(250'000, 0.01f, 0.2f, 0), sample(750'000, 0.5f, 0.2f, 0),
        sample(1'250'000, 0.5f, 0.2f, 0)},
       2'000'000,
       {{750'000, 2'000'000}}},
      {{sample(250'000, 0.5f, 0.03f, 0), sample(750'000, 0.5f, 0.2f, 0)}, 1'749'999, {}},
      {{sample(0, 0.5f, 0.2f, 0)}, 0, {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(footage::usable_ranges(cases[i].samples, cases[i].duration), cases[i].usable) << i;
}

TEST(FootageAnalysis, LookTimesSpreadOverShotsAndStayBelow49) {
  // A range of 4 s is looked at once, in its middle.
  EXPECT_EQ(media_index::sample_times(std::vector<Range>{{0, 4'000'000}}),
            (std::vector<std::int64_t>{2'000'000}));
  // The 12 s range is split into three parts of 4 s, whose middles are 2, 6 and 10 s. The empty
  // range after it adds its own start, 12 s.
  EXPECT_EQ(
      media_index::sample_times(std::vector<Range>{{0, 12'000'000}, {12'000'000, 12'000'000}}),
      (std::vector<std::int64_t>{2'000'000, 6'000'000, 10'000'000, 12'000'000}));
  // A picture's single empty shot, and equal neighbours dropped.
  EXPECT_EQ(media_index::sample_times(std::vector<Range>{{0, 0}, {0, 0}}),
            (std::vector<std::int64_t>{0}));
  // One long range has to obey the limit of 48 as well, not just a long list of short ranges. The
  // result stays in time order after thinning.
  const auto many = media_index::sample_times(std::vector<Range>{{0, 600'000'000}});
  EXPECT_EQ(many.size(), 48u);
  EXPECT_TRUE(std::ranges::is_sorted(many));
}

TEST(MediaIndexSteps, SampleTimesThinningAndProblemWords) {
  using T = std::vector<std::int64_t>;
  struct Times {
    const char* what;
    std::vector<Range> ranges;
    T expected;
  };
  // Six seconds is where a range starts to get two parts: 6 s gives the middles of two 3 s halves,
  // while one microsecond less gives a single middle, with the half microsecond cut off (5,999,999
  // / 2 = 2,999,999). Repeats are dropped by comparing neighbours, so 0, 5, 0 stays as it is and
  // the result isn't sorted.
  const Times times[] = {
      {"10 s: two parts", {{0, 10'000'000}}, {2'500'000, 7'500'000}},
      {"6 s: two parts", {{0, 6'000'000}}, {1'500'000, 4'500'000}},
      {"just under 6 s: its middle", {{0, 5'999'999}}, {2'999'999}},
      {"two empty ranges at 0: one time", {{0, 0}, {0, 0}}, {0}},
      {"equal times that aren't neighbours stay", {{0, 0}, {5, 5}, {0, 0}}, {0, 5, 0}},
      {"a range that runs backwards counts as empty", {{7, 3}}, {7}},
  };
  for (const Times& c : times) EXPECT_EQ(media_index::sample_times(c.ranges), c.expected) << c.what;
  // 49 one-second ranges give 49 times: 48 kept, the last at position 47 × 49 / 48 = 47.
  std::vector<Range> seconds;
  // One-second ranges are short enough to give one time each, at k + 0.5 s, so the number of
  // ranges is the number of times before thinning.
  for (std::int64_t k = 0; k < 49; ++k)
    seconds.push_back({k * 1'000'000, k * 1'000'000 + 1'000'000});
  const T thinned = media_index::sample_times(seconds);
  ASSERT_EQ(thinned.size(), 48u);
  EXPECT_EQ(thinned.front(), 500'000);
  // Position 47 holds the middle of the range from 47 to 48 s. The time dropped is the last one,
  // 48.5 s, so thinning doesn't promise to keep the end of the list.
  EXPECT_EQ(thinned.back(), 47'500'000);
  // With one range fewer the list is exactly 48 long, the largest size that is passed through
  // whole.
  seconds.pop_back();
  EXPECT_EQ(media_index::sample_times(seconds).size(), 48u) << "48 stay whole";

  // The values equal their positions, so the thinned lists show directly which positions were
  // picked.
  T ninety_six(96), forty_nine(49);
  for (std::size_t i = 0; i < 96; ++i) ninety_six[i] = static_cast<std::int64_t>(i);
  for (std::size_t i = 0; i < 49; ++i) forty_nine[i] = static_cast<std::int64_t>(i);
  T evens, first_48;
  // Pick i is position i × n / 48, rounded down. With 96 entries that is 2 × i, every second one.
  // With 49 it is i for each i below 48, because the extra i / 48 never reaches a whole step.
  for (std::int64_t i = 0; i < 48; ++i) {
    evens.push_back(2 * i);
    first_48.push_back(i);
  }
  EXPECT_EQ(media_index::thin_to_48(ninety_six), evens);
  EXPECT_EQ(media_index::thin_to_48(forty_nine), first_48);

  struct Problems {
    const char* what;
    std::vector<Sample> samples;
    std::vector<std::string> words;
  };
  // These rows sit near the limits. A brightness of 0.03 hides the blur, while 0.2 reports both
  // words. A contrast of 0.2 is enough to excuse a brightness of 0.95. Motion of 0.1 throughout is
  // fine, yet 0.02 and 0.18 have the same mean of 0.1 and a deviation of 0.08, which counts as
  // shaky.
  const Problems problems[] = {
      {"nearly black and soft: too dark only", {sample(0, 0.03f, 0.01f, 0)}, {"too dark"}},
      {"dim and soft", {sample(0, 0.2f, 0.05f, 0)}, {"blurry", "too dark"}},
      {"bright with contrast", {sample(0, 0.95f, 0.2f, 0, 0.2f)}, {}},
      {"even motion after the first",
       {sample(0, 0.5f, 0.2f, 0.9f), sample(1, 0.5f, 0.2f, 0.1f), sample(2, 0.5f, 0.2f, 0.1f),
        sample(3, 0.5f, 0.2f, 0.1f)},
       {}},
      {"uneven motion",
       {sample(0, 0.5f, 0.2f, 0), sample(1, 0.5f, 0.2f, 0.02f), sample(2, 0.5f, 0.2f, 0.18f)},
       {"shaky"}},
  };
  for (const Problems& c : problems)
    EXPECT_EQ(media_index::picture_problem_words(c.samples), c.words) << c.what;
}

TEST(MediaIndexSteps, ColourNamesLinesClicksAndSheetTimes) {
  using Bins = std::vector<media_index::ColourBin>;
  using V = std::vector<std::string>;
  // Each bin is a colour's number and how many points fell in it, largest count first. The
  // expected names show that 3 is red, 8 is blue and 0 is white.
  const Bins bins{{3, 500}, {8, 300}, {0, 200}};
  struct Names {
    const char* what;
    Bins bins;
    std::size_t n;
    std::uint64_t sampled;
    V names;
  };
  // A colour is named if it is among the first n bins and holds at least a quarter of the sampled
  // points. Blue's 300 of 1000 passes, while 300 of 1300 is about 23 % and fails. White's 200 of
  // 800 is exactly a quarter and passes, but only once n is 3. With nothing sampled the share asks
  // for nothing, so a count of 1 is named and a count of 0 still isn't. Asking for more names than
  // there are bins is allowed.
  const Names names[] = {
      {"two of a thousand", bins, 2, 1000, {"red", "blue"}},
      {"a quarter missed", bins, 2, 1300, {"red"}},
      {"only the first two are looked at", bins, 2, 800, {"red", "blue"}},
      {"a third when asked, exactly a quarter", bins, 3, 800, {"red", "blue", "white"}},
      {"nothing sampled: any count names", {{1, 1}, {2, 0}}, 2, 0, {"black"}},
      {"fewer bins than asked", {{9, 5}}, 2, 5, {"purple"}},
  };
  for (const Names& c : names)
    EXPECT_EQ(media_index::colour_names(c.bins, c.n, c.sampled), c.names) << c.what;

  // Blank characters are dropped beyond ASCII too: the no-break space here and the ideographic
  // space on the next line.
  EXPECT_EQ(media_index::visible_chars("\t\u00a0ab"), (std::vector<char32_t>{U'a', U'b'}));
  EXPECT_EQ(media_index::visible_chars("\u3000"), std::vector<char32_t>{});
  // Lengths are counted in characters, not bytes: "é1" is three bytes in UTF-8 and counts as 2. An
  // inner space counts, and an empty line keeps its place with a 0, so the lengths stay in step
  // with the lines.
  EXPECT_EQ(media_index::line_lengths(std::vector<std::string>{"é1", "", "a b"}),
            (std::vector<std::size_t>{2, 0, 3}));

  // The first two numbers of a press are the times it went down and came up. The first press comes
  // up at exactly 2,000, where the range starts, and is still left out, as the time it went down
  // decides.
  const std::vector<qm_engine::scene::RecordedPress> presses{{1'000, 2'000, 0, 0, std::nullopt},
                                                             {5'000, 9'000, 0, 0, std::nullopt},
                                                             {2'000, 2'500, 0, 0, std::nullopt}};
  const auto at = media_index::clicks_in(presses, 2'000, 5'000);
  ASSERT_EQ(at.size(), 1u) << "pressed at the start: in; at the end: out";
  // The result points into the caller's list instead of holding copies, so the list has to outlive
  // it and must not be resized meanwhile.
  EXPECT_EQ(at[0], &presses[2]);
  // The flag in the middle marks a shortcut. Plain keys are counted by keys_in but give no label
  // below, and the labels are lower-cased past ASCII, so "Alt+Ä" becomes "alt+ä".
  const std::vector<qm_engine::scene::RecordedKey> keys{
      {10, false, "a"}, {20, true, "Ctrl+S"}, {30, false, "b"}, {40, true, "Alt+Ä"}};
  EXPECT_EQ(media_index::keys_in(keys, 20, 31).size(), 2u);
  EXPECT_EQ(media_index::shortcut_labels(media_index::keys_in(keys, 0, 50)),
            (std::vector<std::string>{"ctrl+s", "alt+ä"}));
  EXPECT_TRUE(media_index::shortcut_labels({}).empty());

  // Empty frames are enough here, because the list built from them holds just their times. The
  // microseconds stay exact, while the seconds are rounded to two places: 1.234567 gives 1.23 and
  // 1.235 gives 1.24.
  std::vector<std::pair<std::int64_t, inspect::DecodedFrame>> frames;
  frames.emplace_back(1'234'567, inspect::DecodedFrame{});
  frames.emplace_back(1'235'000, inspect::DecodedFrame{});
  EXPECT_EQ(
      footage::contact_sheet_frame_times(frames),
      json::parse(
          R"([{"source_us":1234567,"source_s":1.23},{"source_us":1235000,"source_s":1.24}])"));
}

// ---- Frame measures on pictures ffmpeg made ----

// The luma and chroma of a raw NV12 picture as a frame.
inspect::DecodedFrame nv12_frame(const std::string& bytes, std::uint32_t w, std::uint32_t h) {
  // reshape hands back the frame's own buffer, and the copy takes its length from that buffer. The
  // caller's bytes must therefore be at least as long; for NV12 that is one byte of luma per pixel
  // and half as much chroma, so 64 × 36 needs 3,456 bytes.
  inspect::DecodedFrame f;
  const auto out = f.reshape(w, h, false);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(out.size()), out.begin());
  return f;
}

std::string ffmpeg_nv12(const std::string& source, std::uint32_t w, std::uint32_t h) {
  // One frame of a generated source goes to standard output as raw bytes, with no header to skip.
  // The matrix is named because the sources are RGB or of mixed kinds: both the luma and the hue
  // of the result depend on which matrix made them, and the frame measures read these bytes as
  // they are.
  return media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-frames:v", "1",
                           "-vf",
                           fmt::format("scale={}:{}:out_color_matrix=bt709,format=nv12", w, h),
                           "-f", "rawvideo", "-"})
      .out;
}

TEST(FootageFrames, ColourNamesOfPlainPictures) {
  struct Case {
    const char* colour;
    std::vector<std::string> names;
  };
  // One flat picture per colour word, each expected to give exactly one name. Some hues go by a
  // broader word: cyan is called teal.
  const Case cases[] = {
      {"white", {"white"}},     {"black", {"black"}},     {"0x808080", {"grey"}},
      {"red", {"red"}},         {"0xff8000", {"orange"}}, {"yellow", {"yellow"}},
      {"0x00c000", {"green"}},  {"cyan", {"teal"}},       {"blue", {"blue"}},
      {"0x8000ff", {"purple"}},
  };
  for (const Case& c : cases) {
    const std::string bytes = ffmpeg_nv12(fmt::format("color=c={}:s=64x36", c.colour), 64, 36);
    // This stops the test before nv12_frame copies from an output that is too short, as it would
    // be if ffmpeg failed.
    ASSERT_EQ(bytes.size(), 64u * 36 * 3 / 2) << c.colour;
    EXPECT_EQ(media_index::frame_colour_words(nv12_frame(bytes, 64, 36)), c.names) << c.colour;
  }
  // Half red, half blue: both hold at least a quarter of the points.
  const std::string halves =
      ffmpeg_nv12("color=c=red:s=32x36[a];color=c=blue:s=32x36[b];[a][b]hstack[out0]", 64, 36);
  // Both colours are reported, though neither has a majority, and red comes first.
  EXPECT_EQ(media_index::frame_colour_words(nv12_frame(halves, 64, 36)),
            (std::vector<std::string>{"red", "blue"}));
}

TEST(FootageFrames, BrightnessContrastAndSharpnessOfFfmpegPictures) {
  // ffmpeg's signalstats gives the mean luma; the contrast and edges are worked out here from
  // ffmpeg's bytes with the formula's own terms.
  for (const char* source :
       {"testsrc2=s=320x180", "color=c=0x303030:s=320x180", "smptebars=s=320x180"}) {
    const std::string bytes = ffmpeg_nv12(source, 320, 180);
    // With no earlier frame to compare against there is no change to measure, so the motion is
    // expected to be exactly 0 further down.
    const FrameStats s = footage::frame_stats(nv12_frame(bytes, 320, 180), nullptr);
    const std::string out =
        media_tools::run(
            {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-frames:v", "1", "-vf",
             "scale=out_color_matrix=bt709,format=nv12,signalstats,metadata=print:file=-", "-f",
             "null", "-"})
            .out;
    std::smatch m;
    // One frame was asked for, so the first YAVG found is the mean luma of the very picture that
    // was measured above.
    ASSERT_TRUE(std::regex_search(out, m, std::regex("YAVG=([0-9.]+)"))) << out;
    const double yavg = std::stod(m[1]);
    // Video luma runs from 16 for black to 235 for white, so the mean is moved down by 16 and
    // divided by 219 to give 0 to 1: a YAVG of 125.5 becomes 0.5. The clamp covers values outside
    // that span.
    EXPECT_NEAR(s.brightness, std::clamp((yavg - 16) / 219, 0.0, 1.0), 0.0011) << source;
    EXPECT_EQ(s.motion, 0.0f);
  }
  // In a flat grey picture neighbouring pixels are equal and the chroma is neutral, so contrast,
  // sharpness and colour are compared with exactly zero and need no tolerance.
  const FrameStats flat = footage::frame_stats(
      nv12_frame(ffmpeg_nv12("color=c=0x303030:s=320x180", 320, 180), 320, 180), nullptr);
  EXPECT_EQ(flat.contrast, 0.0f);
  EXPECT_EQ(flat.sharpness, 0.0f);
  EXPECT_EQ(flat.colorfulness, 0.0f);
  const FrameStats busy = footage::frame_stats(
      nv12_frame(ffmpeg_nv12("testsrc2=s=320x180", 320, 180), 320, 180), nullptr);
  EXPECT_GT(busy.contrast, 0.3f);
  EXPECT_GT(busy.sharpness, 0.1f);
  EXPECT_GT(busy.colorfulness, 0.1f);
  // Another size counts as a whole change.
  const auto small = nv12_frame(ffmpeg_nv12("testsrc2=s=160x90", 160, 90), 160, 90);
  // The smaller picture is passed as the earlier frame. Frames of unequal size have no matching
  // pixels, so the largest change, 1.0, is given even though both show the same pattern.
  EXPECT_EQ(footage::frame_stats(nv12_frame(ffmpeg_nv12("testsrc2=s=320x180", 320, 180), 320, 180),
                                 &small)
                .motion,
            1.0f);
}

// ---- The record and its cache ----

Description sample_description() {
  // A record with each part filled in by hand, for the cache tests. The words aren't worked out
  // from the numbers (a brightness of 0.1 stands beside "normal"), which doesn't matter, since
  // writing and reading have to carry them through as they are.
  Description d;
  d.length_us = 3'000'000;
  Shot s;
  s.start_us = 0;
  s.end_us = 3'000'000;
  s.camera = "slow";
  s.focus = "sharp";
  s.light = "normal";
  s.colour = "natural";
  // 0.1f has no exact binary form while 0.25f below has one, so the written text shows both a long
  // and a short number.
  s.brightness = 0.1f;
  s.sharpness = 0.25f;
  s.motion = 0.05f;
  s.flags = {"shaky"};
  s.colours = {"blue", "white"};
  d.shots = {s};
  d.usable = {{250'000, 3'000'000}};
  d.samples = {sample(250'000, 0.1f, 0.25f, 0)};
  d.vision = footage::VisionStatus::done;
  d.looks = {IndexLook{1'500'000, {"Pricing"}, {"ui"}}};
  return d;
}

// The whole text is compared, so a renamed, moved or added key fails here. Floats are written with
// the digits of the double they widen to, 0.1f as 0.10000000149011612, which is why reading them
// back gives the same float and the records compare equal. Samples are written as pairs of a time
// and its measures, usable ranges as pairs of start and end.
TEST(FootageRecord, CacheTextKeepsTheDeclaredOrderAndReadsBack) {
  const Description d = sample_description();
  const std::string text = footage::description_text(d);
  EXPECT_EQ(
      text,
      "{\"version\":2,\"length_us\":3000000,\"shots\":[{\"start_us\":0,\"end_us\":3000000,"
      "\"camera\":\"slow\",\"focus\":\"sharp\",\"light\":\"normal\",\"colour\":\"natural\","
      "\"brightness\":0.10000000149011612,\"sharpness\":0.25,\"motion\":0.05000000074505806,"
      "\"flags\":[\"shaky\"],\"colours\":[\"blue\",\"white\"]}],\"usable\":[[250000,3000000]],"
      "\"samples\":[[250000,{\"brightness\":0.10000000149011612,\"contrast\":0.5,"
      "\"sharpness\":0.25,\"motion\":0.0,\"colorfulness\":0.10000000149011612}]],"
      "\"vision\":\"done\",\"looks\":[{\"t\":1500000,\"text\":[\"Pricing\"],\"tags\":[\"ui\"]}]}");
  const auto back = footage::parse_description(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, d);
}

TEST(FootageRecord, DamagedOrOlderCacheFilesReadAsAbsent) {
  qm_mcp_test::TempDir dir;
  const fs::path file = dir.path() / "d.json";
  const std::string good = footage::description_text(sample_description());
  // Writes the text over the same file and tells whether it was accepted, so each damaged text
  // goes through the real file reader and not just the parser.
  const auto read = [&](const std::string& text) {
    media_tools::write_bytes(file, text);
    return footage::read_cached_description(file).has_value();
  };
  // The untouched text must be accepted first. Without this, a reader that refused everything
  // would pass the checks below.
  EXPECT_TRUE(read(good));
  std::string v1 = good;
  // The 11 characters replaced are the key with its quotes, the colon and the digit. An older
  // version number is refused even though the rest of the text is whole.
  v1.replace(v1.find("\"version\":2"), 11, "\"version\":1");
  std::string bad_word = good;
  // The text is still valid JSON here and in the vision case below; it is refused because the word
  // isn't one the record knows.
  bad_word.replace(bad_word.find("\"slow\""), 6, "\"wobbly\"");
  std::string bad_vision = good;
  bad_vision.replace(bad_vision.find("\"done\""), 6, "\"maybe\"");
  // Together these cover an old version, a text cut in half, an empty file, JSON of the wrong
  // kind, unknown words and a record with its fields left out. Each must read as absent, so the
  // caller describes the file again instead of failing.
  for (const std::string& text :
       {v1, good.substr(0, good.size() / 2), std::string(), std::string("[]"), bad_word, bad_vision,
        std::string("{\"version\":2}")})
    EXPECT_FALSE(read(text)) << text.substr(0, 60);
  // No path at all and a path with no file behind it are treated like a damaged file.
  EXPECT_FALSE(footage::read_cached_description(std::nullopt));
  EXPECT_FALSE(footage::read_cached_description(dir.path() / "none.json"));
}

TEST(FootageRecord, CacheNameHashesPathSizeAndTime) {
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env({"XDG_CACHE_HOME"});
  ::setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
  const fs::path file = dir.path() / "clip.mp4";
  // The file holds 1,234 bytes, the number that stands in the middle of the hashed key below.
  media_tools::write_bytes(file, std::string(1234, 'x'));
  // The file clock may count from another starting point than the system clock, so the time is
  // converted before being cut to whole seconds. It is read anew on every call, so the same lambda
  // serves after the file has been touched.
  const auto seconds = [&] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(fs::last_write_time(file)).time_since_epoch())
        .count();
  };
  // The hash as Python works it out, byte by byte.
  const auto fnv = [](const std::string& key) {
    // This is 64-bit FNV-1a: XOR the byte in, then multiply. Python's integers don't wrap, so the
    // remainder by 2^64 does what a 64-bit product does by itself. The key travels as an argument
    // and needs no quoting, and cutting at 16 digits removes the newline.
    const auto r =
        media_tools::run({"python3", "-c",
                          "import sys\nh=0xcbf29ce484222325\n"
                          "for b in sys.argv[1].encode():\n h=((h^b)*0x100000001b3)%(1<<64)\n"
                          "print('%016x'%h)",
                          key});
    return r.out.substr(0, 16);
  };
  const auto first = footage::describe_cache_path(file.native());
  ASSERT_TRUE(first);
  // The key joins path, size and time with bars, and its hash is the file's name. A change to any
  // of the three leads to another cache file, so a record is not found for a file that has changed
  // in size or time.
  EXPECT_EQ(*first, dir.path() / "cache" / "app.quillmont" / "media-describe" /
                        (fnv(fmt::format("{}|1234|{}", file.native(), seconds())) + ".json"));
  // The step has to be a whole second or more, because the key holds whole seconds.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  const auto touched = footage::describe_cache_path(file.native());
  ASSERT_TRUE(touched);
  EXPECT_NE(*touched, *first);
  EXPECT_EQ(touched->filename().string(),
            fnv(fmt::format("{}|1234|{}", file.native(), seconds())) + ".json");
  // A missing file has no size or time to hash, so there is no path, and callers must check before
  // using it.
  EXPECT_FALSE(footage::describe_cache_path((dir.path() / "gone.mp4").native()));
}

// ---- Shot answers and helpers ----

TEST(FootageShots, LookTextAndTagsInARange) {
  // "B" appears in two looks, and so do the tags "ui" and "code", to show that repeats are joined.
  std::vector<IndexLook> looks = {{0, {"A", "B"}, {"ui"}},
                                  {1'000'000, {"B", "C"}, {"code", "ui"}},
                                  {2'000'000, {"D"}, {"code", "chart"}},
                                  {3'000'000, {"E"}, {"sky"}}};
  // The look at 3 s lies exactly on the end and is left out. Lines come in the order first met,
  // with the second "B" dropped.
  EXPECT_EQ(footage::look_text_in_range(looks, 0, 3'000'000),
            (std::vector<std::string>{"A", "B", "C", "D"}));
  // An empty range still takes the look at its start. A picture's shot runs from 0 to 0 and
  // depends on this to find its text.
  EXPECT_EQ(footage::look_text_in_range(looks, 1'000'000, 1'000'000),
            (std::vector<std::string>{"B", "C"}));
  // "ui" and "code" are both counted twice and "chart" once. The most frequent come first, and
  // equal counts keep the order first met.
  EXPECT_EQ(footage::look_tags_in_range(looks, 0, 3'000'000),
            (std::vector<std::string>{"ui", "code", "chart"}));
  // A range whose end is before its start finds nothing.
  EXPECT_EQ(footage::look_tags_in_range(looks, 5, 4), std::vector<std::string>{});

  struct Case {
    std::vector<std::string> words;
    IndexLook look;
    std::size_t count;
  };
  // Words are looked for inside the text, so "log" matches "dialog". The look is lower-cased but
  // the words aren't, so "Log" finds nothing and callers must pass lower case. A word given twice
  // counts twice: price, report and price give 3. An empty word matches even an empty look, so it
  // has to be filtered out before this is called.
  const Case cases[] = {
      {{"log"}, {0, {}, {"dialog"}}, 1},
      {{"Log"}, {0, {}, {"dialog"}}, 0},
      {{"price", "report", "price"}, {0, {"PRICES and Reports"}, {}}, 3},
      {{"x"}, {0, {}, {}}, 0},
      {{""}, {0, {}, {}}, 1},
      {{}, {0, {"a"}, {}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(footage::look_match_count(c.words, c.look), c.count);
}

TEST(FootageShots, ShotOutputCutsTextsCountsTagsAndTestsUse) {
  MediaRef media;
  media.id = MediaId::random();
  media.path = "/nowhere/clip.mp4";
  // The face's leading 1.5 lies inside the two-second shot and outside the empty one at 0 that is
  // tried at the end.
  media.faces = {{1.5f, 0.5f, 0.5f, 0.1f, 0.1f}};
  qm_core::model::media::Transcript transcript;
  // The first two words fall inside the shot and are joined with a space; the third, at 5 s, must
  // stay out of its speech.
  transcript.words = {{"hello", Time{500'000}, Time{900'000}},
                      {"there", Time{1'200'000}, Time{1'500'000}},
                      {"later", Time{5'000'000}, Time{5'200'000}}};
  media.transcript = transcript;
  std::vector<IndexLook> looks;
  // Ten tags: "t0" three times, "t1" twice, the rest once.
  looks.push_back({100, {std::string(150, 'x')}, {"t0", "t1", "t2", "t3", "t4"}});
  // The accented letter sits past the cut. Joining the two lines would give 150 + 3 + 151 = 304
  // characters, more than the answer keeps.
  looks.push_back({200, {std::string(150, 'y') + "é"}, {"t0", "t5", "t6", "t7", "t8"}});
  looks.push_back({300, {}, {"t0", "t1", "t9"}});
  Shot shot;
  shot.start_us = 0;
  shot.end_us = 2'000'000;
  shot.camera = "still";
  // One range ends where the shot begins and the other begins where it ends. Touching shares no
  // time, so neither makes the shot used.
  const std::vector<Range> used = {{-5, 0}, {2'000'000, 3'000'000}};
  const json o = footage::shot_output(media, looks, shot, used);
  // Eight of the ten tags are kept: t0 with three, t1 with two, then the tags met once in the
  // order they came, so t8 and t9 are lost.
  EXPECT_EQ(o["tags"], json::array({"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"}));
  const std::string text = o["text"];
  EXPECT_EQ(qm_core::text::utf8::valid(text), true);
  // The text is cut at 200 characters: 150, the three of the separator and 47 of the second line.
  // The dot in the separator takes two bytes, so a cut that counted bytes would come one letter
  // earlier.
  EXPECT_EQ(text, std::string(150, 'x') + " \u00b7 " + std::string(47, 'y'));
  EXPECT_EQ(o["speech"], "hello there");
  EXPECT_EQ(o["face"], true);
  EXPECT_EQ(o["used"], false);
  EXPECT_EQ(o["input"], nullptr);
  // The JSON type keeps its keys sorted, so this list is alphabetical whatever order they were set
  // in. Fields with nothing to say are still present, as null or an empty list, so a reader can
  // rely on the names.
  std::vector<std::string> keys;
  for (const auto& [k, _] : o.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"camera", "colour", "colours", "end_us", "face",
                                            "flags", "focus", "input", "light", "speech",
                                            "start_us", "tags", "text", "used"}));

  // An overlap of a single microsecond is enough to count as used.
  const std::vector<Range> overlapping = {{1'999'999, 2'500'000}};
  EXPECT_EQ(footage::shot_output(media, looks, shot, overlapping)["used"], true);
  // With its end at 0 the shot is like a picture's. Missing text and speech come out as null,
  // while missing tags are an empty list.
  Shot empty = shot;
  empty.end_us = 0;
  const json none = footage::shot_output(media, {}, empty, {});
  EXPECT_EQ(none["text"], nullptr);
  EXPECT_EQ(none["tags"], json::array());
  EXPECT_EQ(none["face"], false);
  EXPECT_EQ(none["speech"], nullptr);
}

TEST(FootageShots, InputWordsOfARecording) {
  qm_mcp_test::TempDir dir;
  const fs::path log = dir.path() / "input.json";
  // The smallest 64-bit value stands for a release long before its press. Taking the press time
  // from it would overflow, so the held time can't be a plain subtraction.
  constexpr auto start_of_time = std::numeric_limits<std::int64_t>::min();
  // Three plain keys close together make typing, a key with mods 1 makes a shortcut, and one with
  // mods 2 makes nothing. The keys are kept apart in time from each other, so a range can pick out
  // one kind.
  json keys =
      json::array({json{{"label", "a"}, {"t", 5'000'000}}, json{{"label", "b"}, {"t", 5'100'000}},
                   json{{"label", "c"}, {"t", 5'200'000}},
                   json{{"label", "Ctrl+S"}, {"t", 7'000'000}, {"mods", 1}},
                   // Shift alone makes no shortcut.
                   json{{"label", "Shift+A"}, {"t", 19'000'000}, {"mods", 2}}});
  // Fifteen shortcuts: the first twelve labels are words, lower-cased beyond ASCII.
  keys.push_back(json{{"label", "Ctrl+Ä"}, {"t", 20'000'000}, {"mods", true}});
  for (int k = 1; k <= 14; ++k)
    keys.push_back(json{{"label", "K" + std::to_string(k)}, {"t", 20'000'000 + k}, {"mods", 1}});
  // A click holds press time, release time and press point, but no release point: that comes from
  // the last move at or before the release. The click at 3 s is let go at 3.4 s, when the pointer
  // had been at 0.7 since 3.3 s, so it moved 0.2 and is a drag. For the click at 14.5 s that move
  // is the one at 14.2 s, before the press; its distance adds up both axes, 0.02 + 0.02 = 0.04.
  media_tools::write_bytes(
      log,
      json{{"moves",
            json::array({json::array({0, 0.5, 0.5}), json::array({3'100'000, 0.5, 0.5}),
                         json::array({3'300'000, 0.7, 0.5}), json::array({9'900'000, 0.2, 0.2}),
                         json::array({10'500'000, 0.2, 0.2}), json::array({11'900'000, 0.2, 0.2}),
                         json::array({12'100'000, 0.9, 0.9}), json::array({13'900'000, 0.5, 0.5}),
                         json::array({14'200'000, 0.51, 0.51})})},
           {"clicks", json::array({json::array({1'000'000, 1'050'000, 0.5, 0.5}),
                                   json::array({3'000'000, 3'400'000, 0.5, 0.5}),
                                   // Held 0.3 s, released where it was pressed.
                                   json::array({10'000'000, 10'300'000, 0.2, 0.2}),
                                   // Held 0.249 s across the screen.
                                   json::array({12'000'000, 12'249'000, 0.2, 0.2}),
                                   // Held 0.3 s, released 0.02 from the press point.
                                   json::array({14'000'000, 14'300'000, 0.5, 0.5}),
                                   // The same release, 0.04 from where this one was pressed.
                                   json::array({14'500'000, 14'800'000, 0.49, 0.49}),
                                   // Released at the start of time: a click, not a drag.
                                   json::array({16'000'000, start_of_time, 0.1, 0.9})})},
           {"keys", keys}}
          .dump());
  const std::vector<std::string> click = {"click", "clicking", "clicks"};
  const std::vector<std::string> drag = {"click", "clicking", "clicks", "drag", "dragging", "drop"};
  // After the two general words come twelve labels, "ctrl+ä" and k1 to k11, so k12 to k14 are cut
  // off.
  std::vector<std::string> twelve = {"shortcut", "keys", "ctrl+ä"};
  for (int k = 1; k <= 11; ++k) twelve.push_back("k" + std::to_string(k));
  struct Case {
    std::int64_t start, end;
    std::vector<std::string> words;
  };
  // A range includes its start and not its end: up to 5.2 s it holds two of the three keys, too
  // few for typing. A drag needs both a long enough hold and enough distance: the click at 10 s is
  // held 0.3 s but stays put, and the one at 12 s crosses the screen but is let go after 0.249 s.
  // When a range holds several kinds, the words come as clicks, drags, typing, then shortcuts.
  const Case cases[] = {
      {0, 2'000'000, {"click", "clicking", "clicks"}},
      // A drag is a click too.
      {2'000'000, 4'000'000, {"click", "clicking", "clicks", "drag", "dragging", "drop"}},
      {4'000'000, 6'000'000, {"typing", "typed", "keyboard"}},
      {4'000'000, 5'200'000, {}},
      {6'000'000, 8'000'000, {"shortcut", "keys", "ctrl+s"}},
      {0,
       8'000'000,
       {"click", "clicking", "clicks", "drag", "dragging", "drop", "typing", "typed", "keyboard",
        "shortcut", "keys", "ctrl+s"}},
      {9'000'000, 11'000'000, click},
      {11'000'000, 13'000'000, click},
      {13'000'000, 14'400'000, click},
      {14'400'000, 15'000'000, drag},
      {15'500'000, 16'500'000, click},
      {19'000'000, 19'500'000, {}},
      {20'000'000, 21'000'000, twelve},
  };
  for (const Case& c : cases)
    EXPECT_EQ(media_index::input_event_words(log.native(), c.start, c.end), c.words) << c.start;
  // Media without a recording, and a recording whose file is gone, give no words instead of an
  // error.
  EXPECT_TRUE(media_index::input_event_words(std::nullopt, 0, 8'000'000).empty());
  EXPECT_TRUE(
      media_index::input_event_words((dir.path() / "none.json").native(), 0, 8'000'000).empty());

  MediaRef media;
  media.input = log.native();
  Shot shot;
  shot.start_us = 0;
  shot.end_us = 2'000'000;
  // The shot's answer names the event once, as "click", while the words used for matching also
  // hold its other forms.
  EXPECT_EQ(footage::shot_output(media, {}, shot, {})["input"], json::array({"click"}));
}

TEST(FootageShots, FileNamesAndTheRangesTheTimelinePlays) {
  struct Case {
    const char* path;
    const char* name;
  };
  // A root path and one ending in ".." have no file name and give an empty text, although the
  // standard library would return ".." for the second. The stray byte 0xFF isn't valid UTF-8 and
  // becomes the replacement character, since the JSON writer refuses invalid text by default.
  const Case cases[] = {{"/a/b/clip.mp4", "clip.mp4"},
                        {"/", ""},
                        {"/a/..", ""},
                        {"rel/x-y_z.mov", "x-y_z.mov"},
                        {"/a/bad\xff.mp4", "bad\xef\xbf\xbd.mp4"}};
  for (const Case& c : cases) {
    MediaRef m;
    m.path = c.path;
    EXPECT_EQ(footage::media_file_name(m), c.name) << c.path;
  }
  Project p = tools_support::project_with();
  MediaRef m;
  m.id = MediaId::random();
  // Placed late on the timeline but first in the list. It plays 2 s from 4 s into the file, so it
  // covers 4 to 6 s there; its place on the timeline plays no part.
  Clip late =
      Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, Time{5 * kSecond}, Time{2 * kSecond});
  late.media_id = m.id;
  late.source_in = Time{4 * kSecond};
  Clip fast = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, Time{0}, Time{2 * kSecond});
  fast.media_id = m.id;
  // At double speed, 2 s on the timeline use up 4 s of the file, so this clip covers 0 to 4 s.
  fast.speed = 2;
  Clip other = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, Time{0}, Time{kSecond});
  // This clip plays another file and must not appear in either list.
  other.media_id = MediaId::random();
  p.timeline.clips = {late, fast, other};
  // The plain list keeps the order of the clips, while the used ranges below are sorted by start.
  // The two ranges meet at 4 s and are still not merged into one.
  EXPECT_EQ(footage::clip_source_ranges(p, m),
            (std::vector<Range>{{4 * kSecond, 6 * kSecond}, {0, 4 * kSecond}}));
  EXPECT_EQ(footage::used_source_ranges(p, m),
            (std::vector<Range>{{0, 4 * kSecond}, {4 * kSecond, 6 * kSecond}}));
}

// ---- The tools on clips ffmpeg made ----

class FootageTools : public ::testing::Test {
 protected:
  // Cache and data folders are pointed into the test's own temporary folder, so a test starts with
  // no cached descriptions and can count the files it leaves. QM_CACHE_DIR is cleared so that a
  // value from the surrounding shell can't decide the place instead.
  FootageTools() : env_({"XDG_CACHE_HOME", "XDG_DATA_HOME", "QM_CACHE_DIR"}) {
    ::unsetenv("QM_CACHE_DIR");
    ::setenv("XDG_CACHE_HOME", (dir_.path() / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    // Entries are handed out by reference while more are added.
    project_.media.reserve(16);
  }

  // Puts the fixed options in front and the output file last, where ffmpeg expects it; args holds
  // the inputs and the coding options between them. A failure is reported with ffmpeg's own
  // message, but the path is returned all the same.
  fs::path ffmpeg(const std::string& name, std::vector<std::string> args) {
    const fs::path file = dir_.path() / name;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-y", file.native()});
    const auto made = media_tools::run(argv);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }
  // A filter graph's picture at 320 x 180, 24 fps, coded as the engine reads it.
  fs::path video(const std::string& name, const std::string& graph) {
    // The scale step is tacked on with a comma, so the graph has to end in one unlabelled output.
    // The matrix is both used in the conversion and written into the stream, so a reader that
    // trusts the label gets the right colours. A key frame every 12 frames is one every half
    // second at 24 fps.
    return ffmpeg(name, {"-filter_complex", graph + ",scale=out_color_matrix=bt709,format=yuv420p",
                         "-c:v", "libx264", "-g", "12", "-colorspace", "bt709", "-color_primaries",
                         "bt709", "-color_trc", "bt709"});
  }
  // Enters a file in the project without probing it: the length is what the caller says, which
  // lets tests claim a wrong one or name a file that doesn't exist. Pictures pass no length. The
  // reference stays good as long as the list doesn't outgrow the room reserved in the constructor.
  MediaRef& add_media(const fs::path& file, MediaKind kind, std::optional<std::int64_t> duration) {
    MediaRef m;
    m.id = MediaId::random();
    m.path = file.native();
    m.kind = kind;
    if (duration) m.duration = Time{*duration};
    if (kind != MediaKind::audio) {
      m.width = 320;
      m.height = 180;
    }
    project_.media.push_back(m);
    return project_.media.back();
  }
  // Puts the media on the timeline at normal speed, so it uses the file from source_in to
  // source_in + duration.
  void place(const MediaRef& media, std::int64_t start, std::int64_t duration,
             std::int64_t source_in) {
    Clip c = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, Time{start}, Time{duration});
    c.media_id = media.id;
    c.source_in = Time{source_in};
    project_.timeline.clips.push_back(c);
  }
  // The host, opened on the project as it stands at the first call.
  qm_mcp::MemoryHost& host() {
    // Made at the first call, so media and clips have to be added before it. A test that changes
    // the project afterwards must reset host_ to get one that knows of the change.
    if (!host_) host_.emplace(project_);
    return *host_;
  }
  // Calls the describing function directly, without the tool router, with a stop flag that stays
  // false. It leaves a cache file behind like the tool does, so a later call for the same file is
  // answered from there. On failure the error is reported and an empty record returned, so callers
  // don't crash on it.
  Description describe(const MediaRef& media) {
    const std::atomic<bool> never{false};
    auto d = footage::describe_media(media, never);
    EXPECT_TRUE(d) << (d ? "" : d.error());
    return d ? *d : Description{};
  }
  // Lines "key=value" of ffmpeg's metadata printer for a file and a filter chain.
  std::vector<double> ffmpeg_values(const fs::path& file, const std::string& chain,
                                    const std::string& key) {
    // The printer writes to standard output and the picture itself is thrown away. A frame is
    // listed with a value only if the filter set that key on it, so signalstats gives one value
    // per frame and blackdetect a few for the whole file.
    const std::string out = media_tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-vf",
                                              chain + ",metadata=print:file=-", "-f", "null", "-"})
                                .out;
    std::vector<double> values;
    const std::regex line(key + "=([-0-9.e]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it)
      values.push_back(std::stod((*it)[1]));
    return values;
  }

  // Members are destroyed in reverse order, so the host goes first and the temporary folder last,
  // once nothing made here uses it.
  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
  Project project_ = tools_support::project_with();
  std::optional<qm_mcp::MemoryHost> host_;
};

TEST_F(FootageTools, ShotChangesWhereFfmpegScoresAScene) {
  // Three unlike patterns of 4 s each follow one another, so the cuts lie at 4 s and 8 s.
  const fs::path file = video("joined.mp4",
                              "testsrc2=s=320x180:r=24:d=4[a];smptebars=s=320x180:r=24:d=4[b];"
                              "rgbtestsrc=s=320x180:r=24:d=4[c];[a][b][c]concat=n=3:v=1:a=0");
  const MediaRef& media = add_media(file, MediaKind::video, 12 * kSecond);
  const Description d = describe(media);
  std::vector<double> cuts;
  // ffmpeg's own scene score picks the frames that differ strongly from the one before, and the
  // times printed for them serve as the reference.
  const std::string out =
      media_tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-vf",
                        "select='gt(scene,0.3)',metadata=print:file=-", "-f", "null", "-"})
          .out;
  const std::regex pts("pts_time:([0-9.]+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), pts); it != std::sregex_iterator();
       ++it)
    cuts.push_back(std::stod((*it)[1]));
  // Checks that ffmpeg itself saw the two joins; otherwise the comparison below would rest on a
  // wrong reference. It also keeps the indexes of the loop in range.
  ASSERT_EQ(cuts.size(), 2u) << out;
  ASSERT_EQ(d.shots.size(), cuts.size() + 1);
  EXPECT_EQ(d.shots.front().start_us, 0);
  EXPECT_EQ(d.shots.back().end_us, 12 * kSecond);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    // The first sample after ffmpeg's cut starts the shot: samples are half a second apart.
    const double start = static_cast<double>(d.shots[i + 1].start_us) / 1e6;
    // For the cut at 4 s the samples around it are at 3.75 and 4.25 s, so the shot starts at 4.25
    // s: not before ffmpeg's cut and less than one step after it.
    EXPECT_GE(start, cuts[i]) << i;
    EXPECT_LT(start, cuts[i] + 0.5) << i;
    EXPECT_EQ(d.shots[i].end_us, d.shots[i + 1].start_us);
  }
  // 12 s in steps of half a second.
  EXPECT_EQ(d.samples.size(), 24u);
  // No text reader is available where this test runs, so the record says so and holds no looks,
  // while the measures are still there.
  EXPECT_EQ(d.vision, footage::VisionStatus::unavailable);
  EXPECT_TRUE(d.looks.empty());
}

TEST_F(FootageTools, BrightnessAndBlacknessAsSignalstatsAndBlackdetectSeeThem) {
  // Two seconds of black, five that fade in over the first three, then two of black: 9 s, which is
  // 216 frames at 24 fps and 18 samples. The fade gives brightness values in between, not just
  // black and full.
  const fs::path file =
      video("dark.mp4",
            "color=c=black:s=320x180:r=24:d=2[a];testsrc2=s=320x180:r=24:d=5,"
            "fade=in:st=0:d=3[b];color=c=black:s=320x180:r=24:d=2[c];[a][b][c]concat=n=3:v=1:a=0");
  const MediaRef& media = add_media(file, MediaKind::video, 9 * kSecond);
  const Description d = describe(media);
  const std::vector<double> yavg = ffmpeg_values(file, "signalstats", "lavfi.signalstats.YAVG");
  ASSERT_EQ(yavg.size(), 216u);
  ASSERT_EQ(d.samples.size(), 18u);
  for (const auto& [t, stats] : d.samples) {
    // The frame on screen at time t, rounded down: the first sample at 250,000 µs is frame 6, the
    // next at 750,000 µs frame 18.
    const std::size_t frame = static_cast<std::size_t>(t * 24 / kSecond);
    EXPECT_NEAR(stats.brightness, std::clamp((yavg[frame] - 16) / 219, 0.0, 1.0), 0.0015) << t;
  }
  const std::vector<double> starts =
      ffmpeg_values(file, "blackdetect=d=0.5:pix_th=0.05", "lavfi.black_start");
  const std::vector<double> ends =
      ffmpeg_values(file, "blackdetect=d=0.5:pix_th=0.05", "lavfi.black_end");
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_GE(ends.size(), 1u);  // the last stretch may run to the end of the file unclosed
  // Whether a time in seconds lies in one of the two stretches ffmpeg calls black. The second may
  // have no end reported, and then it counts as black up to the end of the file.
  const auto black_at = [&](double s) {
    return (s >= starts[0] && s < ends[0]) || (s >= starts[1] && (ends.size() < 2 || s < ends[1]));
  };
  for (const Shot& shot : d.shots) {
    // The middle of the shot is tested and not its border, because a border is set by the samples
    // and may lie up to half a second from the real change. Dividing by 2e6 halves the sum and
    // turns microseconds into seconds at once.
    const double mid =
        (static_cast<double>(shot.start_us) + static_cast<double>(shot.end_us)) / 2e6;
    EXPECT_EQ(shot.light == "black", black_at(mid)) << shot.start_us << " " << shot.light;
  }
  for (const Range& r : d.usable)
    for (const auto& [t, _] : d.samples)
      if (t >= r[0] && t < r[1]) {
        // Samples inside a usable range must not be black. The range's end is left out, as it may
        // be the time of the black sample that closed it.
        EXPECT_FALSE(black_at(static_cast<double>(t) / 1e6)) << t;
      }
  // Without this check the loop above would pass with nothing to look at.
  EXPECT_FALSE(d.usable.empty());
}

TEST_F(FootageTools, CameraMotionOfAPanAsTblendMeasuresIt) {
  // A window of 320 pixels slides over a wider pattern at 60 pixels a second: 30 pixels between
  // two samples and 360 over the whole clip, which stays inside the 1,280 of the source.
  const fs::path pan = video("pan.mp4", "testsrc2=s=1280x180:r=24:d=6,crop=320:180:'t*60':0");
  // The first frame is repeated 143 times and the times are numbered anew, giving 144 equal
  // frames, 6 s at 24 fps.
  const fs::path still = video(
      "still.mp4", "testsrc2=s=320x180:r=24:d=0.042,loop=loop=143:size=1:start=0,setpts=N/24/TB");
  const Description moving = describe(add_media(pan, MediaKind::video, 6 * kSecond));
  const Description held = describe(add_media(still, MediaKind::video, 6 * kSecond));
  ASSERT_EQ(moving.samples.size(), 12u);
  // ffmpeg's mean absolute difference between the frames at the sample times (frames 6, 18, …).
  std::string pick;
  // Builds a sum such as eq(n,6)+eq(n,18), which is true for just the twelve frames the samples
  // show. The comma is escaped because a bare one would end the filter.
  for (int k = 0; k < 12; ++k) pick += fmt::format("{}eq(n\\,{})", k ? "+" : "", 6 + 12 * k);
  const std::vector<double> diff =
      ffmpeg_values(pan, "select='" + pick + "',tblend=all_mode=difference,signalstats",
                    "lavfi.signalstats.YAVG");
  // Twelve frames have eleven differences between neighbours, so difference k - 1 belongs to
  // sample k, and the first sample has none to compare with.
  ASSERT_EQ(diff.size(), 11u);
  for (std::size_t k = 1; k < 12; ++k)
    EXPECT_NEAR(moving.samples[k].second.motion, std::min(4 * diff[k - 1] / 255, 1.0), 0.0015) << k;
  // The pan's first change may read as a cut; the shot holding the rest of it moves.
  ASSERT_FALSE(moving.shots.empty());
  // The last shot is taken because a cut at the second sample would leave the first shot with a
  // single sample. A start of at most 0.75 s says that nothing later was taken for a cut.
  const Shot& panned = moving.shots.back();
  EXPECT_LE(panned.start_us, 750'000);
  EXPECT_TRUE(panned.camera == "moving" || panned.camera == "fast")
      << panned.camera << " " << panned.motion;
  ASSERT_EQ(held.shots.size(), 1u);
  EXPECT_EQ(held.shots[0].camera, "still");
  EXPECT_LT(held.shots[0].motion, 0.005f);
  // The usable range starts at the first sample, 0.25 s, not at 0, and runs to the full length of
  // the file.
  EXPECT_EQ(held.usable, (std::vector<Range>{{250'000, 6 * kSecond}}));
}

TEST_F(FootageTools, DescribeAnswersTheShotsAndIsCachedPerFile) {
  const fs::path file = video("clip.mp4", "testsrc2=s=320x180:r=24:d=3");
  MediaRef& media = add_media(file, MediaKind::video, 3 * kSecond);
  // One second played from 0.5 s into the file, which is the used range from 500,000 to 1,500,000
  // µs expected below.
  place(media, 0, kSecond, 500'000);
  const std::string id = media.id.to_string();
  const json a = report(host(), "media_describe", {{"media_id", id}});
  EXPECT_EQ(a["media_id"], id);
  EXPECT_EQ(a["file"], "clip.mp4");
  EXPECT_EQ(a["kind"], "video");
  EXPECT_EQ(a["length_us"], 3 * kSecond);
  EXPECT_EQ(a["size"], json::array({320, 180}));
  EXPECT_EQ(a["has_audio"], false);
  EXPECT_EQ(a["transcribed"], false);
  EXPECT_EQ(a["faces_known"], false);
  EXPECT_EQ(a["used_us"], json::array({json::array({500'000, 1'500'000})}));
  ASSERT_EQ(a["shots"].size(), 1u);
  EXPECT_EQ(a["shots"][0]["used"], true);
  // The answer tells its reader why text and tags are missing, so an empty list isn't taken to
  // mean that nothing was on screen.
  EXPECT_NE(a["how"].get<std::string>().find("(no on-device reader here, so no text or tags)"),
            std::string::npos);

  const auto cache = footage::describe_cache_path(file.native());
  ASSERT_TRUE(cache);
  ASSERT_TRUE(fs::exists(*cache));
  EXPECT_TRUE(footage::has_cached_description(media));
  // The second call reads the file: a change written into it shows.
  Description stored = *footage::read_cached_description(cache);
  stored.shots[0].camera = "fast";
  media_tools::write_bytes(*cache, footage::description_text(stored));
  EXPECT_EQ(report(host(), "media_describe", {{"media_id", id}})["shots"][0]["camera"], "fast");
  // A damaged file is worked out again and written over.
  media_tools::write_bytes(*cache, "{\"version\":2,");
  EXPECT_NE(report(host(), "media_describe", {{"media_id", id}})["shots"][0]["camera"], "fast");
  EXPECT_TRUE(footage::read_cached_description(cache));
  // A touched file gets a new cache file.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
  // Three seconds added to the file's time change the hashed key, so the new name has no file
  // behind it until the next call makes one.
  const auto touched = footage::describe_cache_path(file.native());
  ASSERT_TRUE(touched);
  EXPECT_FALSE(fs::exists(*touched));
  (void)report(host(), "media_describe", {{"media_id", id}});
  EXPECT_TRUE(fs::exists(*touched));
}

TEST_F(FootageTools, TwoCallsAtOnceDescribeAFileOnce) {
  const fs::path file = video("clip.mp4", "testsrc2=s=320x180:r=24:d=3");
  // A copy is taken, which both threads only read.
  const MediaRef media = add_media(file, MediaKind::video, 3 * kSecond);
  // Each thread fills its own result, and both are joined before either is read, so no lock is
  // needed here.
  std::optional<Description> a, b;
  std::thread one([&] { a = describe(media); });
  std::thread two([&] { b = describe(media); });
  one.join();
  two.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // One name in the folder means that both calls ended at the same cache file and no half-written
  // helper file was left next to it.
  EXPECT_EQ(media_tools::folder_names(footage::describe_cache_dir()).size(), 1u);
}

TEST_F(FootageTools, DescribeRefusalsAndTheBriefListing) {
  const fs::path file = video("clip.mp4", "testsrc2=s=320x180:r=24:d=2");
  const fs::path picture =
      ffmpeg("still.jpg", {"-f", "lavfi", "-i", "testsrc2=s=320x180", "-frames:v", "1"});
  const fs::path sound = ffmpeg("tone.wav", {"-f", "lavfi", "-i", "sine=d=1"});
  const MediaRef& video_entry = add_media(file, MediaKind::video, 2 * kSecond);
  const MediaRef& picture_entry = add_media(picture, MediaKind::image, std::nullopt);
  const MediaRef& sound_entry = add_media(sound, MediaKind::audio, kSecond);
  // The entry names a file that was never made, so the refusal has to come from looking for the
  // file.
  MediaRef& gone = add_media(dir_.path() / "gone.mp4", MediaKind::video, kSecond);
  const std::string gone_id = gone.id.to_string(), gone_path = gone.path;
  // The same file entered again with a length of a quarter of a second, too short for any sample
  // time.
  MediaRef& short_entry = add_media(file, MediaKind::video, 250'000);
  const std::string short_id = short_entry.id.to_string();
  place(video_entry, 0, kSecond, 0);

  EXPECT_EQ(error(host(), "media_describe", {{"media_id", sound_entry.id.to_string()}}),
            "That's a sound: measure it with media_preview (levels, onsets, silences).");
  EXPECT_EQ(error(host(), "media_describe", {{"media_id", gone_id}}),
            "The file for media " + gone_id + " is missing (" + gone_path +
                "): relink it with media_relink.");
  // Just the start and the end of the message are compared; what it names in between is left open.
  const std::string unknown = error(host(), "media_describe", {{"media_id", "nope"}});
  EXPECT_TRUE(unknown.starts_with("media nope not found: see ") && unknown.ends_with(" for ids"))
      << unknown;
  // Both entries share one file and so one cache name. This refusal is asked for before anything
  // has described that file, so no record is lying there to answer it.
  EXPECT_EQ(error(host(), "media_describe", {{"media_id", short_id}}),
            "Couldn't read frames from media " + short_id + ".");

  // A picture is described as one shot from 0 to 0. It has no usable range, since a run must last
  // a second, but it is not an error.
  const json pic = report(host(), "media_describe", {{"media_id", picture_entry.id.to_string()}});
  ASSERT_EQ(pic["shots"].size(), 1u);
  EXPECT_EQ(pic["shots"][0]["start_us"], 0);
  EXPECT_EQ(pic["shots"][0]["end_us"], 0);
  EXPECT_EQ(pic["shots"][0]["camera"], "still");
  EXPECT_EQ(pic["usable_us"], json::array());
  EXPECT_EQ(pic["kind"], "image");
  EXPECT_EQ(pic["length_us"], 0);

  // A number isn't turned into a text; the error names the tool, the argument and the wrong value.
  EXPECT_EQ(error(host(), "media_describe", {{"media_id", 7}}),
            "media_describe: media_id: invalid type: integer `7`, expected a string");
  // Leaving media_id out and passing null mean the same: list the project's media instead of
  // describing one.
  for (const json& args : {json::object(), json{{"media_id", nullptr}}}) {
    const json all = report(host(), "media_describe", args)["media"];
    ASSERT_EQ(all.size(), 4u);  // the sound is left out
    EXPECT_EQ(all[0]["media_id"], video_entry.id.to_string());
    EXPECT_EQ(all[0]["file"], "clip.mp4");
    // In the listing this is the number of shots, while the answer for a single media holds the
    // shots themselves under the same name.
    EXPECT_EQ(all[0]["shots"], 1);
    EXPECT_EQ(all[0]["used"], true);
    EXPECT_EQ(all[0]["vision"], "unavailable");
    EXPECT_EQ(all[0]["length_us"], 2 * kSecond);
    EXPECT_EQ(all[1]["used"], false);
    // One entry that can't be described carries its own error and leaves the others in the list.
    // It still has its file name but no shots.
    EXPECT_EQ(all[2]["error"], "The file for media " + gone_id + " is missing (" + gone_path +
                                   "): relink it with media_relink.");
    EXPECT_EQ(all[2]["file"], "gone.mp4");
    EXPECT_FALSE(all[2].contains("shots"));
  }
  qm_mcp::MemoryHost empty;
  EXPECT_TRUE(
      first_text(call(empty, "media_describe", json::object())).starts_with("No project is open."));
}

// The sheet's picture decoded, and the cell of frame i as RGB rows.
struct Sheet {
  inspect::RgbPicture picture;
  // The cell size is what the caller expects; the number of columns is worked out from the picture
  // that came back.
  std::uint32_t cell_w = 0, cell_h = 0, columns = 0;
};
Sheet read_sheet(const json& result, std::uint32_t cell_w, std::uint32_t cell_h) {
  // The tool answers in two blocks: the picture first, then the JSON text, which other tests read
  // at position 1.
  const json& block = result["content"][0];
  EXPECT_EQ(block["type"], "image");
  EXPECT_EQ(block["mimeType"], "image/jpeg");
  const std::string b64 = block["data"];
  qm_mcp_test::TempDir dir;
  media_tools::write_bytes(dir.path() / "s.b64", b64);
  // The data is decoded by the system's own base64 tool, reading it from a file because it would
  // be long for an argument.
  const std::string bytes = media_tools::run({"base64", "-d", (dir.path() / "s.b64").native()}).out;
  auto picture = inspect::decode_jpeg(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_TRUE(picture);
  Sheet s{picture ? *picture : inspect::RgbPicture{}, cell_w, cell_h, 0};
  // A sheet is 4 pixels of border plus 4 more after each cell, so its width is columns × (cell_w +
  // 4) + 4. A width of 1,300 with cells of 320 gives 1,296 / 324 = 4.
  s.columns = (s.picture.width - 4) / (cell_w + 4);
  return s;
}

TEST_F(FootageTools, ContactSheetFramesAreFfmpegsFramesAtThoseTimes) {
  const fs::path file = video("clip.mp4", "testsrc2=s=320x180:r=24:d=10");
  const MediaRef& media = add_media(file, MediaKind::video, 10 * kSecond);
  const std::string id = media.id.to_string();
  const json result = call(host(), "media_contact_sheet", {{"media_id", id}});
  ASSERT_FALSE(is_error(result)) << result.dump().substr(0, 500);
  const json r = json::parse(result["content"][1]["text"].get<std::string>());
  EXPECT_EQ(r["media_id"], id);
  EXPECT_EQ(r["length_us"], 10 * kSecond);
  EXPECT_EQ(
      r["sheet"],
      "Left to right, top to bottom; each frame is labelled with its time in the file (seconds).");
  EXPECT_EQ(r["next"],
            "media_preview to watch a range with sound; media_describe for usable ranges.");
  ASSERT_EQ(r["frames"].size(), 12u);
  // Twelve frames are the default. Over 10 s the steps are 833,333 µs long and the middle of each
  // is shown, so the first is 416,666 µs, rounded to 0.42 in seconds.
  EXPECT_EQ(r["frames"][0], (json{{"source_s", 0.42}, {"source_us", 416'666}}));
  EXPECT_EQ(r["frames"][1], (json{{"source_s", 1.25}, {"source_us", 1'250'000}}));
  EXPECT_EQ(r["frames"][2], (json{{"source_s", 2.08}, {"source_us", 2'083'333}}));
  const Sheet sheet = read_sheet(result, 320, 180);
  // Four columns of 324 plus the border, 1,300 wide, and three rows of 184 plus the border, 556
  // high.
  EXPECT_EQ(sheet.picture.width, 4 * 324 + 4);
  EXPECT_EQ(sheet.picture.height, 3 * 184 + 4);
  // Each cell below its label against the frame ffmpeg seeks to at that time.
  for (std::size_t i = 0; i < 12; ++i) {
    const std::int64_t t = r["frames"][i]["source_us"];
    // The seek stands before the input and ffmpeg decodes on to the time asked for, so the first
    // frame it writes is the one to show at t. The matrix is named so that it turns the file's
    // colours into RGB as they were made.
    const std::string theirs =
        media_tools::run({"ffmpeg", "-v", "error", "-ss", fmt::format("{}us", t), "-i",
                          file.native(), "-vf", "scale=in_color_matrix=bt709", "-frames:v", "1",
                          "-pix_fmt", "rgb24", "-f", "rawvideo", "-"})
            .out;
    ASSERT_EQ(theirs.size(), 320u * 180 * 3);
    // Luma of both pictures by one formula: JPEG's halved chroma smears the pattern's sharp
    // colour edges, which says nothing about which frame is shown.
    const auto luma = [](const std::uint8_t* p) {
      return static_cast<char>(std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
    };
    std::string ours, reference;
    // The upper left corner of cell i, counted row by row: cell 5 is in column 1 and row 1, at 328
    // across and 188 down.
    const std::size_t left = (i % 4) * 324 + 4, top = (i / 4) * 184 + 4;
    // The first 30 rows are skipped, as the time label drawn there isn't in ffmpeg's frame.
    for (std::size_t y = 30; y < 180; ++y)
      for (std::size_t x = 0; x < 320; ++x) {
        ours.push_back(
            luma(&sheet.picture.pixels[((top + y) * sheet.picture.width + left + x) * 3]));
        reference.push_back(
            luma(reinterpret_cast<const std::uint8_t*>(theirs.data()) + (y * 320 + x) * 3));
      }
    const double psnr = media_tools::luma_psnr(
        reinterpret_cast<const std::uint8_t*>(ours.data()),
        reinterpret_cast<const std::uint8_t*>(reference.data()), ours.size());
    std::printf("[footage] sheet frame %zu against ffmpeg's frame at %lld µs: %.2f dB\n", i,
                static_cast<long long>(t), psnr);
    // The sheet went through JPEG, so its pixels can't equal ffmpeg's exactly; a noise ratio above
    // 25 dB is asked for instead.
    EXPECT_GT(psnr, 25.0) << i;
  }
}

TEST_F(FootageTools, ContactSheetReadsItsRangeAndCount) {
  const fs::path file = video("clip.mp4", "testsrc2=s=320x180:r=24:d=10");
  const fs::path picture =
      ffmpeg("still.jpg", {"-f", "lavfi", "-i", "testsrc2=s=320x180", "-frames:v", "1"});
  const fs::path sound = ffmpeg("tone.wav", {"-f", "lavfi", "-i", "sine=d=1"});
  const std::string id = add_media(file, MediaKind::video, 10 * kSecond).id.to_string();
  const std::string pic = add_media(picture, MediaKind::image, std::nullopt).id.to_string();
  const std::string snd = add_media(sound, MediaKind::audio, kSecond).id.to_string();
  MediaRef& gone = add_media(dir_.path() / "gone.mp4", MediaKind::video, kSecond);
  const std::string gone_id = gone.id.to_string(), gone_path = gone.path;

  struct Case {
    json args;
    std::size_t frames;
    std::int64_t first;
    std::uint32_t columns;
  };
  // The count is held between 4 and 24, but a negative one is treated as not given and falls back
  // to 12. Up to 12 frames make four columns here, 13 and more make six. From 2.5 s on, 7.5 s are
  // left: four steps of 1.875 s, first middle 3.4375 s. When both start_s and start_us are given
  // the microseconds win, and a range past the file is cut to it.
  const Case cases[] = {
      {{{"frames", 0}}, 4, 1'250'000, 4},
      {{{"frames", 3}}, 4, 1'250'000, 4},
      {{{"frames", 30}}, 24, 208'333, 6},
      {{{"frames", -5}}, 12, 416'666, 4},
      {{{"frames", 13}}, 13, 384'615, 6},
      {{{"frames", 4}, {"start_s", 2.5}}, 4, 3'437'500, 4},
      {{{"frames", 4}, {"start_s", 2.5}, {"start_us", 6'000'000}}, 4, 6'500'000, 4},
      {{{"frames", 4}, {"start_us", -3}, {"end_us", 40 * kSecond}}, 4, 1'250'000, 4},
      {{{"frames", 4}, {"end_s", 4}}, 4, 500'000, 4},
  };
  for (const Case& c : cases) {
    json args = c.args;
    args["media_id"] = id;
    const json result = call(host(), "media_contact_sheet", args);
    ASSERT_FALSE(is_error(result)) << args.dump() << first_text(result);
    const json r = json::parse(result["content"][1]["text"].get<std::string>());
    EXPECT_EQ(r["frames"].size(), c.frames) << args.dump();
    EXPECT_EQ(r["frames"][0]["source_us"], c.first) << args.dump();
    // The columns are measured on the returned picture, not taken from the answer's text.
    EXPECT_EQ(read_sheet(result, 320, 180).columns, c.columns) << args.dump();
  }
  // A range that ends where it starts is refused, and the message gives the file's length and the
  // unit, so the caller can correct it.
  EXPECT_EQ(
      error(host(), "media_contact_sheet", {{"media_id", id}, {"start_us", 5}, {"end_us", 5}}),
      "The range is empty (the file is 10.00 s long; times are source µs).");
  EXPECT_EQ(error(host(), "media_contact_sheet", {{"media_id", 12}}),
            "media_contact_sheet: media_id: invalid type: integer `12`, expected a string");
  EXPECT_EQ(error(host(), "media_contact_sheet", json::object()), "media_id is required");
  EXPECT_EQ(error(host(), "media_contact_sheet", {{"media_id", snd}}),
            "That's a sound: listen with media_preview instead.");
  EXPECT_EQ(error(host(), "media_contact_sheet", {{"media_id", gone_id}}),
            "The file for media " + gone_id + " is missing (" + gone_path +
                "): relink it with media_relink.");
  const std::string unknown = error(host(), "media_contact_sheet", {{"media_id", "x"}});
  EXPECT_TRUE(unknown.starts_with("media x not found: see ") && unknown.ends_with(" for ids"))
      << unknown;
  // For a picture the range and the count are set aside: it has no time to spread frames over, so
  // one cell at 0 is shown and the start at 3 s isn't an error.
  const json still =
      call(host(), "media_contact_sheet", {{"media_id", pic}, {"start_s", 3}, {"frames", 20}});
  ASSERT_FALSE(is_error(still)) << first_text(still);
  const json s = json::parse(still["content"][1]["text"].get<std::string>());
  EXPECT_EQ(s["frames"], json::array({json{{"source_s", 0.0}, {"source_us", 0}}}));
  EXPECT_EQ(s["length_us"], 0);
  EXPECT_EQ(read_sheet(still, 320, 180).columns, 1u);
}

// ---- Search ----

class FootageSearch : public FootageTools {
 protected:
  // A described clip whose cache file carries the given looks, as the on-device reader leaves them.
  MediaRef& described(const std::string& name, std::int64_t seconds, std::vector<IndexLook> looks) {
    // The clip is really described first, so its shots and measures are genuine. The looks are
    // then put into that record and written over the cache file, where the search finds them. The
    // clip must not be touched afterwards, as its cache name would change.
    const fs::path file = video(name, fmt::format("testsrc2=s=320x180:r=24:d={}", seconds));
    MediaRef& m = add_media(file, MediaKind::video, seconds * kSecond);
    Description d = describe(m);
    d.vision = footage::VisionStatus::done;
    d.looks = std::move(looks);
    media_tools::write_bytes(*footage::describe_cache_path(file.native()),
                             footage::description_text(d));
    return m;
  }
  json search(json args) { return report(host(), "media_search", std::move(args)); }
};

TEST_F(FootageSearch, WordsMatchTheShotsBag) {
  // The name mixes a hyphen, an underscore and dots, so "demo" and "take" are found only if a file
  // name is split at such signs.
  MediaRef& ui = described("screen-demo_take.2.mp4", 3, {{1'500'000, {"Pricing plans"}, {"ui"}}});
  // The folder is searched as well, and its parts are words of their own. It is set through the
  // reference, before the first search opens the host on the project.
  ui.folder = "Recordings/Takes";
  const std::string ui_id = ui.id.to_string();
  MediaRef& other = described("plain.mp4", 3, {{1'500'000, {}, {"sky"}}});
  // Nothing in this clip's name or looks says "person"; the query below can match it through the
  // face.
  other.faces = {{1.0f, 0.5f, 0.5f, 0.2f, 0.2f}};
  const std::string other_id = other.id.to_string();
  // The ids are given in the order of rank, and the matched words are compared for the best hit
  // alone.
  struct Case {
    std::string query;
    std::vector<std::string> ids;
    std::vector<std::string> why;
  };
  // One matching word is enough to be listed: for "demo take mp4" the plain clip matches just
  // "mp4" and comes second, and "plain mp4" turns the order round. Words are compared without
  // regard to case, and a word no shot carries, such as "blurry", leaves the list empty. Query
  // words keep their order in the reasons given.
  const std::vector<Case> cases = {
      {"dash", {ui_id}, {"dash"}},
      {"crisp", {ui_id, other_id}, {"crisp"}},
      {"blurry", {}, {}},
      {"Pricing", {ui_id}, {"pricing"}},
      {"demo take mp4", {ui_id, other_id}, {"demo", "take", "mp4"}},
      {"takes recordings", {ui_id}, {"takes", "recordings"}},
      {"sky person", {other_id}, {"sky", "person"}},
      {"plain mp4", {other_id, ui_id}, {"plain", "mp4"}},
  };
  for (const Case& c : cases) {
    const json r = search({{"query", c.query}});
    std::vector<std::string> ids;
    for (const json& f : r["found"]) ids.push_back(f["media_id"]);
    EXPECT_EQ(ids, c.ids) << c.query;
    if (!r["found"].empty()) {
      EXPECT_EQ(r["found"][0]["why"], json(c.why)) << c.query;
    }
  }
  const json pricing = search({{"query", "pricing"}});
  EXPECT_EQ(pricing["query"], "pricing");
  EXPECT_EQ(pricing["found"][0]["on_screen"], json::array({"Pricing plans"}));
  EXPECT_EQ(pricing["found"][0]["file"], "screen-demo_take.2.mp4");
  EXPECT_EQ(pricing["found"][0]["shot"]["tags"], json::array({"ui"}));
  EXPECT_EQ(pricing["note"],
            "Found by the media index, worked out on this computer (measures, on-screen text, "
            "kinds of picture, "
            "clicks and typing): confirm a pick with media_contact_sheet or media_preview.");
  // Words of one letter and punctuation: nothing to match, every shot scored by its sharpness.
  const json all = search({{"query", "a ! b"}});
  ASSERT_EQ(all["found"].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const json& f = all["found"][i];
    EXPECT_EQ(f["why"], json::array());
    EXPECT_EQ(f["on_screen"], json::array());
    // The record comes from the cache here, so this is the same sharpness the search used. Both
    // results score alike in form, a tenth of the sharpness capped at 1, and are expected in the
    // project's order.
    const double sharpness = describe(project_.media[i]).shots.at(0).sharpness;
    EXPECT_NEAR(f["score"].get<double>(), 0.1 * std::min(sharpness, 1.0), 0.006);
  }
  EXPECT_EQ(error(host(), "media_search", {{"query", 3}}),
            "media_search: query: invalid type: integer `3`, expected a string");
  EXPECT_EQ(error(host(), "media_search", {{"query", nullptr}}), "query is required");
  qm_mcp::MemoryHost empty;
  // Checked before the arguments that read.
  EXPECT_TRUE(first_text(call(empty, "media_search", json{{"query", nullptr}}))
                  .starts_with("No project is open."));
}

TEST_F(FootageSearch, RangesLimitsUseAndSkippedMedia) {
  // Two looks far apart in one long shot: the one at 1 s matches "reports", the one at 15 s
  // matches both "reports" and "chart".
  MediaRef& clip =
      described("long.mp4", 20,
                {{1'000'000, {"Reports"}, {}}, {15'000'000, {"Reports", "Reports"}, {"chart"}}});
  const std::string id = clip.id.to_string();
  const fs::path picture =
      ffmpeg("still.jpg", {"-f", "lavfi", "-i", "testsrc2=s=320x180", "-frames:v", "1"});
  const std::string pic = add_media(picture, MediaKind::image, std::nullopt).id.to_string();
  MediaRef& gone = add_media(dir_.path() / "gone.mp4", MediaKind::video, kSecond);
  const std::string gone_id = gone.id.to_string(), gone_path = gone.path;
  // A sound has no picture to search. It is expected neither among the hits nor among the skipped.
  add_media(ffmpeg("tone.wav", {"-f", "lavfi", "-i", "sine=d=1"}), MediaKind::audio, kSecond);

  // The best look (two words) narrows the long usable range around it.
  const json r = search({{"query", "reports chart"}});
  ASSERT_EQ(r["found"].size(), 1u);
  const json& hit = r["found"][0];
  EXPECT_EQ(hit["media_id"], id);
  // The range runs from 2 s before the best look to 4 s after it: 15 s gives 13 to 19 s. The 6 s
  // between them come back as the duration to place.
  EXPECT_EQ(hit["source_start_us"], 13'000'000);
  EXPECT_EQ(hit["source_end_us"], 19'000'000);
  EXPECT_EQ(hit["place_with"],
            (json{{"duration", 6'000'000}, {"media_id", id}, {"source_in", 13'000'000}}));
  EXPECT_EQ(hit["why"], json::array({"reports", "chart"}));
  // A file that can't be read doesn't fail the search; it is listed beside the results with the
  // reason.
  EXPECT_EQ(r["skipped"],
            json::array({json{{"media_id", gone_id},
                              {"why", "The file for media " + gone_id + " is missing (" +
                                          gone_path + "): relink it with media_relink."}}}));
  // Both looks match one word: the earlier one, 1 s in, keeps the range's start.
  const std::int64_t usable_start = describe(project_.media[0]).usable.at(0)[0];
  const json near = search({{"query", "reports"}});
  EXPECT_EQ(near["found"][0]["source_start_us"], usable_start);
  EXPECT_EQ(near["found"][0]["source_end_us"], 5'000'000);

  // The picture has no usable range and is still listed at [0, 0].
  const json stills = search({{"query", "jpg"}});
  bool saw_picture = false;
  for (const json& f : stills["found"])
    if (f["media_id"] == pic) {
      saw_picture = true;
      EXPECT_EQ(f["source_start_us"], 0);
      EXPECT_EQ(f["source_end_us"], 0);
      // A picture has no length of its own, so the placing hint gives the smallest length that
      // isn't zero.
      EXPECT_EQ(f["place_with"]["duration"], 1);
    }
  EXPECT_TRUE(saw_picture);

  struct LimitCase {
    json limit;
    std::size_t most;
  };
  // The limit is held between 1 and 40, a negative one falls back to 8, and a whole number written
  // as 2.0 is accepted. The query is a single letter, which matches nothing and so doesn't narrow
  // the results.
  for (const LimitCase& c :
       {LimitCase{0, 1}, LimitCase{100, 40}, LimitCase{-3, 8}, LimitCase{2.0, 2}}) {
    const json l = search({{"query", "x"}, {"limit", c.limit}, {"usable_only", false}});
    EXPECT_LE(l["found"].size(), c.most) << c.limit;
    if (c.most == 1) {
      EXPECT_EQ(l["found"].size(), 1u);
    }
  }
  // Too short: the video's shot goes, the picture stays.
  const json longer = search({{"query", "x"}, {"min_length_us", 30 * kSecond}});
  ASSERT_EQ(longer["found"].size(), 1u);
  EXPECT_EQ(longer["found"][0]["media_id"], pic);
}

TEST_F(FootageSearch, UsedShotsScoreLowerAndTouchingIsNotUse) {
  MediaRef& clip = described("clip.mp4", 3, {});
  const std::string id = clip.id.to_string();
  const Description d = describe(clip);
  ASSERT_EQ(d.usable.size(), 1u);
  // The usable range starts at the first good sample, later than the shot, which starts at 0. The
  // steps below use that gap.
  const std::int64_t start = d.usable[0][0];
  // Played up to exactly the usable range's start.
  place(clip, 0, start, 0);
  // The test for use looks at the usable range, which the clip on the timeline only touches, so
  // the hit stays in the list. The shot itself does overlap that clip and is reported as used.
  const json touching = search({{"query", "mp4"}, {"unused_only", true}});
  ASSERT_EQ(touching["found"].size(), 1u);
  EXPECT_EQ(touching["found"][0]["shot"]["used"], true);  // the shot starts at 0
  const double free_score = touching["found"][0]["score"];
  // The host was opened on the project before the second clip, so it is dropped, and the next
  // search opens a new one that sees it.
  host_.reset();
  // One second from the start of the usable range is now played, a real overlap.
  place(clip, 0, kSecond, start);
  EXPECT_TRUE(search({{"query", "mp4"}, {"unused_only", true}})["found"].empty());
  const json used = search({{"query", "mp4"}});
  ASSERT_EQ(used["found"].size(), 1u);
  // Without unused_only a used range is still found, but its score is lowered by 0.15.
  EXPECT_NEAR(used["found"][0]["score"].get<double>(), free_score - 0.15, 0.011);
}

}  // namespace tools_footage_test
