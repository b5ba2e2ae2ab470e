// Shader layers on the recording device: what one frame of two layers records (pipeline,
// bindings, offsets, the record each pass reads) and what a failing layer leaves out.

#include <gtest/gtest.h>

#include <cstring>

#include "qm/engine/gpu/recording.hpp"
#include "qm/engine/wgsl/shader_layer.hpp"

namespace qm_engine::shader_layer {
namespace {

TEST(ShaderLayerRecorded, EachLayerIsOneClearedPassReadingItsOwnRecord) {
  gpu::RecordingDevice d;
  ShaderLayers layers(d, gpu::TextureFormat::Rgba16Float);
  const gpu::Texture target_texture = d.create_texture({"target", 64, 32});
  const gpu::TextureView target = d.create_view(target_texture, {});
  const gpu::Texture picture_texture = d.create_texture({"picture", 64, 32});
  const gpu::TextureView picture = d.create_view(picture_texture, {});
  const std::vector<std::string> names = {"gain"};
  const std::string code =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return sample_a(uv) * u.gain; }";
  const float first[] = {0.25f}, second[] = {0.75f};

  gpu::CommandList list;
  DrawArgs args;
  args.code = code;
  args.names = names;
  args.width = 64;
  args.height = 32;
  args.progress = 0.5f;
  args.seconds = 3;
  args.picture_a = picture;
  args.target = target;
  args.values = first;
  ASSERT_TRUE(layers.draw(list, args).has_value());
  args.values = second;
  ASSERT_TRUE(layers.draw(list, args).has_value());
  DrawArgs broken = args;
  broken.code = "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { while (true) { } }";
  ASSERT_FALSE(layers.draw(list, broken).has_value());

  // Two passes of five commands each; nothing for the broken layer.
  ASSERT_EQ(list.commands.size(), 10u);
  const auto* begin = std::get_if<gpu::cmd::BeginRenderPass>(&list.commands[0]);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->label, "effect");
  EXPECT_EQ(begin->load, gpu::LoadOp::Clear);
  EXPECT_EQ(begin->target, target);
  const auto& pipe =
      d.object(std::get<gpu::cmd::SetPipeline>(list.commands[1]).pipeline.id).pipeline;
  EXPECT_EQ(pipe.vertex_entry, "fx_vs");
  EXPECT_EQ(pipe.fragment_entry, "user_fs");
  EXPECT_EQ(pipe.format, gpu::TextureFormat::Rgba16Float);
  EXPECT_FALSE(pipe.blend.has_value());
  EXPECT_EQ(d.label(pipe.module.id), "effect shader layer");
  EXPECT_EQ(std::get<gpu::cmd::SetPipeline>(list.commands[6]).pipeline,
            std::get<gpu::cmd::SetPipeline>(list.commands[1]).pipeline);
  const auto draw = std::get<gpu::cmd::Draw>(list.commands[3]);
  EXPECT_EQ(draw.vertex_count, 3u);

  // Dynamic offsets 0 and 512 into one record buffer, each record holding its own value.
  const auto& bind0 = std::get<gpu::cmd::SetBindGroup>(list.commands[2]);
  const auto& bind1 = std::get<gpu::cmd::SetBindGroup>(list.commands[7]);
  EXPECT_EQ(bind0.dynamic_offsets, std::vector<std::uint32_t>{0});
  EXPECT_EQ(bind1.dynamic_offsets, std::vector<std::uint32_t>{512});
  const auto& group = d.object(bind0.group.id).bind_group;
  ASSERT_EQ(group.entries.size(), 5u);
  EXPECT_EQ(std::get<gpu::TextureView>(group.entries[1].resource), picture);
  const gpu::TextureView blank = std::get<gpu::TextureView>(group.entries[2].resource);
  EXPECT_NE(blank, picture);  // picture B and the stack below are the blank texture
  EXPECT_EQ(std::get<gpu::TextureView>(group.entries[3].resource), blank);
  const gpu::Buffer records = std::get<gpu::BufferBinding>(group.entries[0].resource).buffer;
  const auto& bytes = d.object(records.id).contents;
  ASSERT_GE(bytes.size(), 1024u);
  float a[128], b[128];
  std::memcpy(a, bytes.data(), 512);
  std::memcpy(b, bytes.data() + 512, 512);
  EXPECT_EQ(a[1], 3.0f);   // seconds
  EXPECT_EQ(a[7], 0.5f);   // progress
  EXPECT_EQ(a[20], 0.25f);  // gain of the first layer
  EXPECT_EQ(b[20], 0.75f);  // and of the second

  layers.end_frame();
  EXPECT_TRUE(d.object(bind0.group.id).released);
}

}  // namespace
}  // namespace qm_engine::shader_layer
