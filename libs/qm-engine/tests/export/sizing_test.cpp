/*
 * Checks, without rendering anything, how the size, file type and picture placement of an export
 * are worked out and how engine names are read. A size request and an aspect go into output_size,
 * which gives back either a size with even sides or an error text to show. Most checks are rows of
 * a table run in a loop, with the row's label added to a failure message. The tests share no
 * state, so they can run in any order.
 */
#include "qm/engine/export/sizing.hpp"

#include <gtest/gtest.h>

namespace qm_engine::export_ {
namespace {

TEST(ExportSizing, CanvasKeeps1080OnTheShortSide) {
  struct Case {
    Aspect aspect;
    Size size;
  };
  // The short side is fixed and the long one follows the ratio: 7:3 gives 1080 × 7 / 3 = 2520
  // wide, and 3:7 gives 2520 high.
  for (const Case& c :
       {Case{Aspect::wide(), {1920, 1080}}, Case{Aspect::tall(), {1080, 1920}},
        Case{Aspect::square(), {1080, 1080}}, Case{Aspect::portrait(), {1080, 1350}},
        Case{Aspect::custom(7, 3), {2520, 1080}}, Case{Aspect::custom(3, 7), {1080, 2520}},
        Case{Aspect::custom(2, 3), {1080, 1620}}}) {
    EXPECT_EQ(canvas_size(c.aspect), c.size) << c.aspect.fmt();
  }
}

TEST(ExportSizing, OutputSizesAreEvenAndBounded) {
  using W = std::optional<std::uint32_t>;
  struct Case {
    const char* name;
    // Width, height, then the match flag. An empty side is worked out from the aspect, which is
    // not the same as W{0}: an explicit zero is refused.
    SizeRequest request;
    Aspect aspect;
    std::optional<Size> size;  // none: refused
  };
  // With the match flag, the smaller given side becomes the short side, at least 2, and odd
  // results go up to even: 721 at 16:9 gives 1281.8, so 1282, beside 722. The long side comes from
  // 721, not from the rounded 722, which would give 1284. Without the flag, odd sides go down
  // instead, so 1001 x 501 becomes 1000 x 500.
  const Case cases[] = {
      {"match width 721", {W{721}, {}, true}, Aspect::wide(), Size{1282, 722}},
      {"match width 1 clamps", {W{1}, {}, true}, Aspect::wide(), Size{4, 2}},
      {"match nothing", {{}, {}, true}, Aspect::wide(), Size{1920, 1080}},
      {"match smaller of both", {W{720}, W{480}, true}, Aspect::tall(), Size{480, 854}},
      {"match height only", {{}, W{720}, true}, Aspect::wide(), Size{1280, 720}},
      {"match tall", {W{721}, {}, true}, Aspect::tall(), Size{722, 1282}},
      {"match portrait", {W{721}, {}, true}, Aspect::portrait(), Size{722, 902}},
      {"match square", {W{721}, {}, true}, Aspect::square(), Size{722, 722}},
      {"match wide custom", {W{721}, {}, true}, Aspect::custom(7, 3), Size{1682, 722}},
      {"match tall custom", {W{721}, {}, true}, Aspect::custom(3, 7), Size{722, 1682}},
      {"width follows tall aspect", {W{1080}, {}, false}, Aspect::tall(), Size{1080, 1920}},
      {"match huge short side", {W{16384}, {}, true}, Aspect::wide(), std::nullopt},
      {"both sides rounded down", {W{1001}, W{501}, false}, Aspect::wide(), Size{1000, 500}},
      {"width follows aspect", {W{1280}, {}, false}, Aspect::wide(), Size{1280, 720}},
      {"width zero", {W{0}, {}, false}, Aspect::wide(), std::nullopt},
      {"width one", {W{1}, W{1}, false}, Aspect::wide(), std::nullopt},
      {"tall custom from width", {W{3840}, {}, false}, Aspect::custom(1, 10), std::nullopt},
      {"largest allowed", {W{8192}, W{8192}, false}, Aspect::wide(), Size{8192, 8192}},
      {"one past largest", {W{8194}, W{100}, false}, Aspect::wide(), std::nullopt},
      {"canvas too tall", {}, Aspect::custom(1, 10), std::nullopt},
      {"canvas", {}, Aspect::portrait(), Size{1080, 1350}},
  };
  for (const Case& c : cases) {
    const auto got = output_size(c.request, c.aspect);
    if (c.size) {
      // The streamed error() is evaluated only when the assertion fails, so it is not called on a
      // result that holds a size.
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
      EXPECT_EQ(*got, *c.size) << c.name;
    } else {
      // Has to stop the test here, because the next line reads error(), which is valid only on a
      // refused size.
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_NE(got.error().find("from 2 to 8192 pixels"), std::string::npos) << got.error();
    }
  }
  // Pins the whole sentence. It names the derived size, 3840 × 10 = 38400 high, not just the width
  // that was asked for.
  EXPECT_EQ(output_size({std::uint32_t{3840}, {}, false}, Aspect::custom(1, 10)).error(),
            "the export size 3840 x 38400 is not allowed: each side must be from 2 to 8192 pixels");
}

TEST(ExportSizing, FileKindsAndFitRect) {
  EXPECT_EQ(file_kind("mov_alpha"), (FileKind{"mov", AnimatedKind::none, true}));
  EXPECT_EQ(file_kind("gif"), (FileKind{"gif", AnimatedKind::gif, false}));
  EXPECT_EQ(file_kind("webp"), (FileKind{"webp", AnimatedKind::webp, false}));
  EXPECT_EQ(file_kind("lottie").extension, "json");
  EXPECT_EQ(file_kind("webm").extension, "webm");
  // Unknown names and a missing name both fall back to mp4 rather than failing.
  EXPECT_EQ(file_kind("avi").extension, "mp4");
  EXPECT_EQ(file_kind(std::nullopt).extension, "mp4");

  using R = std::array<double, 4>;
  // The result is x, y, width and height as fractions of the first size. A smaller picture is
  // centred and not enlarged: 960 of 1920 is 0.5 wide, leaving 0.25 on each side.
  EXPECT_EQ(fit_rect(1920, 1080, 960, 540), (R{0.25, 0.25, 0.5, 0.5}));
  EXPECT_EQ(fit_rect(1920, 1080, 3840, 2160), (R{0, 0, 1, 1}));
  // A side of 1 pixel gives the full rectangle instead of a fitted one.
  EXPECT_EQ(fit_rect(1920, 1080, 1, 500), (R{0, 0, 1, 1}));
  // The scale is 1000 / 2000 = 0.5, so the width is 250 of 1000 and x is (1 − 0.25) / 2 = 0.375.
  const R tall = fit_rect(1000, 1000, 500, 2000);  // scaled to the height
  EXPECT_DOUBLE_EQ(tall[3], 1.0);
  EXPECT_DOUBLE_EQ(tall[2], 0.25);
  EXPECT_DOUBLE_EQ(tall[0], 0.375);
}

TEST(ExportSizing, EngineNamesAreReadExactly) {
  const struct {
    std::string_view name;
    std::optional<SpeechEngine> speech;
    std::optional<VoiceEngine> voice;
  } cases[] = {
      {"on_device", SpeechEngine::on_device, std::nullopt},
      {"elevenlabs", SpeechEngine::elevenlabs, VoiceEngine::elevenlabs},
      {"groq", SpeechEngine::groq, std::nullopt},
      {"whisper", SpeechEngine::whisper, std::nullopt},
      {"system", std::nullopt, VoiceEngine::system},
      {"", std::nullopt, std::nullopt},
      {"Whisper", std::nullopt, std::nullopt},
      {"system ", std::nullopt, std::nullopt},
      {"on-device", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(speech_engine(c.name), c.speech);
    EXPECT_EQ(voice_engine(c.name), c.voice);
  }
  // The numeric values are pinned too, so reordering the enumerators or inserting one before these
  // fails here.
  EXPECT_EQ(static_cast<int>(SpeechEngine::whisper), 3);
  EXPECT_EQ(static_cast<int>(VoiceEngine::elevenlabs), 1);
}

}  // namespace
}  // namespace qm_engine::export_
