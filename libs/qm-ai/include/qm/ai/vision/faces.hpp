// Face finding on this computer: the most prominent face of a video sampled at an interval, with
// the YuNet face detector, and its pure steps (the face boxes of one stride of the detector's
// output, and the choice of the largest face of a frame).
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "qm/ai/vision/models.hpp"
#include "qm/ai/vision/vision_error.hpp"

namespace qm_ai::vision {

struct FaceBox {
  float left = 0, top = 0, width = 0, height = 0;  // input pixels
  float score = 0;
  bool operator==(const FaceBox&) const = default;
};

// One stride of a detector run on a 640 × 640 input: anchor i scores sqrt(class × object), both
// clamped to 0..1; boxes below `threshold` are skipped. Decoding stops at the first anchor whose
// four box values lie past the end of `boxes`.
std::vector<FaceBox> decode_face_boxes(int stride, std::span<const float> class_scores,
                                       std::span<const float> object_scores,
                                       std::span<const float> boxes, float threshold);

// Of left, top, width, height and a fifth value: the box of the largest width × height under
// the total order of floats; of equal areas the later one.
std::array<float, 5> largest_detection(const std::array<float, 5>& first,
                                       std::span<const std::array<float, 5>> others);

// The face of one sampled frame: `time` in seconds from the video's start (frame number ×
// interval), the box's centre (held to 0..1) and size (at most 1) as fractions of the frame.
struct FaceSample {
  double time = 0;
  float center_x = 0, center_y = 0, width = 0, height = 0;
  bool operator==(const FaceSample&) const = default;
};

// The detector's file in the models folder (YuNet 2023mar, MIT), with its pinned digest.
const ModelFile& face_model_file();

// The converter's filter for one frame every `interval` seconds, fitted inside 640 × 640.
std::string face_frame_filter(double interval);

// The most prominent face of every frame sampled each `interval` seconds, in time order; frames
// without a face give none. The model is fetched into the models folder on first use. A video
// that gives no frame at all fails with "couldn't read the video".
std::expected<std::vector<FaceSample>, VisionError> find_faces(const std::filesystem::path& video,
                                                               double interval);
// The same with the detector at `model` (a file with the same input and outputs).
std::expected<std::vector<FaceSample>, VisionError> find_faces_with_model(
    const std::filesystem::path& model, const std::filesystem::path& video, double interval);

}  // namespace qm_ai::vision
