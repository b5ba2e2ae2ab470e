// Face finding: decoding one stride of the detector's output, keeping the largest face of a
// frame, and whole videos read through the converter and the real ONNX Runtime with a tiny
// detector the test writes (its "face" is a pure blue 32 × 32 cell; see make-face-test-model.py).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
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

TEST(Faces, TheModelFileAndTheConverterFilter) {
  const auto& file = v::face_model_file();
  EXPECT_EQ(file.file_name, "face_detection_yunet_2023mar.onnx");
  EXPECT_EQ(file.size, 232589u);
  ASSERT_TRUE(file.sha256);
  EXPECT_EQ(file.sha256->size(), 64u);
  EXPECT_EQ(v::face_frame_filter(0.25),
            "fps=1/0.250,scale=640:640:force_original_aspect_ratio=decrease");
  EXPECT_EQ(v::face_frame_filter(1.0 / 3),
            "fps=1/0.333,scale=640:640:force_original_aspect_ratio=decrease");
}

namespace fs = std::filesystem;

struct FacesInVideo : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qm-faces-" + std::to_string(getpid()));
  fs::path model = dir / "faces.onnx";
  void SetUp() override {
    fs::create_directories(dir);
    setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);
    ASSERT_EQ(
        std::system(
            ("python3 " QM_TEST_SOURCE_DIR "/make-face-test-model.py " + model.string()).c_str()),
        0);
  }
  void TearDown() override { fs::remove_all(dir); }
  // A lossless 1280 × 720 video of `seconds` at 20 frames a second over black, with `boxes`
  // (ffmpeg drawbox options) drawn on it.
  fs::path video(const std::string& name, double seconds, const std::vector<std::string>& boxes) {
    std::string filter = "format=bgr0";
    for (const auto& box : boxes) filter += ",drawbox=" + box + ":t=fill";
    const fs::path out = dir / name;
    const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=black:s=1280x720:r=20:d=" +
                                std::to_string(seconds) + " -vf \"" + filter + "\" -c:v ffv1 " +
                                out.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }
};

TEST_F(FacesInVideo, TheLargestBlueCellOfEachSampledFrame) {
  // Scaled to 640 × 360: the blue square covers the cell at column 10, row 5 of stride 32 for the
  // first 0.4 s, nothing at 0.5 s, and the cell at column 2, row 9 from 0.7 s. A red square
  // beside it is no face (the planes go in blue, green, red order).
  const auto file = video(
      "moves.mkv", 0.9,
      {"x=640:y=320:w=64:h=64:c=0x0000FF:enable='lt(t,0.4)'",
       "x=128:y=576:w=64:h=64:c=0x0000FF:enable='gte(t,0.7)'", "x=896:y=64:w=64:h=64:c=0xFF0000"});
  auto found = v::find_faces_with_model(model, file, 0.25);
  ASSERT_TRUE(found) << v::error_text(found.error());
  ASSERT_EQ(found->size(), 3u);
  // The box of a stride-32 anchor is 32 wide and centred on the cell's top-left corner; the
  // fractions are of the 640 × 360 frame.
  struct Expected {
    double time;
    float x, y;
  };
  const Expected expected[] = {{0.0, 320.0f / 640, 160.0f / 360},
                               {0.25, 320.0f / 640, 160.0f / 360},
                               {0.75, 64.0f / 640, 288.0f / 360}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& face = (*found)[i];
    EXPECT_DOUBLE_EQ(face.time, expected[i].time);
    EXPECT_NEAR(face.center_x, expected[i].x, 1e-5);
    EXPECT_NEAR(face.center_y, expected[i].y, 1e-5);
    EXPECT_NEAR(face.width, 32.0f / 640, 1e-6);
    EXPECT_NEAR(face.height, 32.0f / 360, 1e-6);
  }
}

TEST_F(FacesInVideo, ACellAtTheFrameEdgeAndFramesWithoutFaces) {
  // The top-left cell's box reaches past the frame's top and left: its centre is the corner, 0.
  const auto corner = video("corner.mkv", 0.2, {"x=0:y=0:w=64:h=64:c=0x0000FF"});
  auto found = v::find_faces_with_model(model, corner, 0.25);
  ASSERT_TRUE(found) << v::error_text(found.error());
  ASSERT_FALSE(found->empty());
  EXPECT_EQ((*found)[0].center_x, 0.0f);
  EXPECT_EQ((*found)[0].center_y, 0.0f);
  // Frames without a face: a success with no samples.
  auto none = v::find_faces_with_model(model, video("empty.mkv", 0.5, {}), 0.25);
  ASSERT_TRUE(none) << v::error_text(none.error());
  EXPECT_TRUE(none->empty());
}

TEST_F(FacesInVideo, WhatCantBeRead) {
  const auto text = dir / "not-a-video.mp4";
  std::system(("echo hello > " + text.string()).c_str());
  auto unreadable = v::find_faces_with_model(model, text, 0.25);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(v::error_text(unreadable.error()), "couldn't read the video");
  // Another model (the text detector): the runtime's own text, no samples.
  auto wrong = v::find_faces_with_model(QM_AI_TEST_MODELS "/PP-OCRv4_det.onnx",
                                        video("one.mkv", 0.2, {}), 0.25);
  ASSERT_FALSE(wrong);
  ASSERT_TRUE(std::holds_alternative<v::Message>(wrong.error()));
  EXPECT_FALSE(v::error_text(wrong.error()).empty());
}

}  // namespace
