/*
 * Finds the largest face in video frames taken at a fixed interval and reports where it is as
 * fractions of the picture. The converter sends frames scaled to fit 640 × 640; each is copied
 * into the model's input, and the model's nine outputs are decoded into boxes at three grid sizes.
 * One box is kept for each frame, and frames without a face give no sample. The session and the
 * converter both last for the whole loop, and each error inside it stops the converter before
 * returning.
 */
#include "qm/ai/vision/faces.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "total_order.hpp"
#include "qm/ai/vision/frame_pipe.hpp"
#include "qm/ai/vision/onnx_session.hpp"

namespace qm_ai::vision {

// Turns one grid's raw outputs into pixel boxes on the 640 × 640 input. Anchors run row by row, so
// with stride 32 there are 20 columns and anchor 45 is row 2, column 5. With offsets 0.5, 0.5 and
// log sizes 0, 0 its box is 32 × 32 with left 5.5 * 32 - 16 = 160 and top 2.5 * 32 - 16 = 64.
std::vector<FaceBox> decode_face_boxes(int stride, std::span<const float> class_scores,
                                       std::span<const float> object_scores,
                                       std::span<const float> boxes, float threshold) {
  std::vector<FaceBox> out;
  if (stride <= 0) return out;
  const std::size_t columns = static_cast<std::size_t>(640 / stride);
  if (columns == 0) return out;
  const std::size_t anchors = std::min(class_scores.size(), object_scores.size());
  const float s = static_cast<float>(stride);
  for (std::size_t i = 0; i < anchors; ++i) {
    // The geometric mean of the two scores: 0.81 and 0.64 give 0.72, which passes a threshold of
    // 0.7.
    const float score = std::sqrt(std::clamp(class_scores[i], 0.0f, 1.0f) *
                                  std::clamp(object_scores[i], 0.0f, 1.0f));
    if (score < threshold) continue;
    // Each anchor needs four box values; decoding ends at the first passing anchor whose values
    // are not all there.
    if (4 * i + 4 > boxes.size()) break;
    const float row = static_cast<float>(i / columns), column = static_cast<float>(i % columns);
    const float dx = boxes[4 * i], dy = boxes[4 * i + 1], dw = boxes[4 * i + 2],
                dh = boxes[4 * i + 3];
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

// Compares areas, width (index 2) times height (index 3). The current best stays only if its key
// is strictly greater, so of equal areas the last one wins. Taking `first` separately means there
// is always a result.
std::array<float, 5> largest_detection(const std::array<float, 5>& first,
                                       std::span<const std::array<float, 5>> others) {
  std::array<float, 5> best = first;
  for (const auto& box : others)
    if (!(total_order_key(best[2] * best[3]) > total_order_key(box[2] * box[3]))) best = box;
  return best;
}

const ModelFile& face_model_file() {
  // The OpenCV model zoo's YuNet, fixed 640 × 640 input; the digest pins the file itself.
  static constexpr ModelFile file{
      "face_detection_yunet_2023mar.onnx",
      "https://huggingface.co/opencv/face_detection_yunet/resolve/main/"
      "face_detection_yunet_2023mar.onnx",
      232589, "8f2383e4dd3cfbb4553ea8718107fc0423210dc964f9f4280604804ed2552fa4"};
  return file;
}

// An interval of 2 gives "fps=1/2.000", one frame every two seconds. The scale keeps the
// proportions, so 1920 × 1080 becomes 640 × 360 and the rest of the input square must be padded.
std::string face_frame_filter(double interval) {
  return fmt::format("fps=1/{:.3f},scale=640:640:force_original_aspect_ratio=decrease", interval);
}

std::expected<std::vector<FaceSample>, VisionError> find_faces(const std::filesystem::path& video,
                                                               double interval) {
  auto model = ensure_model_file(face_model_file(), nullptr);
  if (!model) return std::unexpected(model.error());
  return find_faces_with_model(*model, video, interval);
}

std::expected<std::vector<FaceSample>, VisionError> find_faces_with_model(
    const std::filesystem::path& model, const std::filesystem::path& video, double interval) {
  constexpr std::size_t side = 640;
  constexpr float threshold = 0.7f;
  // The order matters: the results are read back by position, three for each stride, as cls, obj,
  // bbox. Stride 16 is therefore at indexes 3, 4 and 5.
  static const std::vector<std::string> outputs = [] {
    std::vector<std::string> names;
    for (int stride : {8, 16, 32})
      for (const char* head : {"cls_", "obj_", "bbox_"})
        names.push_back(fmt::format("{}{}", head, stride));
    return names;
  }();
  auto session = onnx::Session::open(model, onnx::session_thread_count());
  if (!session) return std::unexpected(session.error());
  auto converter = Converter::start(
      converter_args({"-i", video.string(), "-vf", face_frame_filter(interval)}, false));
  if (!converter) return std::unexpected(converter.error());

  const std::array<std::int64_t, 4> shape{1, 3, static_cast<std::int64_t>(side),
                                          static_cast<std::int64_t>(side)};
  std::vector<float> input(3 * side * side);
  std::vector<FaceSample> samples;
  std::size_t frames = 0;
  for (;; ++frames) {
    auto read = converter->read_frame("P6", 3);
    if (!read) {
      converter->stop();
      return std::unexpected(read.error());
    }
    // An empty optional is the end of the stream, not an error.
    if (!*read) break;
    const PixelFrame& frame = **read;
    // The buffer is reused, so without this a smaller frame would keep pixels of the one before.
    // The frame sits at the top left, with zeros to its right and below.
    std::fill(input.begin(), input.end(), 0.0f);
    const std::size_t rows = std::min<std::size_t>(frame.height, side),
                      columns = std::min<std::size_t>(frame.width, side);
    for (std::size_t r = 0; r < rows; ++r)
      for (std::size_t c = 0; c < columns; ++c) {
        const unsigned char* px = &frame.pixels[(r * frame.width + c) * 3];
        // The model's input is three whole planes, one after the other, in the order blue, green,
        // red. Values stay in 0 to 255 and are not scaled.
        input[r * side + c] = px[2];                    // blue
        input[side * side + r * side + c] = px[1];      // green
        input[2 * side * side + r * side + c] = px[0];  // red
      }
    auto heads = session->run_outputs("input", shape, input, outputs);
    if (!heads) {
      converter->stop();
      return std::unexpected(heads.error());
    }
    std::vector<std::array<float, 5>> faces;
    for (std::size_t k = 0; k < 3; ++k) {
      const int stride = 8 << k;
      for (const FaceBox& box :
           decode_face_boxes(stride, (*heads)[3 * k].values, (*heads)[3 * k + 1].values,
                             (*heads)[3 * k + 2].values, threshold))
        faces.push_back({box.left, box.top, box.width, box.height, box.score});
    }
    // `continue` still runs `++frames`, so the times of later samples stay right when a frame has
    // no face.
    if (faces.empty() || frame.width == 0 || frame.height == 0) continue;
    const auto face = largest_detection(faces.front(), std::span(faces).subspan(1));
    const float fw = static_cast<float>(frame.width), fh = static_cast<float>(frame.height);
    FaceSample sample;
    sample.time = static_cast<double>(frames) * interval;
    // Divided by the frame's own size, not by 640, because the padding isn't part of the picture:
    // in a 640 × 360 frame a center at y = 180 gives 0.5. Boxes can reach past the edges, hence
    // the limits.
    sample.center_x = std::min(std::max((face[0] + face[2] / 2) / fw, 0.0f), 1.0f);
    sample.center_y = std::min(std::max((face[1] + face[3] / 2) / fh, 0.0f), 1.0f);
    sample.width = std::min(face[2] / fw, 1.0f);
    sample.height = std::min(face[3] / fh, 1.0f);
    samples.push_back(sample);
  }
  converter->wait();
  // No frames at all is an error; frames without faces give an empty list.
  if (frames == 0) return std::unexpected(message("couldn't read the video"));
  return samples;
}

}  // namespace qm_ai::vision
