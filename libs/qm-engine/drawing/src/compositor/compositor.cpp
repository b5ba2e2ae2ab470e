/*
 * Turns a scene's draw list into GPU work for one output picture. Opening checks the size and
 * builds the device objects once: output texture, buffers, layouts, pipelines and the separate
 * passes. Uploads then fill one slot per layer, or the camera's slot, with video planes, matte,
 * mask and LUT name, and the plane textures may be written later than the upload that brought
 * them. While a frame is composed, `prepare_copy` may resample a layer on the processor, and
 * `draw_video`, `draw_copy`, `draw_camera_overlay` and `draw_effect` append commands to a list.
 * Slots are shared state, so a layer must be uploaded, and its pending planes written, before it
 * is drawn from them.
 */
#include "qm/engine/compositor/compositor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>

#include "compositor/backdrop_blur.hpp"
#include "compositor/backdrop_pass.hpp"
#include "compositor/footage_copy.hpp"
#include "compositor/compositor_parts.hpp"
#include "compositor/privacy_pass.hpp"
#include "compositor/ramp_pass.hpp"
#include "compositor/sprite_pass.hpp"
#include "encode/webm_alpha_pixels.hpp"
#include "qm/engine/compositor/color_layer.hpp"
#include "qm/engine/compositor/lut_textures.hpp"
#include "qm/engine/compositor/smooth.hpp"
#include "qm/engine/effects/effect_pass.hpp"
#include "qm/engine/gpu/deferred.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

// Prefix, text and newline go out in a single fwrite to stderr, so one message is handed over
// whole.
void log_line(const std::string& text) {
  const std::string line = "[compositor] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

int blend_index(float value) {
  // lround has no defined result for NaN, so it is caught before rounding.
  if (std::isnan(value)) return 0;
  const long m = std::lround(value);
  return m >= 1 && m <= 6 ? int(m) : 0;
}

namespace {

// A single-channel picture (at least 1 x 1) with its "matte"-style bind group.
MaskTexture single_channel(Device& device, BindGroupLayout layout, std::uint32_t width,
                           std::uint32_t height, const char* label) {
  MaskTexture m;
  m.width = std::max(width, 1u);
  m.height = std::max(height, 1u);
  m.texture = {&device, device.create_texture(
                            {.label = label,
                             .width = m.width,
                             .height = m.height,
                             .format = TextureFormat::R8Unorm,
                             .usage = texture_usage::CopyDst | texture_usage::TextureBinding})};
  // The bind group refers to the view and the view to the texture, so the three are kept together
  // in one MaskTexture.
  auto binding = matte_bind_group(device, layout, m.texture.get());
  m.view = std::move(binding.view);
  m.bind_group = std::move(binding.bind_group);
  return m;
}

// Writes tightly packed rows of one byte per pixel. On a zero size or too few bytes it returns
// false and the texture keeps what it had.
bool write_single_channel(Device& device, const MaskTexture& m, std::span<const std::uint8_t> bytes,
                          std::uint32_t width, std::uint32_t height, const char* what) {
  if (width == 0 || height == 0) return false;
  // Widening before the multiplication keeps large sizes from wrapping in 32 bits.
  if (bytes.size() < std::size_t(width) * height) {
    log_line(fmt::format("{} of {}x{} has only {} bytes; not written", what, width, height,
                         bytes.size()));
    return false;
  }
  // Bytes beyond width times height are cut off here, so a longer buffer is accepted.
  device.write_texture(m.texture.get(), std::as_bytes(bytes.first(std::size_t(width) * height)),
                       width, width, height);
  return true;
}

}  // namespace

// Walks the scene's order bytes and gives each entry its index in the list of its own kind, using
// one running counter per list. Neighbouring quads with the same blend join into one step. With
// equal blends, Quad, Quad, Sprite, Quad becomes quads 0 to 2 (end excluded), sprite 0, then quads
// 2 to 3.
std::vector<DrawStep> draw_steps(const draw_list::Scene& scene) {
  std::vector<DrawStep> steps;
  std::uint32_t quads = 0, sprites = 0, videos = 0, privacy = 0, colors = 0, effects = 0, ramps = 0;
  for (const std::uint8_t byte : scene.order) {
    const auto kind = draw_list::SceneKind(byte);
    switch (kind) {
      case draw_list::SceneKind::Quad: {
        const std::uint32_t q = quads++;
        // Comparing with the first quad of the run is enough, as the others joined by passing the
        // same test. A change of blend starts a new step because a pipeline has one fixed blend
        // state.
        if (!steps.empty() && steps.back().kind == draw_list::SceneKind::Quad &&
            steps.back().end == q && scene.blend_of(q) == scene.blend_of(steps.back().index)) {
          ++steps.back().end;
        } else {
          steps.push_back({kind, q, q + 1});
        }
        continue;
      }
      // Both sprite kinds draw from the same sprite list, so they share a counter; the step keeps
      // the kind that tells them apart.
      case draw_list::SceneKind::Sprite:
      case draw_list::SceneKind::SpriteOverFrame:
        steps.push_back({kind, sprites++, 0});
        break;
      case draw_list::SceneKind::Video:
        steps.push_back({kind, videos++, 0});
        break;
      case draw_list::SceneKind::Privacy:
        steps.push_back({kind, privacy++, 0});
        break;
      case draw_list::SceneKind::ColorLayer:
        steps.push_back({kind, colors++, 0});
        break;
      case draw_list::SceneKind::EffectLayer:
        steps.push_back({kind, effects++, 0});
        break;
      // These two use up a ramp record, so the counter moves on after them.
      case draw_list::SceneKind::BackdropRamp:
      case draw_list::SceneKind::RampEnd:
        steps.push_back({kind, ramps++, 0});
        break;
      // The begin step takes the coming ramp's index without using it up. RampBegin, Quad, RampEnd
      // therefore gives both ramp steps index 0, and the next ramp gets 1. Another ramp step
      // between the two would take that index first.
      case draw_list::SceneKind::RampBegin:
        steps.push_back({kind, ramps, 0});
        break;
      // Other kinds have no counter here and carry index 0.
      default:
        steps.push_back({kind, 0, 0});
        break;
    }
  }
  return steps;
}

namespace {
// The reveal kind is the rounded code modulo 16. Code 22 gives kind 6 and is basic, 23 gives 7 and
// is not, 29 gives 13 and is basic again. Codes of 0 or less count as basic whatever the
// remainder.
bool basic_reveal(const draw_list::Vec4& mask) {
  const long code = std::lround(mask.x);
  const long kind = code % 16;
  return code <= 0 || kind <= 6 || kind == 13 || kind == 14;
}
}  // namespace

// Any motion, or a reveal outside the basic kinds, rules out the plain quad entries.
bool needs_full_quad_shader(const draw_list::Shape& s) {
  return s.motion != draw_list::Vec4{} || !basic_reveal(s.mask);
}

// Rounding makes values from 4.5 up to, but not including, 5.5 count as 5.
bool is_device_body(const draw_list::Shape& s) { return std::lround(s.fx.x) == 5; }

// A single active field is enough to demand the full shader. `draw_video` picks its pipelines by
// this answer and `prepare_copy` gives up on the processor road when it is true, so a camera field
// that the plain entries do not handle has to be tested here too.
bool needs_full_video_shader(const draw_list::Camera& c) {
  return c.fx.z > 0 || c.focus.z > 0 || c.fx.y > 0.25f || c.motion != draw_list::Vec4{} ||
         c.view_motion != draw_list::Vec4{} || c.enhance.x > 0 || c.tone.y > 0 || c.grain.x > 0 ||
         c.key.w > 0.5f || c.cut.x > 0.5f || !basic_reveal(c.mask);
}

// An opaque output clears to the canvas colour with alpha 1. A transparent one clears to nothing
// unless the scene sets an opacity strictly between 0 and 1; then the canvas is premultiplied, so
// a channel of 0.8 at opacity 0.5 becomes 0.4 with alpha 0.5.
gpu::Color clear_color(const draw_list::Scene& scene, bool transparent) {
  const auto c = scene.canvas_color();
  if (!transparent) return {c[0], c[1], c[2], 1.0};
  // With no opacity set this is 1, which fails the test below and leads to the fully clear colour.
  const float opacity = scene.opacity_set ? std::clamp(scene.opacity, 0.0f, 1.0f) : 1.0f;
  if (opacity > 0.0f && opacity < 1.0f)
    return {c[0] * opacity, c[1] * opacity, c[2] * opacity, opacity};
  return {0, 0, 0, 0};
}

// Uses the shared device. The size is checked against that device's own limit before anything is
// built, so a caller can tell a Size error from a Gpu one.
std::expected<std::unique_ptr<Compositor>, CompositorError> Compositor::open(std::uint32_t width,
                                                                             std::uint32_t height) {
  auto ctx = gpu_shared_device();
  if (!ctx)
    return std::unexpected(
        CompositorError{CompositorError::Kind::Gpu, ctx.error(), ctx.error().text});
  const std::uint32_t limit = ctx->device->max_texture_dimension_2d();
  if (width < 2 || height < 2 || width > limit || height > limit)
    return std::unexpected(CompositorError{
        CompositorError::Kind::Size,
        {},
        fmt::format("output size {}x{} is outside 2 to {} pixels a side", width, height, limit)});
  return create(*ctx, width, height, TextureFormat::Rgba8Unorm);
}

// Puts off starting the device when that looks worthwhile, and otherwise behaves like `open`.
// Sizes that are too small or above what every device supports also go to `open`, where a real
// device's limit decides and the error is made.
std::expected<std::unique_ptr<Compositor>, CompositorError> Compositor::open_on_first_draw(
    std::uint32_t width, std::uint32_t height) {
  // Deferring needs all of these: no shared device made yet, a size valid on any device, and a
  // machine where only software rendering is possible.
  if (gpu_shared_device_if_made() || width < 2 || height < 2 ||
      width > kEveryDeviceTextureDimension2D || height > kEveryDeviceTextureDimension2D ||
      !gpu_only_software_possible())
    return open(width, height);
  return create(GpuContext{std::make_shared<DeferredDevice>()}, width, height,
                TextureFormat::Rgba8Unorm);
}

// A device that is not a DeferredDevice was running before the compositor was built, so it counts
// as started.
bool Compositor::device_started() const {
  const auto* deferred = dynamic_cast<const DeferredDevice*>(ctx_.device.get());
  return !deferred || deferred->started();
}

// Only a deferred device can fail to start after opening; with an ordinary one, `open` has already
// reported the failure.
std::optional<GpuError> Compositor::device_start_error() const {
  const auto* deferred = dynamic_cast<const DeferredDevice*>(ctx_.device.get());
  return deferred ? deferred->start_error() : std::nullopt;
}

// If `build` fails halfway, the unique_ptr destroys the partly built compositor, so the destructor
// has to cope with members that were never filled.
std::expected<std::unique_ptr<Compositor>, CompositorError> Compositor::create(
    GpuContext ctx, std::uint32_t width, std::uint32_t height, TextureFormat format) {
  std::unique_ptr<Compositor> c(new Compositor());
  if (auto built = c->build(std::move(ctx), width, height, format); !built)
    return std::unexpected(built.error());
  return c;
}

Compositor::~Compositor() {
  // Pipelines are released with the rest; slots before their layouts.
  effects_.reset();
  slots_.clear();
  color_layers_.reset();
  ramps_.reset();
  privacy_.reset();
  backdrop_blur_.reset();
  backdrop_.reset();
  // The camera's slot is not part of `slots_`, so clearing those leaves it alone. Assigning an
  // empty slot drops its buffer, planes and bind groups while the layouts still exist.
  camera_slot_ = {};
  pack_y_.reset();
  pack_uv_.reset();
  pack_ya_.reset();
  pack_uva_.reset();
}

// Creates everything that lasts as long as the compositor. The order matters: layouts need to
// exist before pipelines and bind groups, and the globals buffer, sampler and LUT layout before
// the passes that receive them. The first failure ends the build.
std::expected<void, CompositorError> Compositor::build(GpuContext ctx, std::uint32_t width,
                                                       std::uint32_t height, TextureFormat format) {
  ctx_ = std::move(ctx);
  laid_ = std::make_unique<LaidFrames>();
  // The reference points into the member, so the context has to be moved there first.
  Device& dev = *ctx_.device;
  width_ = std::max(width, 1u);
  height_ = std::max(height, 1u);
  format_ = format;
  // On a software device shaders run on the processor anyway, so packing and footage glow are both
  // switched away from the GPU by the same test.
  pack_on_gpu = !dev.is_software();
  glow_footage_on_processor = dev.is_software();
  // Checked again here because a deferred open arrives without having asked a device for its
  // limit.
  const std::uint32_t limit = dev.max_texture_dimension_2d();
  if (width_ > limit || height_ > limit)
    return std::unexpected(CompositorError{
        CompositorError::Kind::Size,
        {},
        fmt::format("output size {}x{} is above the device's limit of {} pixels a side", width_,
                    height_, limit)});

  // The usages name every way the picture is touched: drawn into, sampled by the pack planes,
  // copied out for effects that read the frame, and copied into.
  output_ = own(
      dev.create_texture({.label = "output",
                          .width = width_,
                          .height = height_,
                          .format = format,
                          .usage = texture_usage::RenderAttachment | texture_usage::TextureBinding |
                                   texture_usage::CopySrc | texture_usage::CopyDst}));
  output_view_ = own(dev.create_view(output_.get()));
  globals_ = own(dev.create_buffer(
      {"output size", sizeof(Globals), buffer_usage::Uniform | buffer_usage::CopyDst}));
  // The buffer also holds the camera overlay's quads, which start at instance kMaxQuads, so
  // kQuadSlots must leave room for kMaxOverlayQuads after that point.
  quads_ = own(dev.create_buffer({"quads", std::uint64_t(kQuadSlots) * sizeof(draw_list::Shape),
                                  buffer_usage::Vertex | buffer_usage::CopyDst}));
  sampler_ = own(dev.create_sampler({"linear", true}));

  video_module_ = own(gpu_shader_module(dev, "video", shaders::module_source("video")));
  quads_module_ = own(gpu_shader_module(dev, "quads", shaders::module_source("quads")));
  pack_module_ = own(gpu_shader_module(dev, "pack", shaders::module_source("pack")));

  const BindGroupLayoutEntry globals_entries[] = {
      {shader_stage::Vertex | shader_stage::Fragment, BindingType::UniformBuffer}};
  // The order of entries must match the bindings in the video bind groups: 0 camera record, 1
  // luma, 2 chroma, 3 sampler.
  const BindGroupLayoutEntry video_entries[] = {
      {shader_stage::Vertex | shader_stage::Fragment, BindingType::UniformBuffer},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Sampler}};
  const BindGroupLayoutEntry single_entries[] = {{shader_stage::Fragment, BindingType::Texture2D}};
  const BindGroupLayoutEntry pack_entries[] = {{shader_stage::Fragment, BindingType::Texture2D},
                                               {shader_stage::Fragment, BindingType::Sampler}};
  globals_layout_ = own(gpu_bind_group_layout(dev, globals_entries));
  video_layout_ = own(gpu_bind_group_layout(dev, video_entries));
  single_layout_ = own(gpu_bind_group_layout(dev, single_entries));
  luts_ = std::make_unique<LutTextures>(dev);
  pack_layout_ = own(gpu_bind_group_layout(dev, pack_entries));
  globals_group_ = own(dev.create_bind_group(
      {"output size", globals_layout_.get(), {{0, BufferBinding{globals_.get(), 0, 0}}}}));

  // "No matte" and "no mask": one white texel.
  white_ = single_channel(dev, single_layout_.get(), 1, 1, "white");
  const std::uint8_t white = 255;
  dev.write_texture(white_.texture.get(), std::as_bytes(std::span(&white, 1)), 1, 1, 1);
  // From here on a failure is reported as a Shader error carrying the text it came with.
  auto fail = [](std::string text) {
    return std::unexpected(CompositorError{CompositorError::Kind::Shader, {}, std::move(text)});
  };
  // State i belongs to blend mode i + 1, since mode 0 is normal blending and has pipelines of its
  // own.
  const auto states = blend_mode_states(kBlendModeColors);
  // The position is the bind group number: 0 planes, 1 matte, 2 LUT, 3 layer mask. `draw_video`
  // and `draw_copy` bind in this order and must follow any change made here.
  const BindGroupLayout video_layouts[] = {video_layout_.get(), single_layout_.get(),
                                           luts_->layout(), single_layout_.get()};
  auto video_normal = gpu_render_pipeline(dev, video_module_.get(), "video_vs", "video_fs",
                                          video_layouts, format, kStraightOver, {});
  if (!video_normal) return fail(video_normal.error());
  // The member is a plain handle for drawing with; ownership goes to `pipelines_`. The handle is
  // therefore good only while that list keeps its entry.
  video_normal_ = *video_normal;
  pipelines_.push_back(own(video_normal_));
  auto video_blend = video_blend_pipelines(dev, video_module_.get(), video_layouts, format, states);
  if (!video_blend) return fail(video_blend.error());
  for (std::size_t i = 0; i < 6; ++i)
    pipelines_.push_back(own(video_blend_[i] = (*video_blend)[i]));
  auto video_plain = gpu_render_pipeline(dev, video_module_.get(), "video_vs", "video_fs_plain",
                                         video_layouts, format, kStraightOver, {});
  if (!video_plain) return fail(video_plain.error());
  video_plain_normal_ = *video_plain;
  pipelines_.push_back(own(video_plain_normal_));
  auto video_bare = gpu_render_pipeline(dev, video_module_.get(), "video_vs", "video_fs_bare",
                                        video_layouts, format, kStraightOver, {});
  if (!video_bare) return fail(video_bare.error());
  video_bare_normal_ = *video_bare;
  pipelines_.push_back(own(video_bare_normal_));
  auto video_copy = gpu_render_pipeline(dev, video_module_.get(), "video_vs", "video_fs_copy",
                                        video_layouts, format, kStraightOver, {});
  if (!video_copy) return fail(video_copy.error());
  video_copy_normal_ = *video_copy;
  pipelines_.push_back(own(video_copy_normal_));
  // The six plain blend pipelines share one fragment entry and differ only in blend state.
  for (std::size_t i = 0; i < 6; ++i) {
    auto p = gpu_render_pipeline(dev, video_module_.get(), "video_vs", "video_fs_plain",
                                 video_layouts, format, states[i], {});
    if (!p) return fail(p.error());
    pipelines_.push_back(own(video_plain_blend_[i] = *p));
  }

  // The vertex buffer steps once per instance, so one Shape record describes one whole quad.
  VertexBufferLayout instances{sizeof(draw_list::Shape), VertexStep::Instance, {}};
  // Twelve attributes lie 16 bytes apart, at offsets 0 to 176, numbered 0 to 11. Reordering or
  // inserting fields in Shape shifts what the shader reads, so both have to change together.
  for (std::uint32_t i = 0; i < 12; ++i) instances.attributes.push_back({i * 16, i});
  const BindGroupLayout quad_layouts[] = {globals_layout_.get()};
  auto quad_normal = gpu_render_pipeline(dev, quads_module_.get(), "quad_vs", "quad_fs",
                                         quad_layouts, format, kStraightOver, {&instances, 1});
  if (!quad_normal) return fail(quad_normal.error());
  quad_normal_ = *quad_normal;
  pipelines_.push_back(own(quad_normal_));
  auto quad_blend =
      quad_blend_pipelines(dev, quads_module_.get(), quad_layouts, format, states, instances);
  if (!quad_blend) return fail(quad_blend.error());
  for (std::size_t i = 0; i < 6; ++i) pipelines_.push_back(own(quad_blend_[i] = (*quad_blend)[i]));
  auto quad_plain = gpu_render_pipeline(dev, quads_module_.get(), "quad_vs", "quad_fs_plain",
                                        quad_layouts, format, kStraightOver, {&instances, 1});
  if (!quad_plain) return fail(quad_plain.error());
  quad_plain_normal_ = *quad_plain;
  pipelines_.push_back(own(quad_plain_normal_));
  auto quad_flat = gpu_render_pipeline(dev, quads_module_.get(), "quad_vs", "quad_fs_flat",
                                       quad_layouts, format, kStraightOver, {&instances, 1});
  if (!quad_flat) return fail(quad_flat.error());
  quad_flat_normal_ = *quad_flat;
  pipelines_.push_back(own(quad_flat_normal_));
  // Index 4, which is blend mode 5, has a fragment entry of its own; the other five share one and
  // differ in blend state.
  for (std::size_t i = 0; i < 6; ++i) {
    auto p = gpu_render_pipeline(dev, quads_module_.get(), "quad_vs",
                                 i == 4 ? "quad_fs_darken_plain" : "quad_fs_pre_plain",
                                 quad_layouts, format, states[i], {&instances, 1});
    if (!p) return fail(p.error());
    pipelines_.push_back(own(quad_plain_blend_[i] = *p));
  }

  auto sprites = TextPass::create(dev, format, globals_.get(), sampler_.get());
  if (!sprites) return fail(sprites.error());
  sprites_ = std::move(*sprites);
  auto privacy = PrivacyPass::create(dev, format);
  if (!privacy) return fail(privacy.error());
  privacy_ = std::move(*privacy);
  auto backdrop = BackdropPass::create(dev, format);
  if (!backdrop) return fail(backdrop.error());
  backdrop_ = std::move(*backdrop);
  auto ramps = RampPass::create(dev, format, globals_.get(), sampler_.get());
  if (!ramps) return fail(ramps.error());
  ramps_ = std::move(*ramps);
  auto colors = ColorLayerPass::create(dev, format, luts_->layout());
  if (!colors) return fail(colors.error());
  color_layers_ = std::move(*colors);

  // Luma is packed at full size with one byte per pixel, chroma at half size each way with two. An
  // output of 1920 x 1080 gives planes of 1920 x 1080 and 960 x 540. Both sample the output view,
  // so that view must exist by now.
  auto pack_y =
      PackPlane::create(dev, pack_module_.get(), pack_layout_.get(), output_view_.get(),
                        sampler_.get(), "pack_y", width_, height_, TextureFormat::R8Unorm, 1);
  if (!pack_y) return fail(pack_y.error());
  pipelines_.push_back(own(pack_y->pipeline));
  pack_y_ = std::move(*pack_y);
  auto pack_uv = PackPlane::create(dev, pack_module_.get(), pack_layout_.get(), output_view_.get(),
                                   sampler_.get(), "pack_uv", std::max(width_ / 2, 1u),
                                   std::max(height_ / 2, 1u), TextureFormat::Rg8Unorm, 2);
  if (!pack_uv) return fail(pack_uv.error());
  pipelines_.push_back(own(pack_uv->pipeline));
  pack_uv_ = std::move(*pack_uv);

  // `slot` hands out the camera's slot as it is and makes a buffer only for overlay slots, so this
  // one is made here.
  camera_slot_.camera = own(dev.create_buffer(
      {"camera", sizeof(draw_list::Camera), buffer_usage::Uniform | buffer_usage::CopyDst}));
  return {};
}

// Grows the list up to the asked index, giving each new slot its camera buffer. A first call with
// index 2 makes slots 0, 1 and 2, so asking for a far index is not free.
Compositor::Slot& Compositor::slot(PlaneTarget target) {
  if (target.camera) return camera_slot_;
  while (slots_.size() <= target.index) {
    Slot s;
    s.camera = own(device().create_buffer({"overlay camera", sizeof(draw_list::Camera),
                                           buffer_usage::Uniform | buffer_usage::CopyDst}));
    slots_.push_back(std::move(s));
  }
  return slots_[target.index];
}

// The spans go in empty; `upload_planes` asks the frame for them only if it cannot keep the frame
// itself.
void Compositor::upload_video(PlaneTarget target, const decode::DecodedFrame& frame) {
  upload_planes(target, {{}, {}, frame.width(), frame.height()}, frame.keeper(), &frame);
}

// A keeper promises that the memory behind the planes stays alive. With a null one, a host copy
// duplicates the bytes.
void Compositor::upload_video(PlaneTarget target, const VideoPlanes& planes,
                              std::shared_ptr<const void> keeper) {
  upload_planes(target, planes, std::move(keeper), nullptr);
}

// Ends in one of two ways. Either the picture is kept on the host and its texture write put off,
// or the bytes are written to the textures at once and any older host copy is disowned.
void Compositor::upload_planes(PlaneTarget target, VideoPlanes planes,
                               std::shared_ptr<const void> keeper,
                               const decode::DecodedFrame* frame) {
  // Where the host copy is kept, a frame that stands for its decoder's picture stays as it is.
  const bool copied = (target.camera || target.index != kBackdropSlot) && copy_footage &&
                      planes.width >= 2 && planes.height >= 2;
  // After this block a non-null `frame` means that the frame itself will be kept and the spans are
  // still empty; null means that the spans hold the picture. The tests further down rely on this.
  if (frame && !(copied && frame->planar_rows())) {
    planes.luma = frame->luma();
    planes.chroma = frame->chroma();
    frame = nullptr;
  }
  Device& dev = device();
  Slot& s = slot(target);
  const std::uint32_t w = std::max(planes.width, 1u), h = std::max(planes.height, 1u);
  // Textures are reused while the size stays the same. Held ones belong to a frame saved by
  // `keep_frame`, so writing into them would change that saved frame; a new set is made instead.
  if (!s.planes || s.planes->held || s.planes->width != w || s.planes->height != h) {
    auto p = std::make_shared<Planes>();
    p->width = w;
    p->height = h;
    const std::uint32_t usage = texture_usage::CopyDst | texture_usage::TextureBinding;
    p->luma = own(dev.create_texture({.label = "video y",
                                      .width = w,
                                      .height = h,
                                      .format = TextureFormat::R8Unorm,
                                      .usage = usage}));
    p->chroma = own(dev.create_texture({.label = "video uv",
                                        .width = std::max(w / 2, 1u),
                                        .height = std::max(h / 2, 1u),
                                        .format = TextureFormat::Rg8Unorm,
                                        .usage = usage}));
    p->luma_view = own(dev.create_view(p->luma.get()));
    p->chroma_view = own(dev.create_view(p->chroma.get()));
    // The group ties these planes to this slot's own camera buffer, so it cannot serve another
    // slot.
    p->bind_group = own(dev.create_bind_group({"video",
                                               video_layout_.get(),
                                               {{0, BufferBinding{s.camera.get(), 0, 0}},
                                                {1, p->luma_view.get()},
                                                {2, p->chroma_view.get()},
                                                {3, sampler_.get()}}}));
    s.planes = std::move(p);
  }
  const std::size_t luma_bytes = std::size_t(planes.width) * planes.height;
  // Chroma holds one two-byte pair per two pixels, with odd sizes rounded down. A width of 5 gives
  // rows of 4 bytes, and a 4 x 4 picture needs 16 luma and 8 chroma bytes.
  const std::uint32_t chroma_row = planes.width / 2 * 2;
  const std::size_t chroma_bytes = std::size_t(chroma_row) * (planes.height / 2);
  // A frame kept whole has no spans to measure yet, so it skips this test.
  if (!frame && (planes.luma.size() < luma_bytes || planes.chroma.size() < chroma_bytes)) {
    log_line(fmt::format("video planes of {}x{} are too short ({} and {} bytes); not written",
                         planes.width, planes.height, planes.luma.size(), planes.chroma.size()));
    return;
  }
  // Kept on the host too, for a frame that draws the layer at its drawn size.
  if (copied) {
    if (!s.copy) s.copy = std::make_shared<FootageCopy>();
    FootageCopy& c = *s.copy;
    // Records which textures the host copy stands for. `write_planes` and `prepare_copy` compare
    // it with the slot's current planes and ignore the copy when they differ.
    c.planes = s.planes.get();
    c.width = planes.width;
    c.height = planes.height;
    c.frame = {};
    // Three ways to hold the pixels: the decoder's frame itself, spans into memory that the keeper
    // holds, or bytes of our own.
    if (frame) {
      c.keeper = std::move(keeper);
      c.frame = *frame;
      c.luma = c.chroma = {};
    } else if (keeper) {
      c.keeper = std::move(keeper);
      c.luma = planes.luma.first(luma_bytes);
      c.chroma = planes.chroma.first(chroma_bytes);
    } else {
      c.keeper.reset();
      // Resizing can move the storage, so the spans are pointed at it only after the resize. Luma
      // comes first, with chroma straight behind it.
      c.owned.resize(luma_bytes + chroma_bytes);
      std::memcpy(c.owned.data(), planes.luma.data(), luma_bytes);
      std::memcpy(c.owned.data() + luma_bytes, planes.chroma.data(), chroma_bytes);
      c.luma = std::span<const std::uint8_t>(c.owned).first(luma_bytes);
      c.chroma = std::span<const std::uint8_t>(c.owned).subspan(luma_bytes, chroma_bytes);
    }
    // The planes' textures are written when something reads them (`write_planes`): a frame
    // that copies the layer never needs them.
    c.unwritten = true;
    return;
  }
  // The textures are written directly this time. Cutting the link to the planes stops
  // `prepare_copy` from using the older picture and makes a pending `write_planes` do nothing.
  if (s.copy) {
    s.copy->planes = nullptr;
    s.copy->frame = {};
  }
  if (luma_bytes > 0)
    dev.write_texture(s.planes->luma.get(), std::as_bytes(planes.luma.first(luma_bytes)),
                      planes.width, planes.width, planes.height);
  if (chroma_bytes > 0)
    dev.write_texture(s.planes->chroma.get(), std::as_bytes(planes.chroma.first(chroma_bytes)),
                      chroma_row, planes.width / 2, planes.height / 2);
}

// Carries out the texture write that `upload_planes` put off. It costs nothing when there is no
// pending copy, so it can be called before any read of the planes.
void Compositor::write_planes(Slot& s) {
  if (!s.copy || !s.copy->unwritten) return;
  FootageCopy& c = *s.copy;
  // Cleared before the match test, so a copy that belongs to other planes is dropped and not tried
  // again.
  c.unwritten = false;
  if (c.planes != s.planes.get()) return;
  // The spans may still be empty when a decoder's frame was kept, so they have to be filled before
  // the writes below.
  c.read_planes();
  Device& dev = device();
  dev.write_texture(s.planes->luma.get(), std::as_bytes(c.luma), c.width, c.width, c.height);
  dev.write_texture(s.planes->chroma.get(), std::as_bytes(c.chroma), c.width / 2 * 2, c.width / 2,
                    c.height / 2);
}

void Compositor::upload_matte(PlaneTarget target, std::span<const std::uint8_t> bytes,
                              std::uint32_t width, std::uint32_t height, std::uint64_t stamp) {
  Slot& s = slot(target);
  // Compared with the size raised to 1, as that is what `single_channel` stores; a plain
  // comparison would remake the texture each time for a zero size.
  if (!s.matte || s.matte->picture.width != std::max(width, 1u) ||
      s.matte->picture.height != std::max(height, 1u))
    s.matte = Matte{single_channel(device(), single_layout_.get(), width, height, "matte"), 0};
  write_single_channel(device(), s.matte->picture, bytes, width, height, "matte");
  s.matte->stamp = stamp;
}

void Compositor::clear_matte(PlaneTarget target) { slot(target).matte.reset(); }

// No mask removes the current one. A mask with the id already held returns without an upload, so
// changed pixels must come with a new id or they are not seen.
void Compositor::set_layer_mask(PlaneTarget target, const std::optional<LayerMask>& mask) {
  Slot& s = slot(target);
  if (!mask) {
    s.mask.reset();
    return;
  }
  if (s.mask && s.mask->id == mask->id) return;
  if (!s.mask || s.mask->picture.width != std::max(mask->width, 1u) ||
      s.mask->picture.height != std::max(mask->height, 1u))
    s.mask = Mask{
        single_channel(device(), single_layout_.get(), mask->width, mask->height, "layer mask"), 0};
  write_single_channel(device(), s.mask->picture, mask->bytes, mask->width, mask->height,
                       "layer mask");
  s.mask->id = mask->id;
}

// This changes the name alone. `draw_video` binds the slot's `lut_group`, not the name.
void Compositor::set_lut(PlaneTarget target, const std::optional<std::string>& name) {
  Slot& s = slot(target);
  if (s.lut != name) s.lut = name;
}

// Saves the current picture beside the live one. Upload A, keep, upload B: `kept` still shows A
// while `planes` shows B, because the held mark makes the next upload take new textures.
void Compositor::keep_frame(PlaneTarget target) {
  Slot& s = slot(target);
  if (!s.planes) return;
  // Must come before the next upload, which would point the host copy at other planes and leave
  // the kept textures without their picture.
  write_planes(s);
  s.planes->held = true;
  s.kept = s.planes;
}

void Compositor::render(const draw_list::Scene& scene) { composite(scene, nullptr); }

// The camera is passed by address and read during the call; a null one means a frame drawn without
// a camera.
void Compositor::render_with_camera(const draw_list::Camera& camera,
                                    const draw_list::Scene& scene) {
  composite(scene, &camera);
}

// Chooses a pipeline from the record and the slot's state, then binds the four groups and draws.
// The slot needs planes, and a pending host copy must already be written, since this const method
// cannot do it.
void Compositor::draw_video(CommandList& list, const Slot& s,
                            const draw_list::Camera& record) const {
  const int mode = blend_index(record.cut_offset.z);
  const bool full = needs_full_video_shader(record);
  const auto& blend = full ? video_blend_ : video_plain_blend_;
  // The barest entry is for a layer with no matte, mask or reveal. It exists only for normal
  // blending, so a blend mode wins over it in the choice below; a LUT does not rule it out.
  const bool bare = !full && !s.matte && !s.mask && record.mask.x <= 0;
  list.push(cmd::SetPipeline{mode   ? blend[mode - 1]
                             : full ? video_normal_
                             : bare ? video_bare_normal_
                                    : video_plain_normal_});
  list.push(cmd::SetBindGroup{0, s.planes->bind_group.get(), {}});
  // The pipeline layout asks for all four groups, so an absent matte or mask is replaced by the
  // white texel, and an absent LUT by the placeholder.
  list.push(cmd::SetBindGroup{
      1, s.matte ? s.matte->picture.bind_group.get() : white_.bind_group.get(), {}});
  list.push(cmd::SetBindGroup{2, s.lut_group ? s.lut_group : luts_->placeholder(), {}});
  list.push(cmd::SetBindGroup{
      3, s.mask ? s.mask->picture.bind_group.get() : white_.bind_group.get(), {}});
  // Six vertices make the quad's two triangles, with no vertex buffer bound.
  list.push(cmd::Draw{6, 1, 0, 0});
}

// The layer leaves the filtered road when its slot still shows the planes last uploaded (not
// a blend of frames), has no matte, mask or reveal, blends normally and `copy_box` allows it.
// A plain opaque layer is resampled and coloured on the processor and copied into the frame;
// any other is resampled to its box and fetched, the record telling where the box starts.
void Compositor::prepare_copy(Slot& s, draw_list::Camera record, int halvings) {
  // The slot must already have a host copy. Each early return leaves `road` as it was, so it has
  // to be set back before this call for the answer to mean anything. The record comes by value
  // because the fetch road changes it at the end.
  FootageCopy& c = *s.copy;
  if (!copy_footage || !s.planes || c.planes != s.planes.get() || s.matte || s.mask ||
      record.mask.x > 0 || blend_index(record.cut_offset.z) != 0 || needs_full_video_shader(record))
    return;
  const auto box = copy_box(record, width_, height_, c.width, c.height);
  if (!box) return;
  Device& dev = device();
  // The host copy's planes, packed first where they are still the decoder's picture: a layer
  // taken on its own grid may never need them.
  const auto source = [&c] {
    c.read_planes();
    return Nv12View{c.luma, c.chroma, c.width, c.height};
  };
  // The drawn texture is Rgba8Unorm and a texture copy needs matching formats, so with another
  // output format the layer takes the fetch road.
  if (plain_colour(record) && format_ == TextureFormat::Rgba8Unorm) {
    auto covered = covered_pixels(record, width_, height_);
    if (!covered) return;
    if (c.glow && *covered == CopyBox{0, 0, width_, height_}) {
      // Coloured now, for the glow made over the colour.
      if (on_own_grid(record, width_, height_, c.width, c.height)) {
        // On its own grid the layer's pixels line up with the output's, so no resampling is
        // needed.
        c.on_grid = true;
        c.make_drawn_planes();
      } else {
        resample_to_box(record, width_, height_, *covered, source(), c.drawn_luma, c.drawn_chroma);
      }
      // Colour comes before glow, as the glow is made from the finished RGBA pixels and put into
      // the same buffer.
      colour_planes(c.drawn_luma, c.drawn_chroma, width_, height_, c.drawn_rgba);
      effects::glow_picture(c.drawn_rgba, width_, height_, *c.glow);
      c.rgba_unmade = false;
    } else if (halvings > 0 && *covered == CopyBox{0, 0, width_, height_}) {
      // Made small as the effect's blur would make it: the frame's pixels are never drawn.
      const Shrunk small =
          shrink_to_halvings(record, width_, height_, source(), halvings, c.drawn_rgba);
      // The small size replaces the frame's, so the texture below and `copy_at` follow it and
      // `draw_effect` takes an input of that size.
      covered = CopyBox{0, 0, small.width, small.height};
      c.halvings = halvings;
      c.rgba_unmade = false;
    } else if (*covered == CopyBox{0, 0, width_, height_} &&
               on_own_grid(record, width_, height_, c.width, c.height)) {
      // Its planes would be the host copy's: made only if the frame draws them.
      c.on_grid = true;
      c.rgba_unmade = true;
    } else {
      // Coloured only where the frame draws them or lays them as colour: planes packed from
      // the read-back take them as they are.
      resample_to_box(record, width_, height_, *covered, source(), c.drawn_luma, c.drawn_chroma);
      c.rgba_unmade = true;
    }
    // The texture lasts from frame to frame and is remade only when the covered size changes.
    if (!c.rgba || c.rgba_width != covered->width || c.rgba_height != covered->height) {
      c.rgba = own(dev.create_texture({.label = "drawn video",
                                       .width = covered->width,
                                       .height = covered->height,
                                       .format = TextureFormat::Rgba8Unorm,
                                       .usage = texture_usage::CopyDst | texture_usage::CopySrc}));
      c.rgba_width = covered->width;
      c.rgba_height = covered->height;
    }
    // Written once the frame knows whether it draws the pixels or lays them on its read-back.
    c.rgba_pending = true;
    // `draw_effect` reads this box for both the size and the place of the copy.
    c.copy_at = *covered;
    c.road = FootageCopy::Road::Copy;
    return;
  }
  resample_to_box(record, width_, height_, *box, source(), c.drawn_luma, c.drawn_chroma);
  // The bind group refers to both views, so a new box size replaces textures, views and group
  // together.
  if (!c.group || c.box_width != box->width || c.box_height != box->height) {
    const std::uint32_t usage = texture_usage::CopyDst | texture_usage::TextureBinding;
    c.y = own(dev.create_texture({.label = "drawn video y",
                                  .width = box->width,
                                  .height = box->height,
                                  .format = TextureFormat::R8Unorm,
                                  .usage = usage}));
    // After resampling, chroma has the box's full size and not half of it. A box of 100 x 50 holds
    // 5000 luma bytes and 10000 chroma bytes, in rows of 200.
    c.uv = own(dev.create_texture({.label = "drawn video uv",
                                   .width = box->width,
                                   .height = box->height,
                                   .format = TextureFormat::Rg8Unorm,
                                   .usage = usage}));
    c.y_view = own(dev.create_view(c.y.get()));
    c.uv_view = own(dev.create_view(c.uv.get()));
    c.group = own(dev.create_bind_group({"drawn video",
                                         video_layout_.get(),
                                         {{0, BufferBinding{s.camera.get(), 0, 0}},
                                          {1, c.y_view.get()},
                                          {2, c.uv_view.get()},
                                          {3, sampler_.get()}}}));
    c.box_width = box->width;
    c.box_height = box->height;
  }
  dev.write_texture(c.y.get(), std::as_bytes(std::span(c.drawn_luma)), box->width, box->width,
                    box->height);
  dev.write_texture(c.uv.get(), std::as_bytes(std::span(c.drawn_chroma)), box->width * 2,
                    box->width, box->height);
  // The shader fetches by position, so it needs the box's corner. This overwrites the slot's
  // camera buffer, so a layer on this road has to be drawn with `draw_copy`.
  record.view = {float(box->x), float(box->y), 0, 0};
  dev.write_buffer(s.camera.get(), 0, bytes_of(record));
  c.road = FootageCopy::Road::Fetch;
}

void Compositor::draw_copy(CommandList& list, const FootageCopy& c) const {
  list.push(cmd::SetPipeline{video_copy_normal_});
  list.push(cmd::SetBindGroup{0, c.group.get(), {}});
  list.push(cmd::SetBindGroup{1, white_.bind_group.get(), {}});
  list.push(cmd::SetBindGroup{2, luts_->placeholder(), {}});
  list.push(cmd::SetBindGroup{3, white_.bind_group.get(), {}});
  list.push(cmd::Draw{6, 1, 0, 0});
}

void Compositor::draw_camera_overlay(CommandList& list, std::size_t overlay_quads) const {
  if (overlay_quads == 0) return;
  list.push(cmd::SetPipeline{quad_normal_});  // overlay quads are few: always the full entry
  list.push(cmd::SetBindGroup{0, globals_group_.get(), {}});
  list.push(cmd::SetVertexBuffer{0, quads_.get(), 0});
  // The first instance is kMaxQuads, behind the scene's own quads in the same buffer. The count is
  // capped so that the draw stays within the overlay's share.
  list.push(cmd::Draw{6, std::uint32_t(std::min<std::size_t>(overlay_quads, kMaxOverlayQuads)), 0,
                      kMaxQuads});
}

// Gathers the effect's input pictures in pooled textures, lets attached effects replace them, then
// draws the result onto `target`. `slot` goes up by one for each effect recorded, so two effects
// in a frame do not get the same number.
void Compositor::draw_effect(CommandList& list, const draw_list::Scene& scene, std::uint32_t index,
                             TextureView target, Texture drawn, std::uint32_t& slot) {
  const draw_list::EffectLayer& layer = scene.effect_layers[index];
  // Each picture is drawn as its own step would draw it, alone, into a picture of the frame's size.
  auto picture = [&](const draw_list::EffectInput& in) -> std::optional<std::uint32_t> {
    const Slot* s = nullptr;
    draw_list::Camera record;
    // An input whose layer has no planes yet gives no picture, and the effect sees that side as
    // empty.
    if (in.tag == draw_list::EffectInput::Tag::Camera && camera_slot_.planes) {
      s = &camera_slot_;
      record = camera_record_;
    } else if (in.tag == draw_list::EffectInput::Tag::Video && in.index < slots_.size() &&
               in.index < scene.videos.size() && slots_[in.index].planes) {
      s = &slots_[in.index];
      record = scene.videos[in.index];
    }
    if (!s) return std::nullopt;
    // This changes the local record alone, and so the pipeline chosen; the camera buffer is not
    // rewritten.
    record.cut_offset.z = 0;  // the effect lays the picture; its own blend is not used here
    const FootageCopy* c = s->copy.get();
    const CopyBox* at = c && c->road == FootageCopy::Road::Copy ? &c->copy_at : nullptr;
    // A picture made small for the effect's blur keeps its size.
    const bool small = at && c->halvings > 0;
    const std::uint32_t t = small ? effects_->acquire_texture(at->width, at->height)
                                  : effects_->acquire_texture(width_, height_);
    if (at) {
      // Resampled and coloured on the processor: copied in, around it transparent.
      if (!small && (at->x != 0 || at->y != 0 || at->width != width_ || at->height != height_)) {
        // A pooled texture may hold older pixels, and the copy covers just part of it. An empty
        // pass with a clear load wipes the rest; a copy that fills the picture needs none.
        list.push(cmd::BeginRenderPass{"effect input", effects_->view(t), LoadOp::Clear, {}});
        list.push(cmd::EndRenderPass{});
      }
      list.push(cmd::CopyTextureToTexture{c->rgba.get(), effects_->texture(t), at->width,
                                          at->height, at->x, at->y});
      return t;
    }
    list.push(cmd::BeginRenderPass{"effect input", effects_->view(t), LoadOp::Clear, {}});
    // On the fetch road the camera buffer holds the box's corner, which the ordinary video entries
    // would take for something else.
    if (c && c->road == FootageCopy::Road::Fetch) {
      draw_copy(list, *c);
    } else {
      draw_video(list, *s, record);
    }
    list.push(cmd::EndRenderPass{});
    return t;
  };
  // Single layers' pictures (media, cut-outs, other moments), by layer id; released at the end.
  std::vector<std::uint32_t> layer_pictures;
  // Takes the inputs by value and returns them with the layer pictures added. Layers without a
  // picture are left out, so the list can be shorter than `layer_inputs`.
  auto with_layers = [&](effects::EffectInputs in, const draw_list::EffectLayer& e) {
    for (const auto& [id, source] : e.layer_inputs)
      if (const auto t = picture(source)) {
        in.layers.emplace_back(id, *t);
        layer_pictures.push_back(*t);
      }
    return in;
  };
  effects::EffectInputs inputs = with_layers({picture(layer.a), picture(layer.b), {}}, layer);
  if (layer.a.tag == draw_list::EffectInput::Tag::Video && layer.a.index < slots_.size() &&
      inputs.a)
    if (const FootageCopy* c = slots_[layer.a.index].copy.get();
        c && c->road == FootageCopy::Road::Copy)
      inputs.a_halvings = c->halvings;
  // An effect over everything below it works on the frame as drawn so far.
  if (layer.reads_frame && !inputs.a) {
    // The effect gets a copy, so it can sample the frame while `target` is being written. This
    // happens only if the layer has no first picture of its own.
    const std::uint32_t t = effects_->acquire_texture(width_, height_);
    list.push(cmd::CopyTextureToTexture{drawn, effects_->texture(t), width_, height_});
    inputs.a = t;
  }
  // A further effect on one of the pictures takes its place; the first listed for a side wins.
  bool replaced[2] = {false, false};
  for (const draw_list::EffectSource& source : scene.effect_sources) {
    if (source.attach != index || source.side > 1 || replaced[source.side]) continue;
    auto& side = source.side == 0 ? inputs.a : inputs.b;
    // An empty side has nothing to work on and stays unmarked, so the effect attached to it is
    // passed over.
    if (!side) continue;
    const effects::EffectInputs own = with_layers({side, std::nullopt, {}}, source.effect);
    const std::uint32_t r =
        effects_->render_effect(list, source.effect, own, width_, height_, slot++);
    // Released only after the attached effect is recorded; before that, the pool could hand the
    // same texture out as the effect's own output.
    effects_->release(*side);
    side = r;
    replaced[source.side] = true;
  }
  effects_->draw_onto(list, layer, inputs, width_, height_, slot++, target);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& side = i == 0 ? inputs.a : inputs.b;
    // The first picture of a replaced side went back to the pool in the loop above. What stands
    // there now came from `render_effect` and is not released here.
    if (side && !replaced[i]) effects_->release(*side);
  }
  // These wait until the end because attached effects and the main one may both have drawn from
  // them.
  for (const std::uint32_t t : layer_pictures) effects_->release(t);
}

}  // namespace qm_engine::compositor
