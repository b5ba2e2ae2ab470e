// Text measuring for layout: the per-character estimate, wrapping, the default font of an
// edit and the installed measurer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <thread>

#include "qm/core/edit/default_font.hpp"
#include "qm/core/flex/measure.hpp"

namespace logic_measure_test {

namespace measure = qm_core::flex::measure;
using measure::TextRun;

// At the default size of 100, a width is the em count times 100, which keeps the expected values
// easy to read. A font of nullopt means the run names none.
TextRun run(std::string text, std::optional<std::string> font = "Inter", float size = 100) {
  TextRun r;
  r.text = std::move(text);
  r.font = std::move(font);
  r.size = size;
  return r;
}

TEST(LogicMeasure, EstimatedWidths) {
  // The letters of Hello add up to 2.34 em; times 1.04 for Inter and 100 for the size, that is
  // 243.36. Anton uses 0.72 in place of 1.04, and the monospaced font takes 0.6 em for each
  // character.
  EXPECT_NEAR(measure::run_width(run("Hello")), 243.36f, 1e-3);
  EXPECT_NEAR(measure::run_width(run("Hi!@", "JetBrains Mono")), 4 * 0.6f * 100, 1e-3);
  EXPECT_NEAR(measure::run_width(run("Hello", "Anton")), 0.72f * 2.34f * 100, 1e-3);
  TextRun bold = run("a");
  // At weight 800 the factor for Inter is 1.14 instead of 1.04.
  bold.weight = 800;
  EXPECT_NEAR(measure::run_width(bold), 1.14f * 0.56f * 100, 1e-3);
  TextRun spaced = run("a b", "Inter", 10);
  spaced.tracking = 0.1f;
  spaced.word_spacing = 0.5f;
  // Word spacing is added once, for the one space. Tracking is added for all three characters, the
  // last included: 3 × 0.1 = 0.3 em. Neither is scaled by the font factor.
  EXPECT_NEAR(measure::run_width(spaced), (0.5f + 1.04f * (0.56f + 0.34f + 0.56f) + 0.3f) * 10,
              1e-4);
  // Each of these characters is one em wide and counts once, although it takes three bytes in
  // UTF-8.
  EXPECT_NEAR(measure::run_width(run("日本")), 2 * 1.04f * 100, 1e-3);
  EXPECT_EQ(measure::run_width(run("")), 0);
}

TEST(LogicMeasure, Wrapping) {
  const float word = measure::run_width(run("aaaa"));
  EXPECT_EQ(measure::estimate_lines(run("aaaa aaaa"), true, word * 1.5f).lines, 2u);
  EXPECT_EQ(measure::estimate_lines(run("aaaa aaaa"), false, word).lines, 1u);
  // A word wider than the line is split inside.
  EXPECT_EQ(measure::estimate_lines(run("aaaa"), true, word / 2).lines, 2u);
  // Five letters at two per line make 2 + 2 + 1, so three lines, and the width reported is that of
  // the widest.
  const auto three = measure::estimate_lines(run("aaaaa"), true, measure::run_width(run("aa")));
  EXPECT_EQ(three.lines, 3u);
  EXPECT_NEAR(three.width, measure::run_width(run("aa")), 1e-3);
  // Line breaks in the text count even with wrapping off, and the one at the end opens an empty
  // third line.
  EXPECT_EQ(measure::estimate_lines(run("a\nb\n"), false, 0).lines, 3u);
  EXPECT_EQ(measure::estimate_lines(run(""), true, 10).lines, 1u);
  // A vast word on a tiny width ends (lines held at the 32-bit limit) instead of looping.
  const auto vast = measure::estimate_lines(run("W", "Inter", 1e30f), true, 1e-30f);
  EXPECT_EQ(vast.lines, std::numeric_limits<std::uint32_t>::max());
}

TEST(LogicMeasure, DefaultFontOfAnEditAndTheMeasurer) {
  const TextRun plain = run("Hello", std::nullopt);
  const float outside = measure::measure_text(plain, false, 0).width;
  EXPECT_NEAR(outside, 243.36f, 1e-3);
  {
    // The scope changes only runs that name no font, and only on the thread that opened it. The
    // named Inter run and the run measured on another thread keep 243.36.
    qm_core::edit::DefaultFontScope scope("Anton");
    EXPECT_NEAR(measure::measure_text(plain, false, 0).width, 0.72f * 2.34f * 100, 1e-3);
    EXPECT_NEAR(measure::measure_text(run("Hello"), false, 0).width, 243.36f, 1e-3);
    float other_thread = 0;
    std::thread([&] { other_thread = measure::measure_text(plain, false, 0).width; }).join();
    EXPECT_NEAR(other_thread, 243.36f, 1e-3);
  }
}

// The measurer is process-wide and set once, so it is installed in a child process only.
void install_twice_then_exit() {
  measure::set_measurer([](const TextRun&, bool, float) { return measure::Measured{7, 1}; });
  measure::set_measurer([](const TextRun&, bool, float) { return measure::Measured{9, 2}; });
  const bool first = measure::measure_text(run("Hello"), true, 5) == measure::Measured{7, 1};
  // The verdict travels as the exit code. _Exit ends the child at once, without running static
  // destructors or exit handlers.
  std::_Exit(first ? 0 : 1);
}

TEST(LogicMeasure, FirstInstalledMeasurerAnswers) {
  EXPECT_EXIT(install_twice_then_exit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace logic_measure_test
