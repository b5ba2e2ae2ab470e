// The media index's frame readings: private lines dropped, kind words drawn from the lines, and
// a video described with its frames read on the device (the real text models, and the AI
// library's tiny tagger standing in for the picture classifier: red is "tench").
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/ai/vision/tags.hpp"
#include "qm/core/model/media/media.hpp"
#include "support/temp_env.hpp"
#include "tools/footage/footage.hpp"
#include "tools/footage/media_index.hpp"

namespace tools_media_index_test {

namespace fs = std::filesystem;
namespace mi = qm_mcp::media_index;
using Lines = std::vector<std::string>;

mi::IndexedReading analyzed(Lines lines, std::vector<std::string> tags = {}) {
  mi::FrameReading r;
  r.lines = std::move(lines);
  for (auto& t : tags) r.tags.push_back({std::move(t), 0.5f});
  r.time = 42;
  return mi::analyze_frame_reading(std::move(r));
}

std::vector<std::string> kinds(Lines lines) { return analyzed(std::move(lines)).tags; }

TEST(MediaIndexReadings, PrivateLinesAreDroppedWholeAndTheRestTrimmed) {
  EXPECT_EQ(mi::keep_public_lines(
                {"   ", "  Pricing  ", "write to ana.silva@example.com today", "Plans"}),
            (Lines{"Pricing", "Plans"}));
  EXPECT_EQ(
      mi::keep_public_lines({"card 4111 1111 1111 1111", "key sk-live-0123456789abcdefghijklmn"}),
      Lines{});
}

TEST(MediaIndexReadings, KindWordsFromTheLines) {
  struct Case {
    const char* what;
    Lines lines;
    std::vector<std::string> want;
  };
  const Lines five_30(5, std::string(30, 'a')), five_31(5, std::string(31, 'a')),
      four_short(4, "ok");
  Lines fourteen(14, "word"), fifteen(15, "word");
  const Case cases[] = {
      {"two code lines are too few", {"int a = 1;", "int b = 2;"}, {"text"}},
      {"one in three is code", {"let x = 1", "hello there", "good morning"}, {"text", "code"}},
      {"two in ten isn't", {"a{", "b}", "c", "d", "e", "f", "g", "h", "i", "j"}, {"text", "ui"}},
      {"five lines of 30", five_30, {"text", "ui"}},
      {"five lines of 31", five_31, {"text"}},
      {"four short lines", four_short, {"text"}},
      {"fourteen lines", fourteen, {"text", "ui"}},
      {"fifteen lines", fifteen, {"text", "ui", "text-heavy"}},
      {"400 characters", {std::string(400, 'x')}, {"text", "text-heavy"}},
      {"four numeric lines", {"$1,200", "Q3 2024", "12k", "45%"}, {"text", "chart"}},
      {"three numeric lines", {"$1,200", "Q3 2024", "Q3 sales"}, {"text"}},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds(c.lines), c.want) << c.what;
}

TEST(MediaIndexReadings, TagsKeepTheirOrderAndKindsAreNotRepeated) {
  EXPECT_EQ(analyzed({"Pricing"}, {"text", "laptop"}).tags,
            (std::vector<std::string>{"text", "laptop"}));
  EXPECT_EQ(analyzed({"Pricing"}, {"Text"}).tags, (std::vector<std::string>{"Text", "text"}));
  // No kept line: the tags without scores, no kind at all.
  const auto none = analyzed({"  ", "mail me: a@b.io"}, {"laptop"});
  EXPECT_EQ(none, (mi::IndexedReading{{}, {"laptop"}, 42}));
  std::vector<mi::FrameReading> many(3);
  many[1].time = 7;
  const auto out = mi::analyze_frame_readings(std::move(many));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].time, 7);
}

struct DescribedOnDevice : ::testing::Test {
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env{{"XDG_CACHE_HOME", "XDG_DATA_HOME", "QM_CACHE_DIR", "QM_MODELS"}};
  void SetUp() override {
    ::unsetenv("QM_CACHE_DIR");
    ::setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    ::setenv("QM_MODELS", QM_AI_TEST_MODELS,
             1);  // the runtime and text models the AI tests fetched
  }
  void TearDown() override { qm_ai::tags_onnx::set_tag_model_for_tests(std::nullopt); }
  // The runtime and text models, fetched into the AI library's test folder (digests checked).
  static void SetUpTestSuite() {
    ASSERT_EQ(std::system(("sh " QM_AI_FETCH_MODELS " " QM_AI_TEST_MODELS)), 0);
  }
};

TEST_F(DescribedOnDevice, LooksCarryTheLinesReadAndTheTags) {
  const fs::path model = dir.path() / "tags.onnx";
  ASSERT_EQ(std::system(
                ("python3 " QM_AI_TEST_SOURCE "/make-tag-test-model.py " + model.string() + " 1000")
                    .c_str()),
            0);
  // Red, with a heading and an e-mail address drawn by ffmpeg, for 2 s.
  const fs::path video = dir.path() / "red.mkv";
  const std::string font =
      "fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:fontsize=48:fontcolor=white";
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i color=c=red:s=640x360:r=10:d=2 -vf \"drawtext=" + font +
      ":x=40:y=60:text=PRICING,drawtext=" + font +
      ":x=40:y=220:text=ana.silva@example.com\" -c:v ffv1 " + video.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  qm_core::model::media::MediaRef media;
  media.id = qm_core::MediaId::random();
  media.path = video.native();
  media.kind = qm_core::model::media::MediaKind::video;
  media.duration = qm_core::Time{2'000'000};

  // Without the tag model installed the index says so and reads nothing.
  const std::atomic<bool> never{false};
  auto plain = qm_mcp::footage::describe_media(media, never);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->vision, qm_mcp::footage::VisionStatus::unavailable);

  qm_ai::tags_onnx::set_tag_model_for_tests(model);
  fs::remove_all(dir.path() / "cache");  // the first description was cached
  auto read = qm_mcp::footage::describe_media(media, never);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->vision, qm_mcp::footage::VisionStatus::done);
  ASSERT_FALSE(read->looks.empty());
  for (const auto& look : read->looks) {
    EXPECT_EQ(look.text, (std::vector<std::string>{"PRICING"}))
        << look.t;  // the address is left out
    EXPECT_EQ(look.tags, (std::vector<std::string>{"tench", "text"})) << look.t;
  }
}

}  // namespace tools_media_index_test
