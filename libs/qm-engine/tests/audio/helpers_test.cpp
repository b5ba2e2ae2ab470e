#include "qm/engine/audio/helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace qm_engine::audio {
namespace {

std::vector<float> frames_numbered(int n) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) {
    v.push_back(static_cast<float>(i));
    v.push_back(static_cast<float>(-i));
  }
  return v;
}

TEST(MemoryFrames, LoopedWrapsAndUnloopedStopsAtTheEnd) {
  struct Case {
    bool looped;
    std::uint64_t cursor;
    std::size_t count;
    std::vector<int> frames;
    std::uint64_t cursor_after;
  };
  const std::vector<Case> cases = {
      {true, 8, 5, {8, 9, 0, 1, 2}, 13},
      {false, 8, 5, {8, 9}, 10},
      {true, 23, 3, {3, 4, 5}, 26},
      {false, 12, 3, {}, 12},
      {true,
       0,
       25,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4},
       25},
  };
  const auto samples = frames_numbered(10);
  for (const auto& c : cases) {
    std::uint64_t cursor = c.cursor;
    const auto got = memory_frames(cursor, samples, c.looped, c.count);
    ASSERT_EQ(got.size(), 2 * c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_EQ(got[2 * i], static_cast<float>(c.frames[i]));
      EXPECT_EQ(got[2 * i + 1], static_cast<float>(-c.frames[i]));
    }
    EXPECT_EQ(cursor, c.cursor_after);
  }
  std::uint64_t cursor = 0;
  EXPECT_TRUE(memory_frames(cursor, {}, true, 4).empty());
  EXPECT_EQ(cursor, 0u);
}

TEST(PeakHelpers, KeepPeakAndNotePeakGain) {
  float peak = 0.2f;
  keep_peak(peak, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(peak, 0.2f);
  keep_peak(peak, 0.7f);
  keep_peak(peak, 0.1f);
  EXPECT_EQ(peak, 0.7f);

  std::vector<float> gains(3, 1.0f);
  std::uint64_t end = 0;
  note_peak_gain(0.9f, gains, 100, end, 150, 1.8f);
  EXPECT_LE(gains[1], 0.5f);
  EXPECT_EQ(gains[0], 1.0f);
  EXPECT_EQ(end, 151u);
  note_peak_gain(0.9f, gains, 100, end, 120, 0.95f);  // a milder peak keeps the lower limit
  EXPECT_LE(gains[1], 0.5f);
  EXPECT_EQ(end, 151u);
  note_peak_gain(0.9f, gains, 100, end, 999, 5.0f);  // past the list: only the count moves
  EXPECT_EQ(end, 1000u);
  note_peak_gain(0.9f, gains, 0, end, 1, std::numeric_limits<float>::infinity());
  EXPECT_EQ(gains[1], 0.0f);  // block size 0 is read as 1; 0.9/inf is a real 0
}

// The block peak equals keep_peak over each |x| in turn, whatever the length (runs of four and a
// tail) and wherever the loudest sample, a negative one or NaNs sit.
TEST(PeakHelpers, AbsPeakIsKeepPeakOverEverySample) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::size_t loudest;  // index of the loudest sample, or past the end for none
    float value;
    std::vector<std::size_t> nans;
  };
  const Case cases[] = {
      {0, 0.9f, {}},       {3, -0.95f, {1}},         {4, 0.5f, {0, 4}},  // NaN over the loudest
      {6, -1.5f, {2, 3}},  {99, 0.0f, {}},           {7, 2.0f, {5, 6, 8}},
      {1, -0.25f, {0, 2}}, {5, 0.75f, {0, 1, 2, 3}}, {1, 0.8f, {5}},
      {2, -0.9f, {6, 10}},  // NaNs after the loudest, four samples on
  };
  for (std::size_t n = 0; n <= 13; ++n)
    for (const Case& c : cases) {
      std::vector<float> s(n);
      for (std::size_t i = 0; i < n; ++i) s[i] = (i % 2 ? -0.01f : 0.01f) * float(i % 5);
      if (c.loudest < n) s[c.loudest] = c.value;
      for (const std::size_t i : c.nans)
        if (i < n) s[i] = nan;
      float expected = 0.0f;
      for (const float x : s) keep_peak(expected, std::fabs(x));
      EXPECT_EQ(abs_peak(s), expected) << "n " << n << ", loudest at " << c.loudest;
    }
}

TEST(BytesUntilNul, CutsAtTheFirstZero) {
  const std::string with_nul("abc\0d", 5);
  EXPECT_EQ(bytes_until_nul(with_nul), (std::pair<std::string, std::size_t>{"abc", 3}));
  EXPECT_EQ(bytes_until_nul("plain"), (std::pair<std::string, std::size_t>{"plain", 5}));
  EXPECT_EQ(bytes_until_nul(""), (std::pair<std::string, std::size_t>{"", 0}));
}

}  // namespace
}  // namespace qm_engine::audio
