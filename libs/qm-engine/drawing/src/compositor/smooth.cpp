/*
 * Makes new frames out of existing ones, with brightness and colour planes drawn separately into
 * half-float targets. FrameBlend adds weighted frames into a target over several draw calls, the
 * first of which clears it. SmoothMotion draws one frame from two others, a position t and a flow
 * field, whose textures it keeps for later calls. Each class is built once by create, and each
 * draw records and submits its own command list, so the caller has nothing to submit.
 */
#include "qm/engine/compositor/smooth.hpp"

#include <algorithm>
#include <array>

#include "qm/engine/gpu/context.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

// Builds one pipeline per plane from the same shader, since a pipeline is tied to its target
// format: one channel for Y, two for UV. A failure returns the pipeline's error and releases what
// was made so far.
std::expected<FrameBlend, std::string> FrameBlend::create(Device& dev) {
  FrameBlend fb;
  fb.module_ = {&dev, gpu_shader_module(dev, "frame blend", shaders::module_source("frame_blend"))};
  const BindGroupLayoutEntry entries[] = {
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Sampler},
      {shader_stage::Fragment, BindingType::UniformBuffer},
  };
  fb.layout_ = {&dev, gpu_bind_group_layout(dev, entries)};
  // Weight × source + destination: the weight comes in the shader's uniform.
  const BlendComponent add{BlendFactor::One, BlendFactor::One, BlendOperation::Add};
  const BlendState sum{add, add};
  const BindGroupLayout layouts[] = {fb.layout_.get()};
  auto y = gpu_render_pipeline(dev, fb.module_.get(), "blend_vs", "blend_fs", layouts,
                               TextureFormat::R16Float, sum, {});
  if (!y) return std::unexpected(y.error());
  auto uv = gpu_render_pipeline(dev, fb.module_.get(), "blend_vs", "blend_fs", layouts,
                                TextureFormat::Rg16Float, sum, {});
  if (!uv) return std::unexpected(uv.error());
  fb.y_ = {&dev, *y};
  fb.uv_ = {&dev, *uv};
  fb.nearest_ = {&dev, dev.create_sampler({"frame blend", false})};
  // 16 bytes hold the four floats that draw writes.
  fb.weight_ = {
      &dev, dev.create_buffer({"frame blend", 16, buffer_usage::Uniform | buffer_usage::CopyDst})};
  return fb;
}

// Adds one source frame, scaled by weight, to both targets. To average four frames, call it four
// times with weight 0.25 and first set only on the first call; weights that don't add up to 1
// brighten or darken the result. The views all have one type, so arguments given in the wrong
// order still compile.
void FrameBlend::draw(Device& dev, TextureView source_y, TextureView source_uv,
                      TextureView target_y, double weight, TextureView target_uv, bool first) {
  const std::array<float, 4> w{float(weight), float(weight), float(weight), float(weight)};
  // All calls share this buffer, which is why each call submits its own list: if several were
  // gathered into one, they would all be drawn with the last weight written.
  dev.write_buffer(weight_.get(), 0, bytes_of(w));
  // Made anew on each call, because the source views can differ from frame to frame.
  auto group = [&](TextureView source) {
    return Owned<BindGroup>(
        &dev, dev.create_bind_group(
                  {"frame blend",
                   layout_.get(),
                   {{0, source}, {1, nearest_.get()}, {2, BufferBinding{weight_.get(), 0, 0}}}}));
  };
  // Held in locals so that both groups live until the list, which has only their plain handles, is
  // submitted.
  const auto gy = group(source_y), guv = group(source_uv);
  CommandList list;
  // Clear starts a new sum from zero; Load keeps what earlier calls have added.
  const LoadOp load = first ? LoadOp::Clear : LoadOp::Load;
  list.push(cmd::BeginRenderPass{"frame blend", target_y, load, {}});
  list.push(cmd::SetPipeline{y_.get()});
  list.push(cmd::SetBindGroup{0, gy.get(), {}});
  list.push(cmd::Draw{3, 1, 0, 0});
  list.push(cmd::EndRenderPass{});
  list.push(cmd::BeginRenderPass{"frame blend", target_uv, load, {}});
  list.push(cmd::SetPipeline{uv_.get()});
  list.push(cmd::SetBindGroup{0, guv.get(), {}});
  list.push(cmd::Draw{3, 1, 0, 0});
  list.push(cmd::EndRenderPass{});
  dev.submit(list);
}

std::expected<SmoothMotion, std::string> SmoothMotion::create(Device& dev) {
  SmoothMotion sm;
  sm.module_ = {
      &dev, gpu_shader_module(dev, "smooth slow motion", shaders::module_source("smooth_motion"))};
  // After the uniforms come the plane being drawn from both frames, the Y plane of both frames,
  // the flow and its confidence. The order must match the bindings that draw fills.
  const BindGroupLayoutEntry entries[] = {
      {shader_stage::Fragment, BindingType::UniformBuffer},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Sampler},
  };
  sm.layout_ = {&dev, gpu_bind_group_layout(dev, entries)};
  const BindGroupLayout layouts[] = {sm.layout_.get()};
  auto y = gpu_render_pipeline(dev, sm.module_.get(), "smooth_vs", "smooth_fs", layouts,
                               TextureFormat::R16Float, std::nullopt, {});
  if (!y) return std::unexpected(y.error());
  auto uv = gpu_render_pipeline(dev, sm.module_.get(), "smooth_vs", "smooth_fs", layouts,
                                TextureFormat::Rg16Float, std::nullopt, {});
  if (!uv) return std::unexpected(uv.error());
  sm.y_ = {&dev, *y};
  sm.uv_ = {&dev, *uv};
  sm.linear_ = {&dev, dev.create_sampler({"smooth slow motion", true})};
  const std::uint32_t usage = buffer_usage::Uniform | buffer_usage::CopyDst;
  // One buffer per plane, because both planes are drawn in a single submit: with a shared one, the
  // values of the second plane would replace those of the first before either is drawn. 32 bytes
  // hold eight floats.
  sm.uniform_y_ = {&dev, dev.create_buffer({"smooth slow motion", 32, usage})};
  sm.uniform_uv_ = {&dev, dev.create_buffer({"smooth slow motion", 32, usage})};
  return sm;
}

// Finds the textures of a field by its id, or uploads them. The list runs from least to most
// recently used: a hit moves to the back and the front is the first to go. The id alone is
// compared, so a field whose contents change needs a new one. The returned reference is good only
// until the next call, which may move or drop the entry.
const SmoothMotion::FieldTextures& SmoothMotion::textures_for(Device& dev,
                                                              const flow::FlowField& field) {
  for (auto it = textures_.begin(); it != textures_.end(); ++it)
    if (it->id == field.id) {
      // Moved out before the erase, which destroys the old entry. The erase also ends the
      // iterator's validity, so the function returns without going on with the loop.
      FieldTextures found = std::move(*it);
      textures_.erase(it);
      textures_.push_back(std::move(found));
      return textures_.back();
    }
  const std::uint32_t w = std::max(field.w, 1u), h = std::max(field.h, 1u);
  const std::size_t pixels = std::size_t(w) * h;
  FieldTextures e;
  e.id = field.id;
  const std::uint32_t usage = texture_usage::CopyDst | texture_usage::TextureBinding;
  e.flow = {&dev, dev.create_texture({.label = "smooth flow",
                                      .width = w,
                                      .height = h,
                                      .format = TextureFormat::Rgba16Float,
                                      .usage = usage})};
  e.confidence = {&dev, dev.create_texture({.label = "smooth confidence",
                                            .width = w,
                                            .height = h,
                                            .format = TextureFormat::Rg8Unorm,
                                            .usage = usage})};
  // A field whose bytes fall short of its size (never made so here) is drawn as no move, unsure.
  std::vector<std::uint8_t> flow_bytes(pixels * 8, 0), confidence_bytes(pixels * 2, 0);
  // Both parts must be long enough, or both stay zero, so a flow is never paired with a confidence
  // that is missing. A 64 by 36 field has 2304 pixels and needs 18432 flow bytes and 4608
  // confidence bytes.
  if (field.flow.size() >= flow_bytes.size() &&
      field.confidence.size() >= confidence_bytes.size()) {
    std::copy_n(field.flow.begin(), flow_bytes.size(), flow_bytes.begin());
    std::copy_n(field.confidence.begin(), confidence_bytes.size(), confidence_bytes.begin());
  }
  // Rows are tightly packed: 8 bytes a pixel for the four half floats, 2 for the two confidence
  // channels.
  dev.write_texture(e.flow.get(), std::as_bytes(std::span(flow_bytes)), w * 8, w, h);
  dev.write_texture(e.confidence.get(), std::as_bytes(std::span(confidence_bytes)), w * 2, w, h);
  e.flow_view = {&dev, dev.create_view(e.flow.get())};
  e.confidence_view = {&dev, dev.create_view(e.confidence.get())};
  // Dropping the oldest before adding keeps the list within kKeptFields.
  if (textures_.size() >= kKeptFields) textures_.pop_front();
  textures_.push_back(std::move(e));
  return textures_.back();
}

// Draws both planes of one frame in a single submit. Without a field it returns at once and leaves
// the targets as they were, not even cleared, so the caller must have another way to fill them.
void SmoothMotion::draw(Device& dev, TextureView a_y, TextureView a_uv, TextureView b_y, float t,
                        TextureView b_uv, TextureView target_y, TextureView target_uv,
                        const std::shared_ptr<const flow::FlowField>& field) {
  if (!field) return;
  const auto& tex = textures_for(dev, *field);
  // At least 1, matching the size of the textures made for an empty field, and so never a zero
  // divisor below.
  const float fw = float(std::max(field->w, 1u)), fh = float(std::max(field->h, 1u));
  const float cx = field->cover[0], cy = field->cover[1];
  // Keeps each plane's group alive until the submit at the end, as the list holds only plain
  // handles.
  std::vector<Owned<BindGroup>> groups;
  CommandList list;
  const struct {
    TextureView a, b, target;
    Buffer uniform;
    RenderPipeline pipeline;
    float plane;
  } planes[] = {{a_y, b_y, target_y, uniform_y_.get(), y_.get(), 0},
                {a_uv, b_uv, target_uv, uniform_uv_.get(), uv_.get(), 1}};
  // Both planes take the same path and differ in views, buffer, pipeline and plane number, 0 for Y
  // and 1 for UV.
  for (const auto& p : planes) {
    // Eight floats in the order the shader reads them. The cover is passed as a share of the
    // field's size, 60 of 64 giving 0.9375, and again as it is, but held to at least 0.001 so that
    // it can't be zero.
    const std::array<float, 8> u{
        t, p.plane, 0, 0, cx / fw, cy / fh, std::max(cx, 0.001f), std::max(cy, 0.001f)};
    dev.write_buffer(p.uniform, 0, bytes_of(u));
    // Bindings 3 and 4 are the Y planes in both passes, so the UV pass has the brightness at hand
    // as well; in the Y pass they repeat 1 and 2.
    groups.emplace_back(&dev, dev.create_bind_group({"smooth slow motion",
                                                     layout_.get(),
                                                     {{0, BufferBinding{p.uniform, 0, 0}},
                                                      {1, p.a},
                                                      {2, p.b},
                                                      {3, a_y},
                                                      {4, b_y},
                                                      {5, tex.flow_view.get()},
                                                      {6, tex.confidence_view.get()},
                                                      {7, linear_.get()}}}));
    list.push(cmd::BeginRenderPass{"smooth slow motion", p.target, LoadOp::Clear, {}});
    list.push(cmd::SetPipeline{p.pipeline});
    list.push(cmd::SetBindGroup{0, groups.back().get(), {}});
    list.push(cmd::Draw{3, 1, 0, 0});
    list.push(cmd::EndRenderPass{});
  }
  dev.submit(list);
}

}  // namespace qm_engine::compositor
