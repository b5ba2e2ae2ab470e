// The text reader with the real ONNX Runtime and PP-OCR models: words drawn by the engine's own
// text layout are read back, and their boxes are checked against the ink actually drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include "qm/ai/vision/onnx_session.hpp"
#include "qm/ai/vision/text_reader.hpp"
#include "qm/engine/text/rendered_text.hpp"

namespace {

using namespace qm_ai::vision;

// Declared first in a test, so that the variable is set before anything looks for the runtime or
// the models. The missing-library test points the same variable elsewhere, so a test shouldn't
// count on what an earlier one left.
struct Models {
  Models() { setenv("QM_MODELS", QM_AI_TEST_MODELS, 1); }
};

// A picture of one grey byte per pixel, row by row, with the place of each word's ink. Right and
// bottom are one past the last ink pixel, so right minus left is the width.
struct Drawn {
  std::uint32_t width = 0, height = 0;
  std::vector<unsigned char> grey;
  struct Word {
    std::string text;
    std::uint32_t left, top, right, bottom;  // ink, in pixels
  };
  std::vector<Word> words;
};

// Black words on white, one text layer per line, through the engine's text layout.
Drawn draw_lines(const std::vector<std::string>& lines, float size, std::uint32_t width) {
  auto system = qm_engine::text::new_font_system();
  Drawn d;
  d.width = width;
  // Each line gets twice the letter size, with 20 pixels free above and below: four lines at 48
  // make 4 x 96 + 40 = 424.
  d.height = static_cast<std::uint32_t>(lines.size()) * static_cast<std::uint32_t>(size * 2) + 40;
  d.grey.assign(std::size_t{d.width} * d.height, 255);
  std::uint32_t y = 20;
  for (const auto& text : lines) {
    qm_engine::text::TextSpec spec;
    spec.text = text;
    spec.size = size;
    spec.font = "DejaVu Sans";
    spec.color = {0, 0, 0, 255};
    spec.unit = qm_engine::text::TextUnit::Word;
    spec.auto_width = true;
    auto r = qm_engine::text::render_text(system, spec, false);
    const std::uint32_t x = 24;
    // The second condition in each loop cuts off whatever would fall outside the picture, so an
    // overlong line can't write past the buffer or into the next row.
    for (std::uint32_t row = 0; row < r.height && y + row < d.height; ++row)
      for (std::uint32_t col = 0; col < r.width && x + col < d.width; ++col) {
        // The fourth byte is the opacity. For black on white, 255 minus it is the grey value: full
        // ink gives 0, no ink 255, and the soft edges lie between.
        auto a = r.pixels[(std::size_t{row} * r.width + col) * 4 + 3];
        auto& g = d.grey[std::size_t{y + row} * d.width + x + col];
        g = static_cast<unsigned char>(255 - a);
      }
    std::istringstream split(text);
    std::string word;
    // The layout's rectangles are paired with the words split at spaces, purely by order. This
    // needs one rectangle per word, and the loop stops at whichever runs out first.
    for (std::size_t u = 0; u < r.unit_rects.size() && split >> word; ++u) {
      const auto& rect = r.unit_rects[u];
      // The box starts inside out, left and top at the far edge and right and bottom at 0, so the
      // first ink pixel sets all four sides.
      Drawn::Word w{word, d.width, d.height, 0, 0};
      for (auto row = static_cast<std::uint32_t>(rect[1]);
           row < std::min<float>(rect[1] + rect[3], r.height); ++row)
        for (auto col = static_cast<std::uint32_t>(rect[0]);
             col < std::min<float>(rect[0] + rect[2], r.width); ++col)
          if (r.pixels[(std::size_t{row} * r.width + col) * 4 + 3] > 96) {
            // Pixels with an opacity of 96 or less are left out, so faint edges don't widen the
            // box. The + 1 makes the right and bottom sides exclusive.
            w.left = std::min(w.left, x + col), w.right = std::max(w.right, x + col + 1);
            w.top = std::min(w.top, y + row), w.bottom = std::max(w.bottom, y + row + 1);
          }
      d.words.push_back(w);
    }
    // The same step as in the height above; the two must change together, or the last lines would
    // be cut off.
    y += static_cast<std::uint32_t>(size * 2);
  }
  return d;
}

TEST(TextReader, ReadsDrawnWordsBackWithTheirBoxes) {
  Models models;
  auto reader = TextReader::load({});
  ASSERT_TRUE(reader) << error_text(reader.error());
  const std::vector<std::string> lines = {
      "Quillmont reads these words back from the frame",
      "Invoice 2048 is due on March 31",
      "mail anna.berg@example.com or call 555 0199",
      "Every screen recording keeps its secrets",
  };
  auto drawn = draw_lines(lines, 48, 1400);
  auto read = reader->read_text(drawn.width, drawn.height, drawn.grey);
  ASSERT_TRUE(read) << error_text(read.error());
  // The lines are flattened into words with their boxes. A word is a range of its line's text,
  // from start up to but not including end.
  std::vector<std::pair<std::string, Box>> found;
  for (const auto& line : *read) {
    for (const auto& w : line.words)
      found.emplace_back(line.text.substr(w.start, w.end - w.start), w.box);
  }
  std::size_t matched = 0;
  for (const auto& want : drawn.words) {
    // Words must match to the letter. A match is removed from the list at the end of the round, so
    // a repeated word would have to find a second reading of its own.
    auto it = std::find_if(found.begin(), found.end(),
                           [&](const auto& f) { return f.first == want.text; });
    if (it == found.end()) {
      ADD_FAILURE() << "not read: " << want.text;
      continue;
    }
    ++matched;
    // Boxes come as fractions of the picture, so they are scaled before being compared with ink in
    // pixels: 0.1 of a width of 1400 is 140.
    const float px_left = it->second.x * drawn.width,
                px_right = (it->second.x + it->second.width) * drawn.width;
    const float px_top = it->second.y * drawn.height,
                px_bottom = (it->second.y + it->second.height) * drawn.height;
    EXPECT_NEAR(px_left, want.left, 4.0) << want.text;
    EXPECT_NEAR(px_right, want.right, 4.0) << want.text;
    // A word has its line's height: the ink lies inside it.
    EXPECT_LE(px_top, want.top + 1.0f) << want.text;
    EXPECT_GE(px_bottom, want.bottom - 1.0f) << want.text;
    found.erase(it);
  }
  // A share of 95 percent without division: with the 27 words here, 26 matches give 2600 against
  // 2565. Words not read have already been reported one by one above.
  EXPECT_GE(matched * 100, drawn.words.size() * 95);
}

TEST(TextReader, FrameChecksAndEmptyPictures) {
  Models models;
  auto reader = TextReader::load({});
  ASSERT_TRUE(reader) << error_text(reader.error());
  // The reader takes one byte per pixel, so 100 x 30 needs 3000 and this is 2999. The two bytes
  // added later make it 3001.
  std::vector<unsigned char> px(100 * 30 - 1, 255);
  auto short_frame = reader->read_text(100, 30, px);
  ASSERT_FALSE(short_frame);
  EXPECT_EQ(error_text(short_frame.error()), "a frame of the wrong size");
  px.push_back(255);
  px.push_back(255);  // a longer buffer is fine
  auto blank = reader->read_text(100, 30, px);
  ASSERT_TRUE(blank) << error_text(blank.error());
  EXPECT_TRUE(blank->empty());
  // A picture without pixels needs no bytes and reads as no lines, not as an error.
  auto none = reader->read_text(0, 0, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(OnnxRuntime, AMissingLibrarySaysWhatAndWhere) {
  // This folder is only named, not created, so nothing can be found in it.
  auto empty = std::filesystem::temp_directory_path() / ("no-models-" + std::to_string(getpid()));
  setenv("QM_MODELS", empty.c_str(), 1);
  auto version = qm_ai::onnx::runtime_version();
  ASSERT_FALSE(version);
  auto text = error_text(version.error());
  EXPECT_NE(text.find("ONNX Runtime isn't installed: libonnxruntime.so.1 was not found in"),
            std::string::npos)
      << text;
  // The message must also name the folder searched, which is linux-runtime below the one the
  // variable gives.
  EXPECT_NE(text.find((empty / "linux-runtime").string()), std::string::npos) << text;
  // Found once it is there: a failed look is not kept.
  setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);
  auto found = qm_ai::onnx::runtime_version();
  ASSERT_TRUE(found) << error_text(found.error());
  EXPECT_EQ(*found, "1.20.1");
}

TEST(OnnxRuntime, ABrokenModelAnswersTheRuntimesOwnError) {
  Models models;
  auto bad =
      std::filesystem::temp_directory_path() / ("bad-model-" + std::to_string(getpid()) + ".onnx");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // session opens the file.
  std::ofstream(bad) << "not a model";
  auto session = qm_ai::onnx::Session::open(bad, 2);
  ASSERT_FALSE(session);
  // The wording belongs to the runtime, so the test asks only that there is some.
  EXPECT_FALSE(error_text(session.error()).empty());
  std::filesystem::remove(bad);
}

}  // namespace
