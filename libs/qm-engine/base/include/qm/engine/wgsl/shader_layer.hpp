#pragma once

// Shader layers: an author's WGSL `fn effect(uv: vec2<f32>, p: f32) -> vec4<f32>` wrapped into a
// whole fragment shader on top of the effect shader library, checked, translated to GLSL,
// compiled once per (code, parameter names) and drawn as one full-frame pass.
//
// The effect pass reaches it in two ways: `build_pipeline` makes the pipeline with the effect
// pass's own bind group layout (binding 0 the 512-byte `Fx` record with a dynamic offset,
// bindings 1-3 `t0`, `t1`, `t2`, binding 4 `s0`) and `user_record` fills that record; or
// `ShaderLayers` does everything itself (cache, record buffer, bind groups) and draws into a
// target view the caller owns.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/engine/gpu/gpu.hpp"

namespace qm_engine::shader_layer {

inline constexpr std::size_t kMaxUploadedParams = 16;

// The check an author's code passes before it is built: `fn effect(` present, no `loop` or
// `while`, no resource or entry-point declarations, no `enable`. The text is the refusal.
std::expected<void, std::string> shader_code_check(std::string_view code);

// The WGSL effect shader library the author's code is assembled onto: the `Fx` record and
// the pictures (`fx`, `t0`, `t1`, `t2`, `s0`), the full-frame vertex entry `fx_vs`, and the
// shared functions (`tex`, `tex_clip`, `unpremul`, `luma`, noises, shapes, blend modes).
std::string_view effect_source();

// The complete WGSL of a shader layer, or the error text. Positions in the error count lines
// from the first line of the author's code ("line 3:7: error: ...").
std::expected<std::string, std::string> build_source(std::string_view effect_source,
                                                     std::string_view code,
                                                     std::span<const std::string> names);

// The cache key: a hash of the code and the parameter names (count, then each name).
std::uint64_t shader_key(std::string_view code, std::span<const std::string> names);

// The 512-byte `Fx` record of a shader layer pass: op = (0, seconds, 0, 0), size = (width,
// height, min(width, height)/1080, progress), m0 = (1, 0, 0, 0), m1 = (0, 1, 0, 0), m2 = 0,
// v[0..3] = the first 16 parameter values. Values that aren't finite become 0 and the rest are
// held to the range a stored effect may use, so nothing unchecked reaches the shader.
struct FxRecord {
  std::array<float, 128> words{};
};
FxRecord user_record(float width, float height, float progress, float seconds,
                     std::span<const float> values);

// The bind group layout shader layers are drawn with (the effect pass's "effect" layout).
gpu::BindGroupLayout effect_layout(gpu::Device& device);

// Builds the layer's render pipeline ("effect shader layer", entries `fx_vs` and `user_fs`,
// blended by `blend`, none by default) or gives the error text. With op.w set in its record, the
// pass lays the layer, faded by op.z (1 - opacity), over the stack below it (t2) itself.
//
// With `under`, the stack below is not read from t2 but worked out where it is read: `under` is
// WGSL defining `fn fx_stack_under(uv: vec2<f32>) -> vec4<f32>` (premultiplied), which may read
// a second record `fx_run` (an `Fx`, binding 5, no dynamic offset) and the pictures `t3` and
// `t4` (bindings 6 and 7), so the layout needs those bindings too.
std::expected<gpu::RenderPipeline, std::string> build_pipeline(
    gpu::Device& device, gpu::BindGroupLayout layout, gpu::TextureFormat format,
    std::string_view code, std::span<const std::string> names,
    std::optional<gpu::BlendState> blend = std::nullopt, std::string_view under = {});

// Whether the code reads the stack below at most once per pixel: `sample_under` named at most
// once, in the body of `fn effect`, and no `for` loop, so working the stack out where it is
// read costs no more than reading it.
bool reads_under_once(std::string_view code);

struct DrawArgs {
  std::string_view code;
  std::span<const std::string> names;
  std::span<const float> values;  // the parameters' values at this frame, in order
  float progress = 0;
  float seconds = 0;
  // The pictures the code reads: t0 picture A, t1 picture B, t2 the stack below the layer.
  // Absent ones read transparent black.
  gpu::TextureView picture_a, picture_b, under;
  gpu::TextureView target;  // cleared, then drawn
  std::uint32_t width = 0, height = 0;
};

// The user-shader cache with what drawing needs. Built pipelines and failures stay cached
// for the life of the object, so a failing code is not rebuilt every frame.
class ShaderLayers {
 public:
  ShaderLayers(gpu::Device& device, gpu::TextureFormat format);
  ~ShaderLayers();
  ShaderLayers(const ShaderLayers&) = delete;
  ShaderLayers& operator=(const ShaderLayers&) = delete;

  // The cached pipeline of this code and these names, built on first use.
  const std::expected<gpu::RenderPipeline, std::string>& pipeline(
      std::string_view code, std::span<const std::string> names);
  // Records one pass into the list; the error text when the layer can't be drawn (then
  // nothing is recorded and the target is left as it was).
  std::expected<void, std::string> draw(gpu::CommandList& list, const DrawArgs& args);
  // After the frame's submission: lets this frame's bind groups go and reuses the records.
  void end_frame();
  std::size_t cached() const { return cache_.size(); }
  gpu::BindGroupLayout layout() const { return layout_.get(); }

  static constexpr std::uint32_t kRecordsPerFrame = 64;

 private:
  gpu::Device& device_;
  gpu::TextureFormat format_;
  gpu::Owned<gpu::BindGroupLayout> layout_;
  gpu::Owned<gpu::Sampler> sampler_;
  gpu::Owned<gpu::Texture> blank_;
  gpu::Owned<gpu::TextureView> blank_view_;
  gpu::Owned<gpu::Buffer> records_;
  std::uint32_t used_ = 0;
  std::vector<gpu::Owned<gpu::BindGroup>> groups_;
  std::map<std::uint64_t, std::expected<gpu::RenderPipeline, std::string>> cache_;
};

}  // namespace qm_engine::shader_layer
