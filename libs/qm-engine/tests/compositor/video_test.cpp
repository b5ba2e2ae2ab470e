// The video layer shader on lavapipe: a real NV12 frame against ffmpeg's own BT.709
// conversion, and a table of the layer's looks on small made-up frames.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <fmt/format.h>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {
namespace {

// Sends NV12 frames through the compositor's video layer and checks the pixels read back. One test
// compares an ffmpeg test picture with ffmpeg's own RGB conversion, one runs a table of camera
// settings over small frames from make_frame and probes single pixels, and one checks the alpha
// left by a matte and a layer mask. Each test opens its own compositor, uploads the planes to
// video slot 0, pushes a camera based on full_frame(), which covers the whole output, and renders
// before it reads back.
draw_list::Camera full_frame() {
  draw_list::Camera c;
  c.frame = {0, 0, 1, 1};
  return c;
}

class Video : public gpu::testing::LavapipeTest {};

TEST_F(Video, TestsrcFrameMatchesFfmpegBt709) {
  constexpr std::uint32_t W = 640, H = 360;
  const auto dir = compositor::testing::work_dir();
  const std::string source = fmt::format("testsrc2=s={}x{}:r=25", W, H);
  // The file name matters as well as the returned bytes: the second ffmpeg run reads frame.nv12
  // from this directory, so both conversions start from the same data.
  const auto nv12 = compositor::testing::ffmpeg_frame(dir, source, "format=nv12", "frame.nv12");
  // A full luma plane and half as many chroma bytes: 230400 + 115200 = 345600.
  ASSERT_EQ(nv12.size(), W * H * 3 / 2);
  // ffmpeg's decode of those very NV12 bytes, as BT.709 limited range, chroma enlarged
  // bilinearly first (its direct NV12 to RGB path repeats chroma samples instead).
  const auto nv12_path = dir / "frame.nv12";
  const auto rgb_path = dir / "frame.rgb";
  ASSERT_TRUE(compositor::testing::run(
      {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "nv12", "-s",
       fmt::format("{}x{}", W, H), "-i", nv12_path.string(), "-sws_flags",
       "bilinear+accurate_rnd+full_chroma_int", "-vf",
       "format=yuv444p,scale=in_color_matrix=bt709:in_range=tv,format=rgb24", "-f", "rawvideo",
       rgb_path.string()}));
  const auto ref = compositor::testing::read_file(rgb_path);
  ASSERT_EQ(ref.size(), W * H * 3);

  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  (*comp)->upload_video(PlaneTarget::video(0),
                        {std::span(nv12).first(W * H), std::span(nv12).subspan(W * H), W, H});
  draw_list::Scene scene;
  draw_list::scene_push_video(scene, full_frame());
  (*comp)->render(scene);
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
  std::vector<std::uint8_t> rgb;
  // Leaves out alpha, so the bytes line up with ffmpeg's rgb24.
  for (std::size_t i = 0; i < W * H; ++i)
    for (int c = 0; c < 3; ++c) rgb.push_back(rgba[i * 4 + c]);
  const double db = compositor::testing::psnr(rgb, ref);
  // With a peak of 255, 40 dB is a root mean square error of 2.55 levels.
  EXPECT_GE(db, 40.0);
  RecordProperty("psnr_db", fmt::format("{:.2f}", db));
}

// A small NV12 frame from an RGB function, converted in the test with the BT.709 limited
// formulas (so the expected colours are the inputs themselves).
struct Frame {
  std::uint32_t w, h;
  std::vector<std::uint8_t> luma, chroma;
};
// rgb_at gives red, green and blue in 0-1 for a pixel. Each chroma pair is taken from the top left
// pixel of its 2 x 2 block, not averaged, so w and h must be even and a colour edge should fall on
// an even coordinate, as the one at x = 32 does.
template <class F>
Frame make_frame(std::uint32_t w, std::uint32_t h, F rgb_at) {
  Frame f{w, h, std::vector<std::uint8_t>(w * h), std::vector<std::uint8_t>(w * h / 2)};
  // The weights add up to 1, so white is stored as luma 235 and black as 16; pure green gives 16 +
  // 219 x 0.7152, rounded to 173.
  auto y_of = [](std::array<double, 3> c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      f.luma[y * w + x] = std::uint8_t(std::lround(16 + 219 * y_of(rgb_at(x, y))));
  for (std::uint32_t y = 0; y < h / 2; ++y)
    for (std::uint32_t x = 0; x < w / 2; ++x) {
      const auto c = rgb_at(2 * x, 2 * y);
      const double Y = y_of(c);
      // 1.8556 is 2 x (1 - 0.0722), which brings blue minus luma into -0.5 to 0.5 and the stored
      // byte into 16-240. Red below does the same with 1.5748. Greys give 128 in both, and pure
      // green gives 42 and 26.
      f.chroma[(y * w / 2 + x) * 2] = std::uint8_t(std::lround(128 + 224 * (c[2] - Y) / 1.8556));
      f.chroma[(y * w / 2 + x) * 2 + 1] =
          std::uint8_t(std::lround(128 + 224 * (c[0] - Y) / 1.5748));
    }
  return f;
}

TEST_F(Video, LayerLooksTable) {
  constexpr std::uint32_t W = 64, H = 64;
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  (*comp)->transparent = true;  // see-through parts read back with alpha 0

  using RGB = std::array<double, 3>;
  const Frame grey = make_frame(W, H, [](auto, auto) { return RGB{0.5, 0.5, 0.5}; });
  // Stored portrait: top half white, bottom half black.
  const Frame portrait = make_frame(
      32, 64, [](auto, std::uint32_t y) { return y < 32 ? RGB{1, 1, 1} : RGB{0, 0, 0}; });
  // Left half pure green, right half a subject with green spill.
  const Frame keyed = make_frame(
      W, H, [](std::uint32_t x, auto) { return x < 32 ? RGB{0, 1, 0} : RGB{0.4, 0.7, 0.3}; });
  // One-pixel stripes: any blur at all changes them.
  const Frame stripes =
      make_frame(W, H, [](std::uint32_t x, auto) { return x % 2 ? RGB{1, 1, 1} : RGB{0, 0, 0}; });

  // Grey with a two-pixel black border.
  const Frame bordered = make_frame(W, H, [](std::uint32_t x, std::uint32_t y) {
    const bool edge = x < 2 || y < 2 || x >= W - 2 || y >= H - 2;
    return edge ? RGB{0, 0, 0} : RGB{0.5, 0.5, 0.5};
  });

  struct Probe {
    int x, y;
    std::array<int, 4> rgba;  // -1: any
  };
  // `set` changes a fresh full-frame camera, so no setting carries over to the next case. `frame`
  // points at the local frames above, which have to outlive the table.
  struct Case {
    const char* name;
    const Frame* frame;
    std::function<void(draw_list::Camera&)> set;
    std::vector<Probe> probes;
  };
  // Some expectations fix a convention. The quarter turn is clockwise: the white top of the stored
  // frame ends up on the right. Half opacity leaves the colour at 128 and halves only alpha, so
  // the colour read back is not multiplied by alpha.
  const std::vector<Case> cases = {
      {"plain", &grey, [](draw_list::Camera&) {}, {{10, 10, {128, 128, 128, 255}}}},
      {"quarter turn shows a portrait frame upright",
       &portrait,
       [](draw_list::Camera& c) { c.out.w = 1; },
       {{12, 32, {0, 0, 0, 255}}, {52, 32, {255, 255, 255, 255}}}},
      {"opacity",
       &grey,
       [](draw_list::Camera& c) { c.look.y = 0.5f; },
       {{10, 10, {128, 128, 128, 128}}}},
      {"corner radius",
       &grey,
       [](draw_list::Camera& c) { c.out.z = 20; },
       {{0, 0, {-1, -1, -1, 0}}, {32, 32, {128, 128, 128, 255}}, {0, 32, {128, 128, 128, 255}}}},
      {"one corner",
       &grey,
       [](draw_list::Camera& c) { c.corners = {0, 20, 0, 0}; },
       {{0, 0, {128, 128, 128, 255}}, {63, 0, {-1, -1, -1, 0}}}},
      {"live key and despill",
       &keyed,
       [](draw_list::Camera& c) {
         // The green half must vanish. In the subject, 0.4, 0.7, 0.3, despill brings green from
         // about 179 down to 102, level with red, while red and blue keep their 102 and 77.
         c.key = {0, 1, 0, 1};
         c.key_amt = {0.3f, 0.1f, 1, 0};
       },
       {{12, 32, {-1, -1, -1, 0}}, {50, 32, {102, 102, 77, 255}}}},
      {"reveal wipe at half",
       &grey,
       [](draw_list::Camera& c) {
         c.mask_box = {32, 32, 32, 32};
         c.mask = {1, 0.5f, 0, 0.5f};
       },
       {{16, 32, {128, 128, 128, 255}}, {48, 32, {-1, -1, -1, 0}}}},
      {"inverted wipe",
       &grey,
       [](draw_list::Camera& c) {
         c.mask_box = {32, 32, 32, 32};
         // 17 is the wipe's 1 plus 16, and the expected alphas are those of the case above,
         // swapped. 16 without a wipe, in the next case, hides the layer.
         c.mask = {17, 0.5f, 0, 0.5f};
       },
       {{16, 32, {-1, -1, -1, 0}}, {48, 32, {128, 128, 128, 255}}}},
      {"code 16 hides everything",
       &grey,
       [](draw_list::Camera& c) { c.mask = {16, 0.5f, 0, 0}; },
       {{32, 32, {-1, -1, -1, 0}}}},
      {"border as it is",
       &bordered,
       [](draw_list::Camera&) {},
       {{0, 0, {0, 0, 0, 255}}, {32, 0, {0, 0, 0, 255}}}},
      {"window corners read inside the window",
       &bordered,
       [](draw_list::Camera& c) { c.key_amt.w = 0.1f; },
       {{0, 0, {128, 128, 128, 255}},
        {32, 0, {128, 128, 128, 255}},
        {32, 32, {128, 128, 128, 255}}}},
      {"blur 0.2 does not blur",
       &stripes,
       [](draw_list::Camera& c) { c.fx.y = 0.2f; },
       {{10, 10, {0, 0, 0, 255}}, {11, 10, {255, 255, 255, 255}}}},
  };
  // The frame is uploaded again for each case, since slot 0 still holds the previous one, which
  // may differ in size as well as content.
  for (const auto& c : cases) {
    draw_list::Camera cam = full_frame();
    c.set(cam);
    (*comp)->upload_video(PlaneTarget::video(0),
                          {c.frame->luma, c.frame->chroma, c.frame->w, c.frame->h});
    draw_list::Scene scene;
    draw_list::scene_push_video(scene, cam);
    (*comp)->render(scene);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE((*comp)->read_rgba(out).has_value());
    for (const auto& p : c.probes)
      for (int ch = 0; ch < 4; ++ch) {
        // Where a pixel should be see-through, the table leaves its colour open and checks only
        // alpha.
        if (p.rgba[ch] < 0) continue;
        // The tolerance covers 8-bit rounding: one luma step alone is 255 / 219, about 1.2 levels.
        EXPECT_NEAR(out[(p.y * W + p.x) * 4 + ch], p.rgba[ch], 2)
            << c.name << " at " << p.x << "," << p.y << " channel " << ch;
      }
  }

  // Blur above the threshold takes the 25 taps and changes the stripes.
  std::vector<std::uint8_t> sharp, blurred;
  // Together with the 0.2 case in the table this places the threshold between 0.2 and 0.3.
  for (float blur : {0.0f, 0.3f}) {
    draw_list::Camera cam = full_frame();
    cam.fx.y = blur;
    (*comp)->upload_video(PlaneTarget::video(0), {stripes.luma, stripes.chroma, W, H});
    draw_list::Scene scene;
    draw_list::scene_push_video(scene, cam);
    (*comp)->render(scene);
    ASSERT_TRUE((*comp)->read_rgba(blur == 0 ? sharp : blurred).has_value());
  }
  int changed = 0;
  for (std::size_t i = 0; i < sharp.size(); ++i) changed += std::abs(sharp[i] - blurred[i]) > 8;
  // The count is of bytes, not pixels. The colour channels hold 3 x 4096 = 12288 of them, so more
  // than a third must move by over 8 levels.
  EXPECT_GT(changed, int(W * H));
}

TEST_F(Video, MattesAndMasksCutTheLayer) {
  constexpr std::uint32_t W = 32, H = 32;
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  (*comp)->transparent = true;
  std::vector<std::uint8_t> luma(W * H, 126), chroma(W * H / 2, 128);
  const auto target = PlaneTarget::video(0);
  (*comp)->upload_video(target, {luma, chroma, W, H});
  // The matte is limited range: 16 is see-through, 235 opaque. Left half opaque.
  std::vector<std::uint8_t> matte(W * H);
  // i % W is the column, so this cuts left from right; the mask below uses i / W, the row, and
  // cuts top from bottom. The two halves cross, which gives a quarter for each combination.
  for (std::uint32_t i = 0; i < W * H; ++i) matte[i] = i % W < 16 ? 235 : 16;
  (*comp)->upload_matte(target, matte, W, H, 1);
  // The layer mask (in the frame's own space) keeps the top half.
  std::vector<std::uint8_t> mask(W * H);
  // Unlike the matte, the mask uses the full range: 255 keeps and 0 hides.
  for (std::uint32_t i = 0; i < W * H; ++i) mask[i] = i / W < 16 ? 255 : 0;
  (*comp)->set_layer_mask(target, LayerMask{mask, 9, W, H});
  draw_list::Scene scene;
  draw_list::scene_push_video(scene, full_frame());
  (*comp)->render(scene);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE((*comp)->read_rgba(out).has_value());
  auto alpha = [&](int x, int y) { return int(out[(y * W + x) * 4 + 3]); };
  // Inside both. The next two points are each outside just one, (28, 4) the matte and (4, 28) the
  // mask, so either has to cut the layer by itself.
  EXPECT_EQ(alpha(4, 4), 255);
  EXPECT_EQ(alpha(28, 4), 0);
  EXPECT_EQ(alpha(4, 28), 0);
  (*comp)->clear_matte(target);
  (*comp)->set_layer_mask(target, std::nullopt);
  (*comp)->render(scene);
  ASSERT_TRUE((*comp)->read_rgba(out).has_value());
  // This corner was outside both. The scene is rendered again unchanged, so the matte and the mask
  // belong to the target and not to the scene, and clearing them there brings the picture back.
  EXPECT_EQ(alpha(28, 28), 255);
}

}  // namespace
}  // namespace qm_engine::compositor
