// Finds followed over sampled frames into keyed boxes.
#include <gtest/gtest.h>

#include "qm/ai/privacy/privacy.hpp"

namespace {

using namespace qm_ai::privacy;

TextLine at(std::string text, float x, float y, float w = 0.2f, float h = 0.05f) {
  TextLine l;
  l.text = std::move(text);
  l.box = {x, y, w, h};
  return l;
}

FrameText frame(std::int64_t t, std::optional<std::vector<TextLine>> lines) {
  return {t, std::move(lines)};
}

FindOptions whole() {
  FindOptions o;
  o.whole_lines = true;
  return o;
}

TEST(PrivacyTracker, EmptyAndTextless) {
  EXPECT_TRUE(track_finds({}, {}, 0).empty());
  EXPECT_TRUE(
      track_finds({frame(0, std::nullopt), frame(125000, std::vector<TextLine>{at("hello", 0, 0)})},
                  {}, 0)
          .empty());
}

TEST(PrivacyTracker, GapsLinksAndKeys) {
  const auto mail = [](float x) { return std::vector<TextLine>{at("a@b.co", x, 0.5f)}; };
  struct Case {
    const char* name;
    std::vector<FrameText> frames;
    std::size_t tracks;
  } cases[] = {
      {"a gap of exactly one second continues",
       {frame(0, mail(0.1f)), frame(1000000, mail(0.1f))},
       1},
      {"a gap of 1.2 s starts anew", {frame(0, mail(0.1f)), frame(1200000, mail(0.1f))}, 2},
      {"the same text links wherever it moved",
       {frame(0, mail(0.1f)), frame(125000, mail(0.7f))},
       1},
      {"unread frames carry the last text",
       {frame(0, mail(0.1f)), frame(900000, std::nullopt), frame(1800000, mail(0.1f))},
       1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(track_finds(c.frames, whole(), 2000000).size(), c.tracks) << c.name;

  // Near-equal text links while at most 30 % of the characters differ and the boxes are close.
  FindOptions words;
  words.kinds = {};
  words.words = {"abcdefghij", "abcdefgxyz", "abcdefwxyz"};
  auto near = [&](const char* second) {
    return track_finds({frame(0, std::vector<TextLine>{at("abcdefghij", 0.1f, 0.1f)}),
                        frame(125000, std::vector<TextLine>{at(second, 0.1f, 0.1f)})},
                       words, 250000)
        .size();
  };
  EXPECT_EQ(near("abcdefgxyz"), 1u);
  EXPECT_EQ(near("abcdefwxyz"), 2u);
}

TEST(PrivacyTracker, TwoOfTheSameOnOneFrameAreTwoFinds) {
  auto frames = std::vector<FrameText>{
      frame(0, std::vector<TextLine>{at("a@b.co", 0.1f, 0.6f), at("a@b.co", 0.1f, 0.2f)})};
  auto finds = track_finds(frames, whole(), 500000);
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_LT(finds[0].keys[0].y, finds[1].keys[0].y);  // top to bottom
}

TEST(PrivacyTracker, KeysOfASingleSightingAndOfAStillFind) {
  auto blank = std::vector<TextLine>{};
  auto mail = std::vector<TextLine>{at("a@b.co", 0.0f, 0.5f, 0.2f, 0.1f)};
  auto once =
      track_finds({frame(0, blank), frame(125000, mail), frame(250000, blank)}, whole(), 375000);
  ASSERT_EQ(once.size(), 1u);
  ASSERT_EQ(once[0].keys.size(), 2u);
  EXPECT_EQ(once[0].keys[0].t.us, 1);
  EXPECT_EQ(once[0].keys[1].t.us, 249999);
  // Padding stays inside the frame: the box touches the left edge.
  EXPECT_FLOAT_EQ(once[0].keys[0].x, 0.0f);
  EXPECT_FLOAT_EQ(once[0].keys[0].w, 0.2f + 0.3f * 0.1f + 0.002f);
  EXPECT_FLOAT_EQ(once[0].keys[0].y, 0.5f - (0.15f * 0.1f + 0.002f));
  EXPECT_EQ(once[0].label, "a•••@b•••.co");

  auto still =
      track_finds({frame(0, mail), frame(125000, mail), frame(250000, mail), frame(375000, mail)},
                  whole(), 2000000);
  ASSERT_EQ(still.size(), 1u);
  ASSERT_EQ(still[0].keys.size(), 2u);
  EXPECT_EQ(still[0].keys[0].t.us, 0);
  EXPECT_EQ(still[0].keys[1].t.us, 2000000);
  auto find = from_tracked(still[0]);
  EXPECT_TRUE(find.on);
  EXPECT_EQ(find.keys, still[0].keys);
  EXPECT_NE(find.id, from_tracked(still[0]).id);
}

}  // namespace

namespace {

FindTrack track(std::uint64_t first, std::uint64_t last, float y, const char* label) {
  return FindTrack{"t", label, {{first, Box{0, y, 0.1f, 0.1f}}}, first, last, FindKind::email};
}

TEST(PrivacyTracker, StaleTracksCloseAfterMoreThanASecond) {
  std::vector<FrameText> samples(4);
  samples[0].time_us = 0, samples[1].time_us = 500'000, samples[2].time_us = 1'000'000,
  samples[3].time_us = 1'000'001;
  auto [open, closed] = split_stale_tracks(
      {track(0, 0, 0, "a"), track(1, 1, 0, "b"), track(0, 2, 0, "c")}, 2, samples);
  ASSERT_EQ(open.size(), 3u);  // exactly one second: still open
  auto [still, stale] = split_stale_tracks(std::move(open), 3, samples);
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].label, "a");
  ASSERT_EQ(still.size(), 2u);
  EXPECT_EQ(still[0].label, "b");
  EXPECT_EQ(still[1].label, "c");  // seen in an earlier sample than the current: the order kept
}

TEST(PrivacyTracker, ClosedTracksByFirstSampleThenTheirFirstBoxsHeight) {
  std::vector<FindTrack> tracks{track(2, 2, 0.1f, "late"), track(1, 3, 0.5f, "low"),
                                track(1, 3, 0.2f, "high"), track(1, 1, 0.2f, "high too"),
                                track(1, 1, -0.1f, "negative")};
  std::stable_sort(tracks.begin(), tracks.end(), closed_track_order);
  std::vector<std::string> labels;
  for (const auto& t : tracks) labels.push_back(t.label);
  // Bit patterns: a negative y sorts after every positive one.
  EXPECT_EQ(labels, (std::vector<std::string>{"high", "high too", "low", "negative", "late"}));
}

}  // namespace
