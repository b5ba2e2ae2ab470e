// Zoom blocks over a still picture that is the frame's main picture (on the screen track, or
// covering the canvas): the picture's box grows so that the zoom window fills the frame, inside
// the block's range only; a picture that isn't the main one stays as it is. Drawn on lavapipe,
// the zoomed frame matches ffmpeg's crop and scale of the same picture.

#include <gtest/gtest.h>

#include <filesystem>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/layers/text_layer.hpp"
#include "qm/engine/scene/frame_media.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace picture_zoom_test {

using namespace testing;
namespace fs = std::filesystem;
namespace ref = compositor::testing;
namespace zoom = qm_core::model::zoom;
constexpr std::uint32_t W = 640, H = 360;

// A 2x cut zoom (at full zoom from its first frame) from 1 s to 2 s, aimed at a canvas point.
zoom::ZoomBlock cut_zoom(float x, float y) {
  zoom::ZoomBlock z;
  z.id = qm_core::ZoomId::random();
  z.range = {ms(1000), ms(2000)};
  z.target_x = x;
  z.target_y = y;
  z.strength = 2;
  z.motion = zoom::ZoomMotion::cut;
  return z;
}

// A picture clip showing `path` in `box`, on `track` as the window adds one there.
Project picture_project(const std::string& path, clip::TrackKind track, std::array<float, 4> box,
                        std::optional<zoom::ZoomBlock> z) {
  Project p = qm_core::model::project::new_project("t");
  p.background = "#000000";
  auto& m = add_media(p, path, W, H, std::nullopt);
  m.kind = media::MediaKind::image;
  const auto kind =
      track == clip::TrackKind::Screen ? clip::ClipKind::FreezeFrame : clip::ClipKind::Image;
  auto c = clip::Clip::make(kind, track, ms(0), ms(3000));
  c.media_id = m.id;
  c.transform = {box[0], box[1], box[2], box[3]};
  if (track != clip::TrackKind::Screen) c.content = clip::ClipContent{clip::ImageContent{}};
  p.timeline.clips.push_back(c);
  if (z) p.timeline.zooms.push_back(*z);
  return p;
}

// The picture's sprite as the frame draws it: its top-left and size in pixels.
std::array<float, 4> picture_box(const Project& p, Time t) {
  const auto f = build_frame_scene(p, t, W, H);
  EXPECT_EQ(f.scene.sprites.size(), 1u);
  if (f.scene.sprites.size() != 1 || !f.scene.sprites[0].layer) return {};
  const auto& l = *f.scene.sprites[0].layer;
  return {l.position[0], l.position[1], l.size[0] * l.scale, l.size[1] * l.scale};
}

TEST(PictureZoom, TheMainPictureGrowsSoTheZoomWindowFillsTheFrame) {
  constexpr float w = W, h = H;
  struct Case {
    const char* what;
    clip::TrackKind track;
    std::array<float, 4> box;
    float target_x, target_y;
    std::array<float, 4> zoomed;  // x, y, width, height in px inside the zoom
  };
  const Case cases[] = {
      // The window is the quarter of the frame round the target, held inside the frame.
      {"full frame, top-left quarter",
       clip::TrackKind::Screen,
       {0, 0, 1, 1},
       0.25f,
       0.25f,
       {0, 0, 2 * w, 2 * h}},
      {"full frame, the middle",
       clip::TrackKind::Screen,
       {0, 0, 1, 1},
       0.5f,
       0.5f,
       {-w / 2, -h / 2, 2 * w, 2 * h}},
      {"full frame, a target past the corner",
       clip::TrackKind::Screen,
       {0, 0, 1, 1},
       1.2f,
       1.0f,
       {-w, -h, 2 * w, 2 * h}},
      // A logo on the screen track is the main picture too: it grows about the window.
      {"a logo on the screen track",
       clip::TrackKind::Screen,
       {0.4f, 0.4f, 0.2f, 0.2f},
       0.5f,
       0.5f,
       {0.3f * w, 0.3f * h, 0.4f * w, 0.4f * h}},
      // A picture on the Images track that covers the canvas is the frame's main picture.
      {"covering the canvas on Images",
       clip::TrackKind::Images,
       {0, 0, 1, 1},
       0.25f,
       0.25f,
       {0, 0, 2 * w, 2 * h}},
      // A picture that neither sits on the screen track nor covers the canvas isn't zoomed.
      {"a logo on Images",
       clip::TrackKind::Images,
       {0.4f, 0.4f, 0.2f, 0.2f},
       0.5f,
       0.5f,
       {0.4f * w, 0.4f * h, 0.2f * w, 0.2f * h}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Project p =
        picture_project("/nowhere/picture.png", c.track, c.box, cut_zoom(c.target_x, c.target_y));
    const std::array<float, 4> plain{c.box[0] * w, c.box[1] * h, c.box[2] * w, c.box[3] * h};
    for (const auto& [t, want] :
         {std::pair{ms(500), plain}, std::pair{ms(1500), c.zoomed}, std::pair{ms(2000), plain}}) {
      SCOPED_TRACE(t.us);
      const auto got = picture_box(p, t);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 0.5f) << "side " << i;
    }
  }
}

class PictureZoomRender : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    auto c = compositor::Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    dir = qm_test::media::work_dir();
  }
  std::vector<std::uint8_t> draw_rgb(const Project& p, Time t) {
    frame = build_frame_scene(p, t, W, H);
    media = load_frame_media(frame, pool, *comp);
    comp->render_with_camera(frame.framed_camera, frame.scene);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(comp->read_rgba(rgba).has_value());
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i)
      for (int c = 0; c < 3; ++c) rgb.push_back(rgba[i * 4 + std::size_t(c)]);
    return rgb;
  }
  std::vector<std::uint8_t> ffmpeg_rgb(const fs::path& png, const std::string& filters) {
    const auto out = dir / "ref.rgb";
    EXPECT_TRUE(
        ref::run({"ffmpeg", "-v", "error", "-y", "-i", png.string(), "-vf",
                  filters + ",format=rgb24", "-frames:v", "1", "-f", "rawvideo", out.string()}));
    return ref::read_file(out);
  }

  std::unique_ptr<compositor::Compositor> comp;
  decode::pool::DecoderPool pool;
  fs::path dir;
  FrameScene frame;
  FrameMediaResult media;
};

// The sample project's kind of picture: a still on the screen track, zoomed into its top-left
// quarter, against ffmpeg's crop of that quarter scaled to the frame.
TEST_F(PictureZoomRender, MatchesFfmpegCropInsideTheZoomAndThePictureOutside) {
  const auto png = dir / "still.png";
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=640x360:r=1", "-frames:v", "1", png.string()}));
  const Project p =
      picture_project(png.string(), clip::TrackKind::Screen, {0, 0, 1, 1}, cut_zoom(0.25f, 0.25f));
  const struct {
    const char* what;
    Time t;
    std::string filters;
  } cases[] = {
      {"before the zoom", ms(500), "null"},
      {"inside the zoom", ms(1500), "crop=320:180:0:0,scale=640:360:flags=bilinear"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto want = ffmpeg_rgb(png, c.filters);
    ASSERT_EQ(want.size(), std::size_t{W} * H * 3);
    const double db = ref::psnr(draw_rgb(p, c.t), want);
    EXPECT_GE(db, 30.0);
    RecordProperty(std::string("psnr_db_") + (c.t == ms(500) ? "outside" : "inside"),
                   std::to_string(db));
  }
}

}  // namespace picture_zoom_test
}  // namespace qm_engine::scene
