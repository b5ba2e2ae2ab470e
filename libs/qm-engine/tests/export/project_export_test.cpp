// A project through the whole export road on lavapipe: scene, render, pack, encode, sound, mux;
// the file checked with ffprobe and against ffmpeg's own decode of the footage.

#include <gtest/gtest.h>

#include "compositor/references.hpp"
#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::scene::testing;
namespace anim = qm_core::model::animation;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;
constexpr std::uint32_t W = 320, H = 180;

fs::path footage_with_tone(const fs::path& dir) {
  const fs::path file = dir / "footage.mkv";
  const auto made = tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=2",
                                "-f", "lavfi", "-i", "sine=f=440:d=2", "-vf", "format=yuv420p", "-c:v", "ffv1",
                                "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                "-c:a", "pcm_s16le", "-y", file.native()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return file;
}

Project footage_project(const fs::path& file) {
  Project p = qm_core::model::project::new_project("export");
  auto& m = add_media(p, file.native(), W, H, ms(2000));
  m.has_audio = true;
  add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(2000));
  return p;
}

class ProjectExport : public gpu::testing::LavapipeTest {};

TEST_F(ProjectExport, FootageAndItsSoundReachTheFile) {
  const fs::path dir = tools::scratch_dir();
  const fs::path file = footage_with_tone(dir);
  const Project p = footage_project(file);
  ProjectFrames frames(p);
  ProjectSound sound(p);
  ExportSettings s;
  s.path = (dir / "export.mp4").native();
  s.width = W;
  s.height = H;
  s.fps = 30;
  s.quality = 90;
  const auto outcome = export_project(frames, &sound, s, timeline_end_us(p), {});
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  EXPECT_EQ(outcome->frames, 60u);

  const nlohmann::json info = tools::probe(s.path);
  const nlohmann::json* video = tools::stream_of(info, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->value("codec_name", ""), "vp9");
  const nlohmann::json* audio = tools::stream_of(info, "audio");
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->value("codec_name", ""), "aac");
  EXPECT_EQ(audio->value("sample_rate", ""), "48000");

  const auto frame_at = [&](const std::string& path, const char* t) {
    return tools::run({"ffmpeg", "-v", "error", "-i", path, "-ss", t, "-frames:v", "1", "-sws_flags",
                       "bilinear+accurate_rnd+full_chroma_int", "-vf",
                       "format=yuv444p,scale=in_color_matrix=bt709:in_range=tv,format=rgb24", "-f",
                       "rawvideo", "-"}).out;
  };
  for (const char* t : {"0.5", "1.5"}) {
    const std::string ours = frame_at(s.path, t), ref = frame_at(file.native(), t);
    ASSERT_EQ(ours.size(), std::size_t{W} * H * 3);
    ASSERT_EQ(ref.size(), ours.size());
    const double db = compositor::testing::psnr(std::vector<std::uint8_t>(ours.begin(), ours.end()),
                                                std::vector<std::uint8_t>(ref.begin(), ref.end()));
    EXPECT_GE(db, 30.0) << "at " << t;
  }
}

TEST_F(ProjectExport, RendererGivesStillsOfTheProject) {
  const fs::path dir = tools::scratch_dir();
  const fs::path file = footage_with_tone(dir);
  const Project p = footage_project(file);
  auto renderer = FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer.has_value()) << to_text(renderer.error());
  const auto png = renderer->render_png(p, 1'500'000);
  ASSERT_TRUE(png.has_value()) << to_text(png.error());
  tools::write_bytes(dir / "still.png", std::string(png->begin(), png->end()));
  const nlohmann::json* still = nullptr;
  const nlohmann::json info = tools::probe(dir / "still.png");
  still = tools::stream_of(info, "video");
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->value("width", 0), int(W));
  EXPECT_EQ(still->value("height", 0), int(H));
  EXPECT_EQ(still->value("pix_fmt", ""), "rgba");

  // The same renderer again, at another time: the footage frame as ffmpeg decodes it.
  const auto rgba = renderer->render_rgba(p, 500'000);
  ASSERT_TRUE(rgba.has_value());
  const auto ref = tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-ss", "0.5", "-frames:v", "1",
                               "-sws_flags", "bilinear+accurate_rnd+full_chroma_int", "-vf",
                               "format=yuv444p,scale=in_color_matrix=bt709:in_range=tv,format=rgb24", "-f",
                               "rawvideo", "-"}).out;
  ASSERT_EQ(ref.size(), std::size_t{W} * H * 3);
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < std::size_t{W} * H; ++i)
    for (int c = 0; c < 3; ++c) rgb.push_back((*rgba)[i * 4 + std::size_t(c)]);
  EXPECT_GE(compositor::testing::psnr(rgb, std::vector<std::uint8_t>(ref.begin(), ref.end())), 30.0);

  const auto jpeg = renderer->render_jpeg(p, 1'000'000);
  ASSERT_TRUE(jpeg.has_value()) << to_text(jpeg.error());
  tools::write_bytes(dir / "still.jpg", std::string(jpeg->begin(), jpeg->end()));
  const nlohmann::json jinfo = tools::probe(dir / "still.jpg");
  ASSERT_NE(tools::stream_of(jinfo, "video"), nullptr);
  EXPECT_EQ(tools::stream_of(jinfo, "video")->value("width", 0), int(W));
}

// In an export, a frame whose scene is the one just drawn (a box and a title holding still) is
// the same picture without drawing it again; any change of the scene is drawn, and going back
// draws the earlier picture again.
TEST_F(ProjectExport, AHeldSceneIsDrawnOnceAndEveryChangeIsDrawn) {
  Project p = qm_core::model::project::new_project("held");
  auto& box = add_shape(p, "#3D5AFE", 0, ms(0), ms(2000));
  box.transform = {0.1f, 0.3f, 0.3f, 0.3f};
  for (const auto& [t, x] : {std::pair{1000, 0.1f}, std::pair{2000, 0.6f}}) {
    anim::Keyframe k;
    k.property = anim::AnimProp::X;
    k.time = ms(t);
    k.value = x;
    box.keyframes.push_back(k);
  }
  add_title(p, "Held", 60, {0.1f, 0.05f, 0.8f, 0.2f}, ms(0), ms(2000));
  auto renderer = FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer.has_value()) << to_text(renderer.error());
  renderer->prepare_for_export();
  const auto frame = [&](std::int64_t us, FrameForm form) {
    FramePicture out;
    EXPECT_TRUE(renderer->render_into(p, us, form, out).has_value());
    return out;
  };
  for (const FrameForm form : {FrameForm::nv12, FrameForm::rgba}) {
    SCOPED_TRACE(form == FrameForm::rgba ? "rgba" : "nv12");
    const FramePicture first = frame(0, form);
    const double drawn = renderer->draw_times().render;
    const FramePicture held = frame(500'000, form);  // the box has not moved yet
    EXPECT_EQ(renderer->draw_times().render, drawn);
    EXPECT_EQ(held.luma, first.luma);
    EXPECT_EQ(held.chroma, first.chroma);
    EXPECT_EQ(held.rgba, first.rgba);
    const FramePicture moved = frame(1'500'000, form);
    EXPECT_GT(renderer->draw_times().render, drawn);
    EXPECT_NE(form == FrameForm::rgba ? moved.rgba : moved.luma, form == FrameForm::rgba ? first.rgba : first.luma);
    const FramePicture back = frame(0, form);
    EXPECT_EQ(back.luma, first.luma);
    EXPECT_EQ(back.chroma, first.chroma);
    EXPECT_EQ(back.rgba, first.rgba);
  }
}

TEST(ProjectExportMedia, DeletedFootageIsNamedAndNothingIsWritten) {
  const fs::path dir = tools::scratch_dir();
  const fs::path file = footage_with_tone(dir);
  const Project p = footage_project(file);
  fs::remove(file);
  ProjectFrames frames(p);
  ExportSettings s;
  s.path = (dir / "export.mp4").native();
  const auto outcome = export_project(frames, nullptr, s, timeline_end_us(p), {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(std::get<MissingMedia>(outcome.error()).paths, std::vector<std::string>{file.native()});
  EXPECT_NE(fmt_error(outcome.error()).find(": footage.mkv"), std::string::npos);
  EXPECT_TRUE(tools::folder_names(dir).empty());
  // Media outside the exported range is not needed.
  const Range later{5'000'000, 6'000'000};
  EXPECT_TRUE(check_media(p, std::span<const Range>(&later, 1)).empty());
}

}  // namespace
}  // namespace qm_engine::export_
