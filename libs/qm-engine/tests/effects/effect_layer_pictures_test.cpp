// Effect layers that show pictures of their own, seen in the frame on lavapipe: a media layer's
// video and picture, and a clip's subject cut out by its media's matte, each against ffmpeg
// laying the same files out with its own filters.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "effects/effect_fixture.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace effect_layer_pictures_test {

using namespace qm_engine::scene::testing;
namespace fx = qm_engine::effects::testing;
namespace te = qm_core::model::transition_effect;
namespace eg = qm_core::model::effect_graph;
namespace fs = std::filesystem;
using Frame = std::vector<std::uint8_t>;
constexpr std::uint32_t W = 320, H = 180;

// ffmpeg's picture of a filter graph over `inputs` (one frame, RGBA at W x H).
Frame ffmpeg_frame(const fs::path& dir, const std::vector<fs::path>& inputs,
                   const std::string& graph) {
  const fs::path out = dir / "reference.rgba";
  std::vector<std::string> args;
  for (const auto& in : inputs) {
    args.push_back("-i");
    args.push_back(in.string());
  }
  for (const char* a : {"-filter_complex", graph.c_str(), "-frames:v", "1", "-pix_fmt", "rgba",
                        "-f", "rawvideo", "-y"})
    args.emplace_back(a);
  args.push_back(out.string());
  EXPECT_TRUE(qm_test::media::ffmpeg(args)) << graph;
  std::ifstream in(out, std::ios::binary);
  return Frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class EffectLayerPictures : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    dir = qm_test::media::work_dir();
    auto r = FrameRenderer::create(W, H);
    ASSERT_TRUE(r.has_value());
    renderer = std::make_unique<FrameRenderer>(std::move(*r));
  }
  Frame rgba(const Project& p, Time t, const std::string& name) {
    if (auto png = renderer->render_png(p, t.us))
      std::ofstream(dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    auto f = renderer->render_rgba(p, t.us);
    EXPECT_TRUE(f.has_value());
    return f ? std::move(*f) : Frame{};
  }
  // The clip on the b-roll track, 3 s long, with one clip effect of `stack`.
  Project with_effect(const fs::path& clip_file, std::vector<eg::EffectGraphLayer> stack,
                      std::vector<eg::EffectAsset> assets = {}) {
    Project p = qm_core::model::project::new_project("fx");
    const auto& m = add_media(p, clip_file.string(), W, H, ms(3000));
    add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(3000));
    auto e = *fx::clip_effect(std::move(stack));
    e.duration = ms(3000);
    e.assets = std::move(assets);
    p.effects.push_back(e);
    qm_core::model::clip_effect::ClipEffect entry;
    entry.effect = e.id;
    p.timeline.clips[0].effects = {entry};
    return p;
  }
  fs::path dir;
  std::unique_ptr<FrameRenderer> renderer;
};

eg::EffectGraphLayer media_layer(float offset, float speed, eg::MediaFit fit) {
  eg::LayerKind::Media m;
  m.asset = "plate";
  m.offset = offset;
  m.speed = speed;
  m.fit = fit;
  return fx::layer("plate", m);
}

TEST_F(EffectLayerPictures, MediaLayersShowTheirVideoAndPictureFittedToTheFrame) {
  if (!ctx.device) GTEST_SKIP();
  // Smooth pictures, so the two ways of filling in 4:2:0 colour agree and what is compared is
  // where and when the plate is drawn.
  const auto clip =
      qm_test::media::lossless_clip(dir, "clip", "gradients=s=320x180:r=25:d=3:seed=3");
  // Half the frame's width: contained, it stands in the middle 160 columns.
  const auto plate =
      qm_test::media::lossless_clip(dir, "plate", "gradients=s=160x180:r=25:d=3:speed=0.05:seed=7");
  eg::EffectAsset video{"plate", eg::AssetKind::video, plate.string(), ms(3000),
                        std::pair{160u, 180u}};

  // 1 s into the effect, from 0.52 s at twice the speed: the plate's frame 63 (2.52 s).
  Project p =
      with_effect(clip, {fx::picture(), media_layer(0.52f, 2, eg::MediaFit::contain)}, {video});
  const Frame got = rgba(p, ms(1000), "media_video.png");
  const Frame want =
      ffmpeg_frame(dir, {clip, plate},
                   "[0:v]select=eq(n\\,25),setpts=0[a];[1:v]select=eq(n\\,63),setpts=0[b];"
                   "[a][b]overlay=80:0");
  const double video_db = compositor::testing::psnr(got, want);
  RecordProperty("media_video_db", std::to_string(video_db));
  EXPECT_GE(video_db, 35);
  // The plate's frame at its offset alone (as at no speed) is far: the time is the layer's own.
  const Frame off =
      ffmpeg_frame(dir, {clip, plate},
                   "[0:v]select=eq(n\\,25),setpts=0[a];[1:v]select=eq(n\\,13),setpts=0[b];"
                   "[a][b]overlay=80:0");
  EXPECT_LT(compositor::testing::psnr(got, off), video_db - 5);

  // The same effect as an effect clip over everything below it: the plate runs over the
  // effect clip's span.
  auto layer = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, ms(0), ms(3000));
  clip::LabEffectContent lab;
  lab.effect = p.timeline.clips[0].effects[0].effect;
  layer.content = clip::ClipContent{lab};
  p.timeline.clips[0].effects.clear();
  p.timeline.clips.push_back(layer);
  const double over_db = compositor::testing::psnr(rgba(p, ms(1000), "media_over_frame.png"), want);
  RecordProperty("media_over_frame_db", std::to_string(over_db));
  EXPECT_GE(over_db, 35);

  // A picture of the frame's shape covers it, pixel for pixel.
  const fs::path png = dir / "still.png";
  ASSERT_TRUE(
      qm_test::media::ffmpeg({"-f", "lavfi", "-i", "gradients=s=320x180:seed=5,format=rgb24",
                              "-frames:v", "1", "-y", png.string()}));
  eg::EffectAsset still{"plate", eg::AssetKind::image, png.string(), std::nullopt,
                        std::pair{320u, 180u}};
  Project q = with_effect(clip, {fx::picture(), media_layer(0, 1, eg::MediaFit::cover)}, {still});
  const Frame pictured = rgba(q, ms(1000), "media_picture.png");
  const double picture_db =
      compositor::testing::psnr(pictured, ffmpeg_frame(dir, {png}, "[0:v]null"));
  RecordProperty("media_picture_db", std::to_string(picture_db));
  EXPECT_GE(picture_db, 35);
}

TEST_F(EffectLayerPictures, ASubjectLayerShowsTheClipThroughItsMatteOrNothing) {
  if (!ctx.device) GTEST_SKIP();
  const auto clip =
      qm_test::media::lossless_clip(dir, "clip", "gradients=s=320x180:r=25:d=3:seed=3");
  // The subject: a box of 120 x 100 at (100, 40), white on black.
  const auto matte = qm_test::media::lossless_clip(
      dir, "matte",
      "color=c=black:s=320x180:r=25:d=3,drawbox=x=100:y=40:w=120:h=100:c=white:t=fill");
  const std::string blue = "color=c=blue:s=320x180[bg];";
  // The matte's brightness from its video range to full coverage, as an alpha.
  const std::string alpha =
      "[1:v]select=eq(n\\,25),setpts=0,format=gray,lut=y='clip((val-16)*255/219\\,0\\,255)'[m];";
  const std::string cut =
      "[0:v]select=eq(n\\,25),setpts=0,format=rgba[c];" + alpha + "[c][m]alphamerge[cut];";
  auto subject = [](qm_core::model::clip_effect::SubjectFill fill) {
    eg::LayerKind::Subject s;
    s.fill = fill;
    return fx::layer("subject", s);
  };
  using Fill = qm_core::model::clip_effect::SubjectFill;
  struct Case {
    const char* what;
    bool has_matte;
    Fill fill;
    std::string graph;  // ffmpeg's picture of the same
    bool removed = false;  // the clip's own picture with its background removed instead
  };
  const Case cases[] = {
      {"the clip cut out over blue", true, Fill::picture, blue + cut + "[bg][cut]overlay"},
      {"a clip with its background removed", true, Fill::picture, blue + cut + "[bg][cut]overlay",
       true},
      {"white where the subject is", true, Fill::matte,
       blue + "color=c=white:s=320x180[w];" + alpha + "[w][m]alphamerge[white];[bg][white]overlay"},
      {"no cut-out: the subject shows nothing", false, Fill::picture, "color=c=blue:s=320x180"},
  };
  for (const auto& c : cases) {
    Project p = with_effect(
        clip, {fx::solid("bg", "#0000FF"), c.removed ? fx::picture() : subject(c.fill)});
    if (c.has_matte) p.media[0].matte = matte.string();
    p.timeline.clips[0].remove_background = c.removed;
    const Frame got = rgba(p, ms(1000),
                           std::string("subject_") + (c.has_matte ? "" : "none_") +
                               (c.removed ? "removed_" : "") +
                               (c.fill == Fill::matte ? "matte" : "picture") + ".png");
    const double db = compositor::testing::psnr(got, ffmpeg_frame(dir, {clip, matte}, c.graph));
    RecordProperty(std::string("subject_db_") + std::to_string(&c - cases), std::to_string(db));
    EXPECT_GE(db, 35) << c.what;
  }
}

}  // namespace effect_layer_pictures_test
}  // namespace qm_engine::export_
