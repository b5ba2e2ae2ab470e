// A text animator's values at a draw time: rows of the styled runs, the active unit, the start
// and leave states, in output pixels (unit 2: a 4K frame), seconds and radians.

#include <gtest/gtest.h>

#include <numbers>

#include "qm/engine/layers/word_animation.hpp"

namespace qm_engine::layers {
namespace {

namespace clip = qm_core::model::clip;
// Expected lengths are the model's numbers times this factor: an x of 10 comes back as 20, a y of
// -4 as -8.
constexpr float kUnit = 2;
constexpr float kDeg = std::numbers::pi_v<float> / 180;

ShownRun run(const char* text, std::optional<clip::TextRow> row = std::nullopt) {
  ShownRun r;
  r.span.text = text;
  r.span.row = row;
  return r;
}

// Offset, alignment and blur edge are fixed, so each expected item repeats 20, -8 and ends in 2,
// 1; only rotation, blur and opacity vary between rows.
clip::TextRow row(float rotation, float blur = 0, float opacity = 1) {
  clip::TextRow r;
  r.x = 10;
  r.y = -4;
  r.rotation = rotation;
  r.blur = blur;
  r.opacity = opacity;
  r.align = clip::RowAlign::right;
  r.blur_edge = clip::RowEdge::left;
  return r;
}

TEST(WordAnimation, RowsCountWordsAcrossRuns) {
  const std::vector<ShownRun> runs{
      run("Two words ", row(10)),
      run("  \u3000 ", row(5)),  // white space only: no row, no words
      run("no row here"),
      run("turned\u00a0far", row(80, 90, 3)),
      run("bent", row(-80, -1, -1)),
  };
  // The last two arguments are the draw time and the clip's length, both in seconds.
  const auto w = word_animation(clip::TextAnimator{}, runs, kUnit, 1, 4);
  ASSERT_EQ(w.rows.size(), 3u);
  // The first two numbers are a half-open range of words counted over all the runs: "Two words" is
  // 0 up to 2.
  EXPECT_EQ(w.rows[0], (TextRowItem{0, 2, 20, -8, 10 * kDeg, 0, 1, 2, 1}));
  // "no row here" counts its three words; U+00A0 is white space, so "turned far" is two.
  EXPECT_EQ(w.rows[1], (TextRowItem{5, 7, 20, -8, 45 * kDeg, 60 * kUnit, 1, 2, 1}));
  // The lower limits: -80 degrees is held at -45, and a negative blur or opacity at 0. The row
  // above meets the upper ones: 80 degrees becomes 45, blur 90 becomes 60 and opacity 3 becomes 1.
  EXPECT_EQ(w.rows[2], (TextRowItem{7, 8, 20, -8, -45 * kDeg, 0, 0, 2, 1}));
}

TEST(WordAnimation, ActiveUnit) {
  struct Row {
    const char* what;
    clip::ActiveUnit active;
    std::uint8_t mode;
    float scale, reach;
    bool box, outline;
  };
  clip::ActiveUnit popping;
  popping.color = "#FFCC00";
  popping.scale = 5;
  popping.rest_reach = 0;
  popping.box_color = "#00000080";
  popping.outline = "#FFFFFF";
  popping.outline_width = 3;
  // Its rest_reach is left unset, so the 260 expected below is the model's default. The scale of
  // 0.1 is raised to the lower limit, 0.5.
  clip::ActiveUnit unreadable;
  unreadable.color = "gold";
  unreadable.scale = 0.1f;
  unreadable.box_color = "black";
  unreadable.outline = "white";
  unreadable.outline_width = 3;
  const Row rows[] = {
      {"pops to at most 3; a reach of 0 is one 1080p pixel", popping, 1, 3, 1 * kUnit, true, true},
      {"colours that don't read", unreadable, 0, 0.5f, 260 * kUnit, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    clip::TextAnimator a;
    a.active = r.active;
    const auto w = word_animation(a, {}, kUnit, 0, 1);
    EXPECT_EQ(w.active.mode, r.mode);
    EXPECT_FLOAT_EQ(w.active.scale, r.scale);
    EXPECT_FLOAT_EQ(w.active.rest_reach, r.reach);
    EXPECT_EQ(w.active.box_color.has_value(), r.box);
    EXPECT_EQ(w.active.outline.has_value(), r.outline);
    // Both rows ask for a width of 3, but it counts only with an outline colour that reads: 6
    // output pixels for the first row, 0 for the second.
    EXPECT_FLOAT_EQ(w.active.outline_width, r.outline ? 3 * kUnit : 0);
    EXPECT_FLOAT_EQ(w.active.box_radius, 14 * kUnit);
  }
  // Mode 2 is kept apart from mode 0, which an active unit gets when its colour can't be read.
  EXPECT_EQ(word_animation(clip::TextAnimator{}, {}, kUnit, 0, 1).active.mode, 2)
      << "no active unit";
}

TEST(WordAnimation, StartAndLeaveStates) {
  clip::TextAnimator a;
  // Times are set in microseconds and come back as float seconds, so 250000 is 0.25.
  a.delay = qm_core::Time{250000};
  a.duration = qm_core::Time{500000};
  a.stagger = qm_core::Time{50000};
  a.times = {qm_core::Time{0}, qm_core::Time{1500000}};
  a.opacity = 1.5f;
  a.x = 12;
  a.y = -6;
  a.scale = -1;
  a.rotation = 90;
  a.blur = -3;
  a.rotate_x = 30;
  // Only x, scale and blur are set; the duration of 0.3 and stagger of 0.04 expected below are the
  // defaults.
  clip::UnitLeave leave;
  leave.x = 5;
  leave.scale = -2;
  leave.blur = 4;
  a.leave = leave;
  const auto w = word_animation(a, {}, kUnit, 2.5, 6);
  // The order is draw time, delay, duration, stagger.
  EXPECT_EQ(w.timing, (std::array<float, 4>{2.5f, 0.25f, 0.5f, 0.05f}));
  EXPECT_EQ(w.unit_starts, (std::vector<float>{0, 1.5f}));
  EXPECT_FLOAT_EQ(w.start.opacity, 1);
  EXPECT_EQ(w.start.offset, (std::array<float, 2>{24, -12}));
  EXPECT_FLOAT_EQ(w.start.scale, 0);
  // Unlike a row's rotation, the start state's isn't held to 45 degrees.
  EXPECT_FLOAT_EQ(w.start.rotation, 90 * kDeg);
  EXPECT_FLOAT_EQ(w.start.blur, 0);
  EXPECT_FLOAT_EQ(w.start.rotate_x, 30 * kDeg);
  ASSERT_TRUE(w.leave);
  EXPECT_FLOAT_EQ(w.leave->clip_duration, 6);
  EXPECT_FLOAT_EQ(w.leave->duration, 0.3f);
  EXPECT_FLOAT_EQ(w.leave->stagger, 0.04f);
  EXPECT_EQ(w.leave->offset, (std::array<float, 2>{10, 0}));
  EXPECT_FLOAT_EQ(w.leave->scale, 0);
  EXPECT_FLOAT_EQ(w.leave->blur, 8);
}

}  // namespace
}  // namespace qm_engine::layers
