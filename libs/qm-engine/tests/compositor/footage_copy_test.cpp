// Footage drawn at or below its decoded size from planes resampled on the processor: on
// lavapipe against the same layer filtered by the GPU, on the recording device for which
// layers take that road, and the box it covers worked by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <functional>

#include "compositor/footage_copy.hpp"
#include "compositor/references.hpp"
#include "effects/effect_fixture.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/compositor/planes.hpp"
#include "qm/engine/gpu/recording.hpp"

namespace qm_engine::compositor {
namespace {

class FootageCopyDraw : public gpu::testing::LavapipeTest {};

struct Source {
  std::uint32_t w, h;
  std::vector<std::uint8_t> nv12;
};

// The layer covering the output pixels [x, x + w) x [y, y + h) of an output W x H.
draw_list::Camera placed(float x, float y, float w, float h, float W, float H) {
  draw_list::Camera c;
  c.frame = {(2 * x + w) / W - 1, 1 - (2 * y + h) / H, w / W, h / H};
  return c;
}

TEST_F(FootageCopyDraw, MatchesTheFilteredLayer) {
  constexpr std::uint32_t W = 160, H = 90;
  const auto dir = compositor::testing::work_dir();
  auto frame_of = [&](std::uint32_t w, std::uint32_t h) {
    return Source{
        w, h,
        compositor::testing::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", w, h),
                                          "format=nv12", fmt::format("{}x{}.nv12", w, h))};
  };
  const Source same = frame_of(W, H), large = frame_of(320, 180), odd = frame_of(250, 142);
  ASSERT_EQ(large.nv12.size(), 320u * 180 * 3 / 2);

  struct Case {
    const char* name;
    const Source* source;
    std::function<void(draw_list::Camera&)> set;
    draw_list::Camera placement;
  } cases[] = {
      {"full frame at the source's size", &same, [](draw_list::Camera&) {},
       placed(0, 0, W, H, W, H)},
      {"half size", &large, [](draw_list::Camera&) {}, placed(0, 0, W, H, W, H)},
      {"0.6 of the frame between pixels", &large, [](draw_list::Camera&) {},
       placed(8.3f, 20.6f, 96, 54, W, H)},
      {"an odd size scaled by an odd step", &odd, [](draw_list::Camera&) {},
       placed(3.5f, 2.25f, 151.3f, 85.9f, W, H)},
      {"cropped", &large, [](draw_list::Camera& c) { c.view = {0.25f, 0.1f, 0.5f, 0.6f}; },
       placed(40, 30, 70, 50, W, H)},
      {"partly outside the frame", &large, [](draw_list::Camera&) {},
       placed(100.5f, -20.25f, 96, 54, W, H)},
      {"faded, graded and vignetted", &large,
       [](draw_list::Camera& c) {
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
    draw_list::Camera cam = c.placement;
    c.set(cam);
    const Source& s = *c.source;
    std::vector<std::uint8_t> out[2];
    for (int copy = 0; copy < 2; ++copy) {
      (*comp)->copy_footage = copy == 1;
      (*comp)->upload_video(
          PlaneTarget::video(0),
          {std::span(s.nv12).first(s.w * s.h), std::span(s.nv12).subspan(s.w * s.h), s.w, s.h});
      draw_list::Scene scene;
      scene.background = {0.2f, 0.4f, 0.6f};
      draw_list::scene_push_video(scene, cam);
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

namespace fx = qm_engine::effects::testing;
namespace eg = fx::eg;
namespace te = fx::te;

// Planes of saturated stripes whose colours leave the RGB cube (the clamp matters) beside a
// luma pattern busy at every pixel.
Source stripes(std::uint32_t w, std::uint32_t h) {
  Source s{w, h, std::vector<std::uint8_t>(std::size_t(w) * h + std::size_t(w / 2) * (h / 2) * 2)};
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
    s.nv12[i] = std::uint8_t(16 + (i * 7 + i / w) % 219);
  for (std::size_t i = std::size_t(w) * h; i < s.nv12.size(); ++i)
    s.nv12[i] = std::uint8_t(64 + i % 128);
  return s;
}

// The footage covering a frame of its own size under an effect that blurs it first.
std::vector<std::uint8_t> blurred(Compositor& comp, const Source& s, float radius, bool shrink) {
  comp.shrink_footage_for_blur = shrink;
  comp.upload_video(PlaneTarget::video(0),
                    {std::span(s.nv12).first(std::size_t(s.w) * s.h),
                     std::span(s.nv12).subspan(std::size_t(s.w) * s.h), s.w, s.h});
  draw_list::Scene scene;
  draw_list::scene_push_video(scene, placed(0, 0, float(s.w), float(s.h), float(s.w), float(s.h)));
  scene.effect_layers.push_back(
      fx::on_video(fx::clip_effect({fx::picture({eg::filter::Blur{te::fixed(radius)}})})));
  scene.order.push_back(std::uint8_t(draw_list::SceneKind::EffectLayer));
  comp.render(scene);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(comp.read_rgba(out).has_value());
  return out;
}

// Footage that one effect reads only through its first blur is made small on the processor:
// against the frame made at full size and halved on the GPU, for one, two and three halvings,
// odd sides, and colours that leave the RGB cube (each clamped before the mean). Radii are px
// at 1080 on a 90-line frame: sigma 3, 6 and 12 px.
TEST_F(FootageCopyDraw, AFrameShrunkForABlurMatchesTheOneHalvedOnTheGpu) {
  const auto dir = compositor::testing::work_dir();
  auto testsrc = [&](std::uint32_t w, std::uint32_t h) {
    return Source{
        w, h,
        compositor::testing::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", w, h),
                                          "format=nv12", fmt::format("{}x{}.nv12", w, h))};
  };
  // Odd sides cut from an even frame: luma to the side, chroma to its half rounded down.
  auto cut = [](const Source& s, std::uint32_t w, std::uint32_t h) {
    Source out{w, h, {}};
    for (std::uint32_t y = 0; y < h; ++y)
      out.nv12.insert(out.nv12.end(), s.nv12.begin() + std::ptrdiff_t(y * s.w),
                      s.nv12.begin() + std::ptrdiff_t(y * s.w + w));
    const auto chroma = s.nv12.begin() + std::ptrdiff_t(s.w * s.h);
    for (std::uint32_t y = 0; y < h / 2; ++y)
      out.nv12.insert(out.nv12.end(), chroma + std::ptrdiff_t(y * s.w),
                      chroma + std::ptrdiff_t(y * s.w + w / 2 * 2));
    return out;
  };
  const Source even = testsrc(160, 90), odd = cut(testsrc(162, 92), 161, 91),
               odder = cut(testsrc(158, 90), 157, 89), saturated = stripes(160, 90);
  const struct {
    const char* name;
    const Source* source;
    float radius;
  } cases[] = {
      {"one halving", &even, 72},
      {"two halvings", &even, 144},
      {"three halvings: two made small, the third by the gaussian", &even, 288},
      {"odd sides, two halvings", &odd, 144},
      {"odd sides, three halvings", &odder, 288},
      {"out of the RGB cube, two halvings", &saturated, 144},
  };
  for (const auto& c : cases) {
    auto comp = Compositor::open(c.source->w, c.source->h);
    ASSERT_TRUE(comp.has_value()) << comp.error().text;
    const auto shrunk = blurred(**comp, *c.source, c.radius, true);
    const auto halved = blurred(**comp, *c.source, c.radius, false);
    ASSERT_EQ(shrunk.size(), halved.size());
    // Back from the frame's size to the small one, frame after frame, the same picture.
    EXPECT_EQ(blurred(**comp, *c.source, c.radius, true), shrunk) << c.name;
    int worst = 0;
    for (std::size_t i = 0; i < shrunk.size(); ++i)
      worst = std::max(worst, std::abs(int(shrunk[i]) - int(halved[i])));
    const double db = compositor::testing::psnr(shrunk, halved);
    // The GPU's road rounds each colour to 8 bits before the mean and filters in 8 bits; a
    // lone halving's gaussian reads past the edges the halved picture's edge, not the whole
    // one's (a few code values in the outermost pixels).
    EXPECT_GE(db, 48.0) << c.name;
    EXPECT_LE(worst, 4) << c.name;
    RecordProperty(c.name, fmt::format("{:.2f} dB, worst {}", db, worst));
  }
}

// The footage covering a frame of its own size under an effect that is only a glow over it,
// the glow made on the processor or by the effect's passes.
std::vector<std::uint8_t> glowed(Compositor& comp, const Source& s,
                                 const std::vector<eg::EffectGraphLayer>& stack,
                                 bool on_processor) {
  comp.glow_footage_on_processor = on_processor;
  comp.upload_video(PlaneTarget::video(0),
                    {std::span(s.nv12).first(std::size_t(s.w) * s.h),
                     std::span(s.nv12).subspan(std::size_t(s.w) * s.h), s.w, s.h});
  draw_list::Scene scene;
  draw_list::scene_push_video(scene, placed(0, 0, float(s.w), float(s.h), float(s.w), float(s.h)));
  scene.effect_layers.push_back(fx::on_video(fx::clip_effect(stack)));
  scene.order.push_back(std::uint8_t(draw_list::SceneKind::EffectLayer));
  comp.render(scene);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(comp.read_rgba(out).has_value());
  return out;
}

eg::filter::Glow glow_of(float radius, float threshold = 0.5f, float intensity = 1.4f,
                         const char* color = "#FFF2DC") {
  eg::filter::Glow g;
  g.radius = te::fixed(radius);
  g.threshold = te::fixed(threshold);
  g.intensity = te::fixed(intensity);
  g.color = color;
  return g;
}

std::vector<eg::EffectGraphLayer> glow_stack(const eg::filter::Glow& glow) {
  return {fx::picture({glow})};
}

// The glow under an adjustment layer grading and tinting it (by `contrast`, `brightness`).
std::vector<eg::EffectGraphLayer> graded_glow(const eg::filter::Glow& glow, float contrast,
                                              float brightness = 0) {
  eg::filter::Color colour;
  colour.contrast = te::fixed(contrast);
  colour.brightness = te::fixed(brightness);
  colour.tint = "#FFB08A";
  colour.tint_amount = te::fixed(0.08f);
  auto adjust = fx::layer("adjust", eg::LayerKind::Adjust{}, {colour});
  return {fx::picture({glow}), adjust};
}

// The picture under a copy of itself blurred by `radius`, laid in screen mode at `opacity`.
std::vector<eg::EffectGraphLayer> screened(float radius, float opacity = 0.45f) {
  auto soft = fx::picture({eg::filter::Blur{te::fixed(radius)}});
  soft.id = "soft";
  soft.blend = eg::LayerBlend::screen;
  soft.opacity = te::fixed(opacity);
  return {fx::picture(), soft};
}

// The picture under a streak of it added: through levels from `black` up, blurred along a
// level line `length` px at 1080 long, tinted (or graded harder) after.
std::vector<eg::EffectGraphLayer> streaked(float length, float black = 0.7f, bool hard = false) {
  eg::filter::Levels levels;
  levels.black = te::fixed(black);
  eg::filter::DirectionalBlur line;
  line.length = te::fixed(length);
  eg::filter::Color colour;
  colour.tint = "#8FD6FF";
  colour.tint_amount = te::fixed(0.4f);
  if (hard) {
    colour.contrast = te::fixed(1.4f);
    colour.saturation = te::fixed(1.5f);
    colour.hue = te::fixed(30);
  }
  auto streaks = fx::picture({levels, line, colour});
  streaks.id = "streaks";
  streaks.blend = eg::LayerBlend::add;
  return {fx::picture(), streaks};
}

// A glow made on the processor over the footage's colour against the effect's passes on the
// GPU: every road of its blur (no halving, the bright parts at half size alone, a last
// halving left to the gaussian, halvings two at a time, both), odd sides, colours that leave
// the RGB cube, a low threshold and a strong coloured glow that takes much of the frame to
// white; a blurred copy laid in screen mode (two halvings at once and a last one, two twice);
// and a tinted streak added (from the picture halved, quartered, and over most of it). Radii
// are px at 1080 on a 90-line frame: sigma 1, 3, 6, 12 and 24 px (9 and 18 px for the copies);
// the streaks 50 and 160 px long.
TEST_F(FootageCopyDraw, AGlowMadeOnTheProcessorMatchesTheEffectPasses) {
  const auto dir = compositor::testing::work_dir();
  auto testsrc = [&](std::uint32_t w, std::uint32_t h) {
    return Source{
        w, h,
        compositor::testing::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", w, h),
                                          "format=nv12", fmt::format("{}x{}.nv12", w, h))};
  };
  const Source even = testsrc(160, 90), odd = testsrc(162, 94), saturated = stripes(160, 90),
               by_four = testsrc(160, 96);
  const struct {
    const char* name;
    const Source* source;
    std::vector<eg::EffectGraphLayer> stack;
  } cases[] = {
      {"no halving", &even, glow_stack(glow_of(24))},
      {"the bright parts at half size", &even, glow_stack(glow_of(72))},
      {"a last halving read by the gaussian", &even, glow_stack(glow_of(144))},
      {"two halvings at once", &even, glow_stack(glow_of(288))},
      {"two at once and a last one", &even, glow_stack(glow_of(576))},
      {"other sides", &odd, glow_stack(glow_of(288))},
      {"out of the RGB cube", &saturated, glow_stack(glow_of(144))},
      {"low threshold, strong and coloured", &even,
       glow_stack(glow_of(288, 0.1f, 3.0f, "#FF5A2A"))},
      {"screened copy, two halvings and a last", &even, screened(216)},
      {"screened copy, four halvings", &even, screened(432, 0.8f)},
      {"screened copy, other sides", &odd, screened(216)},
      {"screened copy, out of the RGB cube", &saturated, screened(216)},
      {"graded and tinted after", &even, graded_glow(glow_of(360, 0.55f, 1.2f, "#FF5A2A"), 1.05f)},
      {"graded harder after", &saturated, graded_glow(glow_of(144), 1.3f, -0.05f)},
      {"streak from a picture halved", &even, streaked(600)},
      {"streak from a picture quartered", &by_four, streaked(1920)},
      {"streak over most of the picture", &by_four, streaked(1920, 0.2f)},
  };
  for (const auto& c : cases) {
    auto comp = Compositor::open(c.source->w, c.source->h);
    ASSERT_TRUE(comp.has_value()) << comp.error().text;
    const auto made = glowed(**comp, *c.source, c.stack, true);
    const auto passes = glowed(**comp, *c.source, c.stack, false);
    ASSERT_EQ(made.size(), passes.size());
    ASSERT_FALSE(made.empty());
    int worst = 0;
    for (std::size_t i = 0; i < made.size(); ++i)
      worst = std::max(worst, std::abs(int(made[i]) - int(passes[i])));
    const double db = compositor::testing::psnr(made, passes);
    // The passes round every picture between them to 8 bits and read with the sampler's
    // 8-bit weights; the processor keeps floating point throughout.
    EXPECT_GE(db, 50.0) << c.name;
    EXPECT_LE(worst, 5) << c.name;
    RecordProperty(c.name, fmt::format("{:.2f} dB, worst {}", db, worst));
  }
}

// A slow pan under a blur made small on the processor: the footage shifted by one and two
// pixels gives the frame shifted as much, as nearly as the GPU's own halving does (a quarter
// size read back stretched is not quite the same at every phase, on either road).
TEST_F(FootageCopyDraw, AShrunkFrameUnderABlurPansWithoutShimmer) {
  constexpr std::uint32_t W = 160, H = 90;
  const auto dir = compositor::testing::work_dir();
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  std::vector<std::uint8_t> frames[2][3];
  for (std::uint32_t shift = 0; shift < 3; ++shift) {
    const Source s{
        W, H,
        compositor::testing::ffmpeg_frame(dir, "testsrc2=s=176x90:r=25",
                                          fmt::format("crop={}:{}:{}:0,format=nv12", W, H, shift),
                                          fmt::format("{}.nv12", shift))};
    ASSERT_EQ(s.nv12.size(), std::size_t(W) * H * 3 / 2);
    for (int shrink = 0; shrink < 2; ++shrink)
      frames[shrink][shift] = blurred(**comp, s, 144, shrink == 1);
  }
  // Luma-weighted colour away from the edges, frame `shift` against the first moved by as much.
  auto moved_db = [&](const std::vector<std::uint8_t>(&f)[3], std::uint32_t shift) {
    double sum = 0;
    std::size_t n = 0;
    for (std::uint32_t y = 16; y < H - 16; ++y)
      for (std::uint32_t x = 16; x < W - 16 - shift; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const double d = double(f[shift][(std::size_t(y) * W + x) * 4 + std::size_t(ch)]) -
                           double(f[0][(std::size_t(y) * W + x + shift) * 4 + std::size_t(ch)]);
          sum += d * d;
          ++n;
        }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
  };
  for (std::uint32_t shift = 1; shift < 3; ++shift) {
    const double gpu = moved_db(frames[0], shift), shrunk = moved_db(frames[1], shift);
    EXPECT_GE(shrunk, gpu - 0.5) << shift << " px";
    EXPECT_GE(shrunk, 30.0) << shift << " px";
    RecordProperty(fmt::format("shifted {} px", shift),
                   fmt::format("{:.2f} dB (GPU halving {:.2f} dB)", shrunk, gpu));
  }
}

TEST(FootageCopyBox, CoversThePixelsTheQuadCan) {
  struct Case {
    const char* name;
    std::function<void(draw_list::Camera&)> set;
    std::optional<CopyBox> box;
  } cases[] = {
      {"whole frame", [](draw_list::Camera&) {}, CopyBox{0, 0, 160, 90}},
      {"between pixels", [](draw_list::Camera& c) { c = placed(8.3f, 20.6f, 96, 54, 160, 90); },
       CopyBox{8, 20, 97, 55}},
      {"clamped to the frame",
       [](draw_list::Camera& c) { c = placed(100.5f, -20.25f, 96, 54, 160, 90); },
       CopyBox{100, 0, 60, 34}},
      {"outside the frame", [](draw_list::Camera& c) { c = placed(200, 10, 50, 50, 160, 90); },
       std::nullopt},
      {"larger than the source",
       [](draw_list::Camera& c) { c = placed(0, 0, 160, 90, 160, 90), c.view.z = 0.5f; },
       std::nullopt},
      {"turned", [](draw_list::Camera& c) { c.look.x = 0.1f; }, std::nullopt},
      {"tilted", [](draw_list::Camera& c) { c.look.w = 0.1f; }, std::nullopt},
      {"quarter turn", [](draw_list::Camera& c) { c.out.w = 1; }, std::nullopt},
      {"rounded corners", [](draw_list::Camera& c) { c.out.z = 4; }, std::nullopt},
      {"one rounded corner", [](draw_list::Camera& c) { c.corners.y = 4; }, std::nullopt},
      {"feathered", [](draw_list::Camera& c) { c.cut.y = 2; }, std::nullopt},
      {"outlined", [](draw_list::Camera& c) { c.cut.z = 2; }, std::nullopt},
      {"straightened", [](draw_list::Camera& c) { c.stab.x = 0.02f; }, std::nullopt},
      {"lens bend", [](draw_list::Camera& c) { c.stab.z = 0.1f; }, std::nullopt},
      {"window corners", [](draw_list::Camera& c) { c.key_amt.w = 0.1f; }, std::nullopt},
      {"matte line", [](draw_list::Camera& c) { c.matte_top.x = 0.5f; }, std::nullopt},
      {"opacity out of range", [](draw_list::Camera& c) { c.look.y = 1.5f; }, std::nullopt},
  };
  for (const auto& c : cases) {
    draw_list::Camera cam = placed(0, 0, 160, 90, 160, 90);
    c.set(cam);
    EXPECT_EQ(copy_box(cam, 160, 90, 160, 90), c.box) << c.name;
  }
}

// Every instruction road resamples to the same bytes, planes and colours alike: busy planes
// (every code value, colours out of the RGB cube) into boxes at and below the source's size,
// between pixels, cropped, partly outside the frame, and as narrow as the groups the vector
// roads work, so their tails and their reads near the rows' ends are taken.
TEST(FootageCopyResample, EveryInstructionRoadMakesTheSameBytes) {
  constexpr std::uint32_t W = 640, H = 360;
  const auto busy = [](std::uint32_t w, std::uint32_t h) {
    Source s{w, h,
             std::vector<std::uint8_t>(std::size_t(w) * h + std::size_t(w / 2) * (h / 2) * 2)};
    std::uint32_t v = 12345;
    for (auto& byte : s.nv12) byte = std::uint8_t((v = v * 1103515245u + 12345u) >> 23);
    return s;
  };
  const Source wide = busy(1280, 720), odd = busy(641, 363), small = busy(40, 30);
  struct Case {
    const char* name;
    const Source* source;
    draw_list::Camera placement;
  } cases[] = {
      {"at the source's size", &odd, placed(0, 0, 641, 363, W, H)},
      {"half size", &wide, placed(0, 0, W, H, W, H)},
      {"0.6 of the frame between pixels", &wide, placed(32.3f, 71.6f, 384, 216, W, H)},
      {"an odd scale", &odd, placed(3.5f, 2.25f, 601.3f, 331.9f, W, H)},
      {"cropped", &wide,
       [] {
         draw_list::Camera c = placed(40, 30, 300, 170, W, H);
         c.view = {0.25f, 0.1f, 0.5f, 0.6f};
         return c;
       }()},
      {"partly outside the frame", &wide, placed(500.5f, -20.25f, 384, 216, W, H)},
      {"narrow", &small, placed(10, 10, 19, 13, W, H)},
      {"a wide step, a group and a few", &small, placed(100, 50, 29, 23, W, H)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Source& s = *c.source;
    const auto box = copy_box(c.placement, W, H, s.w, s.h);
    ASSERT_TRUE(box.has_value());
    const Nv12View view{std::span(s.nv12).first(std::size_t(s.w) * s.h),
                        std::span(s.nv12).subspan(std::size_t(s.w) * s.h), s.w, s.h};
    std::vector<std::uint8_t> luma[3], chroma[3], rgba[3], unused;
    const ResampleRoad roads[] = {ResampleRoad::one_by_one, ResampleRoad::no_wider_than_ssse3,
                                  ResampleRoad::fastest};
    for (int r = 0; r < 3; ++r) {
      resample_to_box(c.placement, W, H, *box, view, luma[r], chroma[r], nullptr, roads[r]);
      resample_to_box(c.placement, W, H, *box, view, unused, unused, &rgba[r], roads[r]);
    }
    ASSERT_EQ(rgba[0].size(), std::size_t(box->width) * box->height * 4);
    for (int r = 1; r < 3; ++r) {
      EXPECT_TRUE(luma[r] == luma[0]) << "road " << r;
      EXPECT_TRUE(chroma[r] == chroma[0]) << "road " << r;
      EXPECT_TRUE(rgba[r] == rgba[0]) << "road " << r;
    }
  }
}

// Footage the frame's size, placed on the frame's pixels, is read on its own grid: resampled,
// its luma comes out as it is and its chroma as the grid's reading gives it, so the layers laid
// over it pack to the same bytes from its own planes as from the resampled ones.
TEST(FootageCopyResample, FootageOnItsOwnGridGivesTheResampledBytesFromItsPlanes) {
  const auto busy = [](std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    Source s{w, h,
             std::vector<std::uint8_t>(std::size_t(w) * h + std::size_t(w / 2) * (h / 2) * 2)};
    std::uint32_t v = seed;
    for (auto& byte : s.nv12) byte = std::uint8_t((v = v * 1103515245u + 12345u) >> 23);
    return s;
  };
  struct Case {
    const char* name;
    std::uint32_t w, h;         // the frame's and the source's
    std::uint32_t sw = 0, sh = 0;  // another source size
    std::function<draw_list::Camera(float, float)> placement = [](float w, float h) {
      return placed(0, 0, w, h, w, h);
    };
    bool on_grid = true;
  } cases[] = {
      {"the frame's size", 64, 36},
      {"blocks across an odd count", 38, 22},
      {"one block high", 20, 2},
      {"a wider frame", 328, 40},
      {"half a pixel over", 64, 36, 0, 0,
       [](float w, float h) { return placed(0.5f, 0, w, h, w, h); }, false},
      {"a source twice the size", 64, 36, 128, 72, {}, false},
      {"cropped", 64, 36, 0, 0,
       [](float w, float h) {
         draw_list::Camera c = placed(0, 0, w, h, w, h);
         c.view = {0.25f, 0.25f, 0.5f, 0.5f};
         return c;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t sw = c.sw ? c.sw : c.w, sh = c.sh ? c.sh : c.h;
    const Source s = busy(sw, sh, c.w * 7 + c.h);
    const draw_list::Camera placement =
        c.placement ? c.placement(float(c.w), float(c.h))
                    : placed(0, 0, float(c.w), float(c.h), float(c.w), float(c.h));
    ASSERT_EQ(on_own_grid(placement, c.w, c.h, sw, sh), c.on_grid);
    if (!c.on_grid) continue;
    const std::size_t pixels = std::size_t(c.w) * c.h;
    const std::span<const std::uint8_t> luma(s.nv12.data(), pixels),
        half(s.nv12.data() + pixels, pixels / 2);
    const Nv12View view{luma, half, sw, sh};
    std::vector<std::uint8_t> drawn_luma, drawn_chroma, grid_chroma;
    resample_to_box(placement, c.w, c.h, CopyBox{0, 0, c.w, c.h}, view, drawn_luma, drawn_chroma);
    EXPECT_TRUE(std::ranges::equal(drawn_luma, luma));
    for (const ResampleRoad road :
         {ResampleRoad::one_by_one, ResampleRoad::no_wider_than_ssse3, ResampleRoad::fastest}) {
      own_grid_chroma(half, c.w, c.h, grid_chroma, road);
      EXPECT_TRUE(grid_chroma == drawn_chroma) << "road " << int(road);
    }
    // Layers over it: premultiplied, clear on some rows, see-through and opaque on others.
    const std::size_t pitch = std::size_t(c.w) * 4 + 8;
    std::vector<std::uint8_t> layers(pitch * c.h, 0);
    std::uint32_t v = 99;
    for (std::uint32_t y = 0; y < c.h; ++y) {
      if (y % 6 >= 4) continue;
      for (std::uint32_t x = c.w / 5; x < c.w - c.w / 7; ++x) {
        std::uint8_t* p = layers.data() + y * pitch + x * 4;
        const std::uint32_t a = y % 3 == 0 ? 255 : (v = v * 1103515245u + 12345u) >> 24;
        p[3] = std::uint8_t(a);
        for (int k = 0; k < 3; ++k)
          p[k] = std::uint8_t(((v = v * 1103515245u + 12345u) >> 24) * a / 255);
      }
    }
    std::vector<PlaneSpan> spans;
    covered_spans({layers.data(), pitch}, c.w, c.h, spans);
    std::vector<std::uint8_t> want_luma(pixels), want_chroma(pixels / 2), got_luma(pixels),
        got_chroma(pixels / 2);
    pack_nv12_over_footage({layers.data(), pitch}, spans, drawn_luma.data(), drawn_chroma.data(),
                           c.w, c.h, want_luma.data(), want_chroma.data());
    pack_nv12_over_own_grid({layers.data(), pitch}, spans, luma.data(), half.data(), c.w, c.h,
                            got_luma.data(), got_chroma.data());
    EXPECT_TRUE(got_luma == want_luma);
    EXPECT_TRUE(got_chroma == want_chroma);
  }
}

// Layers over canvas-sized footage are packed in runs of blocks and pixels with the rest one by
// one: every row length around those runs, spans starting and ending on odd pixels, clear rows
// and every alpha give the bytes of the formulas worked here pixel by pixel (luma: the layers'
// plus the footage's times one less their alpha; chroma: so of a block's four pixels; outside
// the spans the footage's luma and its block's mean), from the footage's own planes and from
// the planes resampled at each pixel alike.
// The answer for a placement is its own whatever was asked just before: each case is asked
// straight after every case, itself included.
TEST(FootageCopyResample, WhetherFootageIsOnItsGridHoldsWhateverWasAskedBefore) {
  struct Case {
    const char* name;
    std::uint32_t w, h, sw, sh;
    draw_list::Camera camera;
    bool on_grid;
  };
  const auto moved = [](float dx, float dy, float w, float h) {
    return placed(dx, dy, w, h, w, h);
  };
  draw_list::Camera cropped = placed(0, 0, 64, 36, 64, 36);
  cropped.view = {0.25f, 0.25f, 0.5f, 0.5f};
  draw_list::Camera shifted_view = placed(0, 0, 64, 36, 64, 36);
  shifted_view.view.x = 0.5f / 64;
  draw_list::Camera hair;
  hair.frame = {0, 0, 1.0004f, 1.0004f};
  const Case cases[] = {
      {"the frame's size", 64, 36, 64, 36, moved(0, 0, 64, 36), true},
      {"half a pixel over", 64, 36, 64, 36, moved(0.5f, 0, 64, 36), false},
      {"half a pixel down", 64, 36, 64, 36, moved(0, 0.5f, 64, 36), false},
      {"cropped", 64, 36, 64, 36, cropped, false},
      {"its view half a texel over", 64, 36, 64, 36, shifted_view, false},
      {"another size on its grid", 38, 22, 38, 22, moved(0, 0, 38, 22), true},
      // A hair larger than the frame: off the grid at full HD, on it at 4 x 2.
      {"a hair larger, small", 4, 2, 4, 2, hair, true},
      {"a hair larger, full HD", 1920, 1080, 1920, 1080, hair, false},
      {"a source twice the size", 64, 36, 128, 72, moved(0, 0, 64, 36), false},
  };
  for (const Case& before : cases)
    for (const Case& c : cases) {
      (void)on_own_grid(before.camera, before.w, before.h, before.sw, before.sh);
      EXPECT_EQ(on_own_grid(c.camera, c.w, c.h, c.sw, c.sh), c.on_grid)
          << c.name << ", asked after " << before.name;
    }
}

TEST(FootageCopyResample, LayersOverFootageGiveTheFormulasBytesAtEveryRowLength) {
  const auto fixed = [](double x) { return static_cast<std::int32_t>(x < 0 ? x - 0.5 : x + 0.5); };
  const double luma_scale = 219.0 / 255.0 * 65536.0, cb_scale = 224.0 / 255.0 / 1.8556 * 65536.0,
               cr_scale = 224.0 / 255.0 / 1.5748 * 65536.0;
  const std::int32_t yr = fixed(0.2126 * luma_scale), yg = fixed(0.7152 * luma_scale),
                     yb = fixed(0.0722 * luma_scale);
  const std::int32_t cb[3] = {fixed(-0.2126 * cb_scale), fixed(-0.7152 * cb_scale),
                              fixed(0.9278 * cb_scale)};
  const std::int32_t cr[3] = {fixed(0.7874 * cr_scale), fixed(-0.7152 * cr_scale),
                              fixed(-0.0722 * cr_scale)};
  std::uint32_t seed = 4242;
  const auto next = [&] {
    return static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  };
  const std::uint32_t widths[] = {2, 6, 30, 32, 34, 62, 64, 66, 94, 96, 98, 130, 162, 194, 260};
  for (const std::uint32_t w : widths) {
    SCOPED_TRACE(fmt::format("{} wide", w));
    const std::uint32_t h = 10, cw = w / 2, ch = h / 2;
    const std::size_t pixels = std::size_t(w) * h;
    std::vector<std::uint8_t> luma(pixels), half(pixels / 2);
    for (auto& b : luma) b = next();
    for (auto& b : half) b = next();
    // Premultiplied layers: each row over its own columns, some pixels clear within them, every
    // alpha; the last block row is clear.
    const std::size_t pitch = std::size_t(w) * 4 + 16;
    std::vector<std::uint8_t> layers(pitch * h, 0);
    for (std::uint32_t y = 0; y + 2 < h; ++y) {
      const std::uint32_t x0 = (y * 7) % std::max(w / 3, 1u),
                          x1 = w - (y * 5) % std::max(w / 4, 1u);
      for (std::uint32_t x = x0; x < x1; ++x) {
        std::uint8_t* p = layers.data() + y * pitch + x * 4;
        const std::uint8_t pick = next();
        const std::uint32_t a = pick < 40 ? 0 : pick < 80 ? 255 : next();
        p[3] = std::uint8_t(a);
        for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(next() * a / 255);
      }
    }
    std::vector<PlaneSpan> spans;
    covered_spans({layers.data(), pitch}, w, h, spans);
    // The chroma at each pixel, as the resampling reads it (checked against it above).
    std::vector<std::uint8_t> at_pixels;
    own_grid_chroma(half, w, h, at_pixels);
    std::vector<std::uint8_t> want_luma(pixels), want_chroma(pixels / 2);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const PlaneSpan s = spans[y / 2];
        const std::uint8_t* p = layers.data() + y * pitch + x * 4;
        const std::int32_t f = luma[y * w + x], a = p[3];
        want_luma[y * w + x] =
            x >= s.x0 && x < s.x1
                ? std::uint8_t(std::clamp((yr * p[0] + yg * p[1] + yb * p[2] +
                                           (16 * a + (255 - a) * f) * 257 + (1 << 15)) >>
                                              16,
                                          0, 255))
                : std::uint8_t(f);
      }
    for (std::uint32_t j = 0; j < ch; ++j)
      for (std::uint32_t i = 0; i < cw; ++i)
        for (int c = 0; c < 2; ++c) {
          const PlaneSpan s = spans[j];
          std::int32_t colour = 0, under = 0, sum = 0;
          for (const auto& [dx, dy] : {std::pair{0u, 0u}, {1u, 0u}, {0u, 1u}, {1u, 1u}}) {
            const std::uint32_t x = 2 * i + dx, y = 2 * j + dy;
            const std::uint8_t* p = layers.data() + y * pitch + x * 4;
            const std::int32_t u = at_pixels[(std::size_t(y) * w + x) * 2 + c];
            for (int k = 0; k < 3; ++k) colour += (c == 0 ? cb : cr)[k] * p[k];
            under += (255 - p[3]) * (u - 128);
            sum += u;
          }
          want_chroma[(j * cw + i) * 2 + c] =
              2 * i + 1 >= s.x0 && 2 * i < s.x1
                  ? std::uint8_t(
                        std::clamp((colour + 257 * under + (128 << 18) + (1 << 17)) >> 18, 0, 255))
                  : std::uint8_t((sum + 2) >> 2);
        }
    std::vector<std::uint8_t> got_luma(pixels), got_chroma(pixels / 2);
    pack_nv12_over_own_grid({layers.data(), pitch}, spans, luma.data(), half.data(), w, h,
                            got_luma.data(), got_chroma.data());
    EXPECT_TRUE(got_luma == want_luma) << "own planes";
    EXPECT_TRUE(got_chroma == want_chroma) << "own planes";
    std::fill(got_luma.begin(), got_luma.end(), 0);
    std::fill(got_chroma.begin(), got_chroma.end(), 0);
    pack_nv12_over_footage({layers.data(), pitch}, spans, luma.data(), at_pixels.data(), w, h,
                           got_luma.data(), got_chroma.data());
    EXPECT_TRUE(got_luma == want_luma) << "resampled planes";
    EXPECT_TRUE(got_chroma == want_chroma) << "resampled planes";
    // Each road's block means are those of the pixels it reads.
    for (const ResampleRoad road : {ResampleRoad::one_by_one, ResampleRoad::fastest}) {
      OwnGridChroma under(half.data(), cw, ch, road);
      std::vector<std::uint8_t> means(std::size_t(cw) * 2);
      for (std::uint32_t j = 0; j < ch; ++j) {
        under.means(j, means.data());
        for (std::uint32_t k = 0; k < cw * 2; ++k) {
          const std::size_t top = std::size_t(2 * j) * w * 2 + (k / 2) * 4 + k % 2;
          const std::size_t bottom = top + std::size_t(w) * 2;
          ASSERT_EQ(means[k], (at_pixels[top] + at_pixels[top + 2] + at_pixels[bottom] +
                               at_pixels[bottom + 2] + 2) >>
                                  2)
              << "road " << int(road) << ", block row " << j << ", byte " << k;
        }
      }
    }
  }
}

// Which layers are copied, which fetched and which filtered, on the recording device: a plain
// opaque layer is a copy of its box into the frame, one with colour work is fetched from the
// box's first pixel on, and anything else keeps its shader.
TEST(FootageCopyRoad, OnlyPlainUprightFootageLeavesTheFilter) {
  using namespace qm_engine::gpu;
  struct Case {
    const char* name;
    std::function<void(Compositor&, draw_list::Camera&)> set;
    const char* road;  // "copy", or the pipeline's entry
  } cases[] = {
      {"plain", [](Compositor&, draw_list::Camera&) {}, "copy"},
      {"faded", [](Compositor&, draw_list::Camera& c) { c.look.y = 0.5f; }, "video_fs_copy"},
      {"graded", [](Compositor&, draw_list::Camera& c) { c.grade.y = 0.2f; }, "video_fs_copy"},
      {"switched off", [](Compositor& c, draw_list::Camera&) { c.copy_footage = false; },
       "video_fs_bare"},
      {"a blend mode", [](Compositor&, draw_list::Camera& c) { c.cut_offset.z = 2; },
       "video_fs_plain"},
      {"a reveal", [](Compositor&, draw_list::Camera& c) { c.mask.x = 1; }, "video_fs_plain"},
      {"a matte",
       [](Compositor& c, draw_list::Camera&) {
         const std::vector<std::uint8_t> m(16 * 16, 200);
         c.upload_matte(PlaneTarget::video(0), m, 16, 16, 1);
       },
       "video_fs_plain"},
      {"grain", [](Compositor&, draw_list::Camera& c) { c.grain.x = 1; }, "video_fs"},
      {"live key", [](Compositor&, draw_list::Camera& c) { c.key.w = 1; }, "video_fs"},
      {"drawn larger", [](Compositor&, draw_list::Camera& c) { c.frame.z = 1; }, "video_fs_bare"},
  };
  for (const auto& c : cases) {
    auto dev = std::make_shared<RecordingDevice>();
    auto comp = Compositor::create(GpuContext{dev}, 32, 32, TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(comp.has_value());
    const std::vector<std::uint8_t> luma(16 * 16, 100), chroma(8 * 8 * 2, 128);
    draw_list::Camera cam = placed(4, 4, 16, 16, 32, 32);
    c.set(**comp, cam);
    (*comp)->upload_video(PlaneTarget::video(0), {luma, chroma, 16, 16});
    draw_list::Scene s;
    draw_list::scene_push_video(s, cam);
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
      draw_list::Camera written;
      const auto& bytes = dev->object(dev->find("buffer", "overlay camera")).contents;
      std::memcpy(&written, bytes.data(), sizeof(draw_list::Camera));
      EXPECT_EQ(written.view.x, 4.0f) << c.name;
      EXPECT_EQ(written.view.y, 4.0f) << c.name;
    }
  }
}

// On the recording device: which footage is made small for an effect's first blur (the
// "drawn video" texture at a quarter of the frame for two halvings) and which keeps the
// frame's size or another road.
TEST(FootageCopyRoad, OnlyFootageThatOneEffectReadsThroughAFirstBlurIsShrunk) {
  using namespace qm_engine::gpu;
  constexpr std::uint32_t W = 64, H = 32;
  const auto effect = [](std::vector<eg::Filter> filters) {
    return fx::on_video(fx::clip_effect({fx::picture(std::move(filters))}));
  };
  const eg::Filter blur = eg::filter::Blur{te::fixed(400)};  // sigma 5.9 px: two halvings
  eg::filter::Color graded;
  graded.contrast = te::fixed(1.2f);
  struct Case {
    const char* name;
    std::function<void(Compositor&, draw_list::Scene&, draw_list::Camera&)> set;
    std::optional<std::vector<std::uint32_t>> drawn;  // the drawn video's size; none: not drawn
  } cases[] = {
      {"the whole frame under a first blur",
       [](Compositor&, draw_list::Scene&, draw_list::Camera&) {},
       std::vector<std::uint32_t>{16, 8}},
      {"switched off",
       [](Compositor& c, draw_list::Scene&, draw_list::Camera&) {
         c.shrink_footage_for_blur = false;
       },
       std::vector<std::uint32_t>{W, H}},
      {"in a box",
       [](Compositor&, draw_list::Scene&, draw_list::Camera& c) { c = placed(4, 4, 32, 16, W, H); },
       std::vector<std::uint32_t>{32, 16}},
      {"graded: fetched",
       [](Compositor&, draw_list::Scene&, draw_list::Camera& c) { c.grade.y = 0.2f; },
       std::nullopt},
      {"a grade before the blur",
       [&](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_layers[0] = effect({graded, blur});
       },
       std::vector<std::uint32_t>{W, H}},
      {"taken by a second effect",
       [&](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_layers.push_back(effect({blur}));
         s.order.push_back(std::uint8_t(draw_list::SceneKind::EffectLayer));
       },
       std::vector<std::uint32_t>{W, H}},
      {"read by a layer of its effect",
       [](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_layers[0].layer_inputs.push_back(
             {"media", {draw_list::EffectInput::Tag::Video, 0}});
       },
       std::vector<std::uint32_t>{W, H}},
      {"under an effect of its own",
       [&](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_sources.push_back({effect({graded}), 0, 0});
       },
       std::vector<std::uint32_t>{W, H}},
  };
  for (const auto& c : cases) {
    auto dev = std::make_shared<RecordingDevice>();
    auto comp = Compositor::create(GpuContext{dev}, W, H, TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(comp.has_value());
    const std::vector<std::uint8_t> luma(std::size_t(W) * H, 100),
        chroma(std::size_t(W) * H / 2, 128);
    (*comp)->upload_video(PlaneTarget::video(0), {luma, chroma, W, H});
    draw_list::Scene s;
    draw_list::Camera cam = placed(0, 0, W, H, W, H);
    s.effect_layers.push_back(effect({blur}));
    s.order.push_back(std::uint8_t(draw_list::SceneKind::EffectLayer));
    c.set(**comp, s, cam);
    draw_list::scene_push_video(s, cam);
    (*comp)->render(s);
    const std::uint32_t drawn = dev->find("texture", "drawn video");
    if (!c.drawn) {
      EXPECT_EQ(drawn, 0u) << c.name;
      continue;
    }
    ASSERT_NE(drawn, 0u) << c.name;
    EXPECT_EQ(std::vector({dev->object(drawn).width, dev->object(drawn).height}), *c.drawn)
        << c.name;
  }
}

// On the recording device: which glows are made on the processor (the footage copied in as
// the frame's picture, no effect pass drawn) and which are left to the effect's passes.
TEST(FootageCopyRoad, OnlyAGlowThatIsAllItsEffectDoesIsMadeOnTheProcessor) {
  using namespace qm_engine::gpu;
  constexpr std::uint32_t W = 64, H = 32;
  const auto effect = [](std::vector<eg::Filter> filters) {
    return fx::on_video(fx::clip_effect({fx::picture(std::move(filters))}));
  };
  const eg::Filter glow = glow_of(400);
  eg::filter::Color graded;
  graded.contrast = te::fixed(1.2f);
  struct Case {
    const char* name;
    std::function<void(Compositor&, draw_list::Scene&, draw_list::Camera&)> set;
    bool on_processor;
  } cases[] = {
      {"a glow over the whole frame", [](Compositor&, draw_list::Scene&, draw_list::Camera&) {},
       true},
      {"switched off",
       [](Compositor& c, draw_list::Scene&, draw_list::Camera&) {
         c.glow_footage_on_processor = false;
       },
       false},
      {"in a box",
       [](Compositor&, draw_list::Scene&, draw_list::Camera& c) { c = placed(4, 4, 32, 16, W, H); },
       false},
      {"graded footage",
       [](Compositor&, draw_list::Scene&, draw_list::Camera& c) { c.grade.y = 0.2f; }, false},
      {"a grade after the glow",
       [&](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_layers[0] = effect({glow, graded});
       },
       false},
      {"the effect faded",
       [](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_layers[0].opacity = 0.5f;
       },
       false},
      {"a second effect",
       [&](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_layers.push_back(effect({glow}));
         s.order.push_back(std::uint8_t(draw_list::SceneKind::EffectLayer));
       },
       false},
      {"a blurred copy screened over it",
       [](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_layers[0] = fx::on_video(fx::clip_effect(screened(400)));
       },
       true},
      {"a blurred copy added to it",
       [](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         auto stack = screened(400);
         stack[1].blend = eg::LayerBlend::add;
         s.effect_layers[0] = fx::on_video(fx::clip_effect(stack));
       },
       false},
      {"a glow graded after",
       [](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_layers[0] = fx::on_video(fx::clip_effect(graded_glow(glow_of(400), 1.05f)));
       },
       true},
      {"a glow turned in hue after",
       [](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         auto stack = graded_glow(glow_of(400), 1.05f);
         std::get<eg::filter::Color>(stack[1].filters[0].filter).hue = te::fixed(20);
         s.effect_layers[0] = fx::on_video(fx::clip_effect(stack));
       },
       false},
      {"a streak added to it",
       [](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_layers[0] = fx::on_video(fx::clip_effect(streaked(1200)));
       },
       true},
      {"a streak graded harder than a tint",
       [](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         s.effect_layers[0] = fx::on_video(fx::clip_effect(streaked(1200, 0.7f, true)));
       },
       false},
      {"a streak along a slope",
       [](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         auto stack = streaked(1200);
         std::get<eg::filter::DirectionalBlur>(stack[1].filters[1].filter).angle = te::fixed(30);
         s.effect_layers[0] = fx::on_video(fx::clip_effect(stack));
       },
       false},
      {"a layer between the footage and its effect",
       [](Compositor&, draw_list::Scene& s, draw_list::Camera&) {
         draw_list::Shape q;
         q.rect = {0, 0, 8, 8};
         q.fill = {1, 0, 0, 1};
         s.order.pop_back();
         draw_list::scene_push_quad(s, q, 0);
         s.order.push_back(std::uint8_t(draw_list::SceneKind::EffectLayer));
       },
       false},
  };
  for (const auto& c : cases) {
    auto dev = std::make_shared<RecordingDevice>();
    auto comp = Compositor::create(GpuContext{dev}, W, H, TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(comp.has_value());
    (*comp)->glow_footage_on_processor = true;
    const std::vector<std::uint8_t> luma(std::size_t(W) * H, 100),
        chroma(std::size_t(W) * H / 2, 128);
    (*comp)->upload_video(PlaneTarget::video(0), {luma, chroma, W, H});
    draw_list::Scene s;
    draw_list::Camera cam = placed(0, 0, W, H, W, H);
    draw_list::scene_push_video(s, cam);
    s.effect_layers.push_back(effect({glow}));
    s.order.push_back(std::uint8_t(draw_list::SceneKind::EffectLayer));
    c.set(**comp, s, cam);
    s.videos[0] = cam;
    (*comp)->render(s);
    EXPECT_EQ(dev->find("texture", "effect layer") == 0, c.on_processor) << c.name;
    if (!c.on_processor) continue;
    // The footage is copied into the whole frame.
    std::optional<cmd::CopyTextureToTexture> copy;
    for (const auto& command : dev->submissions.back().commands)
      if (const auto* t = std::get_if<cmd::CopyTextureToTexture>(&command)) copy = *t;
    ASSERT_TRUE(copy.has_value()) << c.name;
    EXPECT_EQ(copy->destination.id, (*comp)->output_texture().id) << c.name;
    EXPECT_EQ(std::vector({copy->x, copy->y, copy->width, copy->height}),
              std::vector<std::uint32_t>({0, 0, W, H}))
        << c.name;
  }
}

}  // namespace
}  // namespace qm_engine::compositor
