// Picture tags on the device: the built-in class names, the centre square, the soft-max and the
// tag choice, and pictures tagged through the real ONNX Runtime with a tiny classifier the test
// writes (make-tag-test-model.py: classes 0, 1 and 2 answer to red, green and blue).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "qm/ai/vision/tags.hpp"

namespace {

namespace fs = std::filesystem;
namespace t = qm_ai::tags_onnx;

TEST(PictureTags, TheModelFileAndTheBuiltInKinds) {
  const auto& file = t::tag_model_file();
  EXPECT_EQ(file.file_name, "mobilenetv2-12.onnx");
  EXPECT_EQ(file.size, 13964571u);
  ASSERT_TRUE(file.sha256);
  // A SHA-256 is 32 bytes, so 64 hex digits. Only the length is checked here, not the digits.
  EXPECT_EQ(file.sha256->size(), 64u);
  EXPECT_NE(
      file.url.find(
          "/4c46cd00fbdb7cd30b6c1c17ab54f2e1f4f7b177/validated/vision/classification/mobilenet/"),
      std::string_view::npos);
  const std::string_view labels = t::label_text();
  EXPECT_TRUE(labels.starts_with("tench\ngoldfish\ngreat white shark\n"));
  EXPECT_TRUE(labels.ends_with("\ntoilet tissue\n"));
  std::vector<std::string_view> lines;
  // The text closes its last line with a newline, as checked above: there end + 1 equals the size,
  // which stops the loop without adding an empty last line.
  for (std::size_t at = 0; at < labels.size();) {
    const std::size_t end = labels.find('\n', at);
    lines.push_back(labels.substr(at, end - at));
    at = end + 1;
  }
  // This stops the test on a wrong count, because the lines below are indexed as far as 639.
  ASSERT_EQ(lines.size(), 1000u);
  // A line's position is its class number, so names that occur twice must both stay. Dropping the
  // second crane as a duplicate would shift every later label by one class.
  EXPECT_EQ(lines[134], "crane");
  EXPECT_EQ(lines[517], "crane");
  EXPECT_EQ(lines[638], "maillot");
  EXPECT_EQ(lines[639], "maillot");
  EXPECT_NE(labels.find("\nGerman short-haired pointer\n"), std::string_view::npos);
}

TEST(PictureTags, TheCentreSquareAndTheSoftMax) {
  // The shorter side becomes the square's side and the rest is split evenly: (1920 - 1080) / 2 =
  // 420 from the left, or from the top when the picture stands upright.
  EXPECT_EQ(t::centre_square(1920, 1080), (t::Square{420, 0, 1080}));
  EXPECT_EQ(t::centre_square(1080, 1920), (t::Square{0, 420, 1080}));
  EXPECT_EQ(t::centre_square(0, 5), (t::Square{0, 2, 1}));  // only reached by frames with no pixels
  // The exponentials are e, e and 2e, so the shares are 1/4, 1/4 and 2/4 of their sum.
  const std::vector<float> logits{1.0f, 1.0f, std::log(2.0f) + 1.0f};
  const auto p = t::soft_max(logits);
  EXPECT_NEAR(p[0], 0.25f, 1e-6);
  EXPECT_NEAR(p[1], 0.25f, 1e-6);
  EXPECT_NEAR(p[2], 0.5f, 1e-6);
  // Large logits don't overflow: the largest is taken off first.
  const std::vector<float> large{1000.0f, 1000.0f};
  // With 1000 taken off, both exponentials are exactly 1 and the halves are exact, so plain
  // equality works. The exponential of 1000 itself would be infinite in a float.
  EXPECT_EQ(t::soft_max(large), (std::vector<float>{0.5f, 0.5f}));
}

struct TaggedPictures : ::testing::Test {
  // The process number keeps test programs that run at the same time out of each other's folder,
  // which TearDown deletes whole.
  fs::path dir = fs::temp_directory_path() / ("qm-tags-" + std::to_string(getpid()));
  void SetUp() override {
    fs::create_directories(dir);
    setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);  // the runtime the fixture fetched
  }
  void TearDown() override { fs::remove_all(dir); }
  // Writes a classifier with `classes` outputs and returns its path. The path goes to the shell
  // unquoted, so the folder and the name must hold no spaces. A failed script is reported with
  // EXPECT because ASSERT can't return from a function that has a value.
  fs::path model(const std::string& name, int classes, bool no_input = false) {
    const fs::path out = dir / name;
    const std::string command = "python3 " QM_TEST_SOURCE_DIR "/make-tag-test-model.py " +
                                out.string() + " " + std::to_string(classes) +
                                (no_input ? " no-input" : "");
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }
  static std::vector<unsigned char> filled(std::uint32_t w, std::uint32_t h, unsigned char r,
                                           unsigned char g, unsigned char b) {
    // Widening the first factor makes the whole product 64-bit where size_t is, instead of
    // multiplying in 32 bits.
    std::vector<unsigned char> px(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < px.size(); i += 3) px[i] = r, px[i + 1] = g, px[i + 2] = b;
    return px;
  }
};

TEST_F(TaggedPictures, ColoursAreTaggedByTheirClassesThroughTheRuntime) {
  auto tagger = t::load_tag_model_at(model("tags.onnx", 1000), t::label_text());
  ASSERT_TRUE(tagger) << qm_ai::vision::error_text(tagger.error());
  struct Case {
    unsigned char r, g, b;
    const char* tag;
  };
  // Classes 0, 1 and 2 carry the first three lines of the label text, so a pure colour must come
  // back under the label at its own position. It takes practically the whole soft-max, hence a
  // single tag with a score of exactly 1.
  for (const Case c : {Case{255, 0, 0, "tench"}, Case{0, 255, 0, "goldfish"},
                       Case{0, 0, 255, "great white shark"}}) {
    SCOPED_TRACE(c.tag);
    auto tags = t::tag_picture(*tagger, 64, 48, filled(64, 48, c.r, c.g, c.b));
    ASSERT_TRUE(tags) << tags.error();
    ASSERT_EQ(tags->size(), 1u);
    EXPECT_EQ((*tags)[0].label, c.tag);
    EXPECT_EQ((*tags)[0].score, 1.0f);
  }
  // Only the centre square counts: red beside it, blue inside it.
  std::vector<unsigned char> wide = filled(300, 100, 255, 0, 0);
  // In a 300 by 100 picture the centre square starts at (300 - 100) / 2 = 100 and is 100 wide,
  // which is exactly the columns painted here.
  for (std::uint32_t y = 0; y < 100; ++y)
    for (std::uint32_t x = 100; x < 200; ++x) {
      unsigned char* px = &wide[(std::size_t{y} * 300 + x) * 3];
      // Green is already 0 in the red picture, so changing red and blue makes the pixel pure blue.
      px[0] = 0, px[2] = 255;
    }
  auto centre = t::tag_picture(*tagger, 300, 100, wide);
  ASSERT_TRUE(centre && !centre->empty());
  EXPECT_EQ((*centre)[0].label, "great white shark");
  // Grey: every class alike, none reaches 0.12.
  auto grey = t::tag_picture(*tagger, 10, 10, filled(10, 10, 128, 128, 128));
  // With 1000 equal classes each share is 0.001. Having no tag is a successful answer with an
  // empty list, not an error.
  ASSERT_TRUE(grey);
  EXPECT_TRUE(grey->empty());
}

TEST_F(TaggedPictures, FrameSizesAnswerSizesAndModelsWithoutAnInput) {
  auto tagger = t::load_tag_model_at(model("tags.onnx", 1000), t::label_text());
  ASSERT_TRUE(tagger);
  const auto red = filled(10, 10, 255, 0, 0);
  // 10 x 10 pixels of three bytes need 300, so this frame is one byte short. The buffer of 400
  // below passes: extra bytes at the end are allowed.
  auto short_frame = t::tag_picture(*tagger, 10, 10, std::span(red).first(299));
  ASSERT_FALSE(short_frame);
  EXPECT_EQ(short_frame.error(), "a frame of the wrong size");
  EXPECT_TRUE(t::tag_picture(*tagger, 10, 10, red));
  std::vector<unsigned char> longer = red;
  longer.resize(400);
  EXPECT_TRUE(t::tag_picture(*tagger, 10, 10, longer));
  auto empty = t::tag_picture(*tagger, 0, 7, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // 65536 x 65536 is 2 to the 32nd, which wraps to 0 in 32 bits, and so would its triple. The
  // needed size has to be worked out in a wider type, or these 300 bytes would look like enough.
  EXPECT_EQ(t::tag_picture(*tagger, 65536, 65536, red).error(), "a frame of the wrong size");

  // A model may give more answers than there are labels, here one more, and still be used. One
  // answer too few is refused, but only when a picture is tagged; the loading succeeds.
  auto more = t::load_tag_model_at(model("more.onnx", 1001), t::label_text());
  ASSERT_TRUE(more);
  auto tagged = t::tag_picture(*more, 10, 10, red);
  ASSERT_TRUE(tagged) << tagged.error();
  EXPECT_EQ((*tagged)[0].label, "tench");
  auto fewer = t::load_tag_model_at(model("fewer.onnx", 999), t::label_text());
  ASSERT_TRUE(fewer);
  EXPECT_EQ(t::tag_picture(*fewer, 10, 10, red).error(), "the model's answer was the wrong size");
  // This model loads as well; the missing input comes to light at the first picture.
  auto blind = t::load_tag_model_at(model("blind.onnx", 1000, true), t::label_text());
  ASSERT_TRUE(blind) << qm_ai::vision::error_text(blind.error());
  EXPECT_EQ(t::tag_picture(*blind, 10, 10, red).error(), "the model has no input");

  // An incomplete label list, unlike a wrong number of answers, is already refused at loading.
  auto short_list = t::load_tag_model_at(model("tags.onnx", 1000), "tench\ngoldfish\n");
  ASSERT_FALSE(short_list);
  EXPECT_EQ(qm_ai::vision::error_text(short_list.error()), "the kinds list is incomplete");
}

}  // namespace
