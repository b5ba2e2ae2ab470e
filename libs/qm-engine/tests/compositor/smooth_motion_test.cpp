// Smooth slow motion: a picture moving between two frames is drawn halfway along its move,
// against ffmpeg's own cut of the pattern; the ends and an unsure flow give the plain frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/compositor/smooth.hpp"
#include "qm/engine/flow/flow_gpu.hpp"
#include "qm/engine/gpu/recording.hpp"

namespace qm_engine::compositor {
namespace {

namespace t = compositor::testing;
constexpr std::uint32_t W = 160, H = 120, FW = W / 2, FH = H / 2;

// The flow picture: 2 x 2 means of the grey frame, in 0-1.
std::vector<float> flow_picture(const std::vector<std::uint8_t>& g) {
  std::vector<float> out(std::size_t(FW) * FH);
  for (std::uint32_t y = 0; y < FH; ++y)
    for (std::uint32_t x = 0; x < FW; ++x) {
      const auto at = [&](std::uint32_t dx, std::uint32_t dy) {
        return float(g[(y * 2 + dy) * W + x * 2 + dx]);
      };
      out[y * FW + x] = (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / (4 * 255.0f);
    }
  return out;
}

class SmoothMotionLavapipe : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    auto c = Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    draw_list::Camera video;
    video.frame = {0, 0, 1, 1};
    draw_list::scene_push_video(scene, video);
    // One smooth random texture, cut so that its content lies 8 px further right in b (and
    // 4 px in `mid`, the true halfway picture).
    const auto dir = t::work_dir();
    const std::string source = "nullsrc=s=200x160";
    for (auto [pic, x, name] :
         {std::tuple{&a, 20, "sa.gray"}, {&b, 12, "sb.gray"}, {&mid, 16, "sm.gray"}}) {
      *pic = t::ffmpeg_frame(dir, source,
                             "geq=lum='random(1)*255':cb=128:cr=128,gblur=sigma=2.5,format=gray,"
                             "crop=160:120:" +
                                 std::to_string(x) + ":20",
                             name);
      ASSERT_EQ(pic->size(), std::size_t(W) * H);
    }
  }

  void upload(const std::vector<std::uint8_t>& luma) {
    comp->upload_video(target, {luma, chroma, W, H});
  }
  // The red channel of the drawn frame.
  std::vector<std::uint8_t> drawn() {
    comp->render(scene);
    std::vector<std::uint8_t> rgba, red;
    EXPECT_TRUE(comp->read_rgba(rgba).has_value());
    for (std::size_t i = 0; i < std::size_t(W) * H; ++i) red.push_back(rgba[i * 4]);
    return red;
  }
  std::vector<std::uint8_t> plain(const std::vector<std::uint8_t>& luma) {
    upload(luma);
    return drawn();
  }
  std::vector<std::uint8_t> smooth(const std::shared_ptr<const flow::FlowField>& field, float at) {
    upload(a);
    comp->keep_frame(target);
    upload(b);
    EXPECT_TRUE(comp->smooth_add(target, field, at));
    EXPECT_TRUE(comp->blend_finish(target));
    return drawn();
  }
  std::shared_ptr<const flow::FlowField> field_for(const std::vector<std::uint8_t>& x,
                                                   const std::vector<std::uint8_t>& y) {
    flow::FlowGpu gpu(ctx, FW, FH);
    auto f = gpu.run(flow_picture(x), flow_picture(y), false);
    EXPECT_TRUE(f.has_value()) << (f ? "" : f.error());
    if (!f) return nullptr;
    f->id = flow::next_field_id();
    f->cover = {1, 1};
    return std::make_shared<const flow::FlowField>(std::move(*f));
  }
  // Interior only: near the edges a move brings in content one frame never saw.
  static double interior_psnr(const std::vector<std::uint8_t>& p,
                              const std::vector<std::uint8_t>& q) {
    std::vector<std::uint8_t> a, b;
    for (std::uint32_t y = 8; y < H - 8; ++y)
      for (std::uint32_t x = 12; x < W - 12; ++x) {
        a.push_back(p[y * W + x]);
        b.push_back(q[y * W + x]);
      }
    return t::psnr(a, b);
  }
  // The horizontal move (whole pixels) that best lays `ref` over `p`.
  static int best_shift(const std::vector<std::uint8_t>& p, const std::vector<std::uint8_t>& ref) {
    int best = 0;
    double least = 1e30;
    for (int dx = -4; dx <= 12; ++dx) {
      double sum = 0;
      for (std::uint32_t y = 8; y < H - 8; ++y)
        for (std::uint32_t x = 16; x < W - 16; ++x)
          sum += std::abs(double(p[y * W + x]) - double(ref[y * W + std::uint32_t(int(x) - dx)]));
      if (sum < least) {
        least = sum;
        best = dx;
      }
    }
    return best;
  }

  std::unique_ptr<Compositor> comp;
  draw_list::Scene scene;
  PlaneTarget target = PlaneTarget::video(0);
  std::vector<std::uint8_t> a, b, mid,
      chroma = std::vector<std::uint8_t>(std::size_t(W) * H / 2, 128);
};

TEST_F(SmoothMotionLavapipe, TheHalfwayFrameShowsThePatternHalfwayAlongItsMove) {
  const auto field = field_for(a, b);
  ASSERT_TRUE(field);
  const auto ref_a = plain(a), ref_b = plain(b), ref_mid = plain(mid);
  ASSERT_EQ(best_shift(ref_a, ref_a), 0);
  ASSERT_EQ(best_shift(ref_b, ref_a), 8);
  ASSERT_EQ(best_shift(ref_mid, ref_a), 4);

  const auto got = smooth(field, 0.5f);
  const int shift = best_shift(got, ref_a);
  EXPECT_NEAR(shift, 4, 2);
  const double db = interior_psnr(got, ref_mid);
  std::printf("halfway: pattern moved %d px of 8; %.2f dB against ffmpeg's halfway cut\n", shift,
              db);
  RecordProperty("psnr_halfway", std::to_string(db));
  EXPECT_GE(db, 30.0);
  // The plain mix of the two is a double picture, far from the halfway cut.
  upload(a);
  comp->blend_add(target, 0.5, true);
  upload(b);
  comp->blend_add(target, 0.5, false);
  comp->blend_finish(target);
  EXPECT_LT(interior_psnr(drawn(), ref_mid), db - 6.0);

  // A quarter of the way: 2 px.
  EXPECT_NEAR(best_shift(smooth(field, 0.25f), ref_a), 2, 1);
}

TEST_F(SmoothMotionLavapipe, TheEndsAndAnUnsureFlowGiveThePlainFrames) {
  const auto field = field_for(a, b);
  ASSERT_TRUE(field);
  const auto ref_a = plain(a), ref_b = plain(b);
  EXPECT_GE(interior_psnr(smooth(field, 0.0f), ref_a), 45.0);
  EXPECT_GE(interior_psnr(smooth(field, 1.0f), ref_b), 45.0);

  // No confidence anywhere: exactly the plain mix of the two.
  auto unsure = std::make_shared<flow::FlowField>(*field);
  unsure->id = flow::next_field_id();
  std::ranges::fill(unsure->confidence, 0);
  upload(a);
  comp->blend_add(target, 0.7, true);
  upload(b);
  comp->blend_add(target, 0.3, false);
  comp->blend_finish(target);
  const auto mixed = drawn();
  EXPECT_GE(t::psnr(smooth(unsure, 0.3f), mixed), 45.0);

  // Without a kept frame A nothing is drawn.
  upload(b);
  EXPECT_FALSE(comp->smooth_add(target, field, 0.5f));
}

TEST(SmoothMotionRecorded, KeepsTheLastFourFieldsOnTheGpu) {
  auto dev = std::make_shared<gpu::RecordingDevice>();
  auto sm = SmoothMotion::create(*dev);
  ASSERT_TRUE(sm.has_value()) << sm.error();
  const gpu::TextureView v{};
  std::vector<std::shared_ptr<const flow::FlowField>> fields;
  for (int i = 0; i < 5; ++i) {
    auto f = std::make_shared<flow::FlowField>();
    f->w = 4;
    f->h = 2;
    f->flow.assign(4 * 2 * 8, 0);
    f->confidence.assign(4 * 2 * 2, 255);
    f->id = flow::next_field_id();
    fields.push_back(f);
  }
  const auto uploads = [&] {
    return std::ranges::count(dev->calls, std::string("write_texture smooth flow"));
  };
  for (const auto& f : fields) sm->draw(*dev, v, v, v, 0.5f, v, v, v, f);
  EXPECT_EQ(uploads(), 5);
  sm->draw(*dev, v, v, v, 0.5f, v, v, v, fields[4]);  // still there
  sm->draw(*dev, v, v, v, 0.5f, v, v, v, fields[1]);  // still there, now the newest
  EXPECT_EQ(uploads(), 5);
  sm->draw(*dev, v, v, v, 0.5f, v, v, v, fields[0]);  // dropped by the fifth: uploaded anew
  EXPECT_EQ(uploads(), 6);
  // That dropped fields[2], the oldest left; fields[1] stayed.
  sm->draw(*dev, v, v, v, 0.5f, v, v, v, fields[1]);
  EXPECT_EQ(uploads(), 6);
  sm->draw(*dev, v, v, v, 0.5f, v, v, v, fields[2]);
  EXPECT_EQ(uploads(), 7);
  // Each draw: two passes, Y then UV, one submission.
  EXPECT_EQ(std::ranges::count(dev->calls, std::string("write_buffer smooth slow motion")), 2 * 10);
}

}  // namespace
}  // namespace qm_engine::compositor
