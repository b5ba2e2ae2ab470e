// Optical flow on the GPU: the recorded dispatches without a device, and on lavapipe the flow
// of a picture shifted by known pixels (both cut by ffmpeg from one textured picture).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/flow/flow_gpu.hpp"
#include "qm/engine/gpu/recording.hpp"

namespace qm_engine::flow {
namespace {

using gpu::RecordingDevice;
using Levels = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST(FlowLevels, HalveWhileTheSmallerSideStaysAtLeastSixteen) {
  EXPECT_EQ(flow_levels(64, 64), (Levels{{64, 64}, {32, 32}, {16, 16}}));
  EXPECT_EQ(flow_levels(480, 270), (Levels{{480, 270}, {240, 135}, {120, 67}, {60, 33}, {30, 16}}));
  EXPECT_EQ(flow_levels(40, 30), (Levels{{40, 30}}));
  EXPECT_EQ(flow_levels(4000, 4000).size(), 5u);
}

struct Recorded {
  std::shared_ptr<RecordingDevice> dev = std::make_shared<RecordingDevice>();
  std::unique_ptr<FlowGpu> flow;
  explicit Recorded(std::uint32_t w, std::uint32_t h)
      : flow(std::make_unique<FlowGpu>(gpu::GpuContext{dev}, w, h)) {}
};

// (pass, level, offset) of every recorded dispatch.
std::vector<std::array<std::uint32_t, 3>> plan(const FlowGpu& f) {
  std::vector<std::array<std::uint32_t, 3>> out;
  for (const auto& p : f.passes()) out.push_back({p.pass, p.level, p.offset});
  return out;
}

TEST(FlowGpuRecorded, DispatchOrderSizesAndGroups) {
  constexpr std::uint32_t Z = 0, U = 1, S = 2, P = 3, R = 4, F = 5, FI = 6, PK = 7;
  {
    // One level: everything in one group.
    Recorded r(40, 30);
    using V = std::vector<std::array<std::uint32_t, 3>>;
    const V one_direction = {{Z, 0, 0}, {S, 0, 256}, {R, 0, 0}, {F, 0, 0}, {F, 0, 0}};
    V want = one_direction;
    want.insert(want.end(), one_direction.begin(), one_direction.end());
    want.insert(want.end(), {{FI, 0, 0}, {FI, 0, 0}, {PK, 0, 0}});
    EXPECT_EQ(plan(*r.flow), want);
    for (const auto& p : r.flow->passes()) {
      EXPECT_EQ(p.groups_x, 5u);
      EXPECT_EQ(p.groups_y, 4u);
    }
    const std::vector<float> pic(40 * 30, 0.5f);
    ASSERT_TRUE(r.flow->run(pic, pic, true).has_value());
    ASSERT_EQ(r.dev->submissions.size(), 1u);
    const auto& cmds = r.dev->submissions[0].commands;
    ASSERT_EQ(cmds.size(), 13u * 3 + 3);
    EXPECT_TRUE(std::holds_alternative<gpu::cmd::BeginComputePass>(cmds.front()));
    const auto& copy = std::get<gpu::cmd::CopyBufferToBuffer>(cmds.back());
    EXPECT_EQ(copy.size, 40u * 30 * 12);
    EXPECT_EQ(r.dev->label(copy.source.id), "flow packed");
    EXPECT_EQ(r.dev->label(copy.destination.id), "flow readback");
    const auto& third = std::get<gpu::cmd::Dispatch>(cmds[3]);
    EXPECT_EQ(third.x, 5u);
    EXPECT_EQ(third.y, 4u);
  }
  {
    // Three levels: coarse to fine per direction, then the finish and pack at level 0.
    Recorded r(64, 64);
    using V = std::vector<std::array<std::uint32_t, 3>>;
    V dir = {{Z, 2, 1024}, {S, 2, 1280}, {R, 2, 1024}, {F, 2, 1024}, {F, 2, 1024}};
    for (std::uint32_t l : {1u, 0u}) {
      const std::uint32_t o = l * 512;
      dir.insert(dir.end(),
                 {{U, l, o}, {S, l, o + 256}, {P, l, o}, {R, l, o}, {F, l, o}, {F, l, o}});
    }
    V want = dir;
    want.insert(want.end(), dir.begin(), dir.end());
    want.insert(want.end(), {{FI, 0, 0}, {FI, 0, 0}, {PK, 0, 0}});
    EXPECT_EQ(plan(*r.flow), want);
    const auto& coarse = r.flow->passes().front();
    EXPECT_EQ(coarse.groups_x, 2u);  // 16 x 16
    EXPECT_EQ(coarse.groups_y, 2u);
    // Slot 1 steps: 4 at the coarsest level, 3 below; slot 0 always 1.
    const auto& params = r.dev->object(r.dev->find("buffer", "flow params")).contents;
    ASSERT_EQ(params.size(), 3u * 512);
    auto word = [&](std::size_t at) {
      std::int32_t v;
      std::memcpy(&v, params.data() + at, 4);
      return v;
    };
    EXPECT_EQ(word(0), 64);
    EXPECT_EQ(word(8), 32);  // the next coarser level's width
    EXPECT_EQ(word(16), 1);
    EXPECT_EQ(word(256 + 16), 3);
    EXPECT_EQ(word(2 * 512 + 256 + 16), 4);
    EXPECT_EQ(word(2 * 512 + 8), 16);  // the coarsest is its own coarser level
    // Waiting between levels: one submission per level and direction, each waited for.
    const std::vector<float> pic(64 * 64, 0.5f);
    ASSERT_TRUE(r.flow->run(pic, pic, true).has_value());
    EXPECT_EQ(r.dev->submissions.size(), 6u);
    EXPECT_EQ(std::ranges::count(r.dev->calls, std::string("map_read flow readback")), 6);
    r.dev->calls.clear();
    ASSERT_TRUE(r.flow->run(pic, pic, false).has_value());
    EXPECT_EQ(std::ranges::count(r.dev->calls, std::string("map_read flow readback")), 1);
    // The pyramid goes up with the pictures: three levels each.
    EXPECT_EQ(std::ranges::count(r.dev->calls, std::string("write_buffer flow picture a")), 3);
  }
}

TEST(FlowGpuRecorded, PicturesOfTheWrongLengthAreRefused) {
  Recorded r(40, 30);
  const std::vector<float> a(40 * 30, 0.0f), b(40 * 30 - 1, 0.0f);
  const auto out = r.flow->run(a, b, false);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), "picture size");
  EXPECT_TRUE(r.dev->submissions.empty());
}

float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, mant = h & 1023;
  float v;
  if (exp == 0)
    v = std::ldexp(float(mant), -24);
  else if (exp == 31)
    v = mant ? NAN : INFINITY;
  else
    v = std::ldexp(float(mant | 1024), int(exp) - 25);
  return sign ? -v : v;
}

struct Move {
  float fx, fy, bx, by;
  std::uint8_t cf, cb;
};
Move move_at(const FlowField& f, std::size_t k) {
  std::uint16_t h[4];
  std::memcpy(h, f.flow.data() + k * 8, 8);
  return {half_to_float(h[0]), half_to_float(h[1]), half_to_float(h[2]),
          half_to_float(h[3]), f.confidence[k * 2], f.confidence[k * 2 + 1]};
}

std::vector<float> grey(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> out(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = float(bytes[i]) / 255.0f;
  return out;
}

class FlowGpuLavapipe : public gpu::testing::LavapipeTest {};

TEST_F(FlowGpuLavapipe, RecoversAKnownShiftAndStandsStillOnEqualPictures) {
  namespace t = compositor::testing;
  const auto dir = t::work_dir();
  constexpr std::uint32_t W = 160, H = 120;
  // One smooth random texture; b is cut 3 px further left and 2 px further down (in grey, so
  // the cut is not rounded to chroma pixels): the content of a lies 3 px right, 2 px up in b.
  const std::string source = "nullsrc=s=200x160";
  const std::string noise = "geq=lum='random(1)*255':cb=128:cr=128,gblur=sigma=2,format=gray,";
  const auto a = grey(t::ffmpeg_frame(dir, source, noise + "crop=160:120:20:20", "a.gray"));
  const auto b = grey(t::ffmpeg_frame(dir, source, noise + "crop=160:120:17:22", "b.gray"));
  ASSERT_EQ(a.size(), std::size_t(W) * H);
  ASSERT_EQ(b.size(), a.size());

  FlowGpu flow(ctx, W, H);
  {
    const auto still = flow.run(a, a, false);
    ASSERT_TRUE(still.has_value()) << still.error();
    std::size_t moved = 0, unsure = 0;
    for (std::size_t k = 0; k < std::size_t(W) * H; ++k) {
      const auto m = move_at(*still, k);
      moved += m.fx != 0 || m.fy != 0 || m.bx != 0 || m.by != 0;
      unsure += m.cf != 255 || m.cb != 255;
    }
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(unsure, 0u);
  }
  const auto shifted = flow.run(a, b, true);
  ASSERT_TRUE(shifted.has_value()) << shifted.error();
  ASSERT_EQ(shifted->w, W);
  ASSERT_EQ(shifted->flow.size(), std::size_t(W) * H * 8);
  // Inside a margin the content stays in both pictures; everywhere there it is textured.
  double worst = 0, sum = 0;
  std::size_t n = 0, off = 0, confident = 0;
  for (std::uint32_t y = 8; y < H - 8; ++y)
    for (std::uint32_t x = 8; x < W - 8; ++x) {
      const auto m = move_at(*shifted, std::size_t(y) * W + x);
      const double ef = std::hypot(m.fx - 3.0, m.fy + 2.0);
      const double eb = std::hypot(m.bx + 3.0, m.by - 2.0);
      worst = std::max({worst, ef, eb});
      sum += ef + eb;
      off += ef > 0.5 || eb > 0.5;
      confident += m.cf > 128 && m.cb > 128;
      ++n;
    }
  EXPECT_EQ(off, 0u) << "worst " << worst;
  EXPECT_LT(sum / (2.0 * n), 0.1);
  EXPECT_GT(double(confident) / double(n), 0.9);
  // A move that leaves the picture has no confidence: the right edge's pixels go past it.
  const auto edge = move_at(*shifted, std::size_t(60) * W + (W - 1));
  if (edge.fx > 1.0f) {
    EXPECT_EQ(edge.cf, 0);
  }
  std::printf("flow of a (+3, -2) shift: mean error %.4f px, worst %.4f px over %zu pixels\n",
              sum / (2.0 * n), worst, n);
}

}  // namespace
}  // namespace qm_engine::flow
