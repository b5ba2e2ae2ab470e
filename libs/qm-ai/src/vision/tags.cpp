/*
 * Tags a picture by running an image classifier over its central square. load_tag_model picks the
 * model file, a path set for tests winning over the fetched one, and pairs the session with the
 * labels. tag_picture then crops, resizes and normalises the pixels, runs the session, turns the
 * raw answer into probabilities and passes them, highest first, to tags_from_scores. A class is
 * tied to its label by position alone. The labels are views, so the text given to
 * load_tag_model_at must outlive the model.
 */
#include "qm/ai/vision/tags.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "total_order.hpp"
#include "qm/ai/vision/text_reader.hpp"

namespace qm_ai::tags_onnx {

namespace {

constexpr std::string_view k_labels =
#include "vision/imagenet_labels.inc"
    ;

constexpr std::uint32_t k_side = 224;
constexpr std::size_t k_classes = 1000;

}  // namespace

const ModelFile& tag_model_file() {
  // The ONNX model zoo's MobileNetV2 (opset 12, Apache-2.0) at a fixed revision of its files.
  static constexpr ModelFile file{
      "mobilenetv2-12.onnx",
      "https://media.githubusercontent.com/media/onnx/models/"
      "4c46cd00fbdb7cd30b6c1c17ab54f2e1f4f7b177/validated/"
      "vision/classification/mobilenet/model/mobilenetv2-12.onnx",
      13964571, "c0c3f76d93fa3fd6580652a45618618a220fced18babf65774ed169de0432ad5"};
  return file;
}

std::string_view label_text() { return k_labels; }

namespace {
std::mutex g_test_model_mutex;
std::optional<std::filesystem::path> g_test_model;
// Returns a copy taken under the lock, so a caller can go on using the path while another thread
// swaps the override.
std::optional<std::filesystem::path> test_model() {
  const std::lock_guard lock(g_test_model_mutex);
  return g_test_model;
}
}  // namespace

void set_tag_model_for_tests(std::optional<std::filesystem::path> model) {
  const std::lock_guard lock(g_test_model_mutex);
  g_test_model = std::move(model);
}

// An override counts as installed without a look at the disk, so a wrong test path shows up only
// when the model is loaded. The error_code overload turns a failed lookup into false instead of an
// exception.
bool tag_model_installed() {
  if (test_model()) return true;
  std::error_code ec;
  return std::filesystem::is_regular_file(models_dir() / tag_model_file().file_name, ec);
}

std::expected<TagModel, vision::VisionError> load_tag_model() {
  if (auto model = test_model()) return load_tag_model_at(*model, label_text());
  auto file = ensure_model_file(tag_model_file(), [](float) {});
  if (!file) return std::unexpected(file.error());
  return load_tag_model_at(*file, label_text());
}

// A final newline adds no empty label: "a\nb\n" gives two lines. An empty line in the middle does
// count, which keeps the later labels at their class numbers.
std::expected<TagModel, vision::VisionError> load_tag_model_at(const std::filesystem::path& model,
                                                               std::string_view labels) {
  std::vector<std::string_view> lines;
  while (!labels.empty()) {
    const std::size_t end = labels.find('\n');
    lines.push_back(labels.substr(0, end));
    // The last line has no newline. Without this break, npos + 1 would wrap to 0, nothing would be
    // removed and the loop would never end.
    if (end == std::string_view::npos) break;
    labels.remove_prefix(end + 1);
  }
  if (lines.size() != k_classes)
    return std::unexpected(vision::message("the kinds list is incomplete"));
  auto session = onnx::Session::open(model, 2);
  if (!session) return std::unexpected(session.error());
  return TagModel{std::move(*session), std::move(lines)};
}

// A 640x480 picture gives side 480, left 80 and top 0; an odd remainder rounds down. The side is
// at least 1 even for a zero size.
Square centre_square(std::uint32_t width, std::uint32_t height) {
  Square s;
  s.side = std::max<std::uint32_t>(std::min(width, height), 1);
  s.left = width > s.side ? (width - s.side) / 2 : 0;
  s.top = height > s.side ? (height - s.side) / 2 : 0;
  return s;
}

std::vector<float> soft_max(std::span<const float> logits) {
  float m = std::numeric_limits<float>::lowest();
  for (const float v : logits)
    if (!std::isnan(v) && v > m) m = v;
  std::vector<float> p(logits.size());
  float sum = 0;
  for (std::size_t i = 0; i < logits.size(); ++i) {
    p[i] = std::exp(logits[i] - m);
    sum += p[i];
  }
  // If each power comes out as 0, the sum is 0 too; the floor then gives zeros instead of a
  // division by zero.
  const float divisor = std::max(sum, std::numeric_limits<float>::min());
  for (float& v : p) v /= divisor;
  return p;
}

std::expected<std::vector<PictureTag>, std::string> tag_picture(
    TagModel& model, std::uint32_t width, std::uint32_t height,
    std::span<const unsigned char> rgb) {
  const std::uint64_t pixels =
      std::uint64_t{width} * height;  // two 32-bit factors never overflow 64 bits
  // Dividing the limit by 3 tests the size before pixels * 3 is computed, so that product can't
  // wrap. A longer buffer is accepted.
  if (pixels > std::numeric_limits<std::uint64_t>::max() / 3 || rgb.size() < pixels * 3)
    return std::unexpected(std::string("a frame of the wrong size"));
  if (width == 0 || height == 0) return std::vector<PictureTag>{};

  const Square sq = centre_square(width, height);
  const std::size_t plane = std::size_t{k_side} * k_side;
  std::vector<float> input(plane * 3);
  static constexpr float mean[3] = {0.485f, 0.456f, 0.406f},
                         deviation[3] = {0.229f, 0.224f, 0.225f};
  std::vector<unsigned char> channel(std::size_t{sq.side} * sq.side);
  // resize_grey takes one channel at a time, so the interleaved RGB bytes are pulled apart here
  // and end up as three planes, one after the other.
  for (int c = 0; c < 3; ++c) {
    for (std::uint32_t r = 0; r < sq.side; ++r) {
      const unsigned char* row = rgb.data() + (std::size_t{sq.top + r} * width + sq.left) * 3;
      for (std::uint32_t x = 0; x < sq.side; ++x)
        channel[std::size_t{r} * sq.side + x] = row[x * 3 + c];
    }
    const std::vector<float> small =
        vision::resize_grey(channel, sq.side, sq.side, sq.side, k_side, k_side);
    for (std::size_t i = 0; i < plane; ++i)
      input[c * plane + i] = (small[i] / 255.0f - mean[c]) / deviation[c];
  }
  const auto& input_name = model.session.first_input_name();
  if (!input_name) return std::unexpected(std::string("the model has no input"));
  const std::int64_t shape[] = {1, 3, k_side, k_side};
  auto output = model.session.run(*input_name, shape, input);
  if (!output) return std::unexpected(vision::error_text(output.error()));
  // Extra values are cut off below, but a shorter answer has to stop here because first() needs
  // that many elements.
  if (output->values.size() < model.labels.size())
    return std::unexpected(std::string("the model's answer was the wrong size"));
  const std::vector<float> p =
      soft_max(std::span<const float>(output->values).first(model.labels.size()));
  std::vector<ClassScore> scores(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) scores[i] = ClassScore{i, p[i]};
  // Compares keys because a raw NaN would break the ordering the sort relies on. Being stable, it
  // leaves equal probabilities in class order.
  std::stable_sort(scores.begin(), scores.end(), [](const ClassScore& a, const ClassScore& b) {
    return total_order_key(a.probability) > total_order_key(b.probability);
  });
  return tags_from_scores(scores, 8, 0.12f, model.labels);
}

}  // namespace qm_ai::tags_onnx
