#include "qm/engine/compositor/compositor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>

#include "compositor/backdrop_blur.hpp"
#include "compositor/backdrop_pass.hpp"
#include "compositor/footage_copy.hpp"
#include "compositor/laid_pictures.hpp"
#include "compositor/privacy_pass.hpp"
#include "compositor/ramp_pass.hpp"
#include "compositor/sprite_pass.hpp"
#include "encode/webm_alpha_pixels.hpp"
#include "qm/engine/compositor/color_layer.hpp"
#include "qm/engine/compositor/lut_textures.hpp"
#include "qm/engine/compositor/smooth.hpp"
#include "qm/engine/effects/effect_pass.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

struct Compositor::LaidFrames {
  std::vector<LaidPicture> drawn_last;
  std::array<std::vector<LaidPicture>, kReadbacksInFlight> queued;
  std::vector<std::uint8_t> rows;  // a read-back copied to lay pictures over before packing
  std::uint64_t rows_base = 0;      // the kept base `rows` was copied from, if any
  std::vector<CopyBox> rows_laid;   // where pictures were laid over it
  // Footage laid over the read-back: the video layers (by index) left out of the last frame's
  // passes, and the pictures that carried their pixels, reused once nothing holds them.
  std::vector<std::uint8_t> footage;
  std::vector<std::shared_ptr<sprite::Picture>> footage_pictures;
  // The base: the layers of a frame whose footage was laid, as drawn (`drawn`, with the
  // footage's boxes) and, once its read-back came, as read (`kept`, premultiplied rows
  // `rgba_pitch_` apart). A frame with the same layers is made over the kept copy.
  std::uint64_t drawn = 0, kept = 0, made = 0;
  std::vector<CopyBox> drawn_boxes;
  std::vector<std::uint8_t> kept_rows;
  // The last frame was made over base `drawn` without drawing (its read-back reads `kept`).
  bool over_base = false;
  // The NV12 planes of base `packed_base` as kept, before any picture is laid over it.
  std::uint64_t packed_base = 0;
  std::vector<std::uint8_t> base_luma, base_chroma;

  // `rows` made the read-back `read` (`size` bytes, rows `pitch` apart) for `laying` to be laid
  // over.
  void copy_rows(const OutputReadback& ticket, const std::uint8_t* read, std::size_t size,
                 std::span<const LaidPicture> laying, std::uint32_t pitch, std::uint32_t width,
                 std::uint32_t height);
  std::uint64_t made_over = 0;
};

namespace {

void log_line(const std::string& text) {
  const std::string line = "[compositor] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// A single-channel picture (at least 1 x 1) with its "matte"-style bind group.
MaskTexture single_channel(Device& device, BindGroupLayout layout, std::uint32_t width,
                           std::uint32_t height, const char* label) {
  MaskTexture m;
  m.width = std::max(width, 1u);
  m.height = std::max(height, 1u);
  m.texture = {&device, device.create_texture({.label = label,
                                               .width = m.width,
                                               .height = m.height,
                                               .format = TextureFormat::R8Unorm,
                                               .usage = texture_usage::CopyDst |
                                                        texture_usage::TextureBinding})};
  auto binding = matte_bind_group(device, layout, m.texture.get());
  m.view = std::move(binding.view);
  m.bind_group = std::move(binding.bind_group);
  return m;
}

bool write_single_channel(Device& device, const MaskTexture& m, std::span<const std::uint8_t> bytes,
                          std::uint32_t width, std::uint32_t height, const char* what) {
  if (width == 0 || height == 0) return false;
  if (bytes.size() < std::size_t(width) * height) {
    log_line(fmt::format("{} of {}x{} has only {} bytes; not written", what, width, height,
                         bytes.size()));
    return false;
  }
  device.write_texture(m.texture.get(), std::as_bytes(bytes.first(std::size_t(width) * height)),
                       width, width, height);
  return true;
}

int blend_index(float value) {
  if (std::isnan(value)) return 0;
  const long m = std::lround(value);
  return m >= 1 && m <= 6 ? int(m) : 0;
}

}  // namespace

std::vector<DrawStep> draw_steps(const Scene& scene) {
  std::vector<DrawStep> steps;
  std::uint32_t quads = 0, sprites = 0, videos = 0, privacy = 0, colors = 0, effects = 0, ramps = 0;
  for (const std::uint8_t byte : scene.order) {
    const auto kind = SceneKind(byte);
    switch (kind) {
      case SceneKind::Quad: {
        const std::uint32_t q = quads++;
        if (!steps.empty() && steps.back().kind == SceneKind::Quad && steps.back().end == q &&
            scene.blend_of(q) == scene.blend_of(steps.back().index)) {
          ++steps.back().end;
        } else {
          steps.push_back({kind, q, q + 1});
        }
        continue;
      }
      case SceneKind::Sprite:
      case SceneKind::SpriteOverFrame: steps.push_back({kind, sprites++, 0}); break;
      case SceneKind::Video: steps.push_back({kind, videos++, 0}); break;
      case SceneKind::Privacy: steps.push_back({kind, privacy++, 0}); break;
      case SceneKind::ColorLayer: steps.push_back({kind, colors++, 0}); break;
      case SceneKind::EffectLayer: steps.push_back({kind, effects++, 0}); break;
      case SceneKind::BackdropRamp:
      case SceneKind::RampEnd: steps.push_back({kind, ramps++, 0}); break;
      case SceneKind::RampBegin: steps.push_back({kind, ramps, 0}); break;
      default: steps.push_back({kind, 0, 0}); break;
    }
  }
  return steps;
}

namespace {
bool basic_reveal(const Vec4& mask) {
  const long code = std::lround(mask.x);
  const long kind = code % 16;
  return code <= 0 || kind <= 6 || kind == 13 || kind == 14;
}
}  // namespace

bool needs_full_quad_shader(const Shape& s) {
  return s.motion != Vec4{} || !basic_reveal(s.mask);
}

bool is_device_body(const Shape& s) { return std::lround(s.fx.x) == 5; }

bool needs_full_video_shader(const Camera& c) {
  return c.fx.z > 0 || c.focus.z > 0 || c.fx.y > 0.25f || c.motion != Vec4{} ||
         c.view_motion != Vec4{} || c.enhance.x > 0 || c.tone.y > 0 || c.grain.x > 0 ||
         c.key.w > 0.5f || c.cut.x > 0.5f || !basic_reveal(c.mask);
}

gpu::Color clear_color(const Scene& scene, bool transparent) {
  const auto c = scene.canvas_color();
  if (!transparent) return {c[0], c[1], c[2], 1.0};
  const float opacity = scene.opacity_set ? std::clamp(scene.opacity, 0.0f, 1.0f) : 1.0f;
  if (opacity > 0.0f && opacity < 1.0f)
    return {c[0] * opacity, c[1] * opacity, c[2] * opacity, opacity};
  return {0, 0, 0, 0};
}

std::expected<std::unique_ptr<Compositor>, CompositorError> Compositor::open(
    std::uint32_t width, std::uint32_t height) {
  auto ctx = gpu_shared_device();
  if (!ctx) return std::unexpected(CompositorError{CompositorError::Kind::Gpu, ctx.error(),
                                                   ctx.error().text});
  const std::uint32_t limit = ctx->device->max_texture_dimension_2d();
  if (width < 2 || height < 2 || width > limit || height > limit)
    return std::unexpected(CompositorError{
        CompositorError::Kind::Size, {},
        fmt::format("output size {}x{} is outside 2 to {} pixels a side", width, height, limit)});
  return create(*ctx, width, height, TextureFormat::Rgba8Unorm);
}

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
  camera_slot_ = {};
  pack_y_.reset();
  pack_uv_.reset();
  pack_ya_.reset();
  pack_uva_.reset();
}

std::expected<void, CompositorError> Compositor::build(GpuContext ctx, std::uint32_t width,
                                                       std::uint32_t height, TextureFormat format) {
  ctx_ = std::move(ctx);
  laid_ = std::make_unique<LaidFrames>();
  Device& dev = *ctx_.device;
  width_ = std::max(width, 1u);
  height_ = std::max(height, 1u);
  format_ = format;
  pack_on_gpu = !dev.is_software();
  const std::uint32_t limit = dev.max_texture_dimension_2d();
  if (width_ > limit || height_ > limit)
    return std::unexpected(CompositorError{
        CompositorError::Kind::Size, {},
        fmt::format("output size {}x{} is above the device's limit of {} pixels a side", width_,
                    height_, limit)});

  output_ = own(dev.create_texture({.label = "output",
                                    .width = width_,
                                    .height = height_,
                                    .format = format,
                                    .usage = texture_usage::RenderAttachment |
                                             texture_usage::TextureBinding |
                                             texture_usage::CopySrc | texture_usage::CopyDst}));
  output_view_ = own(dev.create_view(output_.get()));
  globals_ = own(dev.create_buffer(
      {"output size", sizeof(Globals), buffer_usage::Uniform | buffer_usage::CopyDst}));
  quads_ = own(dev.create_buffer({"quads", std::uint64_t(kQuadSlots) * sizeof(Shape),
                                  buffer_usage::Vertex | buffer_usage::CopyDst}));
  sampler_ = own(dev.create_sampler({"linear", true}));

  video_module_ = own(gpu_shader_module(dev, "video", shaders::module_source("video")));
  quads_module_ = own(gpu_shader_module(dev, "quads", shaders::module_source("quads")));
  pack_module_ = own(gpu_shader_module(dev, "pack", shaders::module_source("pack")));

  const BindGroupLayoutEntry globals_entries[] = {
      {shader_stage::Vertex | shader_stage::Fragment, BindingType::UniformBuffer}};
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
  auto fail = [](std::string text) {
    return std::unexpected(CompositorError{CompositorError::Kind::Shader, {}, std::move(text)});
  };
  const auto states = blend_mode_states(kBlendModeColors);
  const BindGroupLayout video_layouts[] = {video_layout_.get(), single_layout_.get(),
                                          luts_->layout(), single_layout_.get()};
  auto video_normal = gpu_render_pipeline(dev, video_module_.get(), "video_vs", "video_fs",
                                          video_layouts, format, kStraightOver, {});
  if (!video_normal) return fail(video_normal.error());
  video_normal_ = *video_normal;
  pipelines_.push_back(own(video_normal_));
  auto video_blend = video_blend_pipelines(dev, video_module_.get(), video_layouts, format, states);
  if (!video_blend) return fail(video_blend.error());
  for (std::size_t i = 0; i < 6; ++i) pipelines_.push_back(own(video_blend_[i] = (*video_blend)[i]));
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
  for (std::size_t i = 0; i < 6; ++i) {
    auto p = gpu_render_pipeline(dev, video_module_.get(), "video_vs", "video_fs_plain",
                                 video_layouts, format, states[i], {});
    if (!p) return fail(p.error());
    pipelines_.push_back(own(video_plain_blend_[i] = *p));
  }

  VertexBufferLayout instances{sizeof(Shape), VertexStep::Instance, {}};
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

  auto pack_y = PackPlane::create(dev, pack_module_.get(), pack_layout_.get(), output_view_.get(),
                                  sampler_.get(), "pack_y", width_, height_,
                                  TextureFormat::R8Unorm, 1);
  if (!pack_y) return fail(pack_y.error());
  pipelines_.push_back(own(pack_y->pipeline));
  pack_y_ = std::move(*pack_y);
  auto pack_uv = PackPlane::create(dev, pack_module_.get(), pack_layout_.get(),
                                   output_view_.get(), sampler_.get(), "pack_uv",
                                   std::max(width_ / 2, 1u), std::max(height_ / 2, 1u),
                                   TextureFormat::Rg8Unorm, 2);
  if (!pack_uv) return fail(pack_uv.error());
  pipelines_.push_back(own(pack_uv->pipeline));
  pack_uv_ = std::move(*pack_uv);

  camera_slot_.camera = own(dev.create_buffer(
      {"camera", sizeof(Camera), buffer_usage::Uniform | buffer_usage::CopyDst}));
  return {};
}

Compositor::Slot& Compositor::slot(PlaneTarget target) {
  if (target.camera) return camera_slot_;
  while (slots_.size() <= target.index) {
    Slot s;
    s.camera = own(device().create_buffer(
        {"overlay camera", sizeof(Camera), buffer_usage::Uniform | buffer_usage::CopyDst}));
    slots_.push_back(std::move(s));
  }
  return slots_[target.index];
}

void Compositor::upload_video(PlaneTarget target, const VideoPlanes& planes) {
  Device& dev = device();
  Slot& s = slot(target);
  const std::uint32_t w = std::max(planes.width, 1u), h = std::max(planes.height, 1u);
  if (!s.planes || s.planes->held || s.planes->width != w || s.planes->height != h) {
    auto p = std::make_shared<Planes>();
    p->width = w;
    p->height = h;
    const std::uint32_t usage = texture_usage::CopyDst | texture_usage::TextureBinding;
    p->luma = own(dev.create_texture(
        {.label = "video y", .width = w, .height = h, .format = TextureFormat::R8Unorm,
         .usage = usage}));
    p->chroma = own(dev.create_texture({.label = "video uv",
                                        .width = std::max(w / 2, 1u),
                                        .height = std::max(h / 2, 1u),
                                        .format = TextureFormat::Rg8Unorm,
                                        .usage = usage}));
    p->luma_view = own(dev.create_view(p->luma.get()));
    p->chroma_view = own(dev.create_view(p->chroma.get()));
    p->bind_group = own(dev.create_bind_group({"video",
                                               video_layout_.get(),
                                               {{0, BufferBinding{s.camera.get(), 0, 0}},
                                                {1, p->luma_view.get()},
                                                {2, p->chroma_view.get()},
                                                {3, sampler_.get()}}}));
    s.planes = std::move(p);
  }
  const std::size_t luma_bytes = std::size_t(planes.width) * planes.height;
  const std::uint32_t chroma_row = planes.width / 2 * 2;
  const std::size_t chroma_bytes = std::size_t(chroma_row) * (planes.height / 2);
  if (planes.luma.size() < luma_bytes || planes.chroma.size() < chroma_bytes) {
    log_line(fmt::format("video planes of {}x{} are too short ({} and {} bytes); not written",
                         planes.width, planes.height, planes.luma.size(), planes.chroma.size()));
    return;
  }
  // Kept on the host too, for a frame that draws the layer at its drawn size.
  if (!target.camera && target.index != kBackdropSlot && copy_footage && planes.width >= 2 &&
      planes.height >= 2) {
    if (!s.copy) s.copy = std::make_shared<FootageCopy>();
    FootageCopy& c = *s.copy;
    c.planes = s.planes.get();
    c.width = planes.width;
    c.height = planes.height;
    c.luma.assign(planes.luma.begin(), planes.luma.begin() + std::ptrdiff_t(luma_bytes));
    c.chroma.assign(planes.chroma.begin(), planes.chroma.begin() + std::ptrdiff_t(chroma_bytes));
    // The planes' textures are written when something reads them (`write_planes`): a frame
    // that copies the layer never needs them.
    c.unwritten = true;
    return;
  }
  if (s.copy) s.copy->planes = nullptr;
  if (luma_bytes > 0)
    dev.write_texture(s.planes->luma.get(), std::as_bytes(planes.luma.first(luma_bytes)),
                      planes.width, planes.width, planes.height);
  if (chroma_bytes > 0)
    dev.write_texture(s.planes->chroma.get(), std::as_bytes(planes.chroma.first(chroma_bytes)),
                      chroma_row, planes.width / 2, planes.height / 2);
}

void Compositor::write_planes(Slot& s) {
  if (!s.copy || !s.copy->unwritten) return;
  FootageCopy& c = *s.copy;
  c.unwritten = false;
  if (c.planes != s.planes.get()) return;
  Device& dev = device();
  dev.write_texture(s.planes->luma.get(), std::as_bytes(std::span(c.luma)), c.width, c.width,
                    c.height);
  dev.write_texture(s.planes->chroma.get(), std::as_bytes(std::span(c.chroma)), c.width / 2 * 2,
                    c.width / 2, c.height / 2);
}

void Compositor::upload_matte(PlaneTarget target, std::span<const std::uint8_t> bytes,
                              std::uint32_t width, std::uint32_t height, std::uint64_t stamp) {
  Slot& s = slot(target);
  if (!s.matte || s.matte->picture.width != std::max(width, 1u) ||
      s.matte->picture.height != std::max(height, 1u))
    s.matte = Matte{single_channel(device(), single_layout_.get(), width, height, "matte"), 0};
  write_single_channel(device(), s.matte->picture, bytes, width, height, "matte");
  s.matte->stamp = stamp;
}

void Compositor::clear_matte(PlaneTarget target) { slot(target).matte.reset(); }

void Compositor::set_layer_mask(PlaneTarget target, const std::optional<LayerMask>& mask) {
  Slot& s = slot(target);
  if (!mask) {
    s.mask.reset();
    return;
  }
  if (s.mask && s.mask->id == mask->id) return;
  if (!s.mask || s.mask->picture.width != std::max(mask->width, 1u) ||
      s.mask->picture.height != std::max(mask->height, 1u))
    s.mask = Mask{single_channel(device(), single_layout_.get(), mask->width, mask->height,
                                 "layer mask"),
                  0};
  write_single_channel(device(), s.mask->picture, mask->bytes, mask->width, mask->height,
                       "layer mask");
  s.mask->id = mask->id;
}

void Compositor::set_lut(PlaneTarget target, const std::optional<std::string>& name) {
  Slot& s = slot(target);
  if (s.lut != name) s.lut = name;
}

void Compositor::keep_frame(PlaneTarget target) {
  Slot& s = slot(target);
  if (!s.planes) return;
  write_planes(s);
  s.planes->held = true;
  s.kept = s.planes;
}

void Compositor::render(const Scene& scene) { composite(scene, nullptr); }

void Compositor::render_with_camera(const Camera& camera, const Scene& scene) {
  composite(scene, &camera);
}

void Compositor::draw_video(CommandList& list, const Slot& s, const Camera& record) const {
  const int mode = blend_index(record.cut_offset.z);
  const bool full = needs_full_video_shader(record);
  const auto& blend = full ? video_blend_ : video_plain_blend_;
  const bool bare = !full && !s.matte && !s.mask && record.mask.x <= 0;
  list.push(cmd::SetPipeline{mode   ? blend[mode - 1]
                             : full ? video_normal_
                             : bare ? video_bare_normal_
                                    : video_plain_normal_});
  list.push(cmd::SetBindGroup{0, s.planes->bind_group.get(), {}});
  list.push(cmd::SetBindGroup{1, s.matte ? s.matte->picture.bind_group.get()
                                         : white_.bind_group.get(), {}});
  list.push(cmd::SetBindGroup{2, s.lut_group ? s.lut_group : luts_->placeholder(), {}});
  list.push(cmd::SetBindGroup{3, s.mask ? s.mask->picture.bind_group.get()
                                        : white_.bind_group.get(), {}});
  list.push(cmd::Draw{6, 1, 0, 0});
}

namespace {

// For each video, how many halvings of its picture the processor may make for the effects: the
// first blur's of the one effect that takes it as its picture A, when nothing else of the
// frame reads the picture (another side or effect, a layer's own picture, an effect on it).
std::vector<int> halvings_for_blurs(const Scene& scene, std::uint32_t width, std::uint32_t height) {
  std::vector<int> readers(scene.videos.size(), 0), out(scene.videos.size(), 0);
  auto count = [&](const EffectInput& in) {
    if (in.tag == EffectInput::Tag::Video && in.index < readers.size()) ++readers[in.index];
  };
  auto count_layer = [&](const EffectLayer& e) {
    count(e.a);
    count(e.b);
    for (const auto& input : e.layer_inputs) count(input.second);
  };
  for (const EffectLayer& e : scene.effect_layers) count_layer(e);
  for (const EffectSource& source : scene.effect_sources) count_layer(source.effect);
  for (std::size_t k = 0; k < scene.effect_layers.size(); ++k) {
    const EffectLayer& e = scene.effect_layers[k];
    if (e.a.tag != EffectInput::Tag::Video || e.a.index >= readers.size() || readers[e.a.index] != 1)
      continue;
    const bool replaced = std::ranges::any_of(scene.effect_sources, [&](const EffectSource& s) {
      return s.attach == k && s.side == 0;
    });
    if (!replaced) out[e.a.index] = effects::EffectPass::first_blur_halvings(e, width, height);
  }
  return out;
}

}  // namespace

// The layer leaves the filtered road when its slot still shows the planes last uploaded (not
// a blend of frames), has no matte, mask or reveal, blends normally and `copy_box` allows it.
// A plain opaque layer is resampled and coloured on the processor and copied into the frame;
// any other is resampled to its box and fetched, the record telling where the box starts.
void Compositor::prepare_copy(Slot& s, Camera record, int halvings) {
  FootageCopy& c = *s.copy;
  if (!copy_footage || !s.planes || c.planes != s.planes.get() || s.matte || s.mask ||
      record.mask.x > 0 || blend_index(record.cut_offset.z) != 0 ||
      needs_full_video_shader(record))
    return;
  const auto box = copy_box(record, width_, height_, c.width, c.height);
  if (!box) return;
  Device& dev = device();
  const Nv12View source{c.luma, c.chroma, c.width, c.height};
  if (plain_colour(record) && format_ == TextureFormat::Rgba8Unorm) {
    auto covered = covered_pixels(record, width_, height_);
    if (!covered) return;
    if (halvings > 0 && *covered == CopyBox{0, 0, width_, height_}) {
      // Made small as the effect's blur would make it: the frame's pixels are never drawn.
      const Shrunk small = shrink_to_halvings(record, width_, height_, source, halvings, c.drawn_rgba);
      covered = CopyBox{0, 0, small.width, small.height};
      c.halvings = halvings;
    } else {
      resample_to_box(record, width_, height_, *covered, source, c.drawn_luma, c.drawn_chroma,
                      &c.drawn_rgba);
    }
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
    c.copy_at = *covered;
    c.road = FootageCopy::Road::Copy;
    return;
  }
  resample_to_box(record, width_, height_, *box, source, c.drawn_luma, c.drawn_chroma);
  if (!c.group || c.box_width != box->width || c.box_height != box->height) {
    const std::uint32_t usage = texture_usage::CopyDst | texture_usage::TextureBinding;
    c.y = own(dev.create_texture({.label = "drawn video y", .width = box->width,
                                  .height = box->height, .format = TextureFormat::R8Unorm,
                                  .usage = usage}));
    c.uv = own(dev.create_texture({.label = "drawn video uv", .width = box->width,
                                   .height = box->height, .format = TextureFormat::Rg8Unorm,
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

void Compositor::draw_camera_overlay(CommandList& list, std::size_t overlay_quads,
                                     bool with_picture) const {
  if (!camera_slot_.planes) return;
  if (overlay_quads > 0) {
    list.push(cmd::SetPipeline{quad_normal_});  // overlay quads are few: always the full entry
    list.push(cmd::SetBindGroup{0, globals_group_.get(), {}});
    list.push(cmd::SetVertexBuffer{0, quads_.get(), 0});
    list.push(cmd::Draw{6, std::uint32_t(std::min<std::size_t>(overlay_quads, kMaxOverlayQuads)),
                        0, kMaxQuads});
  }
  if (with_picture) draw_video(list, camera_slot_, camera_record_);
}

void Compositor::draw_effect(CommandList& list, const Scene& scene, std::uint32_t index,
                             TextureView target, Texture drawn, std::uint32_t& slot) {
  const EffectLayer& layer = scene.effect_layers[index];
  // Each picture is drawn as its own step would draw it, alone, into a picture of the frame's size.
  auto picture = [&](const EffectInput& in) -> std::optional<std::uint32_t> {
    const Slot* s = nullptr;
    Camera record;
    if (in.tag == EffectInput::Tag::Camera && camera_slot_.planes) {
      s = &camera_slot_;
      record = camera_record_;
    } else if (in.tag == EffectInput::Tag::Video && in.index < slots_.size() &&
               in.index < scene.videos.size() && slots_[in.index].planes) {
      s = &slots_[in.index];
      record = scene.videos[in.index];
    }
    if (!s) return std::nullopt;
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
        list.push(cmd::BeginRenderPass{"effect input", effects_->view(t), LoadOp::Clear, {}});
        list.push(cmd::EndRenderPass{});
      }
      list.push(cmd::CopyTextureToTexture{c->rgba.get(), effects_->texture(t), at->width,
                                          at->height, at->x, at->y});
      return t;
    }
    list.push(cmd::BeginRenderPass{"effect input", effects_->view(t), LoadOp::Clear, {}});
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
  auto with_layers = [&](effects::EffectInputs in, const EffectLayer& e) {
    for (const auto& [id, source] : e.layer_inputs)
      if (const auto t = picture(source)) {
        in.layers.emplace_back(id, *t);
        layer_pictures.push_back(*t);
      }
    return in;
  };
  effects::EffectInputs inputs = with_layers({picture(layer.a), picture(layer.b), {}}, layer);
  if (layer.a.tag == EffectInput::Tag::Video && layer.a.index < slots_.size() && inputs.a)
    if (const FootageCopy* c = slots_[layer.a.index].copy.get();
        c && c->road == FootageCopy::Road::Copy)
      inputs.a_halvings = c->halvings;
  // An effect over everything below it works on the frame as drawn so far.
  if (layer.reads_frame && !inputs.a) {
    const std::uint32_t t = effects_->acquire_texture(width_, height_);
    list.push(cmd::CopyTextureToTexture{drawn, effects_->texture(t), width_, height_});
    inputs.a = t;
  }
  // A further effect on one of the pictures takes its place; the first listed for a side wins.
  bool replaced[2] = {false, false};
  for (const EffectSource& source : scene.effect_sources) {
    if (source.attach != index || source.side > 1 || replaced[source.side]) continue;
    auto& side = source.side == 0 ? inputs.a : inputs.b;
    if (!side) continue;
    const effects::EffectInputs own = with_layers({side, std::nullopt, {}}, source.effect);
    const std::uint32_t r = effects_->render_effect(list, source.effect, own, width_, height_, slot++);
    effects_->release(*side);
    side = r;
    replaced[source.side] = true;
  }
  effects_->draw_onto(list, layer, inputs, width_, height_, slot++, target);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& side = i == 0 ? inputs.a : inputs.b;
    if (side && !replaced[i]) effects_->release(*side);
  }
  for (const std::uint32_t t : layer_pictures) effects_->release(t);
}

std::vector<std::uint8_t> Compositor::lay_top_pictures(const Scene& scene,
                                                       std::span<const DrawStep> steps,
                                                       std::span<const SpriteDraw> draws) {
  std::vector<std::uint8_t> laid(draws.size(), 0);
  laid_->drawn_last.clear();
  // Only where the topmost steps draw into the output itself, in the frame's own projection.
  const bool captures = std::ranges::any_of(scene.order, [](std::uint8_t b) {
    const auto k = SceneKind(b);
    return k == SceneKind::RampBegin || k == SceneKind::MatteBegin || k == SceneKind::BackdropRamp;
  });
  if (!lay_pictures_on_readback || pack_on_gpu || format_ != TextureFormat::Rgba8Unorm ||
      captures || !scene.ramps.empty() || scene.scene_camera > 0.5f)
    return laid;
  std::size_t first = steps.size();
  for (; first > 0; --first) {
    const DrawStep& s = steps[first - 1];
    if (s.kind != SceneKind::Sprite || s.index >= draws.size()) break;
    const SpriteDraw& d = draws[s.index];
    if (!d.skip && d.count > 0 && !d.texels.picture) break;
  }
  for (std::size_t i = first; i < steps.size(); ++i) {
    const SpriteDraw& d = draws[steps[i].index];
    if (d.skip || !d.texels.picture) continue;
    laid[steps[i].index] = 1;
    laid_->drawn_last.push_back(d.texels);
  }
  return laid;
}

namespace {

// The pixels a quad may touch (left, top, right, bottom), the whole plane when that can't be
// told (a tilt, motion blur, a number that isn't finite).
std::array<float, 4> quad_reach(const Shape& q) {
  constexpr std::array<float, 4> everywhere{-3.4e38f, -3.4e38f, 3.4e38f, 3.4e38f};
  if (q.fx.z != 0 || q.fx.w != 0 || q.motion.x != 0 || q.motion.y != 0 || q.motion.z != 0 ||
      q.motion.w != 0)
    return everywhere;
  const float cx = q.rect.x + q.rect.z / 2, cy = q.rect.y + q.rect.w / 2;
  float hx = std::fabs(q.rect.z) / 2, hy = std::fabs(q.rect.w) / 2;
  if (q.shape.w != 0) hx = hy = std::hypot(hx, hy);
  // Strokes, soft edges and the sampler's reach around the box.
  const float grow = 4 + 2 * std::fabs(q.shape.z) + 3 * std::fabs(q.fx.y);
  const std::array<float, 4> out{cx - hx - grow, cy - hy - grow, cx + hx + grow, cy + hy + grow};
  for (const float v : out)
    if (!std::isfinite(v)) return everywhere;
  return out;
}

// The pixels of the frame a laid picture covers; none when it covers none.
std::optional<CopyBox> laid_box(const LaidPicture& p, std::uint32_t width, std::uint32_t height) {
  if (!p.picture) return std::nullopt;
  const std::int64_t x0 = std::max<std::int64_t>(p.x, 0), y0 = std::max<std::int64_t>(p.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(p.x) + p.picture->width, width);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(p.y) + p.picture->height, height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return CopyBox{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0), std::uint32_t(y1 - y0)};
}

bool meets(const std::array<float, 4>& reach, const CopyBox& box) {
  return reach[0] < float(box.x + box.width) && reach[2] > float(box.x) &&
         reach[1] < float(box.y + box.height) && reach[3] > float(box.y);
}

}  // namespace

std::vector<std::uint8_t> Compositor::lay_footage(const Scene& scene, std::span<const DrawStep> steps,
                                                  std::span<const SpriteDraw> draws,
                                                  std::span<const std::uint8_t> laid) {
  std::vector<std::uint8_t> out(scene.videos.size(), 0);
  // Only where every step draws into the output in the frame's own projection, nothing reads
  // the frame drawn so far, and the footage is all copied in.
  if (!lay_pictures_on_readback || pack_on_gpu || format_ != TextureFormat::Rgba8Unorm ||
      !scene.ramps.empty() || scene.scene_camera > 0.5f || !scene.effect_layers.empty() ||
      !scene.effect_sources.empty() || scene.backdrop_video == 1)
    return out;
  bool any = false;
  for (const DrawStep& step : steps) {
    switch (step.kind) {
      case SceneKind::Quad:
      case SceneKind::Sprite: break;
      case SceneKind::Video: {
        const FootageCopy* c = step.index < slots_.size() && slots_[step.index].planes
                                   ? slots_[step.index].copy.get()
                                   : nullptr;
        if (!c || c->road != FootageCopy::Road::Copy || c->halvings != 0) return out;
        any = true;
        break;
      }
      default: return out;
    }
  }
  if (!any) return out;
  std::vector<LaidPicture> footage;
  std::vector<std::shared_ptr<sprite::Picture>> chosen;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].kind != SceneKind::Video) continue;
    const FootageCopy& c = *slots_[steps[i].index].copy;
    // Nothing drawn after it may touch its box: laid sprites and footage go on after it.
    for (std::size_t j = i + 1; j < steps.size(); ++j) {
      const DrawStep& s = steps[j];
      if (s.kind == SceneKind::Sprite) {
        if (s.index >= draws.size() || s.index >= laid.size()) return std::vector<std::uint8_t>(out.size(), 0);
        const SpriteDraw& d = draws[s.index];
        if (laid[s.index] || d.skip || d.count == 0) continue;
        if (d.skinned || meets(d.reach, c.copy_at)) return std::vector<std::uint8_t>(out.size(), 0);
      } else if (s.kind == SceneKind::Quad) {
        const std::uint32_t end = std::min<std::uint32_t>(s.end, std::uint32_t(scene.quads.size()));
        for (std::uint32_t k = s.index; k < end; ++k)
          if (meets(quad_reach(scene.quads[k]), c.copy_at)) return std::vector<std::uint8_t>(out.size(), 0);
      }
    }
    out[steps[i].index] = 1;
    // A picture nothing else holds any more carries this frame's pixels.
    auto& pool = laid_->footage_pictures;
    auto free = std::ranges::find_if(pool, [](const auto& p) { return p.use_count() == 1; });
    if (free == pool.end()) free = pool.insert(pool.end(), std::make_shared<sprite::Picture>());
    chosen.push_back(*free);
    // Copied in as its pixels, opaque (alpha 255 throughout, as `resample_to_box` colours them).
    footage.push_back(LaidPicture{*free, std::int32_t(c.copy_at.x), std::int32_t(c.copy_at.y), true});
  }
  // The pixels move into the pictures only once every layer is known to be laid.
  std::size_t n = 0;
  for (const DrawStep& step : steps) {
    if (step.kind != SceneKind::Video) continue;
    FootageCopy& c = *slots_[step.index].copy;
    sprite::Picture& picture = *chosen[n++];
    picture.width = c.copy_at.width;
    picture.height = c.copy_at.height;
    std::swap(picture.pixels, c.drawn_rgba);
    c.rgba_pending = false;
  }
  laid_->drawn_last.insert(laid_->drawn_last.begin(), footage.begin(), footage.end());
  return out;
}

std::size_t Compositor::footage_laid_on_readback() const {
  return std::size_t(std::ranges::count(laid_->footage, std::uint8_t{1}));
}
std::size_t Compositor::pictures_laid_on_readback() const {
  return laid_->drawn_last.size() - footage_laid_on_readback();
}
std::uint64_t Compositor::frames_made_over_layers() const { return laid_->made_over; }

void Compositor::composite(const Scene& scene, const Camera* camera) {
  Device& dev = device();
  const float w = float(width_), h = float(height_);

  Globals globals;
  const std::size_t lights = std::min<std::size_t>(scene.lights.size(), 8);
  globals.size = {w, h, scene.focal, scene.scene_camera};
  globals.info = {float(lights), scene.ambient, float(motion_taps), 0};
  std::copy_n(scene.lights.begin(), lights, globals.lights.begin());
  dev.write_buffer(globals_.get(), 0, bytes_of(globals));

  // Tables named this frame are uploaded once and kept while frames keep naming them; a name
  // that cannot be had draws its layer without a table (amount 0).
  luts_->advance();
  auto table = [&](const std::optional<std::string>& name) -> std::uint32_t {
    return name && luts_->ensure(*name) ? luts_->points(*name) : 0;
  };
  const bool overlay_on = camera != nullptr && !scene.no_camera_overlay;
  if (camera) {
    Camera c = *camera;
    c.out.x = w;
    c.out.y = h;
    const std::uint32_t points = table(camera_slot_.lut);
    camera_slot_.lut_group = points ? luts_->group(*camera_slot_.lut) : BindGroup{};
    c.tone.y = points ? c.tone.y : 0;
    c.tone.z = points ? float(points) : c.tone.z;
    dev.write_buffer(camera_slot_.camera.get(), 0, bytes_of(c));
    camera_record_ = c;
    camera_record_.cut_offset.z = 0;  // the camera picture draws normally
  }
  auto layer_record = [&](Camera c, Slot& s) {
    c.out.x = w;
    c.out.y = h;
    c.focus.w = scene.focal;
    c.tone.w = scene.scene_camera;
    c.cut_offset.w = float(motion_taps);
    const std::uint32_t points = table(s.lut);
    s.lut_group = points ? luts_->group(*s.lut) : BindGroup{};
    c.tone.y = points ? c.tone.y : 0;
    c.tone.z = points ? float(points) : c.tone.z;
    return c;
  };
  for (std::size_t i = 0; i < scene.videos.size(); ++i) {
    Slot& s = slot(PlaneTarget::video(std::uint32_t(i)));
    dev.write_buffer(s.camera.get(), 0, bytes_of(layer_record(scene.videos[i], s)));
  }
  // Colour layers past the sixteenth are left undrawn.
  const std::size_t color_count =
      std::min<std::size_t>(scene.color_layers.size(), ColorLayerPass::kSlots);
  std::vector<BindGroup> color_luts(color_count);
  for (std::size_t i = 0; i < color_count; ++i) {
    const ColorLayer& item = scene.color_layers[i];
    const std::uint32_t points = table(item.lut);
    color_luts[i] = points ? luts_->group(*item.lut) : luts_->placeholder();
    color_layers_->prepare(std::uint32_t(i), item, points ? item.lut_amount : 0.0f, points);
  }

  const std::size_t quad_count = std::min<std::size_t>(scene.quads.size(), kMaxQuads);
  if (quad_count > 0)
    dev.write_buffer(quads_.get(), 0, std::as_bytes(std::span(scene.quads).first(quad_count)));
  const std::size_t overlay_count =
      std::min<std::size_t>(scene.overlay_quads.size(), kMaxOverlayQuads);
  if (overlay_count > 0)
    dev.write_buffer(quads_.get(), std::uint64_t(kMaxQuads) * sizeof(Shape),
                     std::as_bytes(std::span(scene.overlay_quads).first(overlay_count)));

  const auto steps = draw_steps(scene);
  const auto sprite_draws = sprites_->prepare(scene.sprites, luts_.get());
  const std::vector<std::uint8_t> laid = lay_top_pictures(scene, steps, sprite_draws);

  // A backdrop video is drawn first from slot 255: at full size straight into the frame, or,
  // blurred, small into the backdrop blur picture that the backdrop pass stretches over it.
  const Slot* backdrop = nullptr;
  std::optional<Camera> small_backdrop;
  if (scene.backdrop_video == 1 && !transparent && slots_.size() > kBackdropSlot &&
      slots_[kBackdropSlot].planes) {
    Camera record = layer_record(scene.backdrop_camera, slots_[kBackdropSlot]);
    const std::uint32_t k = backdrop_video_reduction(scene.backdrop_camera.fx.y);
    if (k >= 2) {
      const auto [rw, rh] = backdrop_reduced_size(width_, height_, k);
      record.out.x = float(rw);
      record.out.y = float(rh);
      record.fx.y = std::max(scene.backdrop_camera.fx.y, 0.0f) / float(k);
      record.tone.y = 0;
      record.cut_offset.z = 0;
      small_backdrop = record;
    }
    dev.write_buffer(slots_[kBackdropSlot].camera.get(), 0, bytes_of(record));
    backdrop = &slots_[kBackdropSlot];
  }

  // Pictures an effect takes are drawn by the effect, not by their own steps.
  std::vector<std::uint8_t> video_taken(scene.videos.size(), 0);
  bool camera_taken = false;
  if (!scene.effect_layers.empty() && !effects_ && !effects_failed_) {
    auto pass = effects::EffectPass::create(dev, format_, luts_->layout(), luts_->placeholder());
    if (pass) {
      effects_ = std::move(*pass);
    } else {
      effects_failed_ = true;
      log_line("effects are not drawn: " + pass.error());
    }
  }
  if (effects_)
    for (const EffectLayer& e : scene.effect_layers)
      for (const EffectInput& in : {e.a, e.b}) {
        if (in.tag == EffectInput::Tag::Camera) camera_taken = true;
        if (in.tag == EffectInput::Tag::Video && in.index < video_taken.size())
          video_taken[in.index] = 1;
      }
  std::uint32_t effect_slot = 0;
  // Every other slot's planes are written. In a frame with effects, footage an effect takes
  // may be resampled on the processor as a plain layer is (the effect lays it, so its own blend
  // is not used); all other footage is drawn filtered: an effect reads the pictures of layers of
  // its own besides the ones it takes.
  const std::vector<int> halvings =
      effects_ && shrink_footage_for_blur ? halvings_for_blurs(scene, width_, height_) : std::vector<int>{};
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].copy) {
      slots_[i].copy->road = FootageCopy::Road::Filtered;
      slots_[i].copy->halvings = 0;
      if (i < scene.videos.size() && (scene.effect_layers.empty() || video_taken[i])) {
        Camera record = layer_record(scene.videos[i], slots_[i]);
        if (video_taken[i]) record.cut_offset.z = 0;
        prepare_copy(slots_[i], record, i < halvings.size() ? halvings[i] : 0);
      }
      if (slots_[i].copy->road == FootageCopy::Road::Filtered) write_planes(slots_[i]);
    }
  // Footage laid over the read-back is not drawn; a frame whose layers are the ones drawn last
  // is not drawn at all, its read-back made from their kept copy.
  laid_->footage = camera ? std::vector<std::uint8_t>(scene.videos.size(), 0)
                          : lay_footage(scene, steps, sprite_draws, laid);
  for (Slot& s : slots_)
    if (s.copy && s.copy->rgba_pending) {
      s.copy->rgba_pending = false;
      dev.write_texture(s.copy->rgba.get(), std::as_bytes(std::span(s.copy->drawn_rgba)),
                        s.copy->copy_at.width * 4, s.copy->copy_at.width, s.copy->copy_at.height);
    }
  {
    const bool same_layers = std::exchange(same_layers_as_last, false);
    std::vector<CopyBox> boxes;
    for (std::size_t i = 0; i < laid_->footage.size(); ++i)
      if (laid_->footage[i]) boxes.push_back(slots_[i].copy->copy_at);
    laid_->over_base = false;
    if (boxes.empty()) {
      laid_->drawn = 0;
    } else if (same_layers && laid_->drawn != 0 && boxes == laid_->drawn_boxes) {
      laid_->over_base = true;
      ++laid_->made_over;
      return;
    } else {
      laid_->drawn = ++laid_->made;
      laid_->drawn_boxes = std::move(boxes);
    }
  }

  if (!scene.ramps.empty()) ramps_->prepare(scene, sprite_draws, width_, height_);
  privacy_->write_shapes(scene.privacy_shapes);

  CommandList list;
  // Drawing goes into the ramp layer while a ramp capture is open, else into the track matte
  // while a matte capture is open, else into the output.
  enum class Target { Output, Ramp, Matte } target = Target::Output;
  bool ramp_open = false, matte_open = false;
  auto target_texture = [&] {
    return target == Target::Ramp    ? ramps_->layer()
           : target == Target::Matte ? ramps_->matte()
                                     : output_.get();
  };
  auto target_view = [&] {
    return target == Target::Ramp    ? ramps_->layer_target()
           : target == Target::Matte ? ramps_->matte_target()
                                     : output_view_.get();
  };
  auto resume = [&](const char* label) {
    list.push(cmd::BeginRenderPass{label, target_view(), LoadOp::Load, {}});
  };
  // Ends the pass and copies what the current target holds for a layer that reads it.
  auto copy_frame = [&] {
    if (!frame_copy_)
      frame_copy_ = own(dev.create_texture({.label = "privacy scratch",
                                            .width = width_,
                                            .height = height_,
                                            .format = format_,
                                            .usage = texture_usage::CopyDst |
                                                     texture_usage::TextureBinding}));
    list.push(cmd::EndRenderPass{});
    list.push(cmd::CopyTextureToTexture{target_texture(), frame_copy_.get(), width_, height_});
  };
  auto put_back = [&](std::uint32_t ramp) {
    list.push(cmd::EndRenderPass{});
    ramps_->record_mips(list, ramp);
    target = matte_open ? Target::Matte : Target::Output;
    resume("blur ramp");
    ramps_->draw(list, ramp);
  };
  // A see-through output keeps no backdrop behind its layers.
  std::optional<BackdropPaint> paint;
  if (scene.backdrop)
    paint = scene.backdrop->paint;
  else if (preview && scene.opacity_set && scene.opacity < 1)
    paint = paint::Checker{scene.canvas_color(), scene.opacity};
  const bool backdrop_paint = !transparent && backdrop_->prepare(paint, width_, height_);
  if (backdrop_paint) backdrop_->encode_pattern(list);
  // The camera-blur backdrop: the recording itself, small, darkened and soft.
  const auto* camera_blur =
      scene.backdrop ? std::get_if<paint::Blur>(&scene.backdrop->paint) : nullptr;
  bool blurred_backdrop = false;
  if (!backdrop_paint && !transparent && (small_backdrop || (camera_blur && overlay_on && camera_slot_.planes))) {
    if (!backdrop_blur_) backdrop_blur_ = std::make_unique<BackdropBlur>(dev);
    BackdropBlur::VideoDraw d{{}, {}, white_.bind_group.get(), luts_->placeholder(),
                              white_.bind_group.get()};
    if (small_backdrop) {
      const auto [rw, rh] = backdrop_reduced_size(width_, height_,
                                                  backdrop_video_reduction(scene.backdrop_camera.fx.y));
      backdrop_blur_->ensure(*backdrop_, format_, rw, rh);
      d.pipeline = needs_full_video_shader(*small_backdrop) ? video_normal_ : video_plain_normal_;
      d.video = slots_[kBackdropSlot].planes->bind_group.get();
    } else {
      const auto [rw, rh] = backdrop_reduced_size(width_, height_, 8);
      backdrop_blur_->ensure(*backdrop_, format_, rw, rh);
      const auto& planes = camera_slot_.planes;
      const Camera record = camera_blur_record(planes->width, planes->height,
                                               std::uint32_t(std::lround(std::max(camera_record_.out.w, 0.0f))),
                                               rw, rh, camera_blur->amount);
      d.pipeline = needs_full_video_shader(record) ? video_normal_ : video_plain_normal_;
      d.video = backdrop_blur_->own_record(video_layout_.get(), sampler_.get(), planes, record);
    }
    backdrop_blur_->record(list, d);
    backdrop_->show(backdrop_blur_->view_group(), width_, height_);
    blurred_backdrop = true;
  }
  list.push(cmd::BeginRenderPass{"composite", output_view_.get(), LoadOp::Clear,
                                 clear_color(scene, transparent)});
  // What lies under every layer: drawn first, and again under a text matte.
  auto draw_base = [&] {
    if (backdrop_paint || blurred_backdrop) backdrop_->draw(list);
    if (backdrop && !small_backdrop) {
      Camera normal = scene.backdrop_camera;
      normal.cut_offset.z = 0;
      draw_video(list, *backdrop, normal);
    }
  };
  draw_base();
  const bool has_overlay_step =
      std::ranges::find(scene.order, std::uint8_t(SceneKind::CameraOverlay)) != scene.order.end();
  if (overlay_on && !has_overlay_step) draw_camera_overlay(list, overlay_count, !camera_taken);

  for (const DrawStep& step : steps) {
    switch (step.kind) {
      case SceneKind::Quad: {
        const std::uint32_t end = std::min(step.end, kMaxQuads);
        if (step.index >= end) break;
        const int mode = blend_index(scene.blend_of(step.index));
        const bool full = std::any_of(scene.quads.begin() + step.index,
                                      scene.quads.begin() + end, needs_full_quad_shader);
        const bool bodies = std::any_of(scene.quads.begin() + step.index,
                                        scene.quads.begin() + end, is_device_body);
        const auto& blend = full ? quad_blend_ : quad_plain_blend_;
        list.push(cmd::SetPipeline{mode     ? blend[mode - 1]
                                   : full   ? quad_normal_
                                   : bodies ? quad_plain_normal_
                                            : quad_flat_normal_});
        list.push(cmd::SetBindGroup{0, globals_group_.get(), {}});
        list.push(cmd::SetVertexBuffer{0, quads_.get(), 0});
        list.push(cmd::Draw{6, end - step.index, 0, step.index});
        break;
      }
      case SceneKind::Video:
        if (step.index < video_taken.size() && video_taken[step.index]) break;
        if (step.index >= slots_.size() || !slots_[step.index].planes) break;
        if (step.index < laid_->footage.size() && laid_->footage[step.index]) break;
        if (const FootageCopy* c = slots_[step.index].copy.get();
            c && c->road == FootageCopy::Road::Copy && target == Target::Output) {
          // The layer's own pixels, opaque: copied in place of drawing them over.
          list.push(cmd::EndRenderPass{});
          list.push(cmd::CopyTextureToTexture{c->rgba.get(), output_.get(), c->copy_at.width,
                                              c->copy_at.height, c->copy_at.x, c->copy_at.y});
          resume("after footage");
        } else if (c && c->road == FootageCopy::Road::Fetch) {
          draw_copy(list, *c);
        } else {
          write_planes(slots_[step.index]);
          draw_video(list, slots_[step.index], scene.videos[step.index]);
        }
        break;
      case SceneKind::CameraOverlay:
        if (overlay_on) draw_camera_overlay(list, overlay_count, !camera_taken);
        break;
      case SceneKind::EffectLayer:
        if (!effects_ || step.index >= scene.effect_layers.size()) break;
        list.push(cmd::EndRenderPass{});
        draw_effect(list, scene, step.index, target_view(), target_texture(), effect_slot);
        resume("composite");
        break;
      case SceneKind::Sprite:
        if (step.index >= laid.size() || !laid[step.index])
          sprites_->draw_layer(list, sprite_draws, step.index);
        break;
      case SceneKind::SpriteOverFrame: {
        // A text matte: the frame so far shows only through the text, over the base.
        if (step.index >= sprite_draws.size() || sprite_draws[step.index].skip) break;
        copy_frame();
        sprites_->bind_behind(frame_copy_.get(), globals_.get());
        const bool output = target == Target::Output;
        list.push(cmd::BeginRenderPass{"text matte", target_view(), LoadOp::Clear,
                                       output ? clear_color(scene, transparent) : gpu::Color{}});
        if (output) draw_base();
        sprites_->draw_layer(list, sprite_draws, step.index, true);
        break;
      }
      case SceneKind::Privacy:
        if (step.index >= PrivacyPass::kMaxShapes) break;
        copy_frame();
        privacy_->bind_frame(frame_copy_.get(), globals_.get(), sampler_.get());
        resume("privacy");
        privacy_->draw_shape(list, step.index);
        break;
      case SceneKind::ColorLayer: {
        if (step.index >= color_count) break;
        copy_frame();
        color_layers_->bind_frame(frame_copy_.get(), width_, height_, sampler_.get());
        resume("color layer");
        color_layers_->draw(list, step.index, color_luts[step.index]);
        break;
      }
      case SceneKind::RampBegin:
        if (ramp_open || step.index >= kMaxRamps || !ramps_->layer()) break;
        list.push(cmd::EndRenderPass{});
        ramp_open = true;
        target = Target::Ramp;
        list.push(cmd::BeginRenderPass{"blur ramp layer", target_view(), LoadOp::Clear, {}});
        break;
      case SceneKind::RampEnd:
        if (!ramp_open) break;
        ramp_open = false;
        put_back(step.index);
        break;
      case SceneKind::BackdropRamp:
        if (ramp_open || matte_open || step.index >= kMaxRamps || !ramps_->layer()) break;
        list.push(cmd::EndRenderPass{});
        list.push(cmd::CopyTextureToTexture{output_.get(), ramps_->layer(), width_, height_});
        resume("composite");  // put_back ends it again
        put_back(step.index);
        break;
      case SceneKind::MatteBegin:
        if (ramp_open || !ramps_->matte()) break;
        list.push(cmd::EndRenderPass{});
        target = Target::Matte;
        // Each capture starts from an empty matte.
        list.push(cmd::BeginRenderPass{"track matte", target_view(), LoadOp::Clear, {}});
        matte_open = true;
        break;
      case SceneKind::MatteEnd:
        if (!matte_open || ramp_open) break;
        matte_open = false;
        list.push(cmd::EndRenderPass{});
        target = Target::Output;
        resume("composite");
        break;
      default:
        // Sprites, privacy, colour and effect layers, ramps and mattes have passes of their
        // own that are not part of this compositor: they stay in the scene, undrawn.
        break;
    }
  }
  list.push(cmd::EndRenderPass{});
  if (effects_) effects_->upload();
  last_submission_ = dev.submit(list);
  if (effects_) effects_->end_frame();
}

std::expected<void, std::string> Compositor::read_rgba(std::vector<std::uint8_t>& out) {
  return read_rgba(queue_readback(), out);
}

std::expected<void, std::string> Compositor::read_rgba(const OutputReadback& ticket,
                                                       std::vector<std::uint8_t>& out) {
  auto mapped = map_output(ticket);
  if (!mapped) return std::unexpected(mapped.error());
  const std::size_t row = std::size_t(width_) * 4;
  out.resize(row * height_);
  for (std::uint32_t r = 0; r < height_; ++r)
    std::memcpy(out.data() + r * row, mapped->data() + std::size_t(r) * rgba_pitch_, row);
  release_output(ticket);
  auto& laid = laid_->queued[ticket.buffer % kReadbacksInFlight];
  lay_pictures(laid, out.data(), row, width_, height_);
  laid.clear();
  unpremultiply_rgba(out);
  return {};
}

Compositor::OutputReadback Compositor::queue_readback() {
  Device& dev = device();
  const std::uint32_t k = next_readback_++ % kReadbacksInFlight;
  if (!rgba_readbacks_[k]) {
    rgba_pitch_ = padded_row_bytes(width_, 4);
    rgba_readbacks_[k] = own(dev.create_buffer({"rgba readback", std::uint64_t(rgba_pitch_) * height_,
                                                buffer_usage::MapRead | buffer_usage::CopyDst}));
  }
  laid_->queued[k] = laid_->drawn_last;
  if (laid_->over_base) return {k, 0, laid_->drawn, true};
  CommandList list;
  list.push(cmd::CopyTextureToBuffer{output_.get(), 0, rgba_readbacks_[k].get(), 0, rgba_pitch_,
                                     width_, height_});
  last_submission_ = dev.submit(list);
  return {k, last_submission_, laid_->drawn, false};
}

void Compositor::release_output(const OutputReadback& ticket) {
  if (!ticket.from_base) device().unmap(rgba_readbacks_[ticket.buffer % kReadbacksInFlight].get());
}

std::expected<std::span<const std::byte>, std::string> Compositor::map_output(
    const OutputReadback& ticket) {
  const std::size_t whole = std::size_t(rgba_pitch_) * height_;
  if (ticket.from_base) {
    // Frames are read in the order they were made: the base's own read-back came before.
    if (laid_->kept != ticket.base || laid_->kept_rows.size() != whole)
      return std::unexpected(std::string("the layers the frame was made over were not read back"));
    return std::as_bytes(std::span(laid_->kept_rows));
  }
  Device& dev = device();
  const gpu::Buffer buffer = rgba_readbacks_[ticket.buffer % kReadbacksInFlight].get();
  auto mapped = dev.map_read(buffer, ticket.submission, gpu::kReadbackWaitMs);
  if (!mapped) return std::unexpected(mapped.error());
  if (mapped->size() < std::size_t(rgba_pitch_) * (height_ - 1) + std::size_t(width_) * 4) {
    dev.unmap(buffer);
    return std::unexpected(std::string("the picture is larger than its readback buffer"));
  }
  if (ticket.base != 0) {
    // The layers without their footage: kept for the frames made over them.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(mapped->data());
    laid_->kept_rows.assign(bytes, bytes + std::min(mapped->size(), whole));
    laid_->kept_rows.resize(whole);
    laid_->kept = ticket.base;
  }
  return mapped;
}

namespace {

bool whole_picture(const LaidPicture& p) {
  return p.picture && p.picture->pixels.size() >= std::size_t(p.picture->width) * p.picture->height * 4;
}

// Whether laying the picture writes every pixel of the box: an opaque picture laid over all of it.
bool lays_over_all_of(const LaidPicture& p, const CopyBox& box, std::uint32_t width, std::uint32_t height) {
  if (!p.opaque || !whole_picture(p)) return false;
  const auto at = laid_box(p, width, height);
  return at && at->x <= box.x && at->y <= box.y && at->x + at->width >= box.x + box.width &&
         at->y + at->height >= box.y + box.height;
}

// The box moved out to the chroma blocks its pixels fall in.
CopyBox blocks_of(const CopyBox& b) {
  const std::uint32_t x = b.x & ~1u, y = b.y & ~1u;
  return {x, y, ((b.x + b.width + 1) & ~1u) - x, ((b.y + b.height + 1) & ~1u) - y};
}

bool overlap(const CopyBox& a, const CopyBox& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Which of a frame's laid pictures its planes can be packed from straight: an opaque one on
// whole chroma blocks whose blocks no other laid picture's meet. Each of its pixels is then
// its texel, and each block it touches is of its texels alone.
std::vector<std::uint8_t> packed_straight(std::span<const LaidPicture> laid, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> straight(laid.size(), 0);
  if (width < 2 || height < 2) return straight;
  std::vector<std::optional<CopyBox>> boxes;
  for (const LaidPicture& p : laid) boxes.push_back(laid_box(p, width, height));
  for (std::size_t i = 0; i < laid.size(); ++i) {
    const auto& b = boxes[i];
    if (!b || !laid[i].opaque || !whole_picture(laid[i]) || b->x % 2 || b->y % 2) continue;
    const std::uint32_t right = b->x + b->width, bottom = b->y + b->height;
    if ((right % 2 && right != width) || (bottom % 2 && bottom != height)) continue;
    bool alone = true;
    for (std::size_t j = 0; j < laid.size() && alone; ++j)
      alone = j == i || !boxes[j] || !overlap(blocks_of(*boxes[j]), *b);
    straight[i] = alone;
  }
  return straight;
}

// The planes of the picture's box packed straight from its texels.
void pack_straight(const LaidPicture& p, std::uint32_t width, std::uint32_t height, Nv12Frame& frame) {
  const auto box = laid_box(p, width, height);
  const sprite::Picture& pic = *p.picture;
  const std::size_t row = std::size_t(pic.width) * 4;
  const PlaneRows texels{pic.pixels.data() + std::size_t(box->y - p.y) * row + std::size_t(box->x - p.x) * 4, row, box->x,
                         box->y};
  pack_nv12_area(texels, width, height, {box->x, box->y, box->width, box->height}, frame.luma.data(),
                 frame.chroma.data());
}

}  // namespace

std::expected<void, std::string> Compositor::pack_nv12(const OutputReadback& ticket, Nv12Frame& frame) {
  auto mapped = map_output(ticket);
  if (!mapped) return std::unexpected(mapped.error());
  const auto* rows = reinterpret_cast<const std::uint8_t*>(mapped->data());
  auto& laid = laid_->queued[ticket.buffer % kReadbacksInFlight];
  if (laid.empty()) {
    pack_nv12_rows(rows, rgba_pitch_, width_, height_, frame.luma, frame.chroma);
    release_output(ticket);
  } else {
    // Over kept layers, the planes are the layers' own but where pictures are laid: the
    // layers are packed once, and each frame packs only its pictures' boxes, some straight
    // from their texels, the rest laid over a copy of the rows first.
    const bool over_layers = ticket.base != 0;
    const std::vector<std::uint8_t> straight =
        over_layers ? packed_straight(laid, width_, height_) : std::vector<std::uint8_t>(laid.size(), 0);
    std::vector<LaidPicture> over_rows;
    for (std::size_t i = 0; i < laid.size(); ++i)
      if (!straight[i]) over_rows.push_back(laid[i]);
    laid_->copy_rows(ticket, rows, mapped->size(), over_rows, rgba_pitch_, width_, height_);
    if (over_layers && laid_->packed_base != ticket.base) {
      pack_nv12_rows(rows, rgba_pitch_, width_, height_, laid_->base_luma, laid_->base_chroma);
      laid_->packed_base = ticket.base;
    }
    release_output(ticket);
    lay_pictures(over_rows, laid_->rows.data(), rgba_pitch_, width_, height_);
    laid_->rows_laid.clear();
    for (const LaidPicture& p : over_rows)
      if (const auto box = laid_box(p, width_, height_)) laid_->rows_laid.push_back(*box);
    if (over_layers) {
      frame.luma = laid_->base_luma;
      frame.chroma = laid_->base_chroma;
      const PlaneRows laid_rows{laid_->rows.data(), rgba_pitch_};
      for (const CopyBox& b : laid_->rows_laid)
        pack_nv12_area(laid_rows, width_, height_, {b.x, b.y, b.width, b.height}, frame.luma.data(), frame.chroma.data());
      for (std::size_t i = 0; i < laid.size(); ++i)
        if (straight[i]) pack_straight(laid[i], width_, height_, frame);
    } else {
      pack_nv12_rows(laid_->rows.data(), rgba_pitch_, width_, height_, frame.luma, frame.chroma);
    }
    laid.clear();
  }
  frame.width = width_;
  frame.height = height_;
  return {};
}

void Compositor::LaidFrames::copy_rows(const OutputReadback& ticket, const std::uint8_t* read, std::size_t size,
                                       std::span<const LaidPicture> laying, std::uint32_t pitch,
                                       std::uint32_t width, std::uint32_t height) {
  // The read-back buffer is only read. A copy of the same kept layers has only the last
  // frame's laid pictures put back, where the pictures laid next don't cover them.
  const std::size_t whole = std::size_t(pitch) * height;
  if (ticket.from_base && rows_base == ticket.base && rows.size() == whole) {
    for (const CopyBox& b : rows_laid) {
      if (std::ranges::any_of(laying, [&](const LaidPicture& p) { return lays_over_all_of(p, b, width, height); }))
        continue;
      for (std::uint32_t y = b.y; y < b.y + b.height; ++y) {
        const std::size_t at = std::size_t(y) * pitch + std::size_t(b.x) * 4;
        std::memcpy(rows.data() + at, read + at, std::size_t(b.width) * 4);
      }
    }
  } else {
    rows.assign(read, read + std::min(size, whole));
    rows.resize(whole);
  }
  rows_base = ticket.base;
}

std::expected<void, std::string> Compositor::pack_nv12(Nv12Frame& frame) {
  Device& dev = device();
  if (!pack_on_gpu || !laid_->drawn_last.empty()) return pack_nv12(queue_readback(), frame);
  CommandList list;
  pack_y_->record(list);
  pack_uv_->record(list);
  last_submission_ = dev.submit(list);
  if (auto r = read_plane(dev, pack_y_->readable(), frame.luma, last_submission_); !r) return r;
  if (auto r = read_plane(dev, pack_uv_->readable(), frame.chroma, last_submission_); !r)
    return r;
  frame.width = width_;
  frame.height = height_;
  return {};
}

std::expected<void, std::string> Compositor::pack_yuva(YuvaFrame& frame) {
  Device& dev = device();
  if (!pack_on_gpu || !laid_->drawn_last.empty()) {
    // The straight read-back converted as the see-through writer converts RGBA.
    if (auto read = read_rgba(straight_); !read) return read;
    const std::uint32_t cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
    frame.luma.resize(std::size_t(width_) * height_);
    frame.alpha.resize(std::size_t(width_) * height_);
    frame.chroma.resize(std::size_t(cw) * ch * 2);
    std::vector<std::uint8_t> u(std::size_t(cw) * ch), v(std::size_t(cw) * ch);
    encode::alpha::rgba_to_yuva(straight_.data(), width_, height_,
                                encode::alpha::YuvaPlanes{frame.luma.data(), width_, u.data(), cw,
                                                          v.data(), cw, frame.alpha.data(), width_});
    for (std::size_t i = 0; i < u.size(); ++i) {
      frame.chroma[2 * i] = u[i];
      frame.chroma[2 * i + 1] = v[i];
    }
    frame.width = width_;
    frame.height = height_;
    return {};
  }
  if (!pack_ya_) {
    auto ya = PackPlane::create(dev, pack_module_.get(), pack_layout_.get(), output_view_.get(),
                                sampler_.get(), "pack_ya", width_, height_,
                                TextureFormat::Rg8Unorm, 2);
    if (!ya) return std::unexpected(ya.error());
    pipelines_.push_back(own(ya->pipeline));
    auto uva = PackPlane::create(dev, pack_module_.get(), pack_layout_.get(), output_view_.get(),
                                 sampler_.get(), "pack_uva", std::max(width_ / 2, 1u),
                                 std::max(height_ / 2, 1u), TextureFormat::Rg8Unorm, 2);
    if (!uva) return std::unexpected(uva.error());
    pipelines_.push_back(own(uva->pipeline));
    pack_ya_ = std::move(*ya);
    pack_uva_ = std::move(*uva);
  }
  CommandList list;
  pack_ya_->record(list);
  pack_uva_->record(list);
  last_submission_ = dev.submit(list);
  if (auto r = read_plane_pair(dev, pack_ya_->readable(), frame.luma, frame.alpha, last_submission_); !r)
    return r;
  if (auto r = read_plane(dev, pack_uva_->readable(), frame.chroma, last_submission_); !r) return r;
  frame.width = width_;
  frame.height = height_;
  return {};
}

}  // namespace qm_engine::compositor
