#include "qm/engine/export/drawing_warm_up.hpp"

#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_engine::export_ {

namespace {

namespace clip = qm_core::model::clip;
namespace media = qm_core::model::media;
using qm_core::Time;
using qm_core::model::project::Project;

// The size the frame checks draw at: small, and not a power of two on either side.
constexpr std::uint32_t kWidth = 320, kHeight = 180;
// Halfway through each step's one-second clip, past any entrance.
constexpr std::int64_t kAt = 500'000;

Project blank() {
  Project p = qm_core::model::project::new_project("warm-up");
  p.background = "#101010";
  return p;
}

clip::Clip& put(Project& p, clip::ClipKind kind, clip::TrackKind track, std::array<float, 4> box) {
  auto c = clip::Clip::make(kind, track, Time::from_ms(0), Time::from_ms(1000));
  c.transform = {box[0], box[1], box[2], box[3]};
  p.timeline.clips.push_back(std::move(c));
  return p.timeline.clips.back();
}

Project shapes() {
  Project p = blank();
  clip::ShapeContent shape;
  shape.fill = "#3366FF";
  put(p, clip::ClipKind::Shape, clip::TrackKind::Shapes, {0.1f, 0.1f, 0.5f, 0.5f}).content =
      clip::ClipContent{std::move(shape)};
  return p;
}

// Plain text takes the sprite shader's lean entry; with a soft shadow, its full one. The text's
// picture is as wide as its box: 224 px, or 256 with `wide`, and 5 px high, or 8 with `tall` (a
// software driver compiles a shader apart for each side that is a power of two, as some of a
// real frame's are).
Project title(bool shadow, bool wide = false, bool tall = false) {
  Project p = blank();
  clip::TextContent text;
  text.text = "Title";
  text.size = tall ? 36 : 24;
  text.color = "#FFFFFF";
  if (shadow) text.shadow = clip::Shadow{.color = "#000000"};
  put(p, clip::ClipKind::Title, clip::TrackKind::Titles, {0.1f, 0.3f, wide ? 0.8f : 0.7f, 0.4f})
      .content = clip::ClipContent{std::move(text)};
  return p;
}

Project picture() {
  Project p = blank();
  media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "qm:emoji/color/rocket";
  m.kind = media::MediaKind::image;
  p.media.push_back(m);
  auto& c = put(p, clip::ClipKind::Image, clip::TrackKind::Images, {0.6f, 0.1f, 0.3f, 0.5f});
  c.media_id = m.id;
  c.content = clip::ClipContent{clip::ImageContent{}};
  return p;
}

// Every kind together, in a frame's usual order: a software driver keeps a copy of a shader for
// the values it is drawn with, and a frame of several layers draws each with other values.
Project all_kinds() {
  Project p = shapes();
  for (const Project& more : {title(false), title(true), picture(), title(false, true)}) {
    p.media.insert(p.media.end(), more.media.begin(), more.media.end());
    p.timeline.clips.insert(p.timeline.clips.end(), more.timeline.clips.begin(),
                            more.timeline.clips.end());
  }
  return p;
}

// In the order first calls need them most; each a frame of its own, so that a call that comes
// meanwhile waits for one frame's shaders at most.
std::vector<Project> steps() {
  return {shapes(), title(false), picture(), title(true), all_kinds()};
}

// `top`'s clips over a shape, as a frame's texts are drawn over its other layers.
Project over_shape(Project top) {
  Project p = shapes();
  p.timeline.clips.insert(p.timeline.clips.end(), top.timeline.clips.begin(),
                          top.timeline.clips.end());
  return p;
}

// The steps, then both kinds of text over textures a power of two on each side in turn.
std::vector<Project> every_texture_shape() {
  std::vector<Project> out = steps();
  for (const bool shadow : {false, true})
    for (const auto& [wide, tall] : {std::pair{true, false}, {false, true}, {true, true}})
      out.push_back(over_shape(title(shadow, wide, tall)));
  return out;
}

}  // namespace

std::size_t warm_up_steps() { return steps().size(); }

WarmUp warm_up_drawing(const gpu::GpuContext& ctx, std::stop_token stop, const WarmUpHooks& hooks) {
  WarmUp out;
  auto renderer = FrameRenderer::create(ctx, kWidth, kHeight);
  if (!renderer) return out;
  out.renderer = std::move(*renderer);
  gpu::Device& device = *ctx.device;
  // What the device and the process's renderers had done when this warm-up last drew: work
  // past that is another drawer's.
  gpu::SubmissionIndex submitted = device.submissions();
  std::uint64_t begun = FrameRenderer::frames_begun();
  for (const Project& step : steps()) {
    if (hooks.before_step) hooks.before_step(out.steps, stop);
    if (stop.stop_requested() || device.submissions() != submitted ||
        FrameRenderer::frames_begun() != begun)
      break;
    if (!out.renderer->render_rgba(step, kAt)) break;
    submitted = device.submissions();
    ++begun;  // its own frame: another renderer's begun meanwhile still counts
    ++out.steps;
  }
  return out;
}

namespace {

// Draws `frames` on a device of its own, let go before this returns with the driver's instance,
// as the driver finishes writing its cache when it closes. The frames drawn; none when no
// software device starts.
std::size_t draw_on_a_device_of_its_own(std::span<const Project> frames) {
  auto adapter = gpu::request_gpu_adapter(true);
  if (!adapter) return 0;
  auto device = adapter->request_device();
  if (!device) return 0;
  std::size_t drawn = 0;
  {
    auto renderer = FrameRenderer::create(gpu::GpuContext{std::move(*device)}, kWidth, kHeight);
    if (renderer)
      for (const Project& frame : frames)
        if (renderer->render_rgba(frame, kAt)) ++drawn;
  }
  adapter = std::unexpected(std::string());
  return drawn;
}

}  // namespace

bool make_driver_cache_seed(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  ::setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 1);
  // What the driver compiles for a draw depends on what the device drew before it: each frame
  // is drawn first as a fresh device's first, then all in a row on one device.
  const std::vector<Project> frames = every_texture_shape();
  std::size_t drawn = 0;
  for (const Project& frame : frames) drawn += draw_on_a_device_of_its_own({&frame, 1});
  drawn += draw_on_a_device_of_its_own(frames);
  return drawn == 2 * frames.size();
}

std::jthread start_drawing_ahead(WarmUpHooks hooks) {
  return gpu::gpu_start_shared_device(
      [hooks = std::move(hooks)](const gpu::GpuContext& ctx, std::stop_token stop) {
        WarmUp done = warm_up_drawing(ctx, stop, hooks);
        if (!done.renderer) return;
        // Never destroyed, as the shared device is not: drivers tear down their own state at exit.
        static auto* kept = new std::optional<FrameRenderer>;
        *kept = std::move(done.renderer);
      });
}

}  // namespace qm_engine::export_
