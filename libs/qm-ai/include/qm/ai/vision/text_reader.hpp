// Reading the lines of text in a grey picture on the device, with a PP-OCR text detector and
// line recogniser run by ONNX Runtime. Boxes are fractions of the picture.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/ai/vision/models.hpp"
#include "qm/ai/vision/onnx_session.hpp"
#include "qm/ai/vision/vision_error.hpp"

namespace qm_ai::vision {

struct Box {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

struct TextWord {
  Box box;
  std::uint64_t start = 0, end = 0;  // byte offsets in the line's text
  bool operator==(const TextWord&) const = default;
};

struct TextLine {
  std::string text;
  std::vector<TextWord> words;
  Box box;
  bool operator==(const TextLine&) const = default;
};

// The three files of the reader in the models folder.
const ModelFile& text_detector_model();
const ModelFile& text_recogniser_model();
const ModelFile& text_letters_model();

// Letter list from a recogniser's YAML configuration ("  character_dict:" then "  - x" items).
std::vector<char32_t> read_letter_list(std::string_view config);
// Letter list from a plain list, one letter per line.
std::vector<char32_t> read_letter_lines(std::string_view text);

// A detector box in map pixels.
struct MapBox {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const MapBox&) const = default;
};
std::vector<MapBox> find_text_boxes(std::span<const float> map, std::uint32_t width,
                                    std::uint32_t height, float pixel_threshold,
                                    float box_threshold, float expansion);

struct Letter {
  std::uint64_t step = 0;
  char32_t code = 0;
  bool operator==(const Letter&) const = default;
};
struct Letters {
  std::vector<Letter> letters;
  float mean_score = 0;
};
Letters decode_letter_steps(std::span<const float> scores, std::size_t classes,
                            std::span<const char32_t> letters);

// The detector's input size for a picture: sides in multiples of 32, the longer at most 1920.
std::pair<std::uint32_t, std::uint32_t> detector_size(std::uint32_t width, std::uint32_t height);

// A grey picture resized with a triangle filter whose support widens with the reduction, first
// to the new height, then to the new width.
std::vector<float> resize_grey(std::span<const unsigned char> pixels, std::uint32_t width,
                               std::uint32_t height, std::uint32_t stride, std::uint32_t to_width,
                               std::uint32_t to_height);

// The line text and its words from the letters a recogniser emitted over `steps` steps for a
// crop at (x0, y0) of cw × ch pixels in a pw × ph picture. An empty line has no words.
TextLine build_line(std::span<const Letter> letters, std::size_t steps, std::uint32_t x0,
                    std::uint32_t y0, std::uint32_t cw, std::uint32_t ch, std::uint32_t pw,
                    std::uint32_t ph);

class TextReader {
 public:
  static std::expected<TextReader, VisionError> load(const Progress& progress);
  // Lines of a grey picture (one byte per pixel), in reading order.
  std::expected<std::vector<TextLine>, VisionError> read_text(
      std::uint32_t width, std::uint32_t height, std::span<const unsigned char> pixels);

 private:
  TextReader(onnx::Session detector, onnx::Session recogniser, std::vector<char32_t> letters)
      : detector_(std::move(detector)),
        recogniser_(std::move(recogniser)),
        letters_(std::move(letters)) {}
  onnx::Session detector_;
  onnx::Session recogniser_;
  std::vector<char32_t> letters_;
};

}  // namespace qm_ai::vision
