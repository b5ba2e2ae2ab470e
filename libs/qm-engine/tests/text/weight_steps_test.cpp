// Snapping a requested weight to the nearest face of its family, one face at a time, and a
// glyph's outline placed at its pen position.
#include "text/outline_path.hpp"
#include "text/weight_steps.hpp"

#include <gtest/gtest.h>

#include <type_traits>
#include <variant>
#include <vector>

namespace {

namespace txt = qm_engine::text;

txt::FaceRecord face(std::vector<std::string> families, std::uint16_t weight) {
  txt::FaceRecord f;
  f.families = std::move(families);
  f.weight = weight;
  return f;
}

TEST(WeightSteps, TheNearestFaceOfTheFamilyWinsAndTiesKeepTheEarlier) {
  const txt::WeightBest start{200, 700};  // a first face at 700 for a request of 500
  struct Case {
    txt::FaceRecord face;
    txt::WeightBest best;
  };
  const Case cases[] = {
      {face({"Inter"}, 400), {100, 400}},
      {face({"Other", "INTER"}, 600), {100, 600}},  // any of its names, ASCII case ignored
      {face({"Inter"}, 300), start},                  // a tie keeps the earlier face
      {face({"Inter "}, 500), start},                 // same length only
      {face({"Ïnter"}, 500), start},                  // other bytes exactly
      {face({}, 500), start},
      {face({"Inter"}, 500), {0, 500}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(txt::closest_weight(c.face, "inter", 500, start), c.best)
        << (c.face.families.empty() ? "(none)" : c.face.families.front()) << " " << c.face.weight;
  EXPECT_EQ(txt::weight_distance(100, 900), 800);
  EXPECT_EQ(txt::weight_distance(900, 100), 800);
}

TEST(OutlineSteps, AnOutlineIsPlacedAtThePenWithYTurnedDown) {
  using namespace qm_engine::text;
  const std::vector<PathSegment> outline{MoveTo{{0, 0}}, LineTo{{10, 20}}, QuadTo{{1, 2}, {3, 4}},
                                         CubicTo{{5, 6}, {7, 8}, {9, -10}}, Close{}};
  const std::vector<PathSegment> placed{MoveTo{{100, 50}}, LineTo{{110, 30}},
                                        QuadTo{{101, 48}, {103, 46}},
                                        CubicTo{{105, 44}, {107, 42}, {109, 60}}, Close{}};
  const auto path = outline_to_path(outline, 100, 50);
  ASSERT_EQ(path.size(), placed.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    ASSERT_EQ(path[i].index(), placed[i].index()) << i;
    std::visit(
        [&](const auto& got) {
          using T = std::decay_t<decltype(got)>;
          const T& want = std::get<T>(placed[i]);
          if constexpr (std::is_same_v<T, MoveTo> || std::is_same_v<T, LineTo>) {
            EXPECT_EQ(got.p, want.p);
          } else if constexpr (std::is_same_v<T, QuadTo>) {
            EXPECT_TRUE(got.c == want.c && got.p == want.p);
          } else if constexpr (std::is_same_v<T, CubicTo>) {
            EXPECT_TRUE(got.c1 == want.c1 && got.c2 == want.c2 && got.p == want.p);
          }
        },
        path[i]);
  }
  EXPECT_TRUE(outline_to_path({}, 1, 1).empty());
}

}  // namespace
