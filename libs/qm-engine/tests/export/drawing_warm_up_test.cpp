// The drawing warm-up beside a call that draws: held before each of its steps in turn while the
// call draws a frame on the same device, the call's frame is the one a device without a warm-up
// draws, no pipeline is built twice, and the warm-up stops there (another drawer came).

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "../gpu/lavapipe.hpp"
#include "../scene/project_fixture.hpp"
#include "qm/engine/export/drawing_warm_up.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::scene::testing;
using gpu::testing::gpu_messages;

class DrawingWarmUp : public gpu::testing::LavapipeTest {
 protected:
  // A device of its own, as a fresh process has, reporting into the test's messages.
  static std::unique_ptr<gpu::DeviceSlot> fresh_slot() {
    auto slot = std::make_unique<gpu::DeviceSlot>(gpu::request_gpu_adapter);
    if (auto ctx = slot->get())
      ctx->device->set_uncaptured_error_handler([](std::string_view text) {
        std::scoped_lock lock(gpu_messages().mutex);
        gpu_messages().lines.emplace_back(text);
      });
    return slot;
  }
};

// What a call draws: the kinds the warm-up draws, in one frame, as a project has them.
Project call_project() {
  Project p = qm_core::model::project::new_project("call");
  p.background = "#000000";
  add_shape(p, "#FF8800", 0, ms(0), ms(2000));
  auto& title = add_title(p, "Launch day", 40, {0.1f, 0.6f, 0.8f, 0.3f}, ms(0), ms(2000));
  std::get<clip::TextContent>(*title.content).shadow = clip::Shadow{.color = "#000000"};
  auto& emoji = add_media(p, "qm:emoji/color/rocket", std::nullopt, std::nullopt, std::nullopt);
  emoji.kind = media::MediaKind::image;
  auto c = clip::Clip::make(clip::ClipKind::Image, clip::TrackKind::Images, ms(0), ms(2000));
  c.media_id = emoji.id;
  c.transform = {0.7f, 0.05f, 0.25f, 0.4f};
  c.content = clip::ClipContent{clip::ImageContent{}};
  p.timeline.clips.push_back(c);
  return p;
}

std::vector<std::uint8_t> draw_call(const gpu::GpuContext& ctx,
                                    std::optional<FrameRenderer>& keep) {
  auto renderer = FrameRenderer::create(ctx, 320, 180);
  if (!renderer) return {};
  keep = std::move(*renderer);
  auto rgba = keep->render_rgba(call_project(), 500'000);
  return rgba ? std::move(*rgba) : std::vector<std::uint8_t>{};
}

TEST_F(DrawingWarmUp, ACallDrawingBesideItGetsItsOwnFrameAndNoPipelineIsBuiltTwice) {
  std::vector<std::uint8_t> alone;
  {
    auto slot = fresh_slot();
    auto ctx = slot->get();
    ASSERT_TRUE(ctx);
    std::optional<FrameRenderer> kept;
    alone = draw_call(*ctx, kept);
    ASSERT_EQ(alone.size(), 320u * 180u * 4u);
  }
  const std::size_t steps = warm_up_steps();
  ASSERT_GE(steps, 3u);
  // The call draws while the warm-up is held before step `hold`; at `steps` it draws after the
  // whole warm-up. Asked to stop, the warm-up ends at the hold with nothing drawn meanwhile.
  struct Case {
    std::size_t hold;
    bool stop;
  };
  std::vector<Case> cases;
  for (std::size_t k = 0; k <= steps; ++k) cases.push_back({k, false});
  cases.push_back({1, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "held before step " << c.hold << (c.stop ? ", stopped" : ""));
    auto slot = fresh_slot();
    auto ctx = slot->get();
    ASSERT_TRUE(ctx);
    std::promise<void> held, go;
    std::shared_future<void> going = go.get_future().share();
    WarmUpHooks hooks{[&](std::size_t step, std::stop_token) {
      if (step != c.hold) return;
      held.set_value();
      going.wait();
    }};
    WarmUp warm;
    std::optional<FrameRenderer> call_renderer;
    std::vector<std::uint8_t> drawn;
    {
      std::jthread warming(
          [&](std::stop_token stop) { warm = warm_up_drawing(*ctx, stop, hooks); });
      if (c.hold < steps) {
        held.get_future().wait();
        if (c.stop)
          warming.request_stop();
        else
          drawn = draw_call(*ctx, call_renderer);
        go.set_value();
      } else {
        warming.join();
        drawn = draw_call(*ctx, call_renderer);
      }
    }
    EXPECT_EQ(warm.steps, c.hold);
    EXPECT_TRUE(warm.renderer.has_value());
    if (!c.stop) {
      EXPECT_TRUE(drawn == alone) << "the call's frame differs from the one drawn alone";
    }
    const auto builds = ctx->device->pipeline_builds();
    EXPECT_GT(builds.builds, 0u);
    EXPECT_EQ(builds.builds, builds.kinds) << "a pipeline was built again while one was held";
  }
}

// After a whole warm-up, the frames of its steps drawn again by another renderer build nothing:
// that renderer takes every pipeline from the device's store while the warm-up's is kept.
TEST_F(DrawingWarmUp, ALaterRendererTakesTheWarmedPipelines) {
  auto slot = fresh_slot();
  auto ctx = slot->get();
  ASSERT_TRUE(ctx);
  WarmUp warm = warm_up_drawing(*ctx, std::stop_token{});
  ASSERT_EQ(warm.steps, warm_up_steps());
  const auto after_warm_up = ctx->device->pipeline_builds();
  EXPECT_GT(after_warm_up.kinds, 2u);  // shapes and text's two entries at least
  std::optional<FrameRenderer> kept;
  ASSERT_FALSE(draw_call(*ctx, kept).empty());
  EXPECT_EQ(ctx->device->pipeline_builds().builds, after_warm_up.builds);
}

}  // namespace
}  // namespace qm_engine::export_
