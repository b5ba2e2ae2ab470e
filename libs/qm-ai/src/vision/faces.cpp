#include "qm/ai/vision/faces.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace qm_ai::vision {

std::vector<FaceBox> decode_face_boxes(int stride, std::span<const float> class_scores,
                                       std::span<const float> object_scores, std::span<const float> boxes,
                                       float threshold) {
  std::vector<FaceBox> out;
  if (stride <= 0) return out;
  const std::size_t columns = static_cast<std::size_t>(640 / stride);
  if (columns == 0) return out;
  const std::size_t anchors = std::min(class_scores.size(), object_scores.size());
  const float s = static_cast<float>(stride);
  for (std::size_t i = 0; i < anchors; ++i) {
    const float score =
        std::sqrt(std::clamp(class_scores[i], 0.0f, 1.0f) * std::clamp(object_scores[i], 0.0f, 1.0f));
    if (score < threshold) continue;
    if (4 * i + 4 > boxes.size()) break;
    const float row = static_cast<float>(i / columns), column = static_cast<float>(i % columns);
    const float dx = boxes[4 * i], dy = boxes[4 * i + 1], dw = boxes[4 * i + 2], dh = boxes[4 * i + 3];
    FaceBox box;
    box.width = std::exp(dw) * s;
    box.height = std::exp(dh) * s;
    box.left = (column + dx) * s - box.width / 2;
    box.top = (row + dy) * s - box.height / 2;
    box.score = score;
    out.push_back(box);
  }
  return out;
}

namespace {
// The IEEE 754 total order as a signed integer key.
std::int32_t total_order_key(float f) {
  const auto bits = std::bit_cast<std::int32_t>(f);
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}
}  // namespace

std::array<float, 5> largest_detection(const std::array<float, 5>& first, std::span<const std::array<float, 5>> others) {
  std::array<float, 5> best = first;
  for (const auto& box : others)
    if (!(total_order_key(best[2] * best[3]) > total_order_key(box[2] * box[3]))) best = box;
  return best;
}

}  // namespace qm_ai::vision
