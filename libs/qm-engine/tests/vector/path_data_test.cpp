// The SVG path reader: known path strings read into cubic paths, and every path the writer
// writes read back to the same vertices and controls.
#include <gtest/gtest.h>

#include <cmath>

#include "qm/engine/vector/path_data.hpp"
#include "qm/engine/vector/svg.hpp"

namespace qm_engine::vector {
namespace {

// What a path string should give. Controls are left out; the tests further down check those.
struct Expect {
  std::vector<Vec2> vertices;
  bool closed;
};

// The size checks are fatal because the loops index both lists together; a mismatch leaves this
// helper at once, before reading past an end.
void expect_paths(const std::vector<BezPath>& got, const std::vector<Expect>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].closed, want[i].closed);
    ASSERT_EQ(got[i].vertices.size(), want[i].vertices.size());
    for (std::size_t k = 0; k < got[i].vertices.size(); ++k) {
      EXPECT_NEAR(got[i].vertices[k].x, want[i].vertices[k].x, 1e-4);
      EXPECT_NEAR(got[i].vertices[k].y, want[i].vertices[k].y, 1e-4);
    }
  }
}

TEST(PathData, ReadsCommandsAndStopsAtWhatItCannotRead) {
  // Numbers may touch where the grammar allows it: 1e2-5 is 100 and -5, 1.5.5 is 1.5 and 0.5.
  // Further pairs after M are lines. A command with a broken number adds nothing, and reading ends
  // there with the earlier points kept. A line after Z opens a new path at the closed one's start,
  // (0, 0).
  struct Case {
    const char* d;
    std::vector<Expect> want;
  } cases[] = {
      {"", {}},
      {"M10 20L30 40", {{{{10, 20}, {30, 40}}, false}}},
      {"M0 0 10 0 10 10Z", {{{{0, 0}, {10, 0}, {10, 10}}, true}}},
      {"m10 10 l5 0", {{{{10, 10}, {15, 10}}, false}}},
      {"M0 0A5 5 0 0 1 10 0", {{{{0, 0}, {10, 0}}, false}}},
      {"M0 0L10 0 x 20 0", {{{{0, 0}, {10, 0}}, false}}},
      {"M0 0L10 abc", {{{{0, 0}}, false}}},
      {"M0,0L1e2-5", {{{{0, 0}, {100, -5}}, false}}},
      {"M0 0L1.5.5", {{{{0, 0}, {1.5f, 0.5f}}, false}}},
      {"M0 0L10 10Z L20 0", {{{{0, 0}, {10, 10}}, true}, {{{0, 0}, {20, 0}}, false}}},
      {"M0 0L10 --5", {{{{0, 0}}, false}}},
      {"M5 5h10v10H5V5z", {{{{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}}, true}}},
      {"M0 0a10 10 0 1 0 20 0a10 10 0 1 0 -20 0", {{{{0, 0}, {20, 0}, {0, 0}}, false}}},
      {"M0 0\u00a0L3\u20035", {{{{0, 0}, {3, 5}}, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    expect_paths(parse_path_data(c.d), c.want);
  }
}

TEST(PathData, RaisesQuadraticsAndReflectsControls) {
  const auto q = parse_path_data("M0 0Q10 0 10 10");
  ASSERT_EQ(q.size(), 1u);
  // A quadratic's control is moved two thirds of the way from each end: from (0, 0) towards (10,
  // 0) gives (6.67, 0), from (10, 10) towards (10, 0) gives (10, 3.33).
  EXPECT_EQ(svg_path_data(q[0]), "M0.00 0.00C6.67 0.00 10.00 3.33 10.00 10.00");

  // S after a quadratic has no control to reflect: its first control is the current point.
  const auto qs = parse_path_data("M0 0Q5 5 10 0S20 0 20 10");
  ASSERT_EQ(qs.size(), 1u);
  ASSERT_EQ(qs[0].vertices.size(), 3u);
  EXPECT_NEAR(qs[0].out_controls[1].x, 10, 1e-5);
  EXPECT_NEAR(qs[0].out_controls[1].y, 0, 1e-5);

  // After a C the first control of S is the reflection of the last one.
  const auto cs = parse_path_data("M0 0C0 10 10 10 10 0s10 -10 10 0");
  ASSERT_EQ(cs.size(), 1u);
  // The last control (10, 10) mirrored through the current point (10, 0) gives (10, -10).
  EXPECT_NEAR(cs[0].out_controls[1].x, 10, 1e-5);
  EXPECT_NEAR(cs[0].out_controls[1].y, -10, 1e-5);
  // The lower-case s counts its own control from the current point: (10, 0) + (10, -10) = (20,
  // -10).
  EXPECT_NEAR(cs[0].in_controls[2].x, 20, 1e-5);
  EXPECT_NEAR(cs[0].in_controls[2].y, -10, 1e-5);
}

// The sources mix relative and absolute commands, arcs, smooth curves and several subpaths. The
// writer puts all of them out as absolute cubics, so controls can be compared one by one.
TEST(PathData, ReadsBackWhatTheWriterWrote) {
  const char* sources[] = {
      "M10 20L30 40",
      "M0 0 10 0 10 10Z",
      "m10 10 l5 0 l0 5 z m30 0 h5 v5 h-5 z",
      "M0 80 C30 20 70 20 100 80",
      "M10 10 c5 -8 15 -8 20 0 s15 8 20 0",
      "M0 0 Q50 -40 100 0 T200 0",
      "M0 0 q25 -20 50 0 t50 0",
      "M20 50 A30 30 0 1 1 80 50 A30 30 0 1 1 20 50 Z",
      "M5 5 a10 20 45 0 0 30 -10 l-3.25 7.5e1",
      "M-12.5 -3.75 L1e1 2E1 Z M0 0 L1 1",
  };
  for (const char* d : sources) {
    SCOPED_TRACE(d);
    const auto first = parse_path_data(d);
    // Without this a string that reads as nothing would pass, as two empty lists agree.
    ASSERT_FALSE(first.empty());
    std::string written;
    svg::path_data_all(first, written);
    const auto again = parse_path_data(written);
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(again[i].closed, first[i].closed);
      ASSERT_EQ(again[i].vertices.size(), first[i].vertices.size());
      for (std::size_t k = 0; k < first[i].vertices.size(); ++k) {
        // The writer keeps two decimals, so a value may move by half of the last one, 0.005, and
        // no more.
        EXPECT_NEAR(again[i].vertices[k].x, first[i].vertices[k].x, 0.005);
        EXPECT_NEAR(again[i].vertices[k].y, first[i].vertices[k].y, 0.005);
        EXPECT_NEAR(again[i].in_controls[k].x, first[i].in_controls[k].x, 0.005);
        EXPECT_NEAR(again[i].in_controls[k].y, first[i].in_controls[k].y, 0.005);
        EXPECT_NEAR(again[i].out_controls[k].x, first[i].out_controls[k].x, 0.005);
        EXPECT_NEAR(again[i].out_controls[k].y, first[i].out_controls[k].y, 0.005);
      }
    }
    // Written once more, the text is the same: nothing drifts.
    std::string again_written;
    svg::path_data_all(again, again_written);
    EXPECT_EQ(again_written, written);
  }
}

}  // namespace
}  // namespace qm_engine::vector
