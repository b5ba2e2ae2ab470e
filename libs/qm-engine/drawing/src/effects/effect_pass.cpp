/*
 * Turns clip effects into GPU passes and lays the results on a target. After create has built the
 * shared pipelines, render_effect makes room for the pass records, walks the layer stack, applies
 * the fade and the cover, and keeps the result in a slot; draw_onto adds the step onto the target.
 * Passes share a list of records, pooled textures named by index, and caches of pipelines built on
 * first use. Recording only fills the command list and the records, so upload has to run before
 * the commands execute, and end_frame, which clears the records, after that.
 */
#include "qm/engine/effects/effect_pass.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "effects/effect_parts.hpp"
#include "qm/core/model/clip_effect/effect_context.hpp"
#include "qm/engine/compositor/color_layer.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/wgsl/shader_layer.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::effects {

using namespace qm_engine::gpu;

namespace {

// The blend for premultiplied colour: a source of 0.25 at alpha 0.5 over 0.8 gives 0.25 + 0.8 *
// 0.5 = 0.65.
constexpr BlendComponent kOver{BlendFactor::One, BlendFactor::OneMinusSrcAlpha,
                               BlendOperation::Add};
constexpr BlendState kNormal{kOver, kOver};
// Colour is summed, but alpha still follows the over rule, so coverage does not add up past 1.
constexpr BlendState kAdd{{BlendFactor::One, BlendFactor::One, BlendOperation::Add}, kOver};
// Source plus target times one minus source: 0.5 over 0.5 gives 0.75.
constexpr BlendState kScreen{{BlendFactor::One, BlendFactor::OneMinusSrc, BlendOperation::Add},
                             kOver};

// An allowance of passes for a stack, made before any is recorded: 24 for each filter, on or off,
// and 8 for each layer, groups included, so a layer with two filters counts 56. record_pass drops
// what does not fit, so a filter that comes to need more passes needs a larger number here.
std::size_t count_records(const std::vector<eg::EffectGraphLayer>& layers) {
  std::size_t n = 0;
  for (const auto& l : layers) {
    n += 24 * l.filters.size() + 8;
    if (const auto* g = std::get_if<eg::LayerKind::Group>(&l.kind)) n += count_records(g->layers);
  }
  return n;
}

}  // namespace

Vec4 finite(Vec4 v) {
  auto f = [](float x) { return std::isfinite(x) ? x : 0.0f; };
  return {f(v.x), f(v.y), f(v.z), f(v.w)};
}

// Finds the picture a layer shows. A clip at its own time is input `a` or `b`; one shifted or held
// in time has a texture of its own, looked up by layer id like those of subject and media layers.
// Other kinds have none.
std::optional<std::uint32_t> EffectInputs::layer_texture(const eg::EffectGraphLayer& layer) const {
  auto own = [&]() -> std::optional<std::uint32_t> {
    for (const auto& [id, texture] : layers)
      if (id == layer.id) return texture;
    return std::nullopt;
  };
  if (const auto* clip = std::get_if<eg::LayerKind::Clip>(&layer.kind)) {
    if (clip->time.offset != 0 || clip->time.hold) return own();
    return clip->clip == te::EffectClip::incoming ? b : a;
  }
  if (std::holds_alternative<eg::LayerKind::Subject>(layer.kind) ||
      std::holds_alternative<eg::LayerKind::Media>(layer.kind))
    return own();
  return std::nullopt;
}

// A pass is handed out only when its build succeeded; otherwise the error is returned and the
// partly built object is destroyed.
std::expected<std::unique_ptr<EffectPass>, std::string> EffectPass::create(
    Device& dev, TextureFormat format, BindGroupLayout lut_layout, BindGroup lut_placeholder) {
  std::unique_ptr<EffectPass> pass(new EffectPass(dev));
  if (auto built = pass->build(format, lut_layout, lut_placeholder); !built)
    return std::unexpected(built.error());
  return pass;
}

EffectPass::EffectPass(Device& d) : device_(&d) {}

// The bind groups refer to views, buffers and a sampler that other members own, so they are
// dropped first.
EffectPass::~EffectPass() {
  groups_.clear();
  film_pass_.reset();
}

std::expected<void, std::string> EffectPass::build(TextureFormat format, BindGroupLayout lut_layout,
                                                   BindGroup lut_placeholder) {
  Device& dev = *device_;
  format_ = format;
  lut_placeholder_ = lut_placeholder;
  module_ = {&dev, gpu_shader_module(dev, "effect", shaders::module_source("effect"))};
  // The order is the binding number: bind_group fills 0 to 7 in this same order, so the two must
  // change together.
  const BindGroupLayoutEntry entries[] = {
      {shader_stage::Fragment, BindingType::UniformBufferDynamic},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Sampler},
      // A run of filters a shader layer works out itself: its record and pictures.
      {shader_stage::Fragment, BindingType::UniformBuffer},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Texture2D}};
  layout_ = {&dev, gpu_bind_group_layout(dev, entries)};
  sampler_ = {&dev, dev.create_sampler({"effect", true})};
  // One zeroed texel stands in for a texture slot that a pass leaves empty, so the bind group is
  // complete and the read gives transparent black.
  blank_ = {&dev,
            dev.create_texture({.label = "effect blank",
                                .width = 1,
                                .height = 1,
                                .format = format,
                                .usage = texture_usage::CopyDst | texture_usage::TextureBinding})};
  // Eight bytes hold one texel of up to 64 bits; the format may not be wider than that.
  const std::array<std::byte, 8> zero{};
  dev.write_texture(blank_.get(), std::span(zero).first(bytes_per_texel(format)),
                    bytes_per_texel(format), 1, 1);
  blank_view_ = {&dev, dev.create_view(blank_.get())};

  const BindGroupLayout layouts[] = {layout_.get()};
  // `pipelines_` owns what is built; the arrays and members filled below hold plain handles to it.
  auto make = [&](const char* entry,
                  std::optional<BlendState> blend) -> std::expected<RenderPipeline, std::string> {
    auto p = gpu_render_pipeline(dev, module_.get(), "fx_vs", entry, layouts, format, blend, {});
    if (p) pipelines_.emplace_back(&dev, *p);
    return p;
  };
  // pipeline() picks from `plain_` by position, so this order is tied to the numbers in its
  // switch.
  const char* plain_entries[] = {"content_fs", "filter_fs", "composite_fs", "cover_fs",
                                 "point_fs",   "gauss_fs",  "copy_fs",      "bright_fs"};
  for (std::size_t i = 0; i < plain_.size(); ++i) {
    auto p = make(plain_entries[i], std::nullopt);
    if (!p) return std::unexpected(p.error());
    plain_[i] = *p;
    // Remembers the module and entry behind a pipeline, from which over_twin can build the same
    // shader with blending.
    entries_[p->id] = {module_.get(), plain_entries[i]};
  }
  auto present = make("present_fs", kNormal);
  if (!present) return std::unexpected(present.error());
  present_ = *present;
  // The order follows the Variant values, which pipeline() uses as the index.
  const BlendState variants[] = {kNormal, kAdd, kScreen};
  for (std::size_t i = 0; i < 3; ++i) {
    auto c = make("content_fs", variants[i]);
    if (!c) return std::unexpected(c.error());
    content_blend_[i] = *c;
    // Over a cleared target every variant lays the layer as it is.
    twins_[c->id] = content_blend_[0];
    auto b = make("blit_fs", variants[i]);
    if (!b) return std::unexpected(b.error());
    blit_[i] = *b;
  }
  paint_module_ = {&dev, gpu_shader_module(dev, "paint", shaders::module_source("paint"))};
  const BindGroupLayoutEntry paint_entries[] = {
      {shader_stage::Vertex | shader_stage::Fragment, BindingType::UniformBufferDynamic},
      {shader_stage::Vertex | shader_stage::Fragment, BindingType::StorageBufferReadOnly},
      {shader_stage::Fragment, BindingType::Texture2DArray},
      {shader_stage::Fragment, BindingType::Texture2DArray},
      {shader_stage::Fragment, BindingType::Sampler},
      {shader_stage::Fragment, BindingType::Sampler}};
  paint_layout_ = {&dev, gpu_bind_group_layout(dev, paint_entries)};
  const BindGroupLayout paint_layouts[] = {paint_layout_.get()};
  // Erasing adds no colour and scales what is there by one minus the stamp's alpha: 0.8 under a
  // stamp of 0.25 leaves 0.6.
  constexpr BlendComponent kTakeAway{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha,
                                     BlendOperation::Add};
  const std::pair<RenderPipeline*, BlendState> paint_pipes[] = {
      {&paint_normal_, kNormal}, {&paint_erase_, {kTakeAway, kTakeAway}}};
  for (const auto& [out, blend] : paint_pipes) {
    auto p = gpu_render_pipeline(dev, paint_module_.get(), "paint_vs", "paint_fs", paint_layouts,
                                 format, blend, {});
    if (!p) return std::unexpected(p.error());
    pipelines_.emplace_back(&dev, *p);
    *out = *p;
  }
  // Unlike the effect records, this buffer has a fixed size and upload writes all the paint
  // records into it, so a frame may not hold more than kPaintSlots of them.
  paint_params_ = {
      &dev, dev.create_buffer({"paint params", std::uint64_t(kPaintSlots) * sizeof(PaintRecord),
                               buffer_usage::Uniform | buffer_usage::CopyDst})};
  auto film = compositor::ColorLayerPass::create(dev, format, lut_layout);
  if (!film) return std::unexpected(film.error());
  film_pass_ = std::move(*film);
  return {};
}

RenderPipeline EffectPass::pipeline(PassKind kind, Variant v) const {
  // Used just by the two blending kinds. A variant beyond the last is held to 2 and cannot index
  // past the arrays.
  const auto i = std::min<std::size_t>(std::size_t(v), 2);
  switch (kind) {
    case PassKind::Content:
      return plain_[0];
    case PassKind::Filter:
      return plain_[1];
    case PassKind::Composite:
      return plain_[2];
    case PassKind::Cover:
      return plain_[3];
    case PassKind::Point:
      return plain_[4];
    case PassKind::Gauss:
      return plain_[5];
    case PassKind::Copy:
      return plain_[6];
    case PassKind::Bright:
      return plain_[7];
    case PassKind::Present:
      return present_;
    case PassKind::ContentBlend:
      return content_blend_[i];
    case PassKind::Blit:
      return blit_[i];
  }
  return {};
}

// Makes the record buffer large enough for the passes to come. It has to run before they are
// recorded, since each bind group captures the buffer current at that moment.
void EffectPass::ensure_params(std::uint64_t bytes) {
  if (params_ && params_capacity_ >= bytes) return;
  // Passes recorded earlier in the frame keep reading the buffer they were bound to.
  if (params_ && !records_.empty()) retired_.emplace_back(std::move(params_), params_capacity_);
  // Sizes go up in powers of two from 32768, so 40000 bytes give 65536 and a slowly growing frame
  // does not make a new buffer each time.
  params_capacity_ = std::max<std::uint64_t>(std::bit_ceil(bytes), 32768);
  params_ = {device_, device_->create_buffer({"effect params", params_capacity_,
                                              buffer_usage::Uniform | buffer_usage::CopyDst})};
}

// Hands out a free texture of exactly this size, or a new one. Its old pixels are still there, so
// the first pass on it must clear it or cover it. Growing the pool can move its entries: hold the
// index, not a reference. `kept` entries are passed over because they hold a slot's result.
std::uint32_t EffectPass::acquire_texture(std::uint32_t width, std::uint32_t height) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  for (std::uint32_t i = 0; i < pool_.size(); ++i) {
    PoolEntry& e = pool_[i];
    if (e.width == width && e.height == height && !e.in_use && !e.kept) {
      e.in_use = true;
      return i;
    }
  }
  PoolEntry e;
  e.width = width;
  e.height = height;
  e.texture = {device_,
               device_->create_texture({.label = "effect layer",
                                        .width = width,
                                        .height = height,
                                        .format = format_,
                                        .usage = texture_usage::CopySrc | texture_usage::CopyDst |
                                                 texture_usage::TextureBinding |
                                                 texture_usage::RenderAttachment})};
  e.view = {device_, device_->create_view(e.texture.get())};
  e.in_use = true;
  pool_.push_back(std::move(e));
  return std::uint32_t(pool_.size() - 1);
}

// Only marks the texture as free; nothing is destroyed. Passes already recorded still read the
// right pixels, because later users of the texture come after them in the command list.
void EffectPass::release(std::uint32_t texture) {
  if (texture < pool_.size()) pool_[texture].in_use = false;
}

// An index outside the pool gives the blank texture in place of a failure.
Texture EffectPass::texture(std::uint32_t index) const {
  return index < pool_.size() ? pool_[index].texture.get() : blank_.get();
}

TextureView EffectPass::view(std::uint32_t index) const {
  return index < pool_.size() ? pool_[index].view.get() : blank_view_.get();
}

// Makes a group for one pass and keeps it until end_frame. Binding 0 starts at 0, as the pass's
// own record is chosen by the dynamic offset at draw time.
BindGroup EffectPass::bind_group(std::optional<std::uint32_t> t0, std::optional<std::uint32_t> t1,
                                 std::optional<std::uint32_t> t2, const RunRead* run) {
  auto v = [&](std::optional<std::uint32_t> t) { return t ? view(*t) : blank_view_.get(); };
  // The record of a filter run has no dynamic offset, so its place is fixed in the group itself.
  // Without a run the binding still has to be filled, and points at record 0.
  const std::uint64_t run_at = run ? std::uint64_t(run->record) * kRecordBytes : 0;
  groups_.emplace_back(
      device_, device_->create_bind_group({"effect",
                                           layout_.get(),
                                           {{0, BufferBinding{params_.get(), 0, kRecordBytes}},
                                            {1, v(t0)},
                                            {2, v(t1)},
                                            {3, v(t2)},
                                            {4, sampler_.get()},
                                            {5, BufferBinding{params_.get(), run_at, kRecordBytes}},
                                            {6, v(run ? run->t0 : std::nullopt)},
                                            {7, v(run ? run->t1 : std::nullopt)}}}));
  return groups_.back().get();
}

// Chooses the narrowest pipeline for the pass and records it. The general pipeline is picked first
// and replaced when a specialised one exists, so a variant that fails to build costs speed and not
// the picture.
void EffectPass::run_pass(CommandList& list, PassKind kind, Variant variant, Fx record,
                          std::uint32_t target, std::optional<std::uint32_t> t0,
                          std::optional<std::uint32_t> t1, std::optional<std::uint32_t> t2) {
  // These two blend onto what the target holds; the other kinds start from a cleared target.
  const bool load = kind == PassKind::ContentBlend || kind == PassKind::Blit;
  // Some filter kinds have an entry of their own. They are moved over before the pipeline is
  // chosen, so that the filter branch below no longer applies to them.
  if (kind == PassKind::Filter && record.op.x == 2) kind = PassKind::Copy;
  if (kind == PassKind::Filter && (record.op.x == 5 || record.op.x == 19)) kind = PassKind::Bright;
  RenderPipeline pipe = pipeline(kind, variant);
  // How the picture read compares with the target: the same size, or twice it each way.
  const auto scaled = [&](std::uint32_t times) {
    return t0 && *t0 < pool_.size() && target < pool_.size() &&
           pool_[*t0].width == pool_[target].width * times &&
           pool_[*t0].height == pool_[target].height * times;
  };
  if (kind == PassKind::Point) pipe = run_pipeline(record, scaled(1));
  // A filter pass, and the glow's bright parts, on an entry built for the one kind: the
  // software rasteriser runs every branch of a shader, taken or not. The pixels read where
  // they fall on the texels under them are fetched, not filtered.
  if (kind == PassKind::Filter && record.op.x >= 1 && record.op.x <= 17) {
    const std::string defines = fmt::format("#define QM_KIND {}\n{}", int(record.op.x),
                                            scaled(1) ? "#define QM_TEXEL\n" : "");
    if (const RenderPipeline own = entry_pipeline("filter_fs", defines)) pipe = own;
  }
  if (kind == PassKind::Bright && (record.op.x == 19 ? scaled(2) : scaled(1)))
    if (const RenderPipeline own = entry_pipeline("bright_fs", "#define QM_TEXEL\n")) pipe = own;
  // A blit without a matte reads no matte.
  if (kind == PassKind::Blit && record.v[0].x < 0.5f) {
    const std::string defines =
        fmt::format("#define QM_NO_MATTE\n{}", scaled(1) ? "#define QM_TEXEL\n" : "");
    if (const RenderPipeline own = entry_pipeline("blit_fs", defines, variant)) pipe = own;
  }
  if (kind == PassKind::Content || kind == PassKind::ContentBlend)
    pipe = kind_pipeline("content_fs", int(record.op.x),
                         kind == PassKind::ContentBlend ? std::optional(variant) : std::nullopt);
  // record_pass may drop the pass and leave `last_` from an earlier one. Comparing its start with
  // this position shows whether `last_` is the pass just made.
  const std::size_t at = list.commands.size();
  record_pass(list, pipe, load, record, target, t0, t1, t2);
  // A run that does not end in the glow's bright parts may be worked out by a shader layer
  // over it instead of drawn.
  if (kind == PassKind::Point && record.op.x != 20 && record.op.x != 22 && last_ &&
      last_->begin == at)
    last_->run = RunRead{records_.size() - 1, t0, t1};
}

RenderPipeline EffectPass::kind_pipeline(const char* entry, int kind,
                                         std::optional<Variant> blend) {
  if (kind < 1 || kind > 11) kind = 0;  // no such content: drawn transparent
  // The -1 sets the pipeline without blending apart from the three blended ones of the same kind.
  const std::string key = fmt::format("{} {} {}", entry, kind, blend ? int(*blend) : -1);
  if (const auto it = runs_.find(key); it != runs_.end()) return it->second;
  Owned<ShaderModule> module{
      device_, gpu_shader_module(*device_, "effect kind", shaders::effect_kind_source(kind))};
  const BindGroupLayout layouts[] = {layout_.get()};
  const BlendState blends[] = {kNormal, kAdd, kScreen};
  auto made = gpu_render_pipeline(
      *device_, module.get(), "fx_vs", entry, layouts, format_,
      blend ? std::optional(blends[std::min<std::size_t>(std::size_t(*blend), 2)]) : std::nullopt,
      {});
  // Should one not build, the entry for every kind draws it.
  RenderPipeline pipe =
      blend ? pipeline(PassKind::ContentBlend, *blend) : pipeline(PassKind::Content);
  if (made) {
    pipelines_.emplace_back(device_, *made);
    pipe = *made;
    entries_[pipe.id] = {module.get(), entry};
    run_modules_.push_back(std::move(module));
  }
  // Stored before the twin is looked up: for Normal that lookup asks for this very key, and
  // without the entry it would call itself without end. A failed build is stored too, as its
  // fallback, so it is not tried again.
  runs_.emplace(key, pipe);
  // Over a cleared target every blend lays the layer as it is.
  if (blend && made) twins_[pipe.id] = kind_pipeline(entry, kind, Variant::Normal);
  return pipe;
}

// Builds an entry of the effect shader under the given defines, once for each combination. It
// returns an empty pipeline when that fails, and callers must test for it.
RenderPipeline EffectPass::entry_pipeline(const char* entry, const std::string& defines,
                                          std::optional<Variant> blend) {
  // The leading word keeps these keys apart from kind_pipeline's, as both use the same map.
  const std::string key = fmt::format("entry {} {} {}", entry, defines, blend ? int(*blend) : -1);
  if (const auto it = runs_.find(key); it != runs_.end()) return it->second;
  // Without defines the module built at start serves, and no new one is made.
  ShaderModule module = module_.get();
  if (!defines.empty()) {
    Owned<ShaderModule> built{
        device_,
        gpu_shader_module(*device_, "effect entry", shaders::module_source("effect", defines))};
    module = built.get();
    run_modules_.push_back(std::move(built));
  }
  const BindGroupLayout layouts[] = {layout_.get()};
  const BlendState blends[] = {kNormal, kAdd, kScreen};
  auto made = gpu_render_pipeline(
      *device_, module, "fx_vs", entry, layouts, format_,
      blend ? std::optional(blends[std::min<std::size_t>(std::size_t(*blend), 2)]) : std::nullopt,
      {});
  RenderPipeline pipe{};
  if (made) {
    pipelines_.emplace_back(device_, *made);
    pipe = *made;
    entries_[pipe.id] = {module, entry};
  }
  runs_.emplace(key, pipe);
  return pipe;
}

// The one place where an effect pass enters the command list: it stores the record, binds the
// textures and writes five commands. With `load` false the target is cleared first.
void EffectPass::record_pass(CommandList& list, RenderPipeline pipe, bool load, Fx record,
                             std::uint32_t target, std::optional<std::uint32_t> t0,
                             std::optional<std::uint32_t> t1, std::optional<std::uint32_t> t2,
                             const RunRead* run) {
  // With no room left the pass is dropped without an error, so room has to be reserved through
  // ensure_params beforehand.
  if (!params_ || (records_.size() + 1) * kRecordBytes > params_capacity_) return;
  // The frame's size, its scale against 1080p and the progress are filled in here for all such
  // passes, so callers leave `size` alone. A 3840 x 2160 frame gives a scale of 2.
  record.size = {float(frame_width_), float(frame_height_),
                 float(std::min(frame_width_, frame_height_)) / 1080.0f, progress_};
  // The last guard before the GPU: a number that is not finite would spread NaN pixels.
  record.op = finite(record.op);
  record.m0 = finite(record.m0);
  record.m1 = finite(record.m1);
  record.m2 = finite(record.m2);
  for (auto& v : record.v) v = finite(v);
  // The records are uploaded as one block, so record i must lie at i * kRecordBytes; Fx has to be
  // exactly that size.
  const auto offset = std::uint32_t(records_.size() * kRecordBytes);
  records_.push_back(record);
  const BindGroup group = bind_group(t0, t1, t2, run);
  // draw_onto edits this pass afterwards. It counts on the render pass command standing at `begin`
  // and the pipeline right behind it, so the order of the pushes matters.
  last_ = LastPass{list.commands.size(), 0, target, pipe, std::nullopt};
  list.push(cmd::BeginRenderPass{"effect", view(target), load ? LoadOp::Load : LoadOp::Clear, {}});
  list.push(cmd::SetPipeline{pipe});
  list.push(cmd::SetBindGroup{0, group, {offset}});
  // Three vertices and no vertex buffer: fx_vs makes the positions itself.
  list.push(cmd::Draw{3, 1, 0, 0});
  list.push(cmd::EndRenderPass{});
  last_->end = list.commands.size();
}

// Finds or builds a pipeline that draws the same as `pipe` but blends over the target. The answer
// is empty when the pipeline's source is not known or the build fails, and draw_onto then presents
// in a separate pass.
RenderPipeline EffectPass::over_twin(RenderPipeline pipe) {
  if (const auto it = twins_.find(pipe.id); it != twins_.end()) return it->second;
  // Starts as a failure, so a pipeline found in neither table ends as an empty twin.
  std::expected<RenderPipeline, std::string> made = std::unexpected(std::string());
  const BindGroupLayout layouts[] = {layout_.get()};
  if (const auto entry = entries_.find(pipe.id); entry != entries_.end()) {
    made = gpu_render_pipeline(*device_, entry->second.first, "fx_vs", entry->second.second,
                               layouts, format_, kNormal, {});
  } else if (const auto user = user_codes_.find(pipe.id); user != user_codes_.end()) {
    made = shader_layer::build_pipeline(*device_, layout_.get(), format_, user->second.code,
                                        user->second.names, kNormal, user->second.under);
  }
  RenderPipeline twin{};
  if (made) {
    pipelines_.emplace_back(device_, *made);
    twin = *made;
  }
  twins_[pipe.id] = twin;  // a twin that did not build is not tried again
  return twin;
}

void EffectPass::draw_onto(CommandList& list, const draw_list::EffectLayer& e,
                           const EffectInputs& inputs, std::uint32_t width, std::uint32_t height,
                           std::uint32_t slot, TextureView target) {
  // A pass left over from an earlier effect must not be taken for this one's last.
  last_.reset();
  const std::uint32_t r = render_effect(list, e, inputs, width, height, slot);
  // The result is read by nothing but the present: when the pass that made it was the last
  // thing recorded and wrote all of it from a cleared start, that pass lays it on the target.
  if (last_ && last_->target == r && last_->end == list.commands.size() &&
      pool_[r].width == frame_width_ && pool_[r].height == frame_height_) {
    // A pass that loaded its target built on earlier ones, so it alone is not the whole result and
    // cannot be redirected.
    auto& begin = std::get<cmd::BeginRenderPass>(list.commands[last_->begin]);
    if (begin.load == LoadOp::Clear)
      if (const RenderPipeline twin = over_twin(last_->pipe)) {
        // From here the pass draws to the caller's target, and the pool texture `r` is not
        // written, though the slot still holds it. Code that wants to read the result as a texture
        // must call render_effect instead.
        begin.target = target;
        begin.load = LoadOp::Load;
        std::get<cmd::SetPipeline>(list.commands[last_->begin + 1]).pipeline = twin;
        last_.reset();
        return;
      }
  }
  last_.reset();
  present(list, target, r);
}

// A pass without a draw; its load operation does the clearing.
void EffectPass::clear_texture(CommandList& list, std::uint32_t texture) {
  list.push(cmd::BeginRenderPass{"effect", view(texture), LoadOp::Clear, {}});
  list.push(cmd::EndRenderPass{});
}

void EffectPass::present(CommandList& list, TextureView target, std::uint32_t texture) {
  if (!params_ || (records_.size() + 1) * kRecordBytes > params_capacity_) return;
  Fx record{};
  record.size = {float(frame_width_), float(frame_height_), 1, progress_};
  const auto offset = std::uint32_t(records_.size() * kRecordBytes);
  records_.push_back(record);
  const BindGroup group = bind_group(texture, std::nullopt, std::nullopt);
  // A result the frame's size is laid texel for texel.
  RenderPipeline pipe = present_;
  // At equal sizes each target pixel falls on one texel, so the variant without filtering gives
  // the same picture for less work. If it does not build, the general one stays.
  if (texture < pool_.size() && pool_[texture].width == frame_width_ &&
      pool_[texture].height == frame_height_)
    if (const RenderPipeline own =
            entry_pipeline("present_fs", "#define QM_TEXEL\n", Variant::Normal))
      pipe = own;
  list.push(cmd::BeginRenderPass{"effect present", target, LoadOp::Load, {}});
  list.push(cmd::SetPipeline{pipe});
  list.push(cmd::SetBindGroup{0, group, {offset}});
  list.push(cmd::Draw{3, 1, 0, 0});
  list.push(cmd::EndRenderPass{});
}

// Sends the records gathered during the frame to the GPU in one go. It must come after the last
// pass is recorded and before end_frame empties the lists.
void EffectPass::upload() {
  if (!paint_records_.empty() && paint_params_)
    device_->write_buffer(paint_params_.get(), 0, std::as_bytes(std::span(paint_records_)));
  if (records_.empty()) return;
  const auto bytes = std::as_bytes(std::span(records_));
  auto write = [&](const Owned<Buffer>& buffer, std::uint64_t capacity) {
    if (buffer)
      device_->write_buffer(buffer.get(), 0,
                            bytes.first(std::min<std::size_t>(bytes.size(), capacity)));
  };
  write(params_, params_capacity_);
  // Offsets count from the start of the whole list, also for passes bound to an outgrown buffer.
  // Each such buffer therefore gets the front of the list, as far as it fits: of 50000 bytes, one
  // of 32768 takes the first 32768.
  for (const auto& [old, capacity] : retired_) write(old, capacity);
}

namespace {

// The controls' values, checked, read by name from this thread's effect context while the
// stack is drawn (the outer effect's come back after).
qm_core::model::clip_effect::EffectContext controls_context(const draw_list::EffectLayer& e) {
  qm_core::model::clip_effect::EffectContext context;
  // The phase stays below 1, so a cycling value's last key is met only at the cycle's end.
  context.cycle_time = std::min(checked(e.cycle, 0, 1, 0), std::nextafter(1.0f, 0.0f));
  // A bound measure that is missing or not finite stays unset in the context instead of becoming a
  // 0.
  for (std::size_t k = 0; k < context.binds.size() && k < e.binds.size(); ++k)
    if (e.binds[k] && std::isfinite(*e.binds[k]))
      context.binds[k] = checked(*e.binds[k], -1e3f, 1e3f, 0);
  // Ids and values are paired by position, so both lists grow together and stop at the shorter
  // source.
  if (e.effect && e.effect->clip)
    for (std::size_t k = 0; k < e.effect->clip->controls.size() && k < e.controls.size(); ++k) {
      context.control_ids.push_back(e.effect->clip->controls[k].id);
      context.control_values.push_back(checked(e.controls[k], -1e6f, 1e6f, 1));
    }
  return context;
}

// Whether drawing the layer may read picture A itself: a clip layer showing it, or a shader
// layer whose code may name it (its reads of A, or the texture itself).
bool may_read_a(const eg::EffectGraphLayer& layer) {
  if (const auto* clip = std::get_if<eg::LayerKind::Clip>(&layer.kind))
    return clip->time.offset == 0 && !clip->time.hold && clip->clip != te::EffectClip::incoming;
  // A plain text search that leans towards yes: a name inside a comment or a longer word counts
  // too. A wrong yes costs a shortcut, a wrong no would change the picture.
  if (const auto* shader = std::get_if<eg::LayerKind::Shader>(&layer.kind))
    for (const char* name : {"sample_a", "sample_clip", "t0"})
      if (shader->code.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace

// Tells how many halvings of picture A can be made ahead of the effect, because its sole use is a
// blur that would halve it anyway. It gives 0 as soon as something might need A at full size.
int EffectPass::first_blur_halvings(const draw_list::EffectLayer& e, std::uint32_t width,
                                    std::uint32_t height) {
  // A cover reads A, and so does a partial fade, which starts from the picture unless
  // no_fade_picture is set.
  if (!e.effect || e.cover || (checked(e.opacity, 0, 1, 0) < 0.999f && !e.no_fade_picture))
    return 0;
  const auto& stack = e.effect->stack;
  // Every layer at any depth that may read A, and every layer another draws from by its id.
  const eg::EffectGraphLayer* reader = nullptr;
  int readers = 0;
  std::set<std::string> drawn_by_others;
  const auto walk = [&](const auto& self, const std::vector<eg::EffectGraphLayer>& layers) -> void {
    for (const auto& l : layers) {
      if (may_read_a(l)) {
        // `reader` is the last one found and means something only when the count ends at 1.
        ++readers;
        reader = &l;
      }
      if (l.matte) drawn_by_others.insert(l.matte->layer);
      // Counts filters that are off as well, and a map called "noise", which at worst gives up the
      // shortcut.
      for (const auto& f : l.filters)
        if (const auto* d = std::get_if<eg::filter::Displace>(&f.filter))
          drawn_by_others.insert(d->map);
      if (const auto* group = std::get_if<eg::LayerKind::Group>(&l.kind)) self(self, group->layers);
    }
  };
  walk(walk, stack);
  // The address test asks whether the reader is an element of the top stack itself; a reader
  // inside a group fails it.
  if (readers != 1 || reader < stack.data() || reader >= stack.data() + stack.size() ||
      drawn_by_others.contains(reader->id) || reader->hidden || reader->matte ||
      layer_space::takes_3d_path(reader->transform))
    return 0;
  Stack c;
  c.width = std::max(width, 1u);
  c.height = std::max(height, 1u);
  c.scope = {checked(e.progress, 0, 1, 0), e.effect.get()};
  // Values driven by controls are read from this thread's context, so it has to stand before the
  // first value is asked for.
  const qm_core::model::clip_effect::EffectContextScope parameters(controls_context(e));
  if (!in_range(*reader, c.scope.progress)) return 0;
  const auto map = flat_map(reader->transform, c.scope, float(c.width), float(c.height));
  if (!map || !map->identity) return 0;
  // Its first filter, before anything else reads the picture.
  const auto first =
      std::ranges::find_if(reader->filters, [](const eg::LayerFilter& f) { return !f.off; });
  if (first == reader->filters.end()) return 0;
  const auto* blur = std::get_if<eg::filter::Blur>(&first->filter);
  if (!blur) return 0;
  const float radius = c.value(blur->radius, 0, 4000, 0) * c.k();
  if (radius < kSmallestBlur) return 0;
  // The halvings made two at a time, or a lone one; a last single one after pairs stays with
  // the first gaussian pass, which reads the picture it halves at the edges.
  const int halvings = blur_halvings(blur_sigma(radius, 1));
  // Rounds down to pairs: 5 halvings give 4, 3 give 2, and a single one stays 1.
  return halvings > 1 ? halvings / 2 * 2 : halvings;
}

// Recognises four simple effects on picture A and returns their numbers: a glow, a glow under one
// grading adjustment, an added horizontal streak, and a blurred copy laid by screen. An effect
// that departs from these in any way gives none.
std::optional<PictureGlow> EffectPass::picture_glow(const draw_list::EffectLayer& e,
                                                    std::uint32_t width, std::uint32_t height) {
  using Tag = draw_list::EffectInput::Tag;
  if (!e.effect || e.cover || e.reads_frame || e.a.tag == Tag::None || e.b.tag != Tag::None ||
      !e.layer_inputs.empty() || checked(e.opacity, 0, 1, 0) < 0.999f || e.effect->stack.empty() ||
      e.effect->stack.size() > 2)
    return std::nullopt;
  Stack c;
  c.width = std::max(width, 1u);
  c.height = std::max(height, 1u);
  c.scope = {checked(e.progress, 0, 1, 0), e.effect.get()};
  const qm_core::model::clip_effect::EffectContextScope parameters(controls_context(e));
  // A shown whole and unmoved, in range, laid as `blend`; its filters that are on, and its
  // opacity (none when it is not so shown).
  const auto shown = [&](const eg::EffectGraphLayer& layer, eg::LayerBlend blend,
                         std::vector<const eg::Filter*>& filters) -> std::optional<float> {
    if (!std::holds_alternative<eg::LayerKind::Clip>(layer.kind) || !may_read_a(layer) ||
        layer.hidden || layer.matte || layer.blend != blend ||
        layer_space::takes_3d_path(layer.transform) || !in_range(layer, c.scope.progress))
      return std::nullopt;
    const auto map = flat_map(layer.transform, c.scope, float(c.width), float(c.height));
    if (!map || !map->identity) return std::nullopt;
    // `filters` is filled only after the layer has passed the tests above, and is added to, not
    // replaced.
    for (const auto& f : layer.filters)
      if (!f.off) filters.push_back(&f.filter);
    return c.value(layer.opacity, 0, 1, 0);
  };
  const auto& stack = e.effect->stack;
  std::vector<const eg::Filter*> filters;
  const auto opacity = shown(stack[0], eg::LayerBlend::normal, filters);
  // Under another layer, A is copied in as the stack only when wholly opaque.
  if (!opacity || *opacity < (stack.size() == 1 ? 0.999f : 1.0f)) return std::nullopt;
  PictureGlow out;
  // A glow under an adjustment layer whose one filter grades and tints.
  if (const auto* adjust = stack.size() == 2 ? &stack[1] : nullptr;
      adjust && std::holds_alternative<eg::LayerKind::Adjust>(adjust->kind)) {
    if (adjust->hidden || adjust->matte || adjust->blend != eg::LayerBlend::normal ||
        !in_range(*adjust, c.scope.progress) || c.value(adjust->opacity, 0, 1, 0) < 0.999f)
      return std::nullopt;
    // Steps that change nothing are left out, so an adjustment with one real filter and some
    // neutral ones still matches. A filter that is not a point filter refuses the effect.
    std::vector<PointFilter> steps;
    for (const auto& f : adjust->filters) {
      if (f.off) continue;
      const auto p = point_filter(c, f.filter);
      if (!p) return std::nullopt;
      if (!p->identity) steps.push_back(*p);
    }
    if (steps.size() != 1 || steps[0].kind != 12 || steps[0].v[0].z != 1 || steps[0].v[0].w != 0 ||
        steps[0].v[2].x > 0.5f)
      return std::nullopt;
    out.after = steps[0];
  }
  if (stack.size() == 1 || out.after) {
    const auto* g = filters.size() == 1 ? std::get_if<eg::filter::Glow>(filters[0]) : nullptr;
    if (!g) return std::nullopt;
    out.intensity = c.value(g->intensity, 0, 100, 1);
    // Written as a negation so that NaN is refused along with zero.
    if (!(out.intensity > 0)) return std::nullopt;
    out.radius = std::max(c.value(g->radius, 0, 4000, 0) * c.k(), 0.5f);
    out.threshold = c.value(g->threshold, -1, 2, 0.6f);
    out.color = color_at(g->color, c.scope.progress);
    return out;
  }
  // Past this line the vector is empty, so what the next `shown` adds belongs to the second layer
  // alone.
  if (!filters.empty()) return std::nullopt;
  if (stack[1].blend == eg::LayerBlend::add) {
    const auto over = shown(stack[1], eg::LayerBlend::add, filters);
    if (!over || !(*over > 0)) return std::nullopt;
    // Levels, the streak and a colour filter, each point filter there only when it changes
    // something.
    std::vector<const eg::Filter*> kept;
    for (const eg::Filter* f : filters) {
      const auto p = point_filter(c, *f);
      if (!p || !p->identity) kept.push_back(f);
    }
    std::size_t at = 0;
    PictureGlow::Streak streak;
    if (at < kept.size()) {
      if (const auto p = point_filter(c, *kept[at]); p && p->kind == 11) {
        if (p->v[0].w > 0.5f) return std::nullopt;  // of the alpha
        streak.levels = std::array<float, 3>{p->v[0].x, p->v[0].y, p->v[0].z};
        ++at;
      }
    }
    const auto* db =
        at < kept.size() ? std::get_if<eg::filter::DirectionalBlur>(kept[at]) : nullptr;
    if (!db) return std::nullopt;
    ++at;
    const float len = c.value(db->length, -8000, 8000, 0) * c.k();
    const float turn = c.value(db->angle, -1e6f, 1e6f, 0) * kDegrees;
    // The line must be exactly level for the shortcut. An angle of 180 does not pass: its sine in
    // floats is tiny but not 0.
    streak.line = {len * std::cos(turn), len * std::sin(turn)};
    // A streak of 128 frame pixels or more is made at a quarter of the size, a shorter one at
    // half: 300 gives 4, 60 gives 2.
    streak.by = std::abs(len) >= 4 * kHalvedStreak ? 4 : 2;
    // Long and level, over a frame its smaller size divides.
    if (std::abs(len) < kHalvedStreak || streak.line[1] != 0 || c.width % streak.by != 0 ||
        c.height % streak.by != 0)
      return std::nullopt;
    // A colour filter that only tints (its clamp, made at the streak's small size, is then
    // where the stretched streak would clamp it).
    if (at < kept.size()) {
      const auto p = point_filter(c, *kept[at]);
      if (!p || p->kind != 12 || p->v[0].x != 0 || p->v[0].y != 1 || p->v[0].z != 1 ||
          p->v[0].w != 0 || p->v[2].x > 0.5f)
        return std::nullopt;
      streak.colour = *p;
      ++at;
    }
    // A filter left over at this point is one the shortcut cannot draw.
    if (at != kept.size()) return std::nullopt;
    out.intensity = *over;
    out.streak = streak;
    return out;
  }
  const auto over = shown(stack[1], eg::LayerBlend::screen, filters);
  const auto* b = filters.size() == 1 ? std::get_if<eg::filter::Blur>(filters[0]) : nullptr;
  if (!over || !(*over > 0) || !b) return std::nullopt;
  out.radius = c.value(b->radius, 0, 4000, 0) * c.k();
  if (out.radius < kSmallestBlur || blur_halvings(blur_sigma(out.radius, 1)) < 2)
    return std::nullopt;
  out.intensity = *over;
  out.screen = true;
  return out;
}

// Renders one effect and returns the pool index of its result. The slot keeps that texture until
// it is drawn again or goes a whole frame unused, so the caller must not release it.
std::uint32_t EffectPass::render_effect(CommandList& list, const draw_list::EffectLayer& e,
                                        const EffectInputs& inputs, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t slot) {
  static const std::vector<eg::EffectGraphLayer> kNone;
  const auto& stack = e.effect ? e.effect->stack : kNone;
  // Room is made at once for all passes of this effect on top of those already recorded. With none
  // recorded and one layer with one filter that is 16 + 24 + 8 = 48 records; the 16 leave space
  // for the fade, the cover and the present.
  ensure_params((16 + count_records(stack) + records_.size()) * kRecordBytes);
  if (slots_.size() <= slot) slots_.resize(slot + 1);
  ResultSlot& held = slots_[slot];
  held.used = true;
  if (held.texture) {
    // The slot's former result goes back first, so this drawing can use the texture again. Both
    // marks must go, as acquire_texture passes over a kept texture even when it is free.
    if (*held.texture < pool_.size()) pool_[*held.texture].kept = false;
    release(*held.texture);
    held.texture.reset();
  }
  frame_width_ = std::max(width, 1u);
  frame_height_ = std::max(height, 1u);
  progress_ = checked(e.progress, 0, 1, 0);

  Stack c;
  c.width = frame_width_;
  c.height = frame_height_;
  c.scope = {progress_, e.effect.get()};
  c.inputs = inputs;
  c.seconds = checked(e.seconds, -1e7f, 1e7f, 0);
  c.perspective = checked(e.effect ? e.effect->camera.perspective : 1.8f, 0.5f, 10, 1.8f);
  std::uint32_t r = 0;
  {
    const qm_core::model::clip_effect::EffectContextScope parameters(controls_context(e));
    // Saved and put back around the walk, so that the halved state holds for this effect's stack
    // alone.
    const auto outer = std::pair(halved_a_, halved_a_count_);
    halved_a_ = inputs.a_halvings > 0 ? inputs.a : std::nullopt;
    halved_a_count_ = halved_a_ ? inputs.a_halvings : 0;
    r = render_stack(list, c, stack);
    std::tie(halved_a_, halved_a_count_) = outer;
  }

  const float o = checked(e.opacity, 0, 1, 0);
  // The fade is laid on a cleared texture: the incoming picture whole, then the result at the
  // pass's opacity. At 0.25 an opaque result leaves three quarters of the picture; with
  // no_fade_picture it fades from transparent instead.
  if (o < 0.999f) {
    const std::uint32_t t = acquire_texture(frame_width_, frame_height_);
    clear_texture(list, t);
    Fx b{};
    if (!e.no_fade_picture && inputs.a) {
      b.v[0] = {0, 1, 0, 0};
      run_pass(list, PassKind::Blit, Variant::Normal, b, t, inputs.a);
    }
    b.v[0] = {0, o, 0, 0};
    run_pass(list, PassKind::Blit, Variant::Normal, b, t, r);
    release(r);
    r = t;
  }
  // The cover comes after the fade and reads the faded result, so it needs a second texture to
  // write to.
  if (e.cover && (inputs.a || inputs.b)) {
    const std::uint32_t t = acquire_texture(frame_width_, frame_height_);
    run_pass(list, PassKind::Cover, Variant::Normal, Fx{}, t, r, inputs.a, inputs.b);
    release(r);
    r = t;
  }
  held.texture = r;
  pool_[r].kept = true;
  return r;
}

// Closes the frame: the records, bind groups and outgrown buffers go, so the frame's commands must
// be done with them. Slots that were not drawn give up their textures.
void EffectPass::end_frame() {
  for (auto& s : slots_) {
    if (!s.used && s.texture) {
      if (*s.texture < pool_.size()) pool_[*s.texture].kept = false;
      s.texture.reset();
    }
    s.used = false;
  }
  // All textures are freed and those held by slots are then marked again, so one that was not
  // released during the frame is back in the pool as well.
  for (auto& e : pool_) e.in_use = false;
  for (const auto& s : slots_)
    if (s.texture && *s.texture < pool_.size()) pool_[*s.texture].in_use = true;
  records_.clear();
  groups_.clear();
  retired_.clear();
  film_count_ = 0;
  paint_records_.clear();
  // A paint layer not drawn this frame gives its stamps up.
  std::erase_if(paints_, [](const auto& e) { return !e.second.used; });
  for (auto& [key, e] : paints_) e.used = false;
  // Unlike the paint layers above, particle entries are not dropped here; just their mark is
  // reset.
  for (auto& [key, e] : particles_) e.used = false;
  frame_buffers_.clear();
  // The retired views go before the textures they look into.
  atlas_retired_views_.clear();
  atlas_retired_.clear();
}

}  // namespace qm_engine::effects
