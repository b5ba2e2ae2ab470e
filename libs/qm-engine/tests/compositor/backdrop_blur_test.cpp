// Blurred video backdrops on lavapipe at 640x360: a copy of the recording behind it (darkened,
// its middle cropped, drawn small and soft) and a blurred backdrop video, each against ffmpeg's
// crop, scale and box blur of the same frame; the sizes and records they are drawn with.

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

#include "compositor/backdrop_blur.hpp"
#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {
namespace backdrop_blur_test {

namespace ref = compositor::testing;
constexpr std::uint32_t W = 640, H = 360;

TEST(BackdropBlurNumbers, ReductionSizesAndTheCameraRecord) {
  struct Reduction {
    float blur;
    std::uint32_t k;
  };
  for (const auto [blur, k] : {Reduction{5, 1}, Reduction{12, 2}, Reduction{30, 5},
                               Reduction{500, 8}, Reduction{-3, 1}, Reduction{NAN, 1}})
    EXPECT_EQ(backdrop_video_reduction(blur), k) << blur;
  EXPECT_EQ(backdrop_reduced_size(1920, 1080, 8),
            (std::pair<std::uint32_t, std::uint32_t>{240, 135}));
  EXPECT_EQ(backdrop_reduced_size(100, 60, 8), (std::pair<std::uint32_t, std::uint32_t>{16, 16}));

  // A 16:9 recording over a 16:9 picture: the middle 90% both ways.
  const draw_list::Camera same = camera_blur_record(1280, 720, 0, 80, 45, 40);
  EXPECT_NEAR(same.view.x, 0.05f, 1e-6);
  EXPECT_NEAR(same.view.z, 0.9f, 1e-6);
  EXPECT_NEAR(same.view.w, 0.9f, 1e-6);
  EXPECT_FLOAT_EQ(same.fx.y, 5);
  EXPECT_FLOAT_EQ(same.grade.x, -0.12f);
  EXPECT_EQ(same.out, (draw_list::Vec4{80, 45, 0, 0}));
  // A portrait recording stored sideways is upright after one turn: 16:9 once turned, so its
  // cover of a square keeps 9/16 of the width.
  const draw_list::Camera turned = camera_blur_record(1280, 720, 1, 32, 32, NAN);
  EXPECT_NEAR(turned.view.z, 0.9f, 1e-6);
  EXPECT_NEAR(turned.view.w, 0.9f * 9 / 16, 1e-6);
  EXPECT_FLOAT_EQ(turned.fx.y, 0);
  EXPECT_FLOAT_EQ(turned.out.w, 1);
}

class BlurredBackdrops : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    auto c = Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    dir = ref::work_dir();
    nv12 = ref::ffmpeg_frame(dir, source(), "format=nv12", "frame.nv12");
    ASSERT_EQ(nv12.size(), W * H * 3 / 2);
  }
  // Soft waves: content whose blur a few taps can follow, so the references agree closely.
  static std::string source() {
    return fmt::format(
        "nullsrc=s={}x{},geq=lum='128+70*sin(X/23+Y/37)':cb='128+40*cos(X/31-Y/19)':"
        "cr='128+40*sin((X+Y)/29)'",
        W, H);
  }
  VideoPlanes planes() const {
    return {std::span(nv12).first(W * H), std::span(nv12).subspan(W * H), W, H};
  }
  // ffmpeg's own RGB of the frame through a chain of filters after the BT.709 conversion.
  std::vector<std::uint8_t> reference(const std::string& filters) {
    return ref::ffmpeg_frame(
        dir, source(),
        "format=nv12,scale=out_color_matrix=bt709:in_color_matrix=bt709:in_range=tv:out_range=pc,"
        "format=rgb24," +
            filters + ",format=rgb24",
        "ref.rgb");
  }
  std::vector<std::uint8_t> draw(const draw_list::Scene& s, const draw_list::Camera* camera) {
    if (camera)
      comp->render_with_camera(*camera, s);
    else
      comp->render(s);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(comp->read_rgba(out).has_value());
    return out;
  }

  std::unique_ptr<Compositor> comp;
  std::filesystem::path dir;
  std::vector<std::uint8_t> nv12;
};

// RGB of the pixels of an RGBA (or RGB) frame that lie at least `margin` inside the frame
// and outside the box [x0, x1) x [y0, y1): away from the edges, where ffmpeg's filters and the
// GPU's clamped reads differ.
std::vector<std::uint8_t> outside(const std::vector<std::uint8_t>& px, int channels, int margin,
                                  int x0 = 0, int y0 = 0, int x1 = 0, int y1 = 0) {
  std::vector<std::uint8_t> out;
  for (int y = margin; y < int(H) - margin; ++y)
    for (int x = margin; x < int(W) - margin; ++x)
      if (x < x0 || x >= x1 || y < y0 || y >= y1)
        for (int c = 0; c < 3; ++c) out.push_back(px[(std::size_t(y) * W + x) * channels + c]);
  return out;
}

double mean(const std::vector<std::uint8_t>& v) {
  double sum = 0;
  for (auto b : v) sum += b;
  return v.empty() ? 0 : sum / double(v.size());
}

TEST_F(BlurredBackdrops, CameraBlurShowsTheRecordingSoftAndDarkBehindIt) {
  comp->upload_video(PlaneTarget::camera_slot(), planes());
  draw_list::Camera framed;  // the recording at 256 x 144 in the middle
  framed.frame = {0, 0, 0.4f, 0.4f};
  draw_list::Scene s;
  s.background_set = 1;
  s.background = {0, 0, 1};
  const auto bare = draw(s, &framed);
  s.backdrop = draw_list::Backdrop{draw_list::paint::Blur{40}};
  const auto out = draw(s, &framed);

  // Drawn at 80x45 from the middle 90% (576x324 from 32, 18), its blur 5 px there: 5 x 5 taps
  // 2.5 px apart, a spread of 3.54 px per axis; then stretched over the frame, 0.03 darker.
  auto ring = [](const std::vector<std::uint8_t>& px, int channels) {
    return outside(px, channels, 60, 180, 96, 460, 264);
  };
  const auto theirs = ring(reference("crop=576:324:32:18,scale=80:45:flags=area,gblur=sigma=3.54,"
                                     "scale=640:360:flags=bilinear,lutrgb=r=val-8:g=val-8:b=val-8"),
                           3);
  const auto ours = ring(out, 4);
  const double db = ref::psnr(ours, theirs);
  EXPECT_GE(db, 30.0);
  EXPECT_NEAR(mean(ours), mean(theirs), 2.0) << "darkened by the grade's -0.12";
  EXPECT_LT(ref::psnr(ring(bare, 4), theirs), 12.0) << "without it the canvas colour shows";
  RecordProperty("psnr_db", fmt::format("{:.2f}", db));
  // The recording itself is drawn over it unchanged.
  auto at = [](const std::vector<std::uint8_t>& px, int x, int y) {
    const std::size_t i = (std::size_t(y) * W + x) * 4;
    return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
  };
  EXPECT_EQ(at(out, 320, 180), at(bare, 320, 180));

  // No recording to copy, or a see-through output: nothing behind the layers.
  auto empty = Compositor::open(W, H);
  ASSERT_TRUE(empty.has_value());
  (*empty)->render_with_camera(framed, s);
  std::vector<std::uint8_t> none;
  ASSERT_TRUE((*empty)->read_rgba(none).has_value());
  EXPECT_EQ(at(none, 10, 10), (std::array<int, 3>{0, 0, 255}));
}

TEST_F(BlurredBackdrops, ABlurredBackdropVideoIsDrawnSmallAndStretched) {
  comp->upload_video(PlaneTarget::video(kBackdropSlot), planes());
  draw_list::Scene s;
  s.background_set = 1;
  s.background = {0, 0, 1};
  s.backdrop_video = 1;
  s.backdrop_camera.frame = {0, 0, 1, 1};
  s.backdrop_camera.fx.y = 30;  // a fifth of the size: 128 x 72, blur 6 there
  const auto out = draw(s, nullptr);
  // 5 x 5 taps 3 px apart there: a spread of 4.24 px per axis.
  const auto theirs = outside(reference("scale=128:72:flags=area,gblur=sigma=4.24,"
                                        "scale=640:360:flags=bilinear"),
                              3, 60);
  const auto ours = outside(out, 4, 60);
  const double db = ref::psnr(ours, theirs);
  EXPECT_GE(db, 30.0);
  RecordProperty("psnr_db", fmt::format("{:.2f}", db));

  // A light blur is drawn at full size, as before.
  s.backdrop_camera.fx.y = 5;
  const auto sharp = draw(s, nullptr);
  EXPECT_GE(ref::psnr(outside(sharp, 4, 0), outside(reference("null"), 3, 0)), 35.0);
}

}  // namespace backdrop_blur_test
}  // namespace qm_engine::compositor
