/*
 * Checks small list helpers of the model library against hand-computed results: filtering markers,
 * mapping samples onto a clip, searching contours, and building names, labels and tables. The
 * tests share no state and build their inputs inline. Some helpers return pointers into the
 * caller's vector, so that vector must outlive the result. Many inputs sit exactly on a boundary,
 * which makes an inclusive limit turned exclusive, or the reverse, show up as a failure.
 */
#include <array>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/model/mask/mask_lists.hpp"
#include "qm/core/model/project/list_walks.hpp"

namespace model_list_walks_test {

namespace model = qm_core::model;
using model::ContourPoint;
using model::marker::Marker;
using model::marker::MarkerKind;
using qm_core::Time;

TEST(ListWalks, MarkersByKindAndChapters) {
  std::vector<Marker> markers(3);
  markers[0].kind = MarkerKind::chapter;
  markers[1].kind = MarkerKind::note;
  markers[2].kind = MarkerKind::todo;
  EXPECT_EQ(model::markers_of_kind(markers, std::nullopt).size(), 3u);
  const auto notes = model::markers_of_kind(markers, MarkerKind::note);
  ASSERT_EQ(notes.size(), 1u);
  // Comparing addresses proves the filter points at the original element rather than at a copy.
  EXPECT_EQ(notes[0], &markers[1]);
  const auto all = model::markers_of_kind(markers, std::nullopt);
  const auto chapters = model::chapter_markers(all);
  ASSERT_EQ(chapters.size(), 1u);
  EXPECT_EQ(chapters[0], &markers[0]);
}

TEST(ListWalks, SamplesFallOnAClipThroughItsTimeMap) {
  model::timing::TimeMap map;
  map.duration = Time{2'000'000};
  map.speed = 2;  // two seconds of source a second
  const std::vector<model::TimedSample> samples{
      {Time{1'000'000}, {1, 0}},  // the source start: offset 0, kept
      {Time{999'998}, {2, 0}},    // offset -1: out
      {Time{5'000'000}, {3, 0}},  // offset 2 s: the clip's length, kept
      {Time{5'000'004}, {4, 0}},  // past the end
      {Time{2'000'001}, {5, 0}},  // offset 500000.5 rounds away from zero
  };
  // Offsets are (time - start) / speed: 5'000'000 gives 4'000'000 / 2 = 2'000'000. Results keep
  // input order, so 500'001 comes last although it is not the largest.
  const auto on = model::samples_on_clip(samples, map, Time{1'000'000}, Time{2'000'000});
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(on[0].first, 0);
  EXPECT_EQ(on[1].first, 2'000'000);
  EXPECT_EQ(on[1].second[0], 3);
  EXPECT_EQ(on[2].first, 500'001);

  // Both bounds are exclusive, so 10 and 20 themselves drop out.
  const std::vector<Time> times{Time{10}, Time{15}, Time{20}, Time{5}};
  EXPECT_EQ(model::times_strictly_between(times, Time{10}, Time{20}),
            (std::vector<Time>{Time{15}}));

  // The window is 0.5 either side, ends included: 1.5 and 2.5 stay, 2.51 goes. These edge values
  // are exact in binary, so the comparison is stable.
  const std::vector<std::pair<double, int>> timed{{1.5, 1}, {2.5, 2}, {2.51, 3}, {2.0, 4}};
  const auto near = model::samples_near_time(std::span<const std::pair<double, int>>(timed), 2.0,
                                             [](const auto& s) { return s.first; });
  ASSERT_EQ(near.size(), 3u);
  EXPECT_EQ(near[2]->second, 4);
}

TEST(ListWalks, TheNeighbourAContourTurnsToMost) {
  const ContourPoint p{0, 0};
  const std::vector<ContourPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<ContourPoint> other_way{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  EXPECT_EQ(model::extreme_neighbour_at_vertex(square, p).second, (ContourPoint{10, 0}));
  // Reversing the winding must not change the chosen neighbour.
  EXPECT_EQ(model::extreme_neighbour_at_vertex(other_way, p).second, (ContourPoint{10, 0}));
  // A point that is not a vertex of the contour comes back unchanged.
  EXPECT_EQ(model::extreme_neighbour_at_vertex(square, ContourPoint{5, 5}).second,
            (ContourPoint{5, 5}));
  // Far-apart points don't overflow the turn test.
  const std::vector<ContourPoint> huge{
      {0, 0}, {2147483647, -2147483647 - 1}, {-2147483647 - 1, 2147483647}};
  // Coordinate differences here reach 4294967295, too large for 32 bits.
  const auto far =
      model::extreme_neighbour_at_vertex(huge, ContourPoint{2147483647, -2147483647 - 1});
  EXPECT_EQ(far.first, (ContourPoint{2147483647, -2147483647 - 1}));
}

TEST(ListWalks, ListsTheEditCommandsBuild) {
  std::vector<model::mask::LayerMask> masks(3);
  masks[1].name = "kept";
  masks[2].keys = {{Time{30}, {}}, {Time{10}, {}}};
  const auto named = model::mask::numbered_masks(masks);
  // The number is the one-based position in the list, not a count of unnamed masks, so the third
  // is mask-3. Keys also come back sorted by time.
  EXPECT_EQ(named[0].name, "mask-1");
  EXPECT_EQ(named[1].name, "kept");
  EXPECT_EQ(named[2].name, "mask-3");
  EXPECT_EQ(named[2].keys[0].time, Time{10});

  const std::vector<std::array<float, 2>> xy{{0, 0}, {1, 1}};
  const std::vector<float> flat{0, 0};
  EXPECT_EQ(model::grade_curve_table(xy, flat, 3, 0, 3), (std::vector<float>{0, 0.5f, 1}));

  EXPECT_EQ(model::time_labels(65, 66, 0, false, 0), (std::vector<std::string>{"1:05"}));
  // A total of 30 is less than the labelled 65 seconds, so the label's own time is shown as the
  // total.
  EXPECT_EQ(model::time_labels(65, 66, 0, true, 30), (std::vector<std::string>{"1:05 / 1:05"}));
  // The range is half open and shifted by 2: 3 and 4 become 5 and 6.
  EXPECT_EQ(model::time_labels(3, 5, 2, true, 125),
            (std::vector<std::string>{"0:05 / 2:05", "0:06 / 2:05"}));

  std::unordered_set<std::string> words;
  model::identifier_words("ab+cd", words);
  EXPECT_EQ(words, (std::unordered_set<std::string>{"ab", "cd"}));
  model::identifier_words("a++b_1+", words);
  // Unlike the splitter below, this one keeps the empty word left by a doubled or trailing plus.
  EXPECT_TRUE(words.contains("") && words.contains("b_1") && words.contains("a"));

  EXPECT_EQ(model::split_trimmed_nonempty(" a :: b ::::  c", "::"),
            (std::vector<std::string>{"a", "b", "c"}));
  const std::vector<std::vector<ContourPoint>> contours{{{1, 2}}, {}};
  // Each coordinate is offset + value * scale: 10 + 1 * 0.5 and 20 + 2 * 0.5. The empty contour
  // keeps its place, so indices still match.
  const auto floats = model::contours_to_float(contours, 10, 20, 0.5);
  ASSERT_EQ(floats.size(), 2u);
  EXPECT_EQ(floats[0][0], (std::array<double, 2>{10.5, 21}));

  const std::vector<std::string> two{"x", "y"};
  // Slot 3 takes the new text without shifting the cycle: slot 4 still gets index 4 % 2 = 0, "x".
  EXPECT_EQ(model::cycled_slot_texts(0, 5, 3, "new", two),
            (std::vector<std::string>{"x", "y", "x", "new", "x"}));
  EXPECT_EQ(model::cycled_slot_texts(0, 2, 9, "new", {}), (std::vector<std::string>{"", ""}));

  const std::vector<model::SamplePoint> points{{2.0, 0, 0}, {9.0, 0, 0}};
  const std::vector<model::SamplePoint> samples{{1.5, 0.1f, 0.9f}, {2.5, 0.3f, 0.7f}, {2.51, 5, 5}};
  // The medians of x and y are taken separately, so 0.3 and 0.9 come from different samples.
  const auto medians = model::median_sample_points(points, samples);
  EXPECT_FLOAT_EQ(medians[0].x, 0.3f);  // the upper middle of two
  EXPECT_FLOAT_EQ(medians[0].y, 0.9f);
  EXPECT_FLOAT_EQ(medians[1].x, 0.5f);  // nothing near
}

}  // namespace model_list_walks_test
