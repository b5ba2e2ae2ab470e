// Snapping a requested weight to the nearest face of its family, one face at a time.
#include "text/weight_steps.hpp"

#include <gtest/gtest.h>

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

}  // namespace
