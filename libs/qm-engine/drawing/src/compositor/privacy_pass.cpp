/*
 * Turns the frame's privacy shapes into one instanced draw each, with the frame copy read through
 * a single bind group. create builds the pipeline and a fixed-size instance buffer once;
 * write_shapes fills the buffer, bind_frame points the group at the current copy, and draw_shape
 * only records commands. The first two must have run before the recorded draws are of use, since a
 * draw takes its shape from the buffer and its picture from the group.
 */
#include "compositor/privacy_pass.hpp"

#include <algorithm>

#include "qm/engine/gpu/context.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

std::expected<std::unique_ptr<PrivacyPass>, std::string> PrivacyPass::create(Device& dev,
                                                                             TextureFormat format) {
  std::unique_ptr<PrivacyPass> p(new PrivacyPass(dev));
  p->module_ = {&dev, gpu_shader_module(dev, "privacy", shaders::module_source("privacy"))};
  const BindGroupLayoutEntry entries[] = {
      {shader_stage::Vertex | shader_stage::Fragment, BindingType::UniformBuffer},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Sampler}};
  p->layout_ = {&dev, gpu_bind_group_layout(dev, entries)};
  VertexBufferLayout instances{sizeof(draw_list::PrivacyShape), VertexStep::Instance, {}};
  // Eight attributes 16 bytes apart, at offsets 0 to 112, step through one PrivacyShape, so its
  // layout and the inputs of privacy_vs must change together.
  for (std::uint32_t i = 0; i < 8; ++i) instances.attributes.push_back({i * 16, i});
  const BindGroupLayout layouts[] = {p->layout_.get()};
  auto pipeline = gpu_render_pipeline(dev, p->module_.get(), "privacy_vs", "privacy_fs", layouts,
                                      format, kStraightOver, {&instances, 1});
  if (!pipeline) return std::unexpected(pipeline.error());
  p->pipeline_ = {&dev, *pipeline};
  p->instances_ = {
      &dev, dev.create_buffer({"privacy instances", kMaxShapes * sizeof(draw_list::PrivacyShape),
                               buffer_usage::Vertex | buffer_usage::CopyDst})};
  return p;
}

void PrivacyPass::write_shapes(std::span<const draw_list::PrivacyShape> shapes) {
  const std::size_t n = std::min<std::size_t>(shapes.size(), kMaxShapes);
  if (n > 0) device_->write_buffer(instances_.get(), 0, std::as_bytes(shapes.first(n)));
}

void PrivacyPass::bind_frame(Texture copy, Buffer output_size, Sampler sampler) {
  if (group_ && bound_ == copy) return;
  // The group refers to the old view, so it goes before that view is replaced.
  group_.reset();
  view_ = {device_, device_->create_view(copy)};
  group_ = {device_,
            device_->create_bind_group(
                {"privacy",
                 layout_.get(),
                 {{0, BufferBinding{output_size, 0, 16}}, {1, view_.get()}, {2, sampler}}})};
  bound_ = copy;
}

void PrivacyPass::draw_shape(CommandList& list, std::uint32_t index) const {
  // The index is the instance number, so it must be below the count last written: a higher slot
  // still holds what an earlier call left there.
  if (index >= kMaxShapes || !group_) return;
  list.push(cmd::SetPipeline{pipeline_.get()});
  list.push(cmd::SetBindGroup{0, group_.get(), {}});
  list.push(cmd::SetVertexBuffer{0, instances_.get(), 0});
  list.push(cmd::Draw{6, 1, 0, index});
}

}  // namespace qm_engine::compositor
