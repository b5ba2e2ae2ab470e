/*
 * Resolves an export source, either a time in the project or a media file, into a project plus a
 * time in it, then checks the pictures made from such sources. The first test compares models and
 * needs ffmpeg just for its sample image. The second draws through the Lavapipe fixture: it makes
 * a video, has a cover embedded in it, and probes both the video and the JPEG written beside it.
 */
#include "qm/engine/export/export_source.hpp"

#include <gtest/gtest.h>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::scene::testing;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;

TEST(ExportSource, MediaFilesBecomeOneSecondProjects) {
  const fs::path dir = tools::scratch_dir();
  const fs::path picture = dir / "cover.png";
  ASSERT_EQ(tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=64x36",
                        "-frames:v", "1", picture.native()})
                .exit_code,
            0);
  Project p = qm_core::model::project::new_project("t");
  p.background = "#112233";
  add_shape(p, "#FFFFFF", 0, ms(0), ms(5000));
  add_shape(p, "#000000", 1, ms(0), ms(5000));
  // The copy shows at the end that making a project from a media file leaves the caller's project
  // untouched.
  const Project before = p;

  auto frame = export_source_project(p, ProjectFrame{2'500'000});
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->second, 2'500'000);
  EXPECT_EQ(frame->first, p);

  auto file = export_source_project(p, MediaFile{picture.native()});
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->second, 0);
  // The two shapes of the given project must not carry over: the new project holds one clip for
  // the picture, while the background colour is taken from the old project.
  ASSERT_EQ(file->first.timeline.clips.size(), 1u);
  ASSERT_EQ(file->first.media.size(), 1u);
  EXPECT_EQ(file->first.timeline.clips[0].duration, ms(1000));
  EXPECT_EQ(file->first.timeline.clips[0].media_id, file->first.media[0].id);
  EXPECT_EQ(file->first.background, p.background);
  EXPECT_EQ(p, before);

  EXPECT_TRUE(export_source_project(p, MediaFile{(dir / "none.png").native()})
                  .error()
                  .starts_with("can't read this file: "));
  tools::write_bytes(dir / "empty.txt", "");
  EXPECT_FALSE(export_source_project(p, MediaFile{(dir / "empty.txt").native()}).has_value());

  EXPECT_EQ(cover_source(p), std::nullopt);
  p.presentation.cover = qm_core::model::presentation::Cover{ms(700), std::nullopt};
  // The cover's time turns from milliseconds into microseconds, 700 ms into 700'000. Once an image
  // is set as well, the image wins over the time.
  EXPECT_EQ(cover_source(p), (std::optional<ExportSource>{ProjectFrame{700'000}}));
  p.presentation.cover->image = picture.native();
  EXPECT_EQ(cover_source(p), (std::optional<ExportSource>{MediaFile{picture.native()}}));
}

class ExportSourceRender : public gpu::testing::LavapipeTest {};

TEST_F(ExportSourceRender, CoverJpegBesideTheExport) {
  const fs::path dir = tools::scratch_dir();
  const fs::path video = dir / "Trip.mp4";
  ASSERT_EQ(tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=160x90:r=10:d=1",
                        "-c:v", "libvpx-vp9", video.native()})
                .exit_code,
            0);
  Project p = qm_core::model::project::new_project("t");
  p.background = "#0000FF";
  p.presentation.cover = qm_core::model::presentation::Cover{ms(500), std::nullopt};
  const auto jpeg = render_source_jpeg(p, ProjectFrame{500'000}, 161, 91);
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error();
  const auto cover = embed_cover_art(p, video.native(), 160, 90);
  ASSERT_TRUE(cover.has_value());
  EXPECT_EQ(*cover, (dir / "Trip cover.jpg").native());
  const nlohmann::json cover_info = tools::probe(*cover);
  const nlohmann::json* still = tools::stream_of(cover_info, "video");
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->value("width", 0), 160);
  int pictures = 0;
  const nlohmann::json info = tools::probe(video);
  // Summing over the streams catches a doubled cover as well as a missing one; an ordinary video
  // stream adds 0.
  for (const auto& s : info["streams"]) pictures += s["disposition"].value("attached_pic", 0);
  EXPECT_EQ(pictures, 1);
}

}  // namespace
}  // namespace qm_engine::export_
