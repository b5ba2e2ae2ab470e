// Mattes made with the real cut-out model on shapes ffmpeg draws over a plain ground: the kept
// part must cover the drawn shape (intersection over union), a picture's cut-out is a PNG with
// the shape's transparency, a video's matte has the video's size and frame count (ffprobe).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "local_web_server.hpp"
#include "qm/ai/vision/matte.hpp"

namespace matte_maker_test {

namespace fs = std::filesystem;
namespace v = qm_ai::vision;

std::string run(const std::string& command) { return qm_ai::test::command_output(command); }

// Grey bytes of every frame of a file, through ffmpeg (`filter` first).
std::string grey(const fs::path& file, const std::string& filter) {
  return run("ffmpeg -v error -i '" + file.string() + "' -vf '" + filter +
             "format=gray' -f rawvideo -");
}

double iou(const std::string& kept, const std::string& shape, std::size_t from, std::size_t count) {
  std::size_t both = 0, either = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const bool a = static_cast<unsigned char>(kept[i]) >= 128,
               b = static_cast<unsigned char>(shape[i]) < 200;
    both += a && b;
    either += a || b;
  }
  return either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
}

struct MatteMaker : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qm-matte-" + std::to_string(getpid()));
  void SetUp() override {
    fs::create_directories(dir);
    setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);
  }
  void TearDown() override { fs::remove_all(dir); }
};

// A dark disc of radius 50 on a light ground; in the video it moves right. Each frame is one run
// of the model at its fixed 1024 × 1024 input (seconds on a shared processor).
const std::string disc =
    "geq=lum='if(lt(hypot(X-(150+40*T)\\,Y-90)\\,50)\\,40\\,235)':cb=128:cr=128";
constexpr std::size_t plane = 320 * 180;

TEST_F(MatteMaker, APictureOfADrawnShape) {
  const auto picture = dir / "disc.png";
  run("ffmpeg -v error -y -f lavfi -i color=c=white:s=320x180:r=4:d=0.5 -vf \"" + disc +
      "\" -frames:v 1 " + picture.string());

  std::vector<float> progress;
  const auto cutout = v::matte_cache_path(dir / "mattes", picture, true, std::nullopt);
  auto made =
      v::make_matte(picture, true, cutout, std::nullopt, [&](float f) { progress.push_back(f); });
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, cutout);
  const auto streams =
      run("ffprobe -v error -show_entries stream=width,height,pix_fmt -of csv=p=0 '" +
          cutout.string() + "'");
  EXPECT_EQ(streams, "320,180,rgba\n");
  const std::string alpha = grey(cutout, "alphaextract,");
  const std::string shape = grey(picture, "");
  ASSERT_EQ(alpha.size(), plane);
  EXPECT_GT(iou(alpha, shape, 0, plane), 0.9);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}

TEST_F(MatteMaker, AVideoOfADrawnShape) {
  const auto video = dir / "disc.mkv";
  // One frame, 0.25 s into the motion: a video's road at the cost of one run.
  run("ffmpeg -v error -y -f lavfi -i color=c=white:s=320x180:r=4:d=0.5 -vf \"" + disc +
      ",trim=start_frame=1:end_frame=2,setpts=PTS-STARTPTS\" -c:v ffv1 " + video.string());
  const auto matte = v::matte_cache_path(dir / "mattes", video, false, std::nullopt);
  auto moving = v::make_matte(video, false, matte, std::nullopt, {});
  ASSERT_TRUE(moving) << moving.error();
  EXPECT_EQ(run("ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames "
                "-of csv=p=0 '" +
                matte.string() + "'"),
            "320,180,1\n");
  const std::string kept = grey(matte, "");
  const std::string drawn = grey(video, "");
  ASSERT_EQ(kept.size(), plane);
  ASSERT_EQ(drawn.size(), plane);
  EXPECT_GT(iou(kept, drawn, 0, plane), 0.9);
  EXPECT_FALSE(fs::exists(dir / "mattes" / (matte.filename().string() + ".part.mov")));
}

TEST_F(MatteMaker, RefusalsLeaveNoFile) {
  const auto target = dir / "m.matte.mov";
  auto chosen = v::make_matte(dir / "x.mp4", false, target, v::MatteKeep{1.0, {{0.5, 0.5}}}, {});
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error(),
            "picking subjects is on the Mac for now; remove the background of everyone");
  auto unreadable = v::make_matte(dir / "missing.mp4", false, target, std::nullopt, {});
  ASSERT_FALSE(unreadable);
  EXPECT_FALSE(fs::exists(target));
  setenv("QM_MODELS", dir.c_str(), 1);
  auto no_model = v::make_matte(dir / "x.mp4", false, target, std::nullopt, {});
  ASSERT_FALSE(no_model);
  EXPECT_EQ(no_model.error(), "the cut-out model isnet-general-fp16.onnx isn't in " + dir.string());
}

}  // namespace matte_maker_test
