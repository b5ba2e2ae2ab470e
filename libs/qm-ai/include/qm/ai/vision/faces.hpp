// The pure steps of face finding: the face boxes of one stride of a YuNet detector's output, and
// the choice of the largest face of a frame.
#pragma once

#include <array>
#include <span>
#include <vector>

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
                                       std::span<const float> object_scores, std::span<const float> boxes,
                                       float threshold);

// Of left, top, width, height and a fifth value: the box of the largest width × height under
// the total order of floats; of equal areas the later one.
std::array<float, 5> largest_detection(const std::array<float, 5>& first, std::span<const std::array<float, 5>> others);

}  // namespace qm_ai::vision
