// Colour layers on lavapipe: a LUT against ffmpeg's lut3d of the same .cube, the grade, mask
// and key on flat frames, and bad tables that leave the layer drawn without them.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <fmt/format.h>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {
namespace {

namespace ref = compositor::testing;

// A 17-point table that mixes channels and bends them, so a wrong axis order or a missed
// interpolation shows.
void write_cube(const std::filesystem::path& path, int n) {
  std::ofstream out(path);
  out << "TITLE \"mix\"\nLUT_3D_SIZE " << n << "\n";
  // A .cube file lists its rows with red changing fastest, so red must be the innermost loop.
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        // Dividing by n - 1 puts the last entry at exactly 1: with n = 17, index 8 gives 0.5 and
        // index 16 gives 1. n must be at least 2.
        const double R = r / double(n - 1), G = g / double(n - 1), B = b / double(n - 1);
        // Red takes in some blue and blue takes in some red, so swapped axes change the result.
        // Blue reaches 1.15 at R = 1, B = 0, so the table also has entries above 1.
        out << fmt::format("{:.6f} {:.6f} {:.6f}\n", 0.9 * std::sqrt(R) + 0.1 * B, G * G,
                           1.0 - 0.8 * B + 0.15 * R);
      }
}

// Drops alpha so the picture can be compared with ffmpeg's rgb24 output, three bytes per pixel.
std::vector<std::uint8_t> rgb_of(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return rgb;
}

draw_list::Camera full_frame() {
  draw_list::Camera c;
  c.frame = {0, 0, 1, 1};
  return c;
}

// A layer needs both its data and an entry in the order list. It goes after whatever the scene
// already holds, so push what it should grade first.
void push_color_layer(draw_list::Scene& s, const draw_list::ColorLayer& layer) {
  s.color_layers.push_back(layer);
  s.order.push_back(std::uint8_t(draw_list::SceneKind::ColorLayer));
}

class ColorLayers : public gpu::testing::LavapipeTest {};

// The video is drawn alone and read back, then drawn again under a LUT layer. ffmpeg applies the
// same table to the first picture, so the YUV conversion is common to both sides and only the LUT
// step is compared.
TEST_F(ColorLayers, LutOnTestsrcMatchesFfmpegLut3d) {
  constexpr std::uint32_t W = 640, H = 360;
  const auto dir = ref::work_dir();
  const auto nv12 = ref::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", W, H),
                                      "format=nv12", "frame.nv12");
  // NV12 is a full-size luma plane followed by interleaved chroma of half the height: 640 x 360 x
  // 3/2 = 345600 bytes. The upload splits the buffer at W * H.
  ASSERT_EQ(nv12.size(), W * H * 3 / 2);
  const auto cube = dir / "mix.cube";
  write_cube(cube, 17);

  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  (*comp)->upload_video(PlaneTarget::video(0),
                        {std::span(nv12).first(W * H), std::span(nv12).subspan(W * H), W, H});
  draw_list::Scene below;
  draw_list::scene_push_video(below, full_frame());
  (*comp)->render(below);
  std::vector<std::uint8_t> plain;
  ASSERT_TRUE((*comp)->read_rgba(plain).has_value());

  // Copying the scene keeps the video identical to the one read back into plain.
  draw_list::Scene graded = below;
  draw_list::ColorLayer layer;
  layer.lut = cube.string();
  layer.lut_amount = 1;
  layer.lut_points = 17;
  push_color_layer(graded, layer);
  (*comp)->render(graded);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE((*comp)->read_rgba(out).has_value());

  // ffmpeg's lut3d over the very frame the layer read.
  const auto below_path = dir / "below.rgb", ref_path = dir / "ref.rgb";
  const auto below_rgb = rgb_of(plain);
  std::ofstream(below_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(below_rgb.data()), std::streamsize(below_rgb.size()));
  // Trilinear is asked for by name because lut3d defaults to tetrahedral interpolation, which
  // gives other values between the table's points.
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                        fmt::format("{}x{}", W, H), "-i", below_path.string(), "-vf",
                        fmt::format("lut3d=file={}:interp=trilinear", cube.string()), "-f",
                        "rawvideo", "-pix_fmt", "rgb24", ref_path.string()}));
  const auto expected = ref::read_file(ref_path);
  ASSERT_EQ(expected.size(), W * H * 3);
  const double db = ref::psnr(rgb_of(out), expected);
  EXPECT_GE(db, 40.0);
  // Without this check a table that barely altered the picture would let the 40 dB test pass even
  // if the layer did nothing.
  EXPECT_LT(ref::psnr(below_rgb, expected), 30.0) << "the table should change the picture";
  RecordProperty("psnr_db", fmt::format("{:.2f}", db));

  // The same table named by the video layer's own grade.
  (*comp)->set_lut(PlaneTarget::video(0), cube.string());
  draw_list::Scene own;
  draw_list::Camera graded_video = full_frame();
  // The 1 and 17 repeat the layer's lut_amount and lut_points. The result is held to the same
  // reference, so the video's own grade and a layer above it must agree.
  graded_video.tone = {0, 1, 17, 0};
  draw_list::scene_push_video(own, graded_video);
  (*comp)->render(own);
  std::vector<std::uint8_t> video_out;
  ASSERT_TRUE((*comp)->read_rgba(video_out).has_value());
  EXPECT_GE(ref::psnr(rgb_of(video_out), expected), 40.0);
}

// A table that is missing or cut short must give the same bytes as no table at all, with the rest
// of the grade still drawn and a message logged.
TEST_F(ColorLayers, TablesThatCannotBeReadLeaveTheGradeAlone) {
  constexpr std::uint32_t W = 64, H = 64;
  const auto dir = ref::work_dir();
  const auto short_cube = dir / "short.cube";
  {
    // The inner block closes the stream, so the rows are on disk before a render reads the file.
    std::ofstream out(short_cube);
    out << "LUT_3D_SIZE 4\n0 0 0\n1 1 1\n";  // 2 of the 64 rows
  }
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  // Scene and layer are built anew on each call and differ only in the LUT path, so any difference
  // between two results comes from the table.
  auto render = [&](std::optional<std::string> lut) {
    draw_list::Scene s;
    draw_list::Shape q;
    q.rect = {0, 0, float(W), float(H)};
    q.fill = {0.3f, 0.5f, 0.7f, 1};
    q.extra = {0, 0, 1, 1};
    draw_list::scene_push_quad(s, q, 0);
    draw_list::ColorLayer layer;
    layer.lut = std::move(lut);
    layer.lut_amount = 1;
    layer.lut_points = 4;
    layer.grade = {0.4f, 0, 0, 0};
    push_color_layer(s, layer);
    (*comp)->render(s);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE((*comp)->read_rgba(out).has_value());
    return out;
  };
  const auto without = render(std::nullopt);
  ASSERT_EQ(without.size(), W * H * 4);
  // A brightness of 0.4 adds 0.1, a quarter of its value, so red goes from 0.3 to 0.4, or 102 of
  // 255.
  EXPECT_NEAR(without[0], std::lround((0.3 + 0.1) * 255), 1) << "the grade itself is drawn";
  for (const auto& bad : {(dir / "missing.cube").string(), short_cube.string()}) {
    ::testing::internal::CaptureStderr();
    const auto out = render(bad);
    // This also ends the capture, which has to happen before the next round starts another.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, without) << bad;
    EXPECT_NE(log.find("[lut] a project's LUT couldn't be read: "), std::string::npos) << log;
  }
}

TEST_F(ColorLayers, GradeMaskAndKeyOnFlatFrames) {
  constexpr std::uint32_t W = 64, H = 64;
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;

  // Columns 0 to 31 are 255 and the rest 0, so a probe at x = 10 is selected and one at x = 54
  // isn't.
  auto left_half = std::make_shared<std::vector<std::uint8_t>>(W * H, 0);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W / 2; ++x) (*left_half)[y * W + x] = 255;

  struct Probe {
    int x, y;
    std::array<int, 4> rgba;
  };
  struct Case {
    const char* name;
    draw_list::Vec4 fill;  // a = 0: nothing below the layer (a transparent frame)
    std::function<void(draw_list::ColorLayer&)> set;
    std::vector<Probe> probes;
  };
  const draw_list::Vec4 grey{0.5f, 0.5f, 0.5f, 1}, red{0.8f, 0, 0, 1};
  // Most expected values follow from brightness 1 adding 0.25: grey goes from 0.5 to 0.75, which
  // is 191. Half strength stops midway at 0.625, which is 159.
  const std::vector<Case> cases = {
      {"neutral grade leaves the frame",
       grey,
       [](draw_list::ColorLayer&) {},
       {{10, 10, {128, 128, 128, 255}}}},
      {"brightness",
       grey,
       [](draw_list::ColorLayer& l) { l.grade.x = 1; },
       {{10, 10, {191, 191, 191, 255}}}},
      {"strength 0 leaves the frame",
       grey,
       [](draw_list::ColorLayer& l) {
         // The grade is deliberately strong, so any leak past strength 0 would show.
         l.grade = {1, 0.5f, -1, 1};
         l.strength = 0;
       },
       {{10, 10, {128, 128, 128, 255}}}},
      {"half strength",
       grey,
       [](draw_list::ColorLayer& l) {
         l.grade.x = 1;
         l.strength = 0.5f;
       },
       {{10, 10, {159, 159, 159, 255}}}},
      {"transparent pixels stay transparent",
       {0, 0, 0, 0},
       [](draw_list::ColorLayer& l) { l.grade.x = 1; },
       {{10, 10, {0, 0, 0, 0}}}},
      {"drawn mask selects the left half",
       grey,
       [&](draw_list::ColorLayer& l) {
         l.grade.x = 1;
         l.mask = draw_list::MaskBitmap{left_half, 7, W, H};
       },
       {{10, 32, {191, 191, 191, 255}}, {54, 32, {128, 128, 128, 255}}}},
      {"short mask bitmap leaves the layer unmasked",
       grey,
       [&](draw_list::ColorLayer& l) {
         l.grade.x = 1;
         // One row too many: 64 x 65 needs 4160 bytes and 4096 are there. The probe sits in the
         // right half, which the mask would have left at 128, so 191 shows that it was dropped.
         l.mask = draw_list::MaskBitmap{left_half, 8, W, H + 1};
       },
       {{54, 32, {191, 191, 191, 255}}}},
      {"key on red's hue grades red",
       red,
       [](draw_list::ColorLayer& l) {
         l.grade.x = 1;
         // The hue centre is 0, which is red, so the pixel is selected: 0.8 + 0.25 is clamped to
         // 255 and the two empty channels rise to 64.
         l.key = std::array<draw_list::Vec4, 3>{draw_list::Vec4{0, 30, 10, 0.05f},
                                                draw_list::Vec4{0.5f, 1, 0, 1},
                                                draw_list::Vec4{0.05f, 0, 0, 1}};
       },
       {{10, 10, {255, 64, 64, 255}}}},
      {"key on green's hue leaves red",
       red,
       [](draw_list::ColorLayer& l) {
         l.grade.x = 1;
         // The centre is moved to 120, green, so red falls outside and keeps its 0.8 x 255 = 204.
         l.key = std::array<draw_list::Vec4, 3>{draw_list::Vec4{120, 30, 10, 0.05f},
                                                draw_list::Vec4{0.5f, 1, 0, 1},
                                                draw_list::Vec4{0.05f, 0, 0, 1}};
       },
       {{10, 10, {204, 0, 0, 255}}}},
      {"inverted key grades what it leaves out",
       red,
       [](draw_list::ColorLayer& l) {
         l.grade.x = 1;
         // Same key as the case before but for the second number of the last vector, which turns
         // the selection round: red is now graded.
         l.key = std::array<draw_list::Vec4, 3>{draw_list::Vec4{120, 30, 10, 0.05f},
                                                draw_list::Vec4{0.5f, 1, 0, 1},
                                                draw_list::Vec4{0.05f, 1, 0, 1}};
       },
       {{10, 10, {255, 64, 64, 255}}}},
      {"key on saturation only (no hue floor)",
       red,
       [](draw_list::ColorLayer& l) {
         l.grade.x = 1;
         // Still centred on green, but the fourth number of the first vector is 0 instead of 0.05.
         // Hue then no longer rules the pixel out and red is graded by its saturation.
         l.key = std::array<draw_list::Vec4, 3>{draw_list::Vec4{120, 30, 10, 0},
                                                draw_list::Vec4{0.5f, 1, 0, 1},
                                                draw_list::Vec4{0.05f, 0, 0, 1}};
       },
       {{10, 10, {255, 64, 64, 255}}}},
      {"show selection greys what the key leaves out",
       red,
       [](draw_list::ColorLayer& l) {
         l.grade.x = 1;
         // The third number of the last vector turns on the selection view. Red isn't selected
         // here, so mid grey is drawn in its place, not the graded or the original colour.
         l.key = std::array<draw_list::Vec4, 3>{draw_list::Vec4{120, 30, 10, 0.05f},
                                                draw_list::Vec4{0.5f, 1, 0, 1},
                                                draw_list::Vec4{0.05f, 0, 1, 1}};
       },
       {{10, 10, {128, 128, 128, 255}}}},
      {"vignette darkens the corners only",
       grey,
       [](draw_list::ColorLayer& l) { l.vignette = 1; },
       {{32, 32, {128, 128, 128, 255}}, {0, 0, {0, 0, 0, 255}}}},
      {"faded blacks lift black",
       {0, 0, 0, 1},
       [](draw_list::ColorLayer& l) { l.faded_blacks = 0.2f; },
       {{10, 10, {51, 51, 51, 255}}}},
      {"bad numbers draw the frame unchanged",
       grey,
       [](draw_list::ColorLayer& l) {
         // NaN and the infinities would otherwise spread through the arithmetic into the pixels;
         // the frame must come out as with a neutral grade.
         l.grade = {NAN, INFINITY, NAN, -INFINITY};
         l.strength = NAN;
         l.vignette = NAN;
       },
       {{10, 10, {128, 128, 128, 255}}}},
  };
  (*comp)->transparent = true;
  // One compositor serves the whole list, so textures and records from earlier cases are still
  // around. The two mask cases use different keys, 7 and 8, over the same bytes.
  for (const auto& c : cases) {
    draw_list::Scene s;
    // With no quad the layer lies over an empty frame, which is read back with alpha 0 because
    // transparent is set.
    if (c.fill.w > 0) {
      draw_list::Shape q;
      q.rect = {0, 0, float(W), float(H)};
      q.fill = c.fill;
      q.extra = {0, 0, 1, 1};
      draw_list::scene_push_quad(s, q, 0);
    }
    draw_list::ColorLayer layer;
    c.set(layer);
    push_color_layer(s, layer);
    (*comp)->render(s);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE((*comp)->read_rgba(out).has_value());
    // Pixel (10, 32) starts at byte (32 x 64 + 10) x 4 = 8232. The tolerance of 1 covers rounding,
    // since 0.5 x 255 is 127.5.
    for (const auto& p : c.probes)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_NEAR(out[(p.y * W + p.x) * 4 + ch], p.rgba[ch], 1)
            << c.name << " at " << p.x << "," << p.y << " channel " << ch;
  }
}

TEST_F(ColorLayers, GrainIsTheSameForTheSameSeed) {
  constexpr std::uint32_t W = 64, H = 64;
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  auto render = [&](float seed) {
    draw_list::Scene s;
    draw_list::Shape q;
    q.rect = {0, 0, float(W), float(H)};
    q.fill = {0.5f, 0.5f, 0.5f, 1};
    q.extra = {0, 0, 1, 1};
    draw_list::scene_push_quad(s, q, 0);
    draw_list::ColorLayer layer;
    // The seed is the third number and the only one that changes between renders; the second is
    // the cell size in pixels.
    layer.grain = {1, 2, seed, 1};
    push_color_layer(s, layer);
    (*comp)->render(s);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE((*comp)->read_rgba(out).has_value());
    return out;
  };
  const auto a = render(40), b = render(40), c = render(80);
  // Equal bytes from two separate renders show that the grain depends on the seed and not on time
  // or earlier frames. The different seed rules out a pass with no grain drawn.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Cells of two pixels: neighbours inside a cell match.
  EXPECT_EQ(a[0], a[4]);
}

}  // namespace
}  // namespace qm_engine::compositor
