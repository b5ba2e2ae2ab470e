// Picture tags on this computer: up to eight short English words for what a picture shows, each
// with a score from 0 to 1, from the MobileNetV2 ImageNet classifier run by ONNX Runtime. No key
// and no upload; the model is fetched once into the models folder and checked by its digest.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/ai/collection.hpp"
#include "qm/ai/vision/models.hpp"
#include "qm/ai/vision/onnx_session.hpp"
#include "qm/ai/vision/vision_error.hpp"

namespace qm_ai::tags_onnx {

// The classifier's file in the models folder, at a pinned revision, with its digest.
const ModelFile& tag_model_file();
// The built-in class names, one a line in class order.
std::string_view label_text();

struct TagModel {
  onnx::Session session;
  std::vector<std::string_view> labels;  // views into label_text()
};

// Whether the model file is in the models folder (nothing is fetched or checked here).
bool tag_model_installed();
// Tests aim the tagger at a model of their own (the real file is digest-checked); none resets.
void set_tag_model_for_tests(std::optional<std::filesystem::path> model);

// Fetches the model when missing, splits the labels ("the kinds list is incomplete" unless
// there are 1000) and opens the session with 2 threads.
std::expected<TagModel, vision::VisionError> load_tag_model();
// The same on a model file already at hand, with these labels.
std::expected<TagModel, vision::VisionError> load_tag_model_at(const std::filesystem::path& model,
                                                               std::string_view labels);

// The tags of an RGB picture (three bytes a pixel, rows from the top, no padding), best first:
// the centre square resized to 224 × 224, ImageNet-normalised, classified; classes of at least
// 0.12 among the best eight.
std::expected<std::vector<PictureTag>, std::string> tag_picture(TagModel& model,
                                                                std::uint32_t width,
                                                                std::uint32_t height,
                                                                std::span<const unsigned char> rgb);

// The pure steps: the centre square's left, top and side; and the soft-max of the logits.
struct Square {
  std::uint32_t left = 0, top = 0, side = 1;
  bool operator==(const Square&) const = default;
};
Square centre_square(std::uint32_t width, std::uint32_t height);
std::vector<float> soft_max(std::span<const float> logits);

}  // namespace qm_ai::tags_onnx
