// Array textures on the software device: every layer of one upload reads back where it was
// written, a repeating sampler wraps along u and v but never into the next layer, and sizes
// or uses an array cannot have are refused through the error handler.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/lavapipe.hpp"
#include "qm/engine/gpu/context.hpp"

namespace gpu_array_texture_test {

using namespace qm_engine::gpu;

// Reads texel (x, y) of layers 0, 1 and 2 at their centres; alpha reads layer 2 again one
// whole tile to the right and below through the repeating sampler.
constexpr const char* kLayersShader = R"(#version 450
layout(set = 0, binding = 0) uniform texture2DArray layers;
layout(set = 0, binding = 1) uniform sampler clamped;
layout(set = 0, binding = 2) uniform sampler wrapping;
#ifdef QM_VERTEX
void layers_vs() {
  vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef QM_FRAGMENT
layout(location = 0) out vec4 colour;
void layers_fs() {
  vec2 uv = gl_FragCoord.xy / vec2(4.0, 2.0);
  colour = vec4(texture(sampler2DArray(layers, clamped), vec3(uv, 0.0)).r,
                texture(sampler2DArray(layers, clamped), vec3(uv, 1.0)).r,
                texture(sampler2DArray(layers, clamped), vec3(uv, 2.0)).r,
                texture(sampler2DArray(layers, wrapping), vec3(uv + vec2(1.0, -1.0), 7.0)).r);
}
#endif
)";

class ArrayTexture : public qm_engine::gpu::testing::LavapipeTest {};

TEST_F(ArrayTexture, EachLayerReadsBackAndARepeatingSamplerWrapsInsideItsLayer) {
  Device& d = *ctx.device;
  // Three layers of 4 x 2 bytes, all different: layer L, row y, column x holds 10 + 80L + 8y + x.
  std::vector<std::uint8_t> bytes;
  for (int layer = 0; layer < 3; ++layer)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) bytes.push_back(std::uint8_t(10 + 80 * layer + 8 * y + x));
  TextureDesc desc{"layers",
                   4,
                   2,
                   3,
                   1,
                   TextureFormat::R8Unorm,
                   texture_usage::CopyDst | texture_usage::TextureBinding,
                   TextureDimension::D2Array};
  Owned<Texture> tex{&d, d.create_texture(desc)};
  d.write_texture(tex.get(), std::as_bytes(std::span(bytes)), 4, 4, 2, 3);
  Owned<TextureView> view{&d, d.create_view(tex.get())};
  Owned<Sampler> clamped{&d, d.create_sampler({"clamped", false, false})};
  Owned<Sampler> wrapping{&d, d.create_sampler({"wrapping", false, true})};
  const BindGroupLayoutEntry entries[] = {{shader_stage::Fragment, BindingType::Texture2DArray},
                                          {shader_stage::Fragment, BindingType::Sampler},
                                          {shader_stage::Fragment, BindingType::Sampler}};
  const BindGroupLayout layout = gpu_bind_group_layout(d, entries);
  const BindGroupLayout layouts[] = {layout};
  const ShaderModule module = gpu_shader_module(d, "layers", kLayersShader);
  auto pipeline = gpu_render_pipeline(d, module, "layers_vs", "layers_fs", layouts,
                                      TextureFormat::Rgba8Unorm, std::nullopt, {});
  ASSERT_TRUE(pipeline) << pipeline.error();
  Owned<BindGroup> group{
      &d, d.create_bind_group(
              {"layers", layout, {{0, view.get()}, {1, clamped.get()}, {2, wrapping.get()}}})};
  Owned<Texture> target{
      &d, d.create_texture({"target", 4, 2, 1, 1, TextureFormat::Rgba8Unorm,
                            texture_usage::RenderAttachment | texture_usage::CopySrc})};
  Owned<TextureView> target_view{&d, d.create_view(target.get())};
  Owned<Buffer> back{
      &d, d.create_buffer({"back", 256 * 2, buffer_usage::MapRead | buffer_usage::CopyDst})};
  CommandList list;
  list.push(cmd::BeginRenderPass{"layers", target_view.get(), LoadOp::Clear, {}});
  list.push(cmd::SetPipeline{*pipeline});
  list.push(cmd::SetBindGroup{0, group.get(), {}});
  list.push(cmd::Draw{3});
  list.push(cmd::EndRenderPass{});
  list.push(cmd::CopyTextureToBuffer{target.get(), 0, back.get(), 0, 256, 4, 2});
  const auto mapped = d.map_read(back.get(), d.submit(list), kReadbackWaitMs);
  ASSERT_TRUE(mapped) << mapped.error();
  const auto* px = reinterpret_cast<const std::uint8_t*>(mapped->data());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* p = px + 256 * y + 4 * x;
      const std::string at = "texel " + std::to_string(x) + "," + std::to_string(y);
      EXPECT_EQ(p[0], 10 + 8 * y + x) << at;
      EXPECT_EQ(p[1], 90 + 8 * y + x) << at;
      EXPECT_EQ(p[2], 170 + 8 * y + x) << at;
      // A whole tile over, the same texel; layer 7 is past the end and clamps to the last.
      EXPECT_EQ(p[3], 170 + 8 * y + x) << at;
    }
  d.unmap(back.get());
}

TEST_F(ArrayTexture, SizesAndUsesAnArrayCannotHaveAreRefused) {
  Device& d = *ctx.device;
  struct Case {
    const char* what;
    TextureDesc desc;
  };
  const std::vector<Case> cases = {
      {"no layers",
       {"none", 4, 4, 0, 1, TextureFormat::R8Unorm, texture_usage::TextureBinding,
        TextureDimension::D2Array}},
      {"257 layers",
       {"many", 4, 4, kMaxTextureArrayLayers + 1, 1, TextureFormat::R8Unorm,
        texture_usage::TextureBinding, TextureDimension::D2Array}},
      {"drawn into",
       {"drawn", 4, 4, 2, 1, TextureFormat::Rgba8Unorm,
        texture_usage::TextureBinding | texture_usage::RenderAttachment,
        TextureDimension::D2Array}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(d.create_texture(c.desc)) << c.what;
    std::scoped_lock lock(qm_engine::gpu::testing::gpu_messages().mutex);
    auto& lines = qm_engine::gpu::testing::gpu_messages().lines;
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_NE(lines[0].find(c.desc.label), std::string::npos) << lines[0];
    lines.clear();
  }
  // Writing more layers than the array holds is refused and changes nothing.
  Owned<Texture> two{&d, d.create_texture({"two", 2, 2, 2, 1, TextureFormat::R8Unorm,
                                           texture_usage::CopyDst | texture_usage::TextureBinding,
                                           TextureDimension::D2Array})};
  ASSERT_TRUE(two);
  const std::vector<std::uint8_t> bytes(12, 7);
  d.write_texture(two.get(), std::as_bytes(std::span(bytes)), 2, 2, 2, 3);
  std::scoped_lock lock(qm_engine::gpu::testing::gpu_messages().mutex);
  auto& lines = qm_engine::gpu::testing::gpu_messages().lines;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("write_texture \"two\""), std::string::npos) << lines[0];
  lines.clear();
}

}  // namespace gpu_array_texture_test
