// Shader layers drawn on lavapipe: authors' WGSL against hand-written GLSL twins of the same
// pictures, the layer's own clamping of what an effect returns, the cache, and the safety of
// the translation (a loop that would never end, reads past the end of a texture or an array)
// while the other layers of the same submission still draw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "gpu/lavapipe.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/wgsl/shader_layer.hpp"

namespace qm_engine::shader_layer {
namespace {

using Pixels = std::vector<std::uint8_t>;

// Owns both handles, so a Target has to live until the list that names its view has been submitted
// and read back. `submit_and_read` works out row sizes from the width and height kept here.
struct Target {
  gpu::Owned<gpu::Texture> texture;
  gpu::Owned<gpu::TextureView> view;
  std::uint32_t width = 0, height = 0;
};

Target make_target(gpu::Device& d, std::uint32_t w, std::uint32_t h) {
  gpu::TextureDesc desc;
  desc.label = "shader layer test";
  desc.width = w;
  desc.height = h;
  desc.usage = gpu::texture_usage::RenderAttachment | gpu::texture_usage::CopySrc |
               gpu::texture_usage::TextureBinding;
  Target t;
  t.texture = gpu::Owned<gpu::Texture>(&d, d.create_texture(desc));
  t.view = gpu::Owned<gpu::TextureView>(&d, d.create_view(t.texture.get()));
  t.width = w;
  t.height = h;
  return t;
}

// A picture the shaders read, from RGBA bytes.
Target make_picture(gpu::Device& d, std::uint32_t w, std::uint32_t h, const Pixels& rgba) {
  gpu::TextureDesc desc;
  desc.label = "shader layer picture";
  desc.width = w;
  desc.height = h;
  desc.usage = gpu::texture_usage::CopyDst | gpu::texture_usage::TextureBinding;
  Target t;
  t.texture = gpu::Owned<gpu::Texture>(&d, d.create_texture(desc));
  // The rows are tightly packed, w * 4 bytes with no padding, so `rgba` has to hold w * h * 4
  // bytes.
  d.write_texture(t.texture.get(), std::as_bytes(std::span(rgba)), w * 4, w, h);
  t.view = gpu::Owned<gpu::TextureView>(&d, d.create_view(t.texture.get()));
  t.width = w;
  t.height = h;
  return t;
}

// Submits the list with a copy of each target behind it and reads them back.
std::vector<Pixels> submit_and_read(gpu::Device& d, gpu::CommandList list,
                                    const std::vector<const Target*>& targets) {
  // One buffer per target, in the same order, so index k means the same picture in `targets`,
  // `buffers` and the result.
  std::vector<gpu::Owned<gpu::Buffer>> buffers;
  for (const Target* t : targets) {
    // A texture copy needs aligned rows, so a row in the buffer can be longer than its width * 4
    // bytes of pixels. The same sum is made again when reading, and the two must agree or the rows
    // come out sheared.
    const std::uint32_t row = gpu::align_up(t->width * 4, gpu::kCopyRowAlignment);
    buffers.emplace_back(
        &d, d.create_buffer({"readback", std::uint64_t(row) * t->height,
                             gpu::buffer_usage::MapRead | gpu::buffer_usage::CopyDst}));
    // The copies go behind the draws already in the list, so one submission both draws the
    // pictures and copies the finished result.
    list.push(gpu::cmd::CopyTextureToBuffer{t->texture.get(), 0, buffers.back().get(), 0, row,
                                            t->width, t->height});
  }
  const auto done = d.submit(list);
  std::vector<Pixels> out;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const Target& t = *targets[k];
    const std::uint32_t row = gpu::align_up(t.width * 4, gpu::kCopyRowAlignment);
    auto mapped = d.map_read(buffers[k].get(), done, gpu::kReadbackWaitMs);
    // An EXPECT, because ASSERT can only return from a void function. After a failed map this
    // picture stays all zeros at its full size and the loop goes on.
    EXPECT_TRUE(mapped.has_value()) << (mapped ? "" : mapped.error());
    Pixels p(std::size_t(t.width) * t.height * 4);
    // Row by row, to drop the padding: the source moves on by `row`, the destination by width * 4.
    if (mapped)
      for (std::uint32_t y = 0; y < t.height; ++y)
        std::memcpy(p.data() + std::size_t(y) * t.width * 4, mapped->data() + std::size_t(y) * row,
                    t.width * 4);
    d.unmap(buffers[k].get());
    out.push_back(std::move(p));
  }
  return out;
}

// Gives the largest difference found in a single channel. Pictures of different sizes start at
// 256, one more than two bytes can differ by, so they fail whatever tolerance a test uses. Two
// empty ones give 0.
int max_difference(const Pixels& a, const Pixels& b) {
  int worst = a.size() == b.size() ? 0 : 256;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// A GLSL twin: the same bindings and record, the same full-frame triangle, the same
// clamping and premultiplying of what `effect` returns.
std::string twin_module(std::string_view effect_glsl) {
  // Doubled braces are fmt's escape for single ones; the lone pair takes the effect. The block is
  // 5 + 27 = 32 vec4, 512 bytes, in the order of the record's words: `size.w` is word 7, the
  // progress, and `v[0].x` is word 20, the first parameter. Vertices 0, 1 and 2 get (0, 0), (2, 0)
  // and (0, 2), so the positions (-1, 1), (3, 1) and (-1, -3) cover the frame with one triangle
  // and v_uv runs from 0 to 1 inside it.
  return fmt::format(R"glsl(#version 450
layout(set = 0, binding = 0, std140) uniform FxBlock {{
  vec4 op; vec4 size; vec4 m0; vec4 m1; vec4 m2; vec4 v[27];
}} fx;
layout(set = 0, binding = 1) uniform texture2D t0;
layout(set = 0, binding = 2) uniform texture2D t1;
layout(set = 0, binding = 3) uniform texture2D t2;
layout(set = 0, binding = 4) uniform sampler s0;
#ifdef QM_VERTEX
layout(location = 0) out vec2 v_uv;
void twin_vs() {{
  float x = float((gl_VertexIndex << 1) & 2);
  float y = float(gl_VertexIndex & 2);
  gl_Position = vec4(2.0 * x - 1.0, 1.0 - 2.0 * y, 0.0, 1.0);
  v_uv = vec2(x, y);
}}
#endif
#ifdef QM_FRAGMENT
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o;
{}
void twin_fs() {{
  vec4 c = effect(v_uv, fx.size.w);
  float a = clamp(c.a, 0.0, 1.0);
  o = vec4(clamp(c.rgb, 0.0, 1.0) * a, a);
}}
#endif
)glsl",
                     effect_glsl);
}

// `names` and `values` pair up by index. The WGSL reads a parameter by name, as in `u.red`; the
// GLSL reads value k from `fx.v[k / 4][k % 4]`, so reordering one list makes the twins disagree.
struct Twin {
  const char* what;
  const char* wgsl;
  const char* glsl;
  std::vector<std::string> names;
  std::vector<float> values;
};

// The twins spell out what the WGSL leaves to the library or the language. `sample_a` becomes a
// division by alpha, with zero where alpha is at most 0.0001. GLSL's `%` is undefined for negative
// operands, so the remainder is built from a division: at px.y = 0, a = -20, a / 6 = -3 and r =
// -20 + 18 = -2, drawn as 4 / 12. The offsets 10 and 6 lift negative results above zero, where
// clamping would hide them. `select` takes the false value first, the reverse of `?:`.
const Twin kTwins[] = {
    {"gradient with the progress",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
     "  return vec4<f32>(uv.x, uv.y * p, 1.0 - uv.x, 1.0);\n}",
     "vec4 effect(vec2 uv, float p) { return vec4(uv.x, uv.y * p, 1.0 - uv.x, 1.0); }",
     {},
     {}},
    {"picture A tinted by two parameters",
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
     "  let c = sample_a(uv);\n"
     "  return vec4<f32>(c.rgb * vec3<f32>(u.red, u.green, 1.0), c.a);\n}",
     "vec4 effect(vec2 uv, float p) {\n"
     "  vec4 t = textureLod(sampler2D(t0, s0), uv, 0.0);\n"
     "  vec3 s = t.a <= 0.0001 ? vec3(0.0) : clamp(t.rgb / t.a, 0.0, 1.0);\n"
     "  return vec4(s * vec3(fx.v[0].x, fx.v[0].y, 1.0), t.a);\n}",
     {"red", "green"},
     {0.5f, 0.25f}},
    {"integer hashing, division and remainder",
     "fn mixbits(x: u32) -> u32 {\n"
     "  var h = x;\n"
     "  for (var i = 0u; i < 3u; i++) { h = (h ^ (h >> 13u)) * 0x5bd1e995u; }\n"
     "  return h;\n}\n"
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
     "  let px = vec2<i32>(uv * resolution());\n"
     "  let h = mixbits(u32(px.x) * 131u + u32(px.y));\n"
     "  let q = (px.x - 40) / 7;\n"
     "  let r = (px.y - 20) % 6;\n"
     "  return vec4<f32>(f32(h & 255u) / 255.0, f32(q + 10) / 32.0, f32(r + 6) / 12.0, 1.0);\n}",
     "uint mixbits(uint x) {\n"
     "  uint h = x;\n"
     "  for (uint i = 0u; i < 3u; i++) h = (h ^ (h >> 13u)) * 0x5bd1e995u;\n"
     "  return h;\n}\n"
     "vec4 effect(vec2 uv, float p) {\n"
     "  ivec2 px = ivec2(uv * fx.size.xy);\n"
     "  uint h = mixbits(uint(px.x) * 131u + uint(px.y));\n"
     "  int q = (px.x - 40) / 7;\n"
     "  int a = px.y - 20;\n"
     "  int r = a - (a / 6) * 6;\n"
     "  return vec4(float(h & 255u) / 255.0, float(q + 10) / 32.0, float(r + 6) / 12.0, 1.0);\n}",
     {},
     {}},
    {"structs, a constant array, a matrix and a dynamic component",
     "struct Ring { centre: vec2<f32>, radius: f32, }\n"
     "const RINGS = array<Ring, 3>(Ring(vec2<f32>(0.25, 0.5), 0.2), Ring(vec2<f32>(0.5, 0.5), "
     "0.1),\n"
     "                             Ring(vec2<f32>(0.75, 0.5), 0.15));\n"
     "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
     "  let turn = mat2x2<f32>(cos(p), sin(p), -sin(p), cos(p));\n"
     "  var c = vec3<f32>(0.0);\n"
     "  for (var k = 0; k < 3; k++) {\n"
     "    let d = length(turn * (uv - RINGS[k].centre));\n"
     "    c[k] = smoothstep(RINGS[k].radius, RINGS[k].radius - 0.02, d);\n"
     "  }\n"
     "  return vec4<f32>(c, select(0.5, 1.0, c.r > 0.5));\n}",
     "struct Ring { vec2 centre; float radius; };\n"
     "const Ring RINGS[3] = Ring[3](Ring(vec2(0.25, 0.5), 0.2), Ring(vec2(0.5, 0.5), 0.1),\n"
     "                              Ring(vec2(0.75, 0.5), 0.15));\n"
     "vec4 effect(vec2 uv, float p) {\n"
     "  mat2 turn = mat2(cos(p), sin(p), -sin(p), cos(p));\n"
     "  vec3 c = vec3(0.0);\n"
     "  for (int k = 0; k < 3; k++)\n"
     "    c[k] = smoothstep(RINGS[k].radius, RINGS[k].radius - 0.02, length(turn * (uv - "
     "RINGS[k].centre)));\n"
     "  return vec4(c, c.r > 0.5 ? 1.0 : 0.5);\n}",
     {},
     {}},
};

class ShaderLayerDraw : public gpu::testing::LavapipeTest {
 protected:
  // The twin test uses this size for picture and targets alike, so a pixel's centre falls on a
  // texel's centre and sampling at `uv` doesn't blend neighbours.
  static constexpr std::uint32_t W = 160, H = 90;

  // A picture with colour, a ramp of alpha and a transparent corner.
  Pixels test_picture() const {
    Pixels p(std::size_t(W) * H * 4);
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) {
        std::uint8_t* q = &p[(std::size_t(y) * W + x) * 4];
        // The corner with alpha 0 takes `sample_a` through its guard against dividing by zero.
        // Elsewhere alpha climbs from 128 at x = 0 to 128 + 126 = 254 at x = 159, so
        // un-premultiplying has work to do at every column.
        const std::uint8_t a = x < 16 && y < 16 ? 0 : std::uint8_t(128 + (x * 127) / W);
        // Stored premultiplied: at x = 80 the red is 127 and alpha is 128 + 63 = 191, so 127 * 191
        // / 255 gives 95. No colour exceeds its alpha, and dividing by alpha stays within 1.
        q[0] = std::uint8_t((x * 255 / W) * a / 255);
        q[1] = std::uint8_t((y * 255 / H) * a / 255);
        q[2] = std::uint8_t(((x ^ y) & 255) * a / 255);
        q[3] = a;
      }
    return p;
  }
};

TEST_F(ShaderLayerDraw, WgslLayersMatchTheirGlslTwins) {
  auto& d = *ctx.device;
  ShaderLayers layers(d, gpu::TextureFormat::Rgba8Unorm);
  const Target picture = make_picture(d, W, H, test_picture());
  // One record buffer serves all the twins. It can be overwritten in each round because the round
  // before has been submitted and read back by then.
  gpu::Owned<gpu::Buffer> record(
      &d, d.create_buffer(
              {"twin record", 512, gpu::buffer_usage::Uniform | gpu::buffer_usage::CopyDst}));
  gpu::Owned<gpu::Sampler> sampler(&d, d.create_sampler({"twin", true}));
  for (const auto& twin : kTwins) {
    SCOPED_TRACE(twin.what);
    const float progress = 0.6f, seconds = 1.5f;
    Target ours = make_target(d, W, H), theirs = make_target(d, W, H);
    gpu::CommandList list;
    DrawArgs args;
    args.code = twin.wgsl;
    args.names = twin.names;
    args.values = twin.values;
    args.progress = progress;
    args.seconds = seconds;
    args.picture_a = picture.view.get();
    args.target = ours.view.get();
    args.width = W;
    args.height = H;
    const auto drawn = layers.draw(list, args);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();

    const gpu::ShaderModule module = gpu::gpu_shader_module(d, "twin", twin_module(twin.glsl));
    // Taking the layers' own layout makes the twin's bindings agree with a translated layer's,
    // slot by slot.
    const gpu::BindGroupLayout group_layouts[] = {layers.layout()};
    auto pipeline = gpu::gpu_render_pipeline(d, module, "twin_vs", "twin_fs", group_layouts,
                                             gpu::TextureFormat::Rgba8Unorm, std::nullopt, {});
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error();
    // Filled from the same size, progress, seconds and values as `args`, so that a difference in
    // the pictures points at the shaders.
    const FxRecord r = user_record(float(W), float(H), progress, seconds, twin.values);
    d.write_buffer(record.get(), 0, gpu::bytes_of(r));
    // A bind group has to fill every slot of its layout, so the picture goes into all three
    // texture slots; the twins' code reads only t0.
    gpu::BindGroupDesc desc{"twin",
                            layers.layout(),
                            {{0, gpu::BufferBinding{record.get(), 0, 512}},
                             {1, picture.view.get()},
                             {2, picture.view.get()},
                             {3, picture.view.get()},
                             {4, sampler.get()}}};
    gpu::Owned<gpu::BindGroup> group(&d, d.create_bind_group(desc));
    list.push(gpu::cmd::BeginRenderPass{"twin", theirs.view.get(), gpu::LoadOp::Clear, {}});
    list.push(gpu::cmd::SetPipeline{*pipeline});
    // The layers keep their records 512 bytes apart in one buffer and choose one with a dynamic
    // offset, so their layout asks for an offset here too. The twin has a single record, at 0.
    list.push(gpu::cmd::SetBindGroup{0, group.get(), {0}});
    list.push(gpu::cmd::Draw{3, 1, 0, 0});
    list.push(gpu::cmd::EndRenderPass{});
    const auto read = submit_and_read(d, std::move(list), {&ours, &theirs});
    // One step of 255 is allowed because the two shaders may round the same sum differently.
    EXPECT_LE(max_difference(read[0], read[1]), 1);
    // Not trivially equal: the picture has many colours.
    std::set<std::uint32_t> colours;
    // Two blank targets would match perfectly, but they hold one colour and fail here. Four bytes
    // packed into an integer stand for a colour, alpha included.
    for (std::size_t i = 0; i + 3 < read[0].size(); i += 4) {
      std::uint32_t c;
      std::memcpy(&c, &read[0][i], 4);
      colours.insert(c);
    }
    EXPECT_GT(colours.size(), 3u);
    // Comes after the submission and the readback, because ending the frame releases the bind
    // groups that the recorded commands name.
    layers.end_frame();
    d.release(pipeline->id);
    d.release(module.id);
  }
}

TEST_F(ShaderLayerDraw, ReturnedColourIsClampedAndPremultiplied) {
  auto& d = *ctx.device;
  ShaderLayers layers(d, gpu::TextureFormat::Rgba8Unorm);
  Target t = make_target(d, 16, 8);
  gpu::CommandList list;
  DrawArgs args;
  args.code =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(2.0, -1.0, 0.5, 2.0); }";
  args.target = t.view.get();
  args.width = 16;
  args.height = 8;
  ASSERT_TRUE(layers.draw(list, args).has_value());
  const auto read = submit_and_read(d, std::move(list), {&t});
  // The clamping comes before the multiplication: (2, -1, 0.5, 2) becomes (1, 0, 0.5, 1). Blue
  // shows the order, as the raw alpha of 2 would turn 0.5 into 1.0, stored as 255. 0.5 * 255 is
  // 127.5 and may round either way, hence the tolerance.
  for (std::size_t i = 0; i < read[0].size(); i += 4) {
    EXPECT_EQ(read[0][i], 255);
    EXPECT_EQ(read[0][i + 1], 0);
    EXPECT_NEAR(read[0][i + 2], 128, 1);
    EXPECT_EQ(read[0][i + 3], 255);
  }
}

TEST_F(ShaderLayerDraw, SameCodeAndNamesShareOnePipelineAndFailuresStayCached) {
  auto& d = *ctx.device;
  ShaderLayers layers(d, gpu::TextureFormat::Rgba8Unorm);
  const std::vector<std::string> names = {"level"};
  const std::string code =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(u.level, 0.0, 0.0, 1.0); }";
  Target a = make_target(d, 8, 8), b = make_target(d, 8, 8), c = make_target(d, 8, 8);
  gpu::CommandList list;
  const float low[] = {0.2f}, high[] = {0.6f};
  DrawArgs args;
  args.code = code;
  args.names = names;
  args.width = 8;
  args.height = 8;
  args.values = low;
  args.target = a.view.get();
  ASSERT_TRUE(layers.draw(list, args).has_value());
  args.values = high;
  args.target = b.view.get();
  ASSERT_TRUE(layers.draw(list, args).has_value());
  EXPECT_EQ(layers.cached(), 1u);

  // The misspelt `levle` makes this different code, so it gets a cache entry of its own. Being
  // refused twice must add only one, which is why the count ends at 2.
  DrawArgs bad = args;
  bad.code = "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(u.levle); }";
  bad.target = c.view.get();
  const auto first = layers.draw(list, bad);
  ASSERT_FALSE(first.has_value());
  // Column 67 is the dot between `u` and `levle`, counted in the author's code.
  EXPECT_EQ(first.error(), "line 1:67: error: `EffectParams` has no member `levle`\n");
  const auto commands = list.commands.size();
  const auto again = layers.draw(list, bad);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), first.error());
  EXPECT_EQ(list.commands.size(), commands);  // nothing recorded for the failing layer
  EXPECT_EQ(layers.cached(), 2u);

  // 0.2 * 255 = 51 and 0.6 * 255 = 153. The layers share a pipeline but not a record: if both
  // passes read the last values written, both would show 153.
  const auto read = submit_and_read(d, std::move(list), {&a, &b});
  EXPECT_EQ(read[0][0], 51);   // 0.2
  EXPECT_EQ(read[1][0], 153);  // 0.6
}

TEST_F(ShaderLayerDraw, LoopsThatWouldNotEndStopWhileTheOtherLayersDraw) {
  auto& d = *ctx.device;
  ShaderLayers layers(d, gpu::TextureFormat::Rgba8Unorm);
  constexpr std::uint32_t w = 32, h = 18;
  Target plain = make_target(d, w, h), counted = make_target(d, w, h),
         endless = make_target(d, w, h);
  gpu::CommandList list;
  const std::vector<std::string> names = {"n", "zero"};
  DrawArgs args;
  // Values match names by position, so `n` is the first value and `zero` the second. The plain
  // layer reads neither and is drawn before any are given.
  args.names = names;
  args.width = w;
  args.height = h;

  args.code =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(0.0, 0.0, 1.0, 1.0); }";
  args.target = plain.view.get();
  ASSERT_TRUE(layers.draw(list, args).has_value());

  // A loop of a thousand steps runs to its end.
  const std::string counting =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
      "  var s = 0.0;\n"
      "  for (var i = 0; i < i32(u.n); i++) { s += 0.0002; }\n"
      "  return vec4<f32>(1.0, s, 0.0, 1.0);\n}";
  // A thousand steps of 0.0002 add up to 0.2, stored as 51. A loop cut short would leave less
  // green, so the number shows that the budget let this one finish.
  const float thousand[] = {1000.0f, 0.0f};
  args.code = counting;
  args.values = thousand;
  args.target = counted.view.get();
  ASSERT_TRUE(layers.draw(list, args).has_value());

  // Its step never moves (the parameter is 0): only the budget ends it, and the pixel is left
  // transparent.
  const std::string stuck =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
      "  var s = 0.0;\n"
      "  for (var i = 0; i < 10; i = i + i32(u.zero)) { s += 0.001; }\n"
      "  return vec4<f32>(1.0, s, 0.0, 1.0);\n}";
  // `args.values` is still `thousand`, so `zero` is 0 and `i` stays at 0. The step is a parameter,
  // known only when the shader runs, so the build can't see the problem and lets the layer
  // through.
  args.code = stuck;
  args.target = endless.view.get();
  ASSERT_TRUE(layers.draw(list, args).has_value());

  // A loop that plainly never ends is refused when it is built.
  DrawArgs refused = args;
  // Counting up from 0 under the condition i >= 0 moves away from the bound, which the text alone
  // shows, so the build stops it. Column 27 of the message is the `i` of `i++`.
  refused.code =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
      "  var s = 0.0;\n"
      "  for (var i = 0; i >= 0; i++) { s += 0.001; }\n"
      "  return vec4<f32>(s);\n}";
  const auto r = layers.draw(list, refused);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "line 3:27: error: this loop never ends: `i` moves away from its bound\n");

  // All three go out in one submission: a pass that ran on without a budget could take the other
  // two pictures down with it.
  const auto read = submit_and_read(d, std::move(list), {&plain, &counted, &endless});
  for (std::size_t i = 0; i < read[0].size(); i += 4) {
    EXPECT_EQ((Pixels{read[0][i], read[0][i + 1], read[0][i + 2], read[0][i + 3]}),
              (Pixels{0, 0, 255, 255}));
    EXPECT_EQ((Pixels{read[1][i], read[1][i + 1], read[1][i + 3]}), (Pixels{255, 51, 255}));
    // The layer's own return would give a red of 255, so 0 shows that it was never reached: the
    // pixel is given up whole, not returned with whatever `s` had gathered.
    EXPECT_EQ((Pixels{read[2][i], read[2][i + 1], read[2][i + 2], read[2][i + 3]}),
              (Pixels{0, 0, 0, 0}));
  }
}

TEST_F(ShaderLayerDraw, ReadsPastTheEndAreHeldInside) {
  auto& d = *ctx.device;
  ShaderLayers layers(d, gpu::TextureFormat::Rgba8Unorm);
  // A 4 x 4 picture whose texels say where they are.
  Pixels texels(4 * 4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Red and green are 60 times the column and the row, so a result tells which texel was read.
      // Blue 10 marks a real texel, which a read answered with zeros would lack. Full alpha keeps
      // premultiplying from changing the colours.
      std::uint8_t* q = &texels[std::size_t(y * 4 + x) * 4];
      q[0] = std::uint8_t(x * 60);
      q[1] = std::uint8_t(y * 60);
      q[2] = 10;
      q[3] = 255;
    }
  const Target picture = make_picture(d, 4, 4, texels);
  struct Case {
    const char* what;
    const char* code;
    // Passed as parameters so that the indices are known only when the shader runs; a constant
    // index past the end is already refused by the build.
    std::vector<float> values;
    Pixels want;
  };
  // An index is held to the nearest valid one. Column -50 becomes 0 and row 100000 becomes 3,
  // giving (0, 180); column 1e6 becomes 3 and row -3 becomes 0, giving (180, 0). Levels 3 and -1
  // both end at the one that was uploaded. In the array 99 becomes element 3, 0.8 * 255 = 204, and
  // -7 becomes element 0, 0.2 * 255 = 51.
  const Case cases[] = {
      {"a texel left of and below the picture",
       "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return textureLoad(t0, vec2<i32>(i32(u.x), "
       "i32(u.y)), i32(u.level)); }",
       {-50, 100000, 3},
       {0, 180, 10, 255}},
      {"a texel right of and above the picture",
       "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return textureLoad(t0, vec2<i32>(i32(u.x), "
       "i32(u.y)), i32(u.level)); }",
       {1e6f, -3, -1},
       {180, 0, 10, 255}},
      {"an array element past the end",
       "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
       "  var a = array<f32, 4>(0.2, 0.4, 0.6, 0.8);\n"
       "  return vec4<f32>(a[i32(u.x)], a[i32(u.y)], 0.0, 1.0);\n}",
       {99, -7, 0},
       {204, 51, 0, 255}},
  };
  const std::vector<std::string> names = {"x", "y", "level"};
  std::vector<Target> targets;
  gpu::CommandList list;
  for (const auto& c : cases) {
    targets.push_back(make_target(d, 4, 4));
    DrawArgs args;
    args.code = c.code;
    args.names = names;
    args.values = c.values;
    args.picture_a = picture.view.get();
    args.target = targets.back().view.get();
    args.width = 4;
    args.height = 4;
    const auto drawn = layers.draw(list, args);
    ASSERT_TRUE(drawn.has_value()) << c.what << ": " << drawn.error();
  }
  // Collected only now that `targets` has stopped growing, because push_back may move its elements
  // and leave earlier pointers dangling.
  std::vector<const Target*> all;
  for (const auto& t : targets) all.push_back(&t);
  const auto read = submit_and_read(d, std::move(list), all);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].what);
    // One pixel is enough: the indices don't depend on `uv`, so the target has a single colour.
    EXPECT_EQ(Pixels(read[k].begin(), read[k].begin() + 4), cases[k].want);
  }
}

// The library's integer hashes against their closed formulas, worked out here on the CPU: the
// unsigned arithmetic must wrap as WGSL's does.
TEST_F(ShaderLayerDraw, LibraryHashesFollowTheirFormulas) {
  auto& d = *ctx.device;
  ShaderLayers layers(d, gpu::TextureFormat::Rgba8Unorm);
  constexpr std::uint32_t w = 64, h = 32;
  Target t = make_target(d, w, h);
  gpu::CommandList list;
  DrawArgs args;
  // uv * resolution() is the pixel's centre, such as 5.5, and the conversion cuts it to 5. Columns
  // stay below 64, so x + 1000 * y differs from pixel to pixel, up to 63 + 31000 = 31063. The
  // lattice starts at -32 and -16, which brings in negative coordinates.
  args.code =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n"
      "  let px = vec2<i32>(uv * resolution());\n"
      "  let a = unit(fx_hash(u32(px.x) + u32(px.y) * 1000u));\n"
      "  let b = unit(lattice(vec3<i32>(px.x - 32, px.y - 16, 3), 77u));\n"
      "  return vec4<f32>(a, b, 0.0, 1.0);\n}";
  args.target = t.view.get();
  args.width = w;
  args.height = h;
  ASSERT_TRUE(layers.draw(list, args).has_value());
  const auto read = submit_and_read(d, std::move(list), {&t});
  // uint32_t wraps modulo 2^32 by definition, so these are the products the shader has to reach.
  const auto hash = [](std::uint32_t x) {
    x = (x ^ (x >> 16)) * 0x7feb352du;
    x = (x ^ (x >> 15)) * 0x846ca68bu;
    return x ^ (x >> 16);
  };
  // Keeps the low 24 bits and divides by 2^24 - 1, so both 0 and 1 can be reached.
  const auto unit = [](std::uint32_t v) { return double(v & 0xffffffu) / 16777215.0; };
  int worst = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const double a = unit(hash(x + y * 1000u));
      // Signed first, then converted: column 0 gives -32, which is 4294967264 as a uint32_t, the
      // same bits a negative i32 has in the shader.
      const std::uint32_t ix = std::uint32_t(int(x) - 32), iy = std::uint32_t(int(y) - 16);
      const double b =
          unit(hash((ix * 73856093u) ^ (iy * 19349663u) ^ (3u * 83492791u) ^ hash(77u)));
      const std::uint8_t* q = &read[0][(std::size_t(y) * w + x) * 4];
      worst = std::max({worst, std::abs(int(q[0]) - int(std::lround(a * 255))),
                        std::abs(int(q[1]) - int(std::lround(b * 255)))});
    }
  // One step covers the rounding of f32 in the shader. A product that wrapped differently would
  // give an unrelated hash, which could hardly stay this close over 2048 pixels.
  EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace qm_engine::shader_layer
