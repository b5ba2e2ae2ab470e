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

FrameText frame(std::int64_t t, std::optional<std::vector<TextLine>> lines) { return {t, std::move(lines)}; }

FindOptions whole() {
  FindOptions o;
  o.whole_lines = true;
  return o;
}

TEST(PrivacyTracker, EmptyAndTextless) {
  EXPECT_TRUE(track_finds({}, {}, 0).empty());
  EXPECT_TRUE(track_finds({frame(0, std::nullopt), frame(125000, std::vector<TextLine>{at("hello", 0, 0)})}, {}, 0).empty());
}

TEST(PrivacyTracker, GapsLinksAndKeys) {
  const auto mail = [](float x) { return std::vector<TextLine>{at("a@b.co", x, 0.5f)}; };
  struct Case {
    const char* name;
    std::vector<FrameText> frames;
    std::size_t tracks;
  } cases[] = {
      {"a gap of exactly one second continues", {frame(0, mail(0.1f)), frame(1000000, mail(0.1f))}, 1},
      {"a gap of 1.2 s starts anew", {frame(0, mail(0.1f)), frame(1200000, mail(0.1f))}, 2},
      {"the same text links wherever it moved", {frame(0, mail(0.1f)), frame(125000, mail(0.7f))}, 1},
      {"unread frames carry the last text", {frame(0, mail(0.1f)), frame(900000, std::nullopt), frame(1800000, mail(0.1f))}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(track_finds(c.frames, whole(), 2000000).size(), c.tracks) << c.name;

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
  auto frames = std::vector<FrameText>{frame(0, std::vector<TextLine>{at("a@b.co", 0.1f, 0.6f), at("a@b.co", 0.1f, 0.2f)})};
  auto finds = track_finds(frames, whole(), 500000);
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_LT(finds[0].keys[0].y, finds[1].keys[0].y);  // top to bottom
}

TEST(PrivacyTracker, KeysOfASingleSightingAndOfAStillFind) {
  auto blank = std::vector<TextLine>{};
  auto mail = std::vector<TextLine>{at("a@b.co", 0.0f, 0.5f, 0.2f, 0.1f)};
  auto once = track_finds({frame(0, blank), frame(125000, mail), frame(250000, blank)}, whole(), 375000);
  ASSERT_EQ(once.size(), 1u);
  ASSERT_EQ(once[0].keys.size(), 2u);
  EXPECT_EQ(once[0].keys[0].t.us, 1);
  EXPECT_EQ(once[0].keys[1].t.us, 249999);
  // Padding stays inside the frame: the box touches the left edge.
  EXPECT_FLOAT_EQ(once[0].keys[0].x, 0.0f);
  EXPECT_FLOAT_EQ(once[0].keys[0].w, 0.2f + 0.3f * 0.1f + 0.002f);
  EXPECT_FLOAT_EQ(once[0].keys[0].y, 0.5f - (0.15f * 0.1f + 0.002f));
  EXPECT_EQ(once[0].label, "a•••@b•••.co");

  auto still = track_finds({frame(0, mail), frame(125000, mail), frame(250000, mail), frame(375000, mail)}, whole(), 2000000);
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
