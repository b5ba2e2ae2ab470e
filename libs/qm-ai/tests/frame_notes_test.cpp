// Frames at chosen times and their notes: frames from ffmpeg-made videos and pictures, tagged by
// a tiny classifier the test writes (red is "tench", blue "great white shark"), with lines of
// text drawn by ffmpeg read back by the real PP-OCR reader, top to bottom.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qm/ai/vision/frame_notes.hpp"

namespace {

namespace fs = std::filesystem;
namespace v = qm_ai::vision;
namespace t = qm_ai::tags_onnx;

struct FrameNotes : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qm-notes-" + std::to_string(getpid()));
  std::atomic<bool> stop{false};
  void SetUp() override {
    fs::create_directories(dir);
    setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);
  }
  void TearDown() override {
    v::Converter::set_program_for_tests(std::nullopt);
    fs::remove_all(dir);
  }
  t::TagModel tagger() {
    const fs::path file = dir / "tags.onnx";
    EXPECT_EQ(std::system(("python3 " QM_TEST_SOURCE_DIR "/make-tag-test-model.py " +
                           file.string() + " 1000")
                              .c_str()),
              0);
    auto model = t::load_tag_model_at(file, t::label_text());
    if (!model) ADD_FAILURE() << v::error_text(model.error());
    return std::move(*model);
  }
  fs::path make(const std::string& name, const std::string& args) {
    const fs::path out = dir / name;
    EXPECT_EQ(std::system(("ffmpeg -v error -y " + args + " " + out.string()).c_str()), 0);
    return out;
  }
  // Red for the first second, blue after, 3 s at 10 frames a second.
  fs::path red_then_blue() {
    return make("rb.mkv",
                "-f lavfi -i color=c=red:s=320x180:r=10:d=3 -vf "
                "\"drawbox=c=blue:t=fill:enable='gte(t,1)'\" -c:v ffv1");
  }
};

TEST_F(FrameNotes, TheGrabArgumentsAndGreyValues) {
  EXPECT_EQ(v::frame_grab_args("in.mp4", 1'234'567, false),
            (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-ss", "1.235", "-i",
                                      "in.mp4", "-frames:v", "1", "-vf",
                                      "scale='min(1920,iw)':-2,format=rgb24", "-f", "image2pipe",
                                      "-c:v", "ppm", "pipe:1"}));
  EXPECT_EQ(v::frame_grab_args("a.jpg", 5'000'000, true)[3], "-i");
  v::PixelFrame rgb{2, 1, {255, 255, 255, 10, 20, 30}};
  EXPECT_EQ(v::grey_of(rgb),
            (std::vector<unsigned char>{255, (77 * 10 + 150 * 20 + 29 * 30) / 256}));
}

TEST_F(FrameNotes, FramesAtTimesInTheCallersOrderTagged) {
  auto model = tagger();
  const fs::path video = red_then_blue();
  const auto grab = [&](const std::string& m, const std::vector<std::int64_t>& times, bool still,
                        const std::atomic<bool>& s) {
    return v::grab_frames_with(model, m, times, still, s);
  };
  // 3 s first, then 0.5 s; a time past the end gives no frame and no failure.
  auto frames =
      v::frames_at_times(video.string(), {2'500'000, 500'000, 9'000'000}, false, stop, grab);
  ASSERT_TRUE(frames) << v::error_text(frames.error());
  ASSERT_EQ(frames->size(), 2u);
  EXPECT_EQ((*frames)[0].time_us, 2'500'000);
  EXPECT_EQ((*frames)[0].tags.at(0).label, "great white shark");
  EXPECT_EQ((*frames)[1].time_us, 500'000);
  EXPECT_EQ((*frames)[1].tags.at(0).label, "tench");
  EXPECT_EQ((*frames)[1].picture.width, 320u);

  // No times: nothing is started (a converter that can't run would fail the call).
  v::Converter::set_program_for_tests("/nonexistent/ffmpeg");
  auto none = v::frames_at_times(video.string(), {}, false, stop, grab);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto failing = v::frames_at_times(video.string(), {0}, false, stop, grab);
  ASSERT_FALSE(failing);
  v::Converter::set_program_for_tests(std::nullopt);

  // The stop flag ends the call before the next frame.
  stop = true;
  auto stopped = v::frames_at_times(video.string(), {0}, false, stop, grab);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(std::holds_alternative<v::Stopped>(stopped.error()));
}

TEST_F(FrameNotes, StillPicturesOneFrameAtZero) {
  auto model = tagger();
  const auto grab = [&](const std::string& m, const std::vector<std::int64_t>& times, bool still,
                        const std::atomic<bool>& s) {
    return v::grab_frames_with(model, m, times, still, s);
  };
  // A PNG wider than 1920 is decoded here at 1920 wide, without the converter.
  const fs::path png = make("wide.png", "-f lavfi -i color=c=blue:s=2400x600 -frames:v 1");
  v::Converter::set_program_for_tests("/nonexistent/ffmpeg");
  auto frames =
      v::frames_at_times(png.string(), {1'000'000, 2'000'000, 3'000'000}, true, stop, grab);
  ASSERT_TRUE(frames) << v::error_text(frames.error());
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_EQ((*frames)[0].time_us, 0);
  EXPECT_EQ((*frames)[0].picture.width, 1920u);
  EXPECT_EQ((*frames)[0].picture.height, 480u);
  EXPECT_EQ((*frames)[0].tags.at(0).label, "great white shark");
  v::Converter::set_program_for_tests(std::nullopt);
  // A JPEG goes through the converter, without "-ss".
  const fs::path jpeg = make("red.jpg", "-f lavfi -i color=c=red:s=64x64 -frames:v 1");
  auto still = v::frames_at_times(jpeg.string(), {5'000'000}, true, stop, grab);
  ASSERT_TRUE(still) << v::error_text(still.error());
  ASSERT_EQ(still->size(), 1u);
  EXPECT_EQ((*still)[0].tags.at(0).label, "tench");
}

TEST_F(FrameNotes, LinesReadTopDownWithTheTags) {
  auto model = tagger();
  auto reader = v::TextReader::load(nullptr);
  ASSERT_TRUE(reader) << v::error_text(reader.error());
  // Three words at heights 0.5, 0.1 and 0.3 of a 1280 × 720 frame, black on white.
  std::string filter;
  const std::pair<const char*, double> words[] = {
      {"HARBOUR", 0.5}, {"LANTERN", 0.1}, {"MEADOW", 0.3}};
  for (const auto& [word, y] : words) {
    if (!filter.empty()) filter += ",";
    filter +=
        "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/"
        "DejaVuSans.ttf:fontsize=56:fontcolor=black:x=200:y=" +
        std::to_string(static_cast<int>(y * 720)) + ":text=" + word;
  }
  const fs::path video = make(
      "words.mkv", "-f lavfi -i color=c=white:s=1280x720:r=5:d=1 -vf \"" + filter + "\" -c:v ffv1");
  auto notes =
      v::note_frames_with(model, &*reader, video.string(), {400'000, 5'000'000}, false, stop);
  ASSERT_TRUE(notes) << v::error_text(notes.error());
  ASSERT_EQ(notes->size(), 1u);  // 5 s is past the end
  EXPECT_EQ((*notes)[0].time_us, 400'000);
  EXPECT_EQ((*notes)[0].texts, (std::vector<std::string>{"LANTERN", "MEADOW", "HARBOUR"}));

  // Without a text reader: tags only, and an empty list of times gives nothing.
  auto tags_only = v::note_frames_with(model, nullptr, video.string(), {400'000}, false, stop);
  ASSERT_TRUE(tags_only);
  ASSERT_EQ(tags_only->size(), 1u);
  EXPECT_TRUE((*tags_only)[0].texts.empty());
  auto empty = v::note_frames_with(model, &*reader, video.string(), {}, false, stop);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST_F(FrameNotes, WithoutTheTagModelTheCallAnswersWhy) {
  // An empty models folder and no network to fetch into it: the download's own sentence.
  const fs::path models = dir / "models";
  fs::create_directories(models);
  std::ofstream(models / "mobilenetv2-12.onnx") << "not the model";
  setenv("QM_MODELS", models.c_str(), 1);
  // A download program that fails at once, so the test never reaches a network.
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "curl") << "#!/bin/sh\nexit 22\n";
  fs::permissions(bin / "curl", fs::perms::owner_all);
  const std::string saved_path =
      std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  auto notes = v::note_frames((dir / "none.mkv").string(), {0}, false, stop);
  setenv("PATH", saved_path.c_str(), 1);
  ASSERT_FALSE(notes);
  ASSERT_TRUE(std::holds_alternative<v::Message>(notes.error()));
  EXPECT_NE(v::error_text(notes.error()).find("mobilenetv2-12.onnx"), std::string::npos)
      << v::error_text(notes.error());
  EXPECT_FALSE(fs::exists(models / "mobilenetv2-12.onnx"));  // a wrong file is never kept
}

}  // namespace
