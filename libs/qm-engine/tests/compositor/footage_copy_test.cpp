// Footage drawn at or below its decoded size from planes resampled on the processor: on
// lavapipe against the same layer filtered by the GPU, on the recording device for which
// layers take that road, and the box it covers worked by hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <functional>

#include "compositor/footage_copy.hpp"
#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/gpu/recording.hpp"

namespace qm_engine::compositor {
namespace {

class FootageCopyDraw : public gpu::testing::LavapipeTest {};

struct Source {
  std::uint32_t w, h;
  std::vector<std::uint8_t> nv12;
};

// The layer covering the output pixels [x, x + w) x [y, y + h) of an output W x H.
Camera placed(float x, float y, float w, float h, float W, float H) {
  Camera c;
  c.frame = {(2 * x + w) / W - 1, 1 - (2 * y + h) / H, w / W, h / H};
  return c;
}

TEST_F(FootageCopyDraw, MatchesTheFilteredLayer) {
  constexpr std::uint32_t W = 160, H = 90;
  const auto dir = compositor::testing::work_dir();
  auto frame_of = [&](std::uint32_t w, std::uint32_t h) {
    return Source{w, h,
                  compositor::testing::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", w, h),
                                                    "format=nv12", fmt::format("{}x{}.nv12", w, h))};
  };
  const Source same = frame_of(W, H), large = frame_of(320, 180), odd = frame_of(250, 142);
  ASSERT_EQ(large.nv12.size(), 320u * 180 * 3 / 2);

  struct Case {
    const char* name;
    const Source* source;
    std::function<void(Camera&)> set;
    Camera placement;
  } cases[] = {
      {"full frame at the source's size", &same, [](Camera&) {}, placed(0, 0, W, H, W, H)},
      {"half size", &large, [](Camera&) {}, placed(0, 0, W, H, W, H)},
      {"0.6 of the frame between pixels", &large, [](Camera&) {},
       placed(8.3f, 20.6f, 96, 54, W, H)},
      {"an odd size scaled by an odd step", &odd, [](Camera&) {},
       placed(3.5f, 2.25f, 151.3f, 85.9f, W, H)},
      {"cropped", &large, [](Camera& c) { c.view = {0.25f, 0.1f, 0.5f, 0.6f}; },
       placed(40, 30, 70, 50, W, H)},
      {"partly outside the frame", &large, [](Camera&) {}, placed(100.5f, -20.25f, 96, 54, W, H)},
      {"faded, graded and vignetted", &large,
       [](Camera& c) {
         c.look.y = 0.6f;
         c.grade = {0.1f, 0.2f, -0.3f, 0.4f};
         c.fx.x = 0.5f;
         c.fx.w = 0.1f;
       },
       placed(10, 10, 120, 67.5f, W, H)},
  };
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  for (const auto& c : cases) {
    Camera cam = c.placement;
    c.set(cam);
    const Source& s = *c.source;
    std::vector<std::uint8_t> out[2];
    for (int copy = 0; copy < 2; ++copy) {
      (*comp)->copy_footage = copy == 1;
      (*comp)->upload_video(PlaneTarget::video(0), {std::span(s.nv12).first(s.w * s.h),
                                                    std::span(s.nv12).subspan(s.w * s.h), s.w, s.h});
      Scene scene;
      scene.background = {0.2f, 0.4f, 0.6f};
      scene_push_video(scene, cam);
      (*comp)->render(scene);
      ASSERT_TRUE((*comp)->read_rgba(out[copy]).has_value()) << c.name;
    }
    ASSERT_EQ(out[0].size(), out[1].size());
    int worst = 0;
    for (std::size_t i = 0; i < out[0].size(); ++i)
      worst = std::max(worst, std::abs(int(out[0][i]) - int(out[1][i])));
    const double db = compositor::testing::psnr(out[0], out[1]);
    // The sampler's reads worked on the processor in single floats: a code value or a few
    // where the GPU's own rounding of a read or a weight falls the other way.
    EXPECT_GE(db, 55.0) << c.name;
    EXPECT_LE(worst, 4) << c.name;
    RecordProperty(c.name, fmt::format("{:.2f} dB, worst {}", db, worst));
  }
}

TEST(FootageCopyBox, CoversThePixelsTheQuadCan) {
  struct Case {
    const char* name;
    std::function<void(Camera&)> set;
    std::optional<CopyBox> box;
  } cases[] = {
      {"whole frame", [](Camera&) {}, CopyBox{0, 0, 160, 90}},
      {"between pixels", [](Camera& c) { c = placed(8.3f, 20.6f, 96, 54, 160, 90); },
       CopyBox{8, 20, 97, 55}},
      {"clamped to the frame", [](Camera& c) { c = placed(100.5f, -20.25f, 96, 54, 160, 90); },
       CopyBox{100, 0, 60, 34}},
      {"outside the frame", [](Camera& c) { c = placed(200, 10, 50, 50, 160, 90); }, std::nullopt},
      {"larger than the source", [](Camera& c) { c = placed(0, 0, 160, 90, 160, 90), c.view.z = 0.5f; },
       std::nullopt},
      {"turned", [](Camera& c) { c.look.x = 0.1f; }, std::nullopt},
      {"tilted", [](Camera& c) { c.look.w = 0.1f; }, std::nullopt},
      {"quarter turn", [](Camera& c) { c.out.w = 1; }, std::nullopt},
      {"rounded corners", [](Camera& c) { c.out.z = 4; }, std::nullopt},
      {"one rounded corner", [](Camera& c) { c.corners.y = 4; }, std::nullopt},
      {"feathered", [](Camera& c) { c.cut.y = 2; }, std::nullopt},
      {"outlined", [](Camera& c) { c.cut.z = 2; }, std::nullopt},
      {"straightened", [](Camera& c) { c.stab.x = 0.02f; }, std::nullopt},
      {"lens bend", [](Camera& c) { c.stab.z = 0.1f; }, std::nullopt},
      {"window corners", [](Camera& c) { c.key_amt.w = 0.1f; }, std::nullopt},
      {"matte line", [](Camera& c) { c.matte_top.x = 0.5f; }, std::nullopt},
      {"opacity out of range", [](Camera& c) { c.look.y = 1.5f; }, std::nullopt},
  };
  for (const auto& c : cases) {
    Camera cam = placed(0, 0, 160, 90, 160, 90);
    c.set(cam);
    EXPECT_EQ(copy_box(cam, 160, 90, 160, 90), c.box) << c.name;
  }
}

// Which layers are copied, which fetched and which filtered, on the recording device: a plain
// opaque layer is a copy of its box into the frame, one with colour work is fetched from the
// box's first pixel on, and anything else keeps its shader.
TEST(FootageCopyRoad, OnlyPlainUprightFootageLeavesTheFilter) {
  using namespace qm_engine::gpu;
  struct Case {
    const char* name;
    std::function<void(Compositor&, Camera&)> set;
    const char* road;  // "copy", or the pipeline's entry
  } cases[] = {
      {"plain", [](Compositor&, Camera&) {}, "copy"},
      {"faded", [](Compositor&, Camera& c) { c.look.y = 0.5f; }, "video_fs_copy"},
      {"graded", [](Compositor&, Camera& c) { c.grade.y = 0.2f; }, "video_fs_copy"},
      {"switched off", [](Compositor& c, Camera&) { c.copy_footage = false; }, "video_fs_bare"},
      {"a blend mode", [](Compositor&, Camera& c) { c.cut_offset.z = 2; }, "video_fs_plain"},
      {"a reveal", [](Compositor&, Camera& c) { c.mask.x = 1; }, "video_fs_plain"},
      {"a matte",
       [](Compositor& c, Camera&) {
         const std::vector<std::uint8_t> m(16 * 16, 200);
         c.upload_matte(PlaneTarget::video(0), m, 16, 16, 1);
       },
       "video_fs_plain"},
      {"grain", [](Compositor&, Camera& c) { c.grain.x = 1; }, "video_fs"},
      {"live key", [](Compositor&, Camera& c) { c.key.w = 1; }, "video_fs"},
      {"drawn larger", [](Compositor&, Camera& c) { c.frame.z = 1; }, "video_fs_bare"},
  };
  for (const auto& c : cases) {
    auto dev = std::make_shared<RecordingDevice>();
    auto comp = Compositor::create(GpuContext{dev}, 32, 32, TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(comp.has_value());
    const std::vector<std::uint8_t> luma(16 * 16, 100), chroma(8 * 8 * 2, 128);
    Camera cam = placed(4, 4, 16, 16, 32, 32);
    c.set(**comp, cam);
    (*comp)->upload_video(PlaneTarget::video(0), {luma, chroma, 16, 16});
    Scene s;
    scene_push_video(s, cam);
    (*comp)->render(s);
    std::vector<std::string> roads;
    std::optional<cmd::CopyTextureToTexture> copy;
    for (const auto& command : dev->submissions.back().commands) {
      if (const auto* p = std::get_if<cmd::SetPipeline>(&command))
        roads.push_back(dev->label(p->pipeline.id));
      if (const auto* t = std::get_if<cmd::CopyTextureToTexture>(&command)) {
        roads.push_back("copy");
        copy = *t;
      }
    }
    ASSERT_EQ(roads.size(), 1u) << c.name;
    EXPECT_EQ(roads[0], c.road) << c.name;
    const std::string_view road = c.road;
    if (road == "copy") {
      EXPECT_EQ(copy->destination.id, (*comp)->output_texture().id) << c.name;
      EXPECT_EQ(std::vector({copy->x, copy->y, copy->width, copy->height}),
                std::vector<std::uint32_t>({4, 4, 16, 16}))
          << c.name;
    }
    if (road == "video_fs_copy") {
      // The fetch starts at the box's first pixel.
      Camera written;
      const auto& bytes = dev->object(dev->find("buffer", "overlay camera")).contents;
      std::memcpy(&written, bytes.data(), sizeof(Camera));
      EXPECT_EQ(written.view.x, 4.0f) << c.name;
      EXPECT_EQ(written.view.y, 4.0f) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm_engine::compositor
