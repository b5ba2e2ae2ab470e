/*
 * Adds weighted pictures into a pair of float textures on the GPU, one draw() per source picture.
 * create() builds two pipelines that share a shader and a layout and differ only in target format,
 * for the Y and the UV plane. The targets carry the running sum from one call to the next, so the
 * first call of a blend has to clear them.
 */
#include "qm/engine/compositor/smooth.hpp"

#include <array>

#include "qm/engine/gpu/context.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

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
  // For an average the weights of all calls must total 1, such as 0.25, 0.5 and 0.25; nothing here
  // divides the sum afterwards.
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
  // The 16 bytes hold the four floats that draw() writes.
  fb.weight_ = {&dev, dev.create_buffer({"frame blend", 16,
                                         buffer_usage::Uniform | buffer_usage::CopyDst})};
  return fb;
}

void FrameBlend::draw(Device& dev, TextureView source_y, TextureView source_uv,
                      TextureView target_y, double weight, TextureView target_uv, bool first) {
  const std::array<float, 4> w{float(weight), float(weight), float(weight), float(weight)};
  // Both passes read this one buffer, so Y and UV share the weight. It is rewritten on each call,
  // and each call submits its own commands.
  dev.write_buffer(weight_.get(), 0, bytes_of(w));
  auto group = [&](TextureView source) {
    return Owned<BindGroup>(&dev, dev.create_bind_group({"frame blend",
                                                         layout_.get(),
                                                         {{0, source},
                                                          {1, nearest_.get()},
                                                          {2, BufferBinding{weight_.get(), 0, 0}}}}));
  };
  // The command list takes only the handles, so the owning groups stay in scope until after the
  // submit.
  const auto gy = group(source_y), guv = group(source_uv);
  CommandList list;
  // Clear starts a new sum and Load keeps the one so far; setting `first` again midway would throw
  // away the pictures already added.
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

}  // namespace qm_engine::compositor
