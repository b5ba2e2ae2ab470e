// The pure steps of face finding: decoding one stride of the detector's output, and keeping the
// largest face of a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "qm/ai/vision/faces.hpp"

namespace {

namespace v = qm_ai::vision;
using Box = std::array<float, 5>;

TEST(Faces, DecodingOneStride) {
  // Stride 32: a grid of 20 columns. Anchor 21 is row 1, column 1.
  std::vector<float> cls(22, 0.0f), obj(22, 1.0f), boxes(22 * 4, 0.0f);
  cls[21] = 0.81f;
  boxes[84] = 0.5f, boxes[85] = 0.5f, boxes[86] = 0.0f, boxes[87] = std::log(2.0f);
  cls[3] = 1.5f, obj[3] = 0.25f;  // clamped to 1 × 0.25: scores 0.5
  auto found = v::decode_face_boxes(32, cls, obj, boxes, 0.6f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FLOAT_EQ(found[0].score, 0.9f);
  EXPECT_FLOAT_EQ(found[0].width, 32.0f);
  EXPECT_FLOAT_EQ(found[0].height, 64.0f);
  EXPECT_FLOAT_EQ(found[0].left, 1.5f * 32 - 16);
  EXPECT_FLOAT_EQ(found[0].top, 1.5f * 32 - 32);
  EXPECT_EQ(v::decode_face_boxes(32, cls, obj, boxes, 0.4f).size(), 2u);
  // Box values that end before anchor 21's: decoding stops there.
  boxes.resize(84);
  EXPECT_EQ(v::decode_face_boxes(32, cls, obj, boxes, 0.4f).size(), 1u);
  // Only anchors both score lists hold are read.
  obj.resize(10);
  EXPECT_EQ(v::decode_face_boxes(32, cls, obj, boxes, 0.4f).size(), 1u);
}

TEST(Faces, TheLargestFaceOfAFrame) {
  const Box a{0, 0, 4, 10, 1}, b{1, 0, 9, 10, 2}, c{2, 0, 10, 9, 3};
  EXPECT_EQ(v::largest_detection(a, {}), a);
  const std::vector<Box> later{b, c};
  EXPECT_EQ(v::largest_detection(a, later), c);  // 40, 90, 90: the later of equal areas
  const std::vector<Box> smaller{a};
  EXPECT_EQ(v::largest_detection(b, smaller), b);  // 90, 40
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Box positive_nan{3, 0, nan, 1, 4}, negative_nan{4, 0, -nan, 1, 5};
  const std::vector<Box> with_nan{positive_nan, b};
  EXPECT_EQ(v::largest_detection(a, with_nan)[4], 4.0f);  // a positive NaN beats every area
  const std::vector<Box> with_negative{negative_nan};
  EXPECT_EQ(v::largest_detection(a, with_negative)[4], 1.0f);
}

}  // namespace
