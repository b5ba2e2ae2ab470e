#include "qm/engine/effects/effect_pass.hpp"

#include <algorithm>
#include <compare>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

#include "qm/core/model/hex_colour.hpp"
#include "qm/engine/compositor/color_layer.hpp"
#include "qm/engine/effects/brush_tips.hpp"
#include "qm/core/model/clip_effect/effect_context.hpp"
#include "qm/engine/effects/layer_space.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/effects/particle_model.hpp"
#include "qm/engine/layers/path_sprite.hpp"
#include "qm/engine/gpu/context.hpp"
#include <fmt/format.h>
#include "qm/engine/wgsl/shader_layer.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::effects {

using namespace qm_engine::gpu;

namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
constexpr std::uint32_t kFilmSlots = compositor::ColorLayerPass::kSlots;

constexpr BlendComponent kOver{BlendFactor::One, BlendFactor::OneMinusSrcAlpha,
                               BlendOperation::Add};
constexpr BlendState kNormal{kOver, kOver};
constexpr BlendState kAdd{{BlendFactor::One, BlendFactor::One, BlendOperation::Add}, kOver};
constexpr BlendState kScreen{{BlendFactor::One, BlendFactor::OneMinusSrc, BlendOperation::Add},
                             kOver};

Vec4 finite(Vec4 v) {
  auto f = [](float x) { return std::isfinite(x) ? x : 0.0f; };
  return {f(v.x), f(v.y), f(v.z), f(v.w)};
}

// A flat layer transform: the forward map's inverse rows (target pixel to layer pixel) and
// whether the forward map is the identity.
struct FlatMap {
  Vec4 m0{1, 0, 0, 0}, m1{0, 1, 0, 0};
  bool identity = true;
};

std::optional<FlatMap> flat_map(const eg::LayerTransform& t, const ValueScope& scope, float w,
                                float h) {
  auto val = [&](const te::Value& v, float lo, float hi, float fallback) {
    return checked(value_at(v, scope), lo, hi, fallback);
  };
  const float s = val(t.scale, -1000, 1000, 1);
  const double sx = double(val(t.scale_x, -1000, 1000, 1)) * s;
  const double sy = double(val(t.scale_y, -1000, 1000, 1)) * s;
  const double th = double(val(t.rotation, -1e6f, 1e6f, 0)) * kDegrees;
  const double k = std::tan(double(val(t.skew, -89, 89, 0)) * kDegrees);
  const double cx = double(val(t.anchor_x, -100, 100, 0.5f)) * w;
  const double cy = double(val(t.anchor_y, -100, 100, 0.5f)) * h;
  const double ox = double(val(t.x, -100, 100, 0)) * w, oy = double(val(t.y, -100, 100, 0)) * h;
  const double a = sx * std::cos(th), b = k * sx * std::cos(th) - sy * std::sin(th);
  const double c = sx * std::sin(th), d = k * sx * std::sin(th) + sy * std::cos(th);
  const double det = a * d - b * c;
  if (!std::isfinite(det) || std::abs(det) < 1e-8) return std::nullopt;
  const double tx = ox + cx - (a * cx + b * cy), ty = oy + cy - (c * cx + d * cy);
  FlatMap m;
  m.identity = std::abs(a - 1) < 1e-5 && std::abs(b) < 1e-5 && std::abs(c) < 1e-5 &&
               std::abs(d - 1) < 1e-5 && std::abs(tx) < 1e-5 && std::abs(ty) < 1e-5;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  m.m0 = {float(ia), float(ib), float(-(ia * tx + ib * ty)), 0};
  m.m1 = {float(ic), float(id), float(-(ic * tx + id * ty)), 0};
  return m;
}

Variant hardware_variant(eg::LayerBlend b) {
  return b == eg::LayerBlend::add      ? Variant::Add
         : b == eg::LayerBlend::screen ? Variant::Screen
                                       : Variant::Normal;
}

bool hardware_blend(eg::LayerBlend b) {
  return b == eg::LayerBlend::normal || b == eg::LayerBlend::add || b == eg::LayerBlend::screen;
}

bool in_range(const eg::EffectGraphLayer& layer, float p) {
  return p >= layer.from && p <= layer.to;  // a NaN on either side skips the layer
}

// Whether drawing the layer reads nothing of the stack under it: not a film look, adjustment
// or shader layer, and not one that draws a sibling (a matte, a displacement map).
bool drawn_alone(const eg::EffectGraphLayer& layer) {
  if (layer.matte) return false;
  if (std::ranges::any_of(layer.filters, [](const eg::LayerFilter& f) {
        return !f.off && std::holds_alternative<eg::filter::Displace>(f.filter);
      }))
    return false;
  return !std::holds_alternative<eg::LayerKind::Film>(layer.kind) &&
         !std::holds_alternative<eg::LayerKind::Adjust>(layer.kind) &&
         !std::holds_alternative<eg::LayerKind::Shader>(layer.kind);
}

// A blur of a radius under this (frame pixels at 1080p scale) is not drawn.
constexpr float kSmallestBlur = 0.3f;

// The gaussian sigma, in texels of a picture `scale` times smaller than the frame, of a blur of
// `radius` frame pixels.
float blur_sigma(float radius, float scale) { return std::max(radius * 0.5f / scale, 0.01f); }

// How many times a blur of `sigma` texels is halved before its gaussian passes: while the
// sigma left is over 2, at most six times.
int blur_halvings(float sigma) {
  int halvings = 0;
  for (float s = sigma; s > 2 && halvings < 6; s /= 2) ++halvings;
  return halvings;
}

// One gaussian pass's weights: taps out to three sigmas (1 to 32 each side), neighbours paired
// into one linear sample each (or, not `paired`, each tap a sample of its own), normalised to
// a sum of one. v[0].xy (the direction) is the caller's; the sigma and the tap count go in
// op.yz.
Fx gaussian_record(float sigma, bool paired = true) {
  sigma = std::max(sigma, 0.3f);
  auto weight = [&](int i) { return std::exp(-0.5 * double(i) * i / (double(sigma) * sigma)); };
  // Taps whose share is under 1/512 of the whole (half an 8-bit step at each side)
  // are left out.
  const double whole = std::sqrt(2 * std::numbers::pi) * sigma;
  int taps = int(std::clamp(std::ceil(3 * sigma), 1.0f, 32.0f));
  while (taps > 1 && weight(taps) < whole / 512) --taps;
  Fx r{};
  r.op = {1, sigma, float(taps), 0};
  double total = 1;
  std::vector<std::pair<double, double>> pairs;
  for (int i = 1; i <= taps; i += paired ? 2 : 1) {
    const double w1 = weight(i), w2 = paired && i + 1 <= taps ? weight(i + 1) : 0.0;
    pairs.emplace_back((i * w1 + (i + 1) * w2) / (w1 + w2), w1 + w2);
    total += 2 * (w1 + w2);
  }
  r.v[0] = {0, 0, float(1 / total), float(pairs.size())};
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    float* slot = &r.v[1 + k / 2].x + 2 * (k % 2);
    slot[0] = float(pairs[k].first);
    slot[1] = float(pairs[k].second / total);
  }
  return r;
}

std::size_t count_records(const std::vector<eg::EffectGraphLayer>& layers) {
  std::size_t n = 0;
  for (const auto& l : layers) {
    n += 24 * l.filters.size() + 8;
    if (const auto* g = std::get_if<eg::LayerKind::Group>(&l.kind)) n += count_records(g->layers);
  }
  return n;
}

// How much a flat layer transform enlarges the layer: the longer of the forward map's two
// columns, worked out from the inverse rows the map keeps.
float stretch_of(const FlatMap& m) {
  const double ia = m.m0.x, ib = m.m0.y, ic = m.m1.x, id = m.m1.y;
  const double det = std::abs(ia * id - ib * ic);
  if (!(det > 1e-12)) return 1.0f;
  return float(std::max(std::hypot(id, ic), std::hypot(ib, ia)) / det);
}

// The forward rows (layer pixel to target pixel) of a flat map, which keeps the inverse.
std::pair<Vec4, Vec4> forward_rows(const FlatMap& m) {
  const double a = m.m0.x, b = m.m0.y, tx = m.m0.z, c = m.m1.x, d = m.m1.y, ty = m.m1.z;
  const double det = a * d - b * c;
  if (!(std::abs(det) > 1e-12)) return {{1, 0, 0, 0}, {0, 1, 0, 0}};
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {{float(ia), float(ib), float(-(ia * tx + ib * ty)), 0},
          {float(ic), float(id), float(-(ic * tx + id * ty)), 0}};
}

}  // namespace

// The state of one stack walk.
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

struct EffectPass::Stack {
  std::uint32_t width = 1, height = 1;
  // The 3D space a `three_d` group gives its kids; none on a flat canvas.
  std::optional<layer_space::Affine3> space;
  double perspective = 1.8;  // the effect camera's distance in canvas heights
  ValueScope scope;
  EffectInputs inputs;
  float seconds = 0;
  float k() const { return float(std::min(width, height)) / 1080.0f; }
  float value(const te::Value& v, float lo, float hi, float fallback) const {
    return checked(value_at(v, scope), lo, hi, fallback);
  }
};

std::expected<std::unique_ptr<EffectPass>, std::string> EffectPass::create(
    Device& dev, TextureFormat format, BindGroupLayout lut_layout, BindGroup lut_placeholder) {
  std::unique_ptr<EffectPass> pass(new EffectPass(dev));
  if (auto built = pass->build(format, lut_layout, lut_placeholder); !built)
    return std::unexpected(built.error());
  return pass;
}

EffectPass::EffectPass(Device& d) : device_(&d) {}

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
  blank_ = {&dev,
            dev.create_texture({.label = "effect blank",
                                .width = 1,
                                .height = 1,
                                .format = format,
                                .usage = texture_usage::CopyDst | texture_usage::TextureBinding})};
  const std::array<std::byte, 8> zero{};
  dev.write_texture(blank_.get(), std::span(zero).first(bytes_per_texel(format)),
                    bytes_per_texel(format), 1, 1);
  blank_view_ = {&dev, dev.create_view(blank_.get())};

  const BindGroupLayout layouts[] = {layout_.get()};
  auto make = [&](const char* entry,
                  std::optional<BlendState> blend) -> std::expected<RenderPipeline, std::string> {
    auto p = gpu_render_pipeline(dev, module_.get(), "fx_vs", entry, layouts, format, blend, {});
    if (p) pipelines_.emplace_back(&dev, *p);
    return p;
  };
  const char* plain_entries[] = {"content_fs", "filter_fs", "composite_fs", "cover_fs",
                                 "point_fs",   "gauss_fs",  "copy_fs",      "bright_fs"};
  for (std::size_t i = 0; i < plain_.size(); ++i) {
    auto p = make(plain_entries[i], std::nullopt);
    if (!p) return std::unexpected(p.error());
    plain_[i] = *p;
    entries_[p->id] = {module_.get(), plain_entries[i]};
  }
  auto present = make("present_fs", kNormal);
  if (!present) return std::unexpected(present.error());
  present_ = *present;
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
  paint_params_ = {
      &dev, dev.create_buffer({"paint params", std::uint64_t(kPaintSlots) * sizeof(PaintRecord),
                               buffer_usage::Uniform | buffer_usage::CopyDst})};
  auto film = compositor::ColorLayerPass::create(dev, format, lut_layout);
  if (!film) return std::unexpected(film.error());
  film_pass_ = std::move(*film);
  return {};
}

RenderPipeline EffectPass::pipeline(PassKind kind, Variant v) const {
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

void EffectPass::ensure_params(std::uint64_t bytes) {
  if (params_ && params_capacity_ >= bytes) return;
  // Passes recorded earlier in the frame keep reading the buffer they were bound to.
  if (params_ && !records_.empty()) retired_.emplace_back(std::move(params_), params_capacity_);
  params_capacity_ = std::max<std::uint64_t>(std::bit_ceil(bytes), 32768);
  params_ = {device_, device_->create_buffer({"effect params", params_capacity_,
                                              buffer_usage::Uniform | buffer_usage::CopyDst})};
}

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

void EffectPass::release(std::uint32_t texture) {
  if (texture < pool_.size()) pool_[texture].in_use = false;
}

Texture EffectPass::texture(std::uint32_t index) const {
  return index < pool_.size() ? pool_[index].texture.get() : blank_.get();
}

TextureView EffectPass::view(std::uint32_t index) const {
  return index < pool_.size() ? pool_[index].view.get() : blank_view_.get();
}

BindGroup EffectPass::bind_group(std::optional<std::uint32_t> t0, std::optional<std::uint32_t> t1,
                                 std::optional<std::uint32_t> t2, const RunRead* run) {
  auto v = [&](std::optional<std::uint32_t> t) { return t ? view(*t) : blank_view_.get(); };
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

void EffectPass::run_pass(CommandList& list, PassKind kind, Variant variant, Fx record,
                          std::uint32_t target, std::optional<std::uint32_t> t0,
                          std::optional<std::uint32_t> t1, std::optional<std::uint32_t> t2) {
  const bool load = kind == PassKind::ContentBlend || kind == PassKind::Blit;
  if (kind == PassKind::Filter && record.op.x == 2) kind = PassKind::Copy;
  if (kind == PassKind::Filter && (record.op.x == 5 || record.op.x == 19)) kind = PassKind::Bright;
  RenderPipeline pipe = pipeline(kind, variant);
  if (kind == PassKind::Point)
    pipe = run_pipeline(record, t0 && *t0 < pool_.size() && target < pool_.size() &&
                                    pool_[*t0].width == pool_[target].width &&
                                    pool_[*t0].height == pool_[target].height);
  if (kind == PassKind::Content || kind == PassKind::ContentBlend)
    pipe = kind_pipeline("content_fs", int(record.op.x),
                         kind == PassKind::ContentBlend ? std::optional(variant) : std::nullopt);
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
  const std::string key = fmt::format("{} {} {}", entry, kind, blend ? int(*blend) : -1);
  if (const auto it = runs_.find(key); it != runs_.end()) return it->second;
  std::string source = shaders::module_source("effect");
  source.insert(source.find('\n') + 1, fmt::format("#define QM_KIND {}\n", kind));
  Owned<ShaderModule> module{device_, gpu_shader_module(*device_, "effect kind", source)};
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
  runs_.emplace(key, pipe);
  // Over a cleared target every blend lays the layer as it is.
  if (blend && made) twins_[pipe.id] = kind_pipeline(entry, kind, Variant::Normal);
  return pipe;
}

RenderPipeline EffectPass::entry_pipeline(const char* entry, const std::string& defines) {
  const std::string key = fmt::format("entry {} {}", entry, defines);
  if (const auto it = runs_.find(key); it != runs_.end()) return it->second;
  ShaderModule module = module_.get();
  if (!defines.empty()) {
    std::string source = shaders::module_source("effect");
    source.insert(source.find('\n') + 1, defines);
    Owned<ShaderModule> built{device_, gpu_shader_module(*device_, "effect entry", source)};
    module = built.get();
    run_modules_.push_back(std::move(built));
  }
  const BindGroupLayout layouts[] = {layout_.get()};
  auto made =
      gpu_render_pipeline(*device_, module, "fx_vs", entry, layouts, format_, std::nullopt, {});
  RenderPipeline pipe{};
  if (made) {
    pipelines_.emplace_back(device_, *made);
    pipe = *made;
    entries_[pipe.id] = {module, entry};
  }
  runs_.emplace(key, pipe);
  return pipe;
}

namespace {

// The steps of a point pass's record: each filter's kind and where its numbers start.
std::vector<std::pair<int, int>> run_steps(const Fx& r) {
  const int kind = int(r.op.x);
  std::vector<std::pair<int, int>> steps;
  if (kind == 18 || kind == 20 || kind == 21 || kind == 22) {
    const int n = std::clamp(int(std::lround(r.v[0].x)), 0, int(EffectPass::kChainSteps));
    for (int i = 0; i < n; ++i)
      steps.emplace_back(int(std::lround(r.v[std::size_t(1 + 4 * i)].x)), 2 + 4 * i);
  } else {
    steps.emplace_back(kind, 0);
  }
  return steps;
}

// The parts of a colour step that are not the identity for its numbers (1 brightness,
// 2 contrast, 4 saturation, 8 hue, 16 tint, 32 invert), and whether a levels step has a gamma.
int colour_parts(const Fx& r, int at) {
  const Vec4 p0 = r.v[std::size_t(at)], p1 = r.v[std::size_t(at + 1)],
             p2 = r.v[std::size_t(at + 2)];
  return (p0.x != 0 ? 1 : 0) | (p0.y != 1 ? 2 : 0) | (p0.z != 1 ? 4 : 0) |
         (p2.y != 1 || p2.z != 0 ? 8 : 0) | (p1.w != 0 ? 16 : 0) | (p2.x > 0.5f ? 32 : 0);
}
bool levels_gamma(const Fx& r, int at) { return r.v[std::size_t(at)].z != 1; }
// Whether a run reads a picture kept over full scale for the grain it starts with.
bool headroom(const Fx& r) { return r.op.x == 18 && r.v[26].x > 1; }

}  // namespace

RenderPipeline EffectPass::run_pipeline(const Fx& r, bool same_size) {
  // The entry's body: each step's straight-colour function at its place in the record, holding
  // only the parts of the step that are not the identity for these numbers, then the end.
  const int kind = int(r.op.x);
  const std::string read = same_size ? "texel0()" : "tex0(v_uv)";
  std::string body = headroom(r) ? fmt::format("  vec4 s = straight_over({}, fx.v[26].x);\n", read)
                                 : fmt::format("  vec4 s = straight({});\n", read);
  for (const auto& [filter, at] : run_steps(r)) {
    if (filter == 11)
      body += fmt::format("  s = levels_straight(s, {}, {});\n", at, levels_gamma(r, at) ? 1 : 0);
    if (filter == 12)
      body += fmt::format("  s = colour_straight(s, {}, {});\n", at, colour_parts(r, at));
    if (filter == 14) body += fmt::format("  s = grain_straight(s, px, {});\n", at);
  }
  body += "  vec4 c = premul(s);\n";
  if (kind == 20) body += "  c = c * bright_keep(s.rgb, fx.v[0].y);\n";
  if (kind == 21 || kind == 22) body += fmt::format("  c = point_tail({}, c);\n", kind);
  if (const auto it = runs_.find(body); it != runs_.end()) return it->second;
  const std::string source = shaders::module_source("effect") +
                             "\n#ifdef QM_FRAGMENT\nvoid run_fs() {\n  vec2 px = px_of(v_uv);\n" +
                             body + "  frag = c;\n}\n#endif\n";
  Owned<ShaderModule> module{device_, gpu_shader_module(*device_, "effect run", source)};
  const BindGroupLayout layouts[] = {layout_.get()};
  auto made = gpu_render_pipeline(*device_, module.get(), "fx_vs", "run_fs", layouts, format_,
                                  std::nullopt, {});
  // Should one not build, the shader of every run draws it.
  RenderPipeline pipe = plain_[4];
  if (made) {
    pipelines_.emplace_back(device_, *made);
    pipe = *made;
    entries_[pipe.id] = {module.get(), "run_fs"};
    run_modules_.push_back(std::move(module));
  }
  runs_.emplace(body, pipe);
  return pipe;
}

std::string EffectPass::under_code(const Fx& r) {
  // The run pass's steps in WGSL, reading the run's record (fx_run) and pictures (t3, t4) at
  // any point, with the same numbers.
  std::string body =
      "fn fx_run_noise(p: vec2<f32>, z: i32) -> f32 {\n"
      "  let cell = floor(p);\n"
      "  let i = vec3<i32>(vec2<i32>(cell), z);\n"
      "  let f = p - cell;\n"
      "  let w = f * f * (3.0 - 2.0 * f);\n"
      "  let a = mix(unit(lattice(i, 99u)), unit(lattice(i + vec3<i32>(1, 0, 0), 99u)), w.x);\n"
      "  let b = mix(unit(lattice(i + vec3<i32>(0, 1, 0), 99u)), unit(lattice(i + vec3<i32>(1, 1, "
      "0), 99u)), w.x);\n"
      "  return mix(a, b, w.y);\n"
      "}\n"
      "fn fx_stack_under(uv: vec2<f32>) -> vec4<f32> {\n"
      "  let px = uv * fx.size.xy;\n"
      "  let c0 = tex(t3, uv);\n";
  body += headroom(r) ? "  var s = vec4<f32>(select(vec3<f32>(0.0), c0.rgb * fx_run.v[26].x / "
                        "c0.a, c0.a > 0.0001), c0.a);\n"
                      : "  var s = vec4<f32>(unpremul(c0), c0.a);\n";
  constexpr std::string_view zero = "vec3<f32>(0.0)", one = "vec3<f32>(1.0)";
  for (const auto& [filter, at] : run_steps(r)) {
    const auto v = [&](int k) { return fmt::format("fx_run.v[{}]", at + k); };
    if (filter == 11) {
      const std::string lo = v(0) + ".x",
                        range = fmt::format("(max({0}.y, {0}.x + 0.0001) - {0}.x)", v(0));
      const std::string gamma = fmt::format("1.0 / max({}.z, 0.01)", v(0));
      body += fmt::format("  if ({}.w > 0.5) {{\n", v(0));
      body += fmt::format("    var a = clamp((s.a - {}) / {}, 0.0, 1.0);\n", lo, range);
      if (levels_gamma(r, at)) body += fmt::format("    a = pow(a, {});\n", gamma);
      body += "    s = vec4<f32>(s.rgb, a);\n  } else {\n";
      body +=
          fmt::format("    var rgb = clamp((s.rgb - {}) / {}, {}, {});\n", lo, range, zero, one);
      if (levels_gamma(r, at)) body += fmt::format("    rgb = pow(rgb, vec3<f32>({}));\n", gamma);
      body += "    s = vec4<f32>(rgb, s.a);\n  }\n";
    } else if (filter == 12) {
      const int parts = colour_parts(r, at);
      body += "  {\n    var col = s.rgb;\n";
      if (parts & 1) body += fmt::format("    col = col + {}.x;\n", v(0));
      if (parts & 2) body += fmt::format("    col = (col - 0.5) * {}.y + 0.5;\n", v(0));
      if (parts & 4) body += fmt::format("    col = mix(vec3<f32>(luma(col)), col, {}.z);\n", v(0));
      if (parts & 8)
        body += fmt::format(
            "    let k = vec3<f32>(0.57735027);\n"
            "    col = col * {0}.y + cross(k, col) * {0}.z + k * dot(k, col) * (1.0 - {0}.y);\n",
            v(2));
      if (parts & 16)
        body +=
            fmt::format("    col = mix(col, {0}.rgb * luma(clamp(col, {1}, {2})) * 1.6, {0}.w);\n",
                        v(1), zero, one);
      if (parts & 32) body += fmt::format("    col = {} - col;\n", one);
      body += fmt::format("    s = vec4<f32>(clamp(col, {}, {}), s.a);\n  }}\n", zero, one);
    } else if (filter == 14) {
      body += fmt::format(
          "  s = vec4<f32>(clamp(s.rgb + (fx_run_noise(px / max({0}.y, 0.5), i32({0}.z)) - 0.5) * "
          "{0}.x, {1}, {2}), s.a);\n",
          v(0), zero, one);
    }
  }
  body += "  var c = vec4<f32>(s.rgb * s.a, s.a);\n";
  if (int(r.op.x) == 21)
    body +=
        "  let g = tex(t4, uv) * fx_run.v[25].w;\n"
        "  c = vec4<f32>(min(c.rgb + g.rgb * fx_run.v[25].rgb, vec3<f32>(1.0)), clamp(c.a + g.a * "
        "(1.0 - c.a), 0.0, 1.0));\n";
  return body + "  return c;\n}\n";
}

void EffectPass::record_pass(CommandList& list, RenderPipeline pipe, bool load, Fx record,
                             std::uint32_t target, std::optional<std::uint32_t> t0,
                             std::optional<std::uint32_t> t1, std::optional<std::uint32_t> t2,
                             const RunRead* run) {
  if (!params_ || (records_.size() + 1) * kRecordBytes > params_capacity_) return;
  record.size = {float(frame_width_), float(frame_height_),
                 float(std::min(frame_width_, frame_height_)) / 1080.0f, progress_};
  // The last guard before the GPU: a number that is not finite would spread NaN pixels.
  record.op = finite(record.op);
  record.m0 = finite(record.m0);
  record.m1 = finite(record.m1);
  record.m2 = finite(record.m2);
  for (auto& v : record.v) v = finite(v);
  const auto offset = std::uint32_t(records_.size() * kRecordBytes);
  records_.push_back(record);
  const BindGroup group = bind_group(t0, t1, t2, run);
  last_ = LastPass{list.commands.size(), 0, target, pipe, std::nullopt};
  list.push(cmd::BeginRenderPass{"effect", view(target), load ? LoadOp::Load : LoadOp::Clear, {}});
  list.push(cmd::SetPipeline{pipe});
  list.push(cmd::SetBindGroup{0, group, {offset}});
  list.push(cmd::Draw{3, 1, 0, 0});
  list.push(cmd::EndRenderPass{});
  last_->end = list.commands.size();
}

RenderPipeline EffectPass::over_twin(RenderPipeline pipe) {
  if (const auto it = twins_.find(pipe.id); it != twins_.end()) return it->second;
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

void EffectPass::draw_onto(CommandList& list, const compositor::EffectLayer& e,
                           const EffectInputs& inputs, std::uint32_t width, std::uint32_t height,
                           std::uint32_t slot, TextureView target) {
  last_.reset();
  const std::uint32_t r = render_effect(list, e, inputs, width, height, slot);
  // The result is read by nothing but the present: when the pass that made it was the last
  // thing recorded and wrote all of it from a cleared start, that pass lays it on the target.
  if (last_ && last_->target == r && last_->end == list.commands.size() &&
      pool_[r].width == frame_width_ && pool_[r].height == frame_height_) {
    auto& begin = std::get<cmd::BeginRenderPass>(list.commands[last_->begin]);
    if (begin.load == LoadOp::Clear)
      if (const RenderPipeline twin = over_twin(last_->pipe)) {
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
  list.push(cmd::BeginRenderPass{"effect present", target, LoadOp::Load, {}});
  list.push(cmd::SetPipeline{present_});
  list.push(cmd::SetBindGroup{0, group, {offset}});
  list.push(cmd::Draw{3, 1, 0, 0});
  list.push(cmd::EndRenderPass{});
}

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
  for (const auto& [old, capacity] : retired_) write(old, capacity);
}

std::uint32_t EffectPass::blur(CommandList& list, std::uint32_t n, float radius, bool keep_small,
                               std::optional<float> bright) {
  // Picture A made smaller for this blur stands for the whole frame, those halvings done.
  if (halved_a_ && n == *halved_a_ && !bright)
    return blur_from(list, n, frame_width_, frame_height_, radius, keep_small, bright, nullptr,
                     halved_a_count_);
  return blur_from(list, n, n < pool_.size() ? pool_[n].width : 1,
                   n < pool_.size() ? pool_[n].height : 1, radius, keep_small, bright, nullptr);
}

std::uint32_t EffectPass::blur_bright_run(CommandList& list, std::uint32_t n, std::uint32_t width,
                                          std::uint32_t height, float radius, float bright,
                                          const std::vector<PointFilter>& run) {
  return blur_from(list, n, width, height, radius, true, bright, &run);
}

namespace {

// The most a glow added before a grain keeps its sum over full scale for it: an 8-bit texel
// then spans a quarter more (a grain of up to 0.5; a stronger one is laid before the glow).
constexpr float kGrainHeadroom = 1.25f;

// The record of a run of per-pixel filters: their count in v[0].x, the i-th's kind in
// v[1 + 4i].x and its numbers from v[2 + 4i].
Fx run_record(float kind, const std::vector<PointFilter>& run) {
  Fx r{};
  r.op.x = kind;
  r.v[0].x = float(run.size());
  for (std::size_t i = 0; i < run.size(); ++i) {
    r.v[1 + 4 * i].x = float(run[i].kind);
    std::copy(run[i].v.begin(), run[i].v.end(), r.v.begin() + std::ptrdiff_t(2 + 4 * i));
  }
  return r;
}

}  // namespace

std::uint32_t EffectPass::blur_from(CommandList& list, std::uint32_t n, std::uint32_t w,
                                    std::uint32_t h, float radius, bool keep_small,
                                    std::optional<float> bright,
                                    const std::vector<PointFilter>* run, int made) {
  w = std::max(w, 1u);
  h = std::max(h, 1u);
  const std::uint32_t w0 = w, h0 = h;
  const float d = float(frame_width_) / float(std::max(w, 1u));
  const float sigma0 = blur_sigma(radius, d);
  // A wide blur is made on halved copies, each pixel the mean of the four under it, while the
  // sigma left is over 2 (at most six times). The halvings and the stretch back up (linear
  // between the small pixels) blur a little themselves: their spread, in texels of `n`, is
  // taken off the sigma the gaussian passes are given.
  const int halvings = std::max(blur_halvings(sigma0), made);
  // The glow's bright parts of a run over a picture already made small (a blur left small)
  // are made at that picture's size, one per texel of it, when the halvings reach it: the
  // halvings above it would only stretch it up and average it back down.
  int level = bright && run && halvings > 0 ? 1 : 0;
  if (level > 0 && n < pool_.size()) {
    std::uint32_t sw = w0, sh = h0;
    for (int j = 1; j <= halvings; ++j) {
      sw = sw > 1 ? sw / 2 : 1;
      sh = sh > 1 ? sh / 2 : 1;
      if (sw == pool_[n].width && sh == pool_[n].height) level = j;
    }
  }
  float sigma = sigma0;
  if (halvings > 0) {
    double spread = std::pow(4.0, halvings) / 6;
    for (int j = 0; j < halvings; ++j) spread += 0.25 * std::pow(4.0, j);
    const double s2 = double(sigma0) * sigma0;
    sigma = float(std::sqrt(std::max(s2 - spread, s2 / 4)) / std::exp2(halvings));
  }
  auto halve = [&] {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  };
  std::optional<std::uint32_t> small;
  int done = 0;
  for (; done < made; ++done) halve();
  if (bright && run) {
    for (; done < level; ++done) halve();
    Fx r = run_record(20, *run);
    r.v[0].y = *bright;
    small = acquire_texture(w, h);
    run_pass(list, PassKind::Point, Variant::Normal, r, *small, n);
  } else if (bright && halvings == 0) {
    // The glow's bright parts, at full size.
    Fx keep{};
    keep.op.x = 5;
    keep.v[0].x = *bright;
    small = acquire_texture(w, h);
    run_pass(list, PassKind::Filter, Variant::Normal, keep, *small, n);
  } else if (bright) {
    // The bright parts made at half size from the four texels under each pixel.
    halve();
    ++done;
    Fx copy{};
    copy.op.x = 19;
    copy.v[0].x = *bright;
    small = acquire_texture(w, h);
    run_pass(list, PassKind::Filter, Variant::Normal, copy, *small, n);
  }
  // The halvings left, two at a time where they can be. A last single one is left to the
  // first gaussian pass: its taps, one per texel of the halved size and not paired, each read
  // the four texels under it as one linear sample.
  const RenderPipeline shrink =
      halvings - done >= 2 ? entry_pipeline("shrink_fs") : RenderPipeline{};
  Fx pass = gaussian_record(sigma);
  bool fused = false;
  while (done < halvings) {
    const bool two = halvings - done >= 2 && shrink;
    if (!two && done + 1 == halvings) {
      if (const Fx own = gaussian_record(sigma, false); own.v[0].w <= 16) {
        halve();
        ++done;
        fused = true;
        break;
      }
    }
    halve();
    if (two) halve();
    done += two ? 2 : 1;
    const std::uint32_t next = acquire_texture(w, h);
    if (two) {
      record_pass(list, shrink, false, Fx{}, next, small.value_or(n), std::nullopt, std::nullopt);
    } else {
      Fx copy{};
      copy.op.x = 2;
      run_pass(list, PassKind::Filter, Variant::Normal, copy, next, small.value_or(n));
    }
    if (small) release(*small);
    small = next;
  }
  // Each pass on the entry built for its count of pairs: a loop of a fixed length is unrolled.
  auto gauss = [&](const Fx& r) {
    const RenderPipeline p =
        entry_pipeline("gauss_fs", fmt::format("#define QM_PAIRS {}\n", int(r.v[0].w)));
    return p ? p : pipeline(PassKind::Gauss);
  };
  Fx first = fused ? gaussian_record(sigma, false) : pass;
  const std::uint32_t across = acquire_texture(w, h);
  first.v[0].x = float(frame_width_) / float(w);
  record_pass(list, gauss(first), false, first, across, small.value_or(n), std::nullopt,
              std::nullopt);
  const std::uint32_t down = acquire_texture(w, h);
  pass.v[0].y = float(frame_height_) / float(h);
  record_pass(list, gauss(pass), false, pass, down, across, std::nullopt, std::nullopt);
  release(across);
  if (small) release(*small);
  if (keep_small || (w == w0 && h == h0)) return down;
  const std::uint32_t full = acquire_texture(w0, h0);
  Fx copy{};
  copy.op.x = 2;
  run_pass(list, PassKind::Filter, Variant::Normal, copy, full, down);
  release(down);
  return full;
}

std::optional<PointFilter> EffectPass::point_filter(const Stack& c, const eg::Filter& filter) {
  namespace f = eg::filter;
  PointFilter p;
  if (const auto* lv = std::get_if<f::Levels>(&filter)) {
    p.kind = 11;
    p.v[0] = {c.value(lv->black, -10, 10, 0), c.value(lv->white, -10, 10, 1),
              c.value(lv->gamma, 0.01f, 100, 1), lv->alpha ? 1.0f : 0.0f};
    p.identity = p.v[0].x == 0 && p.v[0].y == 1 && p.v[0].z == 1;
  } else if (const auto* co = std::get_if<f::Color>(&filter)) {
    const auto tint = color_at(co->tint, c.scope.progress);
    p.kind = 12;
    p.v[0] = {c.value(co->brightness, -10, 10, 0), c.value(co->contrast, -100, 100, 1),
              c.value(co->saturation, -100, 100, 1), c.value(co->hue, -1e6f, 1e6f, 0) * kDegrees};
    p.v[1] = {tint[0], tint[1], tint[2], c.value(co->tint_amount, 0, 1, 0)};
    // The hue turn's cosine and sine, worked out once for the pass.
    p.v[2] = {co->invert ? 1.0f : 0.0f, std::cos(p.v[0].w), std::sin(p.v[0].w), 0};
    p.identity = p.v[0].x == 0 && p.v[0].y == 1 && p.v[0].z == 1 && p.v[0].w == 0 &&
                 p.v[1].w == 0 && !co->invert;
  } else if (const auto* gr = std::get_if<f::Grain>(&filter)) {
    const float seconds = checked(c.seconds, -1e7f, 1e7f, 0);
    p.kind = 14;
    p.v[0] = {c.value(gr->amount, 0, 10, 0.2f), c.value(gr->size, 0, 2000, 1.5f) * c.k(),
              std::floor(seconds * 24), 0};
    p.identity = p.v[0].x == 0;
  } else {
    return std::nullopt;
  }
  return p;
}

std::uint32_t EffectPass::apply_filters(CommandList& list, const Stack& c, std::uint32_t n,
                                        bool& owned, const std::vector<eg::LayerFilter>& filters,
                                        const std::vector<eg::EffectGraphLayer>* siblings,
                                        std::uint32_t below) {
  // Picture A made smaller for the first blur stands for the whole frame.
  const bool stand_in = halved_a_ && n == *halved_a_;
  const std::uint32_t tw = !stand_in && n < pool_.size() ? pool_[n].width : c.width;
  const std::uint32_t th = !stand_in && n < pool_.size() ? pool_[n].height : c.height;
  std::uint32_t picture = n;
  // Per-pixel filters waiting to be run together, and whether `picture` is a blur left small
  // for them: their one pass reads it stretched back to the layer's size.
  std::vector<PointFilter> run;
  bool small = false;
  // Set when `picture` is a glow added at its small size for the grain that starts `run`: its
  // colours kept up to this many times full scale, stored divided by it.
  float headroom = 0;
  auto flush = [&] {
    if (run.empty() && !small) return;
    Fx r{};
    if (run.size() == 1 && !small) {
      r.op.x = float(run[0].kind);
      std::copy(run[0].v.begin(), run[0].v.end(), r.v.begin());
    } else {
      r = run_record(18, run);
      r.v[26].x = headroom;
    }
    headroom = 0;
    const std::uint32_t out = acquire_texture(tw, th);
    run_pass(list, PassKind::Point, Variant::Normal, r, out, picture);
    if (owned) release(picture);
    picture = out;
    owned = true;
    run.clear();
    small = false;
  };
  for (const auto& lf : filters) {
    if (lf.off) continue;
    if (const auto p = point_filter(c, lf.filter)) {
      if (p->identity) continue;
      if (run.size() == kChainSteps) flush();
      run.push_back(*p);
      continue;
    }
    // A picture kept over full scale is read back by the run it was made for, first.
    if (headroom > 0 && std::holds_alternative<eg::filter::Glow>(lf.filter)) flush();
    // A glow after per-pixel filters (or a blur left small): its bright parts are made from
    // what the run makes, and one pass runs the filters and adds the glow.
    if (const auto* g = std::get_if<eg::filter::Glow>(&lf.filter); g && (!run.empty() || small)) {
      const float intensity = c.value(g->intensity, 0, 100, 1);
      if (!(intensity > 0)) continue;
      const std::uint32_t blurred = blur_bright_run(
          list, picture, tw, th, std::max(c.value(g->radius, 0, 4000, 0) * c.k(), 0.5f),
          c.value(g->threshold, -1, 2, 0.6f), run);
      const auto col = color_at(g->color, c.scope.progress);
      // Over a blur left small, with the glow's blur no larger, the run's steps before a last
      // grain and the glow's add are made at the small size: the blurred picture is smooth
      // there, so they come out as they would after the stretch. The full-size pass then reads
      // one picture, stretching it and laying the grain over it. The sum is kept up to what
      // the grain may take off (stored divided by that), so that where the glow takes it past
      // white the grain still stays hidden, as it does when the glow is added over it.
      const auto grain =
          std::ranges::find_if(run, [](const PointFilter& p) { return p.kind == 14; });
      const float lift = grain == run.end() ? 0 : 1 + grain->v[0].x / 2;
      if (small && blurred < pool_.size() && picture < pool_.size() &&
          pool_[blurred].width <= pool_[picture].width &&
          pool_[blurred].height <= pool_[picture].height && run.end() - grain <= 1 &&
          lift <= kGrainHeadroom) {
        Fx r = run_record(lift > 0 ? 22 : 21, std::vector<PointFilter>(run.begin(), grain));
        r.v[25] = {col[0], col[1], col[2], intensity};
        r.v[26].x = lift;
        const std::uint32_t out = acquire_texture(pool_[picture].width, pool_[picture].height);
        run_pass(list, PassKind::Point, Variant::Normal, r, out, picture, blurred);
        release(blurred);
        if (owned) release(picture);
        picture = out;
        owned = true;
        run.erase(run.begin(), grain);
        headroom = lift;
        continue;
      }
      Fx r = run_record(21, run);
      r.v[25] = {col[0], col[1], col[2], intensity};
      const std::uint32_t out = acquire_texture(tw, th);
      run_pass(list, PassKind::Point, Variant::Normal, r, out, picture, blurred);
      release(blurred);
      if (owned) release(picture);
      picture = out;
      owned = true;
      run.clear();
      small = false;
      continue;
    }
    flush();
    if (const auto* b = std::get_if<eg::filter::Blur>(&lf.filter)) {
      const float radius = c.value(b->radius, 0, 4000, 0) * c.k();
      if (radius < kSmallestBlur) continue;
      const std::uint32_t out = blur(list, picture, radius, true);
      if (owned) release(picture);
      picture = out;
      owned = true;
      small = pool_[out].width != tw || pool_[out].height != th;
      continue;
    }
    const std::uint32_t next = apply_filter(list, c, picture, lf.filter, owned, siblings, below);
    if (next != picture) owned = true;
    picture = next;
  }
  flush();
  return picture;
}

std::uint32_t EffectPass::apply_filter(CommandList& list, const Stack& c, std::uint32_t n,
                                       const eg::Filter& filter, bool release_input,
                                       const std::vector<eg::EffectGraphLayer>* siblings,
                                       std::uint32_t below) {
  namespace f = eg::filter;
  const float k = c.k(), W = float(c.width), H = float(c.height);
  const std::uint32_t tw = n < pool_.size() ? pool_[n].width : c.width;
  const std::uint32_t th = n < pool_.size() ? pool_[n].height : c.height;
  auto one_pass = [&](float kind, const Fx& base, std::optional<std::uint32_t> t1 = {}) {
    Fx r = base;
    r.op.x = kind;
    const std::uint32_t out = acquire_texture(tw, th);
    run_pass(list, PassKind::Filter, Variant::Normal, r, out, n, t1);
    return out;
  };
  auto rgb = [&](const eg::ColorValue& col) { return color_at(col, c.scope.progress); };
  Fx r{};
  std::uint32_t out = n;
  if (const auto* db = std::get_if<f::DirectionalBlur>(&filter)) {
    const float len = c.value(db->length, -8000, 8000, 0) * k;
    const float th_ = c.value(db->angle, -1e6f, 1e6f, 0) * kDegrees;
    r.v[0] = {len * std::cos(th_), len * std::sin(th_), 0, 0};
    out = one_pass(3, r);
  } else if (const auto* rb = std::get_if<f::RadialBlur>(&filter)) {
    r.v[0] = {c.value(rb->x, -100, 100, 0.5f) * W, c.value(rb->y, -100, 100, 0.5f) * H,
              c.value(rb->amount, -100, 100, 0), rb->spin ? 1.0f : 0.0f};
    out = one_pass(4, r);
  } else if (const auto* g = std::get_if<f::Glow>(&filter)) {
    const float intensity = c.value(g->intensity, 0, 100, 1);
    if (intensity > 0) {
      // The bright parts blurred (made and kept small when the blur is wide) and added back.
      const std::uint32_t blurred =
          blur(list, n, std::max(c.value(g->radius, 0, 4000, 0) * k, 0.5f), true,
               c.value(g->threshold, -1, 2, 0.6f));
      const auto col = rgb(g->color);
      Fx add{};
      add.v[0] = {col[0], col[1], col[2], intensity};
      out = one_pass(6, add, blurred);
      release(blurred);
    }
  } else if (const auto* ch = std::get_if<f::Chroma>(&filter)) {
    const float a = c.value(ch->amount, -8000, 8000, 0) * k;
    const float th_ = c.value(ch->angle, -1e6f, 1e6f, 0) * kDegrees;
    r.v[0] = {a * std::cos(th_), a * std::sin(th_), 0, 0};
    out = one_pass(13, r);
  } else if (const auto* sh = std::get_if<f::Sharpen>(&filter)) {
    r.v[0] = {c.value(sh->amount, -100, 100, 1),
              std::max(c.value(sh->radius, 0, 2000, 2) * k, 0.2f), 0, 0};
    out = one_pass(16, r);
  } else if (const auto* px = std::get_if<f::Pixelate>(&filter)) {
    r.v[0] = {std::max(c.value(px->size, 0, 8192, 24) * k, 1.0f), c.value(px->mix, 0, 1, 1), 0, 0};
    out = one_pass(17, r);
  } else if (const auto* eg_ = std::get_if<f::EdgeGlow>(&filter)) {
    // The blur is read where it was made, small when it is wide: the pass stretches it.
    const std::uint32_t blurred =
        blur(list, n, std::max(c.value(eg_->width, 0, 4000, 8) * k, 0.5f), true);
    const auto col = rgb(eg_->color);
    r.v[0] = {col[0], col[1], col[2], c.value(eg_->intensity, 0, 100, 1)};
    r.v[1].x = eg_->inside ? 1.0f : 0.0f;
    out = one_pass(7, r, blurred);
    release(blurred);
  } else if (const auto* ch_ = std::get_if<f::Choke>(&filter)) {
    const float g = c.value(ch_->amount, -4000, 4000, 0) * k;
    const float soft = c.value(ch_->softness, 0, 4000, 1) * k;
    const float radius = std::max(std::abs(g) + soft, 0.5f);
    const std::uint32_t blurred = blur(list, n, radius, true);
    const float threshold = std::abs(g) < 0.3f ? 0.5f : g >= 0 ? 0.023f : 0.977f;
    r.v[0] = {threshold, std::clamp(soft / radius * 0.25f, 0.002f, 0.25f), 0, 0};
    out = one_pass(8, r, blurred);
    release(blurred);
  } else if (const auto* dp = std::get_if<f::Displace>(&filter)) {
    std::optional<std::uint32_t> map;
    if (dp->map != "noise" && mattes_ && siblings) {
      if (const auto cached = mattes_->find(dp->map); cached != mattes_->end()) {
        map = cached->second;
      } else if (const auto it = std::ranges::find_if(
                     *siblings, [&](const eg::EffectGraphLayer& s) { return s.id == dp->map; });
                 it != siblings->end() && !it->hidden && in_range(*it, c.scope.progress)) {
        if (auto drawn = render_layer(list, c, *it, *siblings, below)) {
          map = resolve_layer(list, *drawn);
          mattes_->emplace(it->id, *map);
        }
      }
    }
    r.v[0] = {map ? 1.0f : 0.0f, c.value(dp->amount, -8000, 8000, 24) * k,
              std::max(c.value(dp->scale, 0, 1e6f, 160) * k, 1.0f),
              c.value(dp->evolution, -1e6f, 1e6f, 0)};
    r.v[1].x = 7;
    out = one_pass(9, r, map);
  } else if (const auto* wp = std::get_if<f::Warp>(&filter)) {
    r.v[0] = {float(std::size_t(wp->warp)), c.value(wp->amount, -100, 100, 0.2f),
              c.value(wp->x, -100, 100, 0.5f) * W, c.value(wp->y, -100, 100, 0.5f) * H};
    r.v[1] = {c.value(wp->radius, 0, 100, 0.5f) * H, c.value(wp->frequency, -1e4f, 1e4f, 6),
              c.value(wp->phase, -1e6f, 1e6f, 0), 0};
    out = one_pass(10, r);
  }
  if (release_input && out != n) release(n);
  return out;
}

std::uint32_t EffectPass::film(CommandList& list, const Stack& c, std::uint32_t below,
                               const eg::LayerKind::Film& layer) {
  const std::uint32_t W = std::max(c.width, 1u), H = std::max(c.height, 1u);
  if (!film_source_ || film_width_ != W || film_height_ != H) {
    film_source_ = {device_, device_->create_texture({.label = "effect film source",
                                                      .width = W,
                                                      .height = H,
                                                      .format = format_,
                                                      .usage = texture_usage::CopyDst |
                                                               texture_usage::TextureBinding})};
    film_width_ = W;
    film_height_ = H;
  }
  const std::uint32_t target = acquire_texture(W, H);
  // The film slots are shared by every effect of a frame: two effects must not write the
  // same slot, so they are counted across the frame.
  if (film_count_ >= kFilmSlots) {
    Fx copy{};
    copy.op.x = 2;
    run_pass(list, PassKind::Filter, Variant::Normal, copy, target, below);
    return target;
  }
  const std::uint32_t slot = film_count_++;
  list.push(cmd::CopyTextureToTexture{texture(below), film_source_.get(), W, H});
  film_pass_->bind_frame(film_source_.get(), W, H, sampler_.get());
  compositor::ColorLayer item;
  item.film = compositor::FilmLook{
      float(std::size_t(layer.look)), float(layer.variant), c.value(layer.progress, 0, 1, 0),
      checked(c.seconds, -1e7f, 1e7f, 0), c.value(layer.amount, 0, 1, 0)};
  film_pass_->prepare(slot, item, 0, 0);
  list.push(cmd::BeginRenderPass{"effect", view(target), LoadOp::Clear, {}});
  film_pass_->draw(list, slot, lut_placeholder_);
  list.push(cmd::EndRenderPass{});
  return target;
}

void EffectPass::paint(CommandList& list, const Stack& c, std::uint32_t target,
                       const std::string& layer_id, const eg::LayerKind::Paint& layer, Vec4 m0,
                       Vec4 m1) {
  const float reveal = c.value(layer.reveal, -1, 2, 1);
  if (layer.strokes.empty() || !(reveal > 0)) return;
  const float aspect = float(c.width) / float(std::max(c.height, 1u));
  // Stamps are kept while the strokes look the same: a fingerprint of the definition, the
  // point counts, the first and last numbers of the first and last strokes and the aspect.
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto feed = [&](const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  };
  const void* definition = c.scope.effect;
  feed(&definition, sizeof definition);
  const std::uint64_t strokes = layer.strokes.size();
  std::uint64_t numbers = 0;
  for (const auto& st : layer.strokes) numbers += st.points.size();
  feed(&strokes, sizeof strokes);
  feed(&numbers, sizeof numbers);
  for (const auto* st : {&layer.strokes.front(), &layer.strokes.back()}) {
    const float ends[2] = {st->points.empty() ? 0.0f : st->points.front(),
                           st->points.empty() ? 0.0f : st->points.back()};
    feed(ends, sizeof ends);
  }
  feed(&aspect, sizeof aspect);
  const auto tips = picture_tips(c.scope.effect);
  ensure_brush_atlas(tips.paths);
  const std::uint64_t tip_count = tips.paths.size();
  feed(&tip_count, sizeof tip_count);
  for (const auto& path : tips.paths) feed(path.data(), path.size() + 1);
  const std::pair key{c.scope.effect ? std::hash<std::string>{}(c.scope.effect->id.to_string()) : 0,
                      layer_id};
  auto it = paints_.find(key);
  if (it == paints_.end() || it->second.content != h) {
    const std::uint32_t room = atlas_tip_layers_;
    auto set = paint_stamps::build(
        layer.strokes, aspect, [&](const std::string& name) -> std::optional<int> {
          const auto at = std::ranges::find(tips.names, name);
          if (at == tips.names.end()) return std::nullopt;
          const auto layer_index = std::uint32_t(brush_tips::kTipCount + (at - tips.names.begin()));
          if (layer_index >= room) return std::nullopt;
          return int(layer_index);
        });
    ++paint_builds_;
    if (set.stamps.empty()) {
      if (it != paints_.end()) paints_.erase(it);
      return;
    }
    PaintEntry e;
    e.content = h;
    const auto bytes = std::as_bytes(std::span(set.stamps));
    e.stamps = {device_, device_->create_buffer({"paint stamps", bytes.size(),
                                                 buffer_usage::Storage | buffer_usage::CopyDst})};
    device_->write_buffer(e.stamps.get(), 0, bytes);
    e.runs = std::move(set.runs);
    // A pass recorded earlier this frame may still read the old stamps.
    if (it != paints_.end() && it->second.stamps)
      frame_buffers_.push_back(std::move(it->second.stamps));
    it = paints_.insert_or_assign(key, std::move(e)).first;
  }
  if (paint_records_.size() >= kPaintSlots) return;
  PaintEntry& e = it->second;
  e.used = true;
  draw_stamps(
      list, target, e.stamps.get(), e.runs,
      {float(c.width), float(c.height), c.k(), std::min(reveal, 1.0f)}, m0, m1,
      {float(std::size_t(layer.timing)), std::max(c.value(layer.size, 0, 1000, 1), 0.0f), 0, 0});
}

void EffectPass::draw_stamps(CommandList& list, std::uint32_t target, Buffer stamps,
                             const std::vector<paint_stamps::Run>& runs, Vec4 size, Vec4 m0,
                             Vec4 m1, Vec4 opts) {
  if (paint_records_.size() >= kPaintSlots) return;
  const auto slot = std::uint32_t(paint_records_.size());
  PaintRecord r{};
  r.size = finite(size);
  r.m0 = finite(m0);
  r.m1 = finite(m1);
  r.opts = finite(opts);
  paint_records_.push_back(r);
  groups_.emplace_back(device_,
                       device_->create_bind_group({"paint",
                                                   paint_layout_.get(),
                                                   {{0, BufferBinding{paint_params_.get(), 0, 64}},
                                                    {1, BufferBinding{stamps, 0, 0}},
                                                    {2, atlas_tips_view_.get()},
                                                    {3, atlas_grains_view_.get()},
                                                    {4, sampler_.get()},
                                                    {5, grain_sampler_.get()}}}));
  list.push(cmd::BeginRenderPass{"effect", view(target), LoadOp::Load, {}});
  for (const auto& run : runs) {
    if (run.end <= run.first) continue;
    list.push(cmd::SetPipeline{run.erase ? paint_erase_ : paint_normal_});
    list.push(
        cmd::SetBindGroup{0, groups_.back().get(), {slot * std::uint32_t(sizeof(PaintRecord))}});
    list.push(cmd::Draw{6, run.end - run.first, 0, run.first});
  }
  list.push(cmd::EndRenderPass{});
}

void EffectPass::particles(CommandList& list, const Stack& c, std::uint32_t target,
                           const std::string& layer_id,
                           const qm_core::model::particles::Particles& layer, Vec4 m0, Vec4 m1) {
  const float aspect = float(c.width) / float(std::max(c.height, 1u));
  const auto live =
      particle_model::live(layer, c.seconds, aspect, c.value(layer.size, 0, 1e5f, 26));
  if (live.empty() || paint_records_.size() >= kPaintSlots) return;
  ensure_brush_atlas(picture_tips(c.scope.effect).paths);
  const bool drawn_tip = layer.tip == eg::BrushTip::round || layer.tip == eg::BrushTip::hard;
  std::vector<paint_stamps::Stamp> stamps;
  stamps.reserve(live.size());
  for (const auto& q : live) {
    paint_stamps::Stamp st;
    st.a = {q.x, q.y, q.size, q.angle};
    st.b = q.color;
    st.c = {drawn_tip ? -1.0f : float(std::size_t(layer.tip)), 0.6f, 1, 0};
    stamps.push_back(st);
  }
  const auto n = std::uint32_t(stamps.size());
  const std::pair key{c.scope.effect ? std::hash<std::string>{}(c.scope.effect->id.to_string()) : 0,
                      layer_id};
  ParticleEntry& e = particles_[key];
  auto make = [&](std::uint32_t capacity) {
    return Owned<Buffer>{
        device_,
        device_->create_buffer({"particles", std::uint64_t(capacity) * sizeof(paint_stamps::Stamp),
                                buffer_usage::Storage | buffer_usage::CopyDst})};
  };
  Buffer target_buffer;
  if (e.used) {
    // The same layer drawn twice in a frame (one effect on two clips): the queue writes land
    // before either pass runs, so the second draw gets a buffer of its own for the frame.
    frame_buffers_.push_back(make(std::max<std::uint32_t>(std::bit_ceil(n), 64)));
    target_buffer = frame_buffers_.back().get();
  } else {
    if (!e.stamps || e.capacity < n) {
      e.capacity = std::max<std::uint32_t>(std::bit_ceil(n), 64);
      e.stamps = make(e.capacity);
    }
    e.used = true;
    target_buffer = e.stamps.get();
  }
  device_->write_buffer(target_buffer, 0, std::as_bytes(std::span(stamps)));
  const std::vector<paint_stamps::Run> all{{0, n, false}};
  draw_stamps(list, target, target_buffer, all, {float(c.width), float(c.height), c.k(), 1}, m0, m1,
              {0, 1, 0, 0});
}

std::uint32_t EffectPass::particle_capacity(const std::string& layer_id) const {
  for (const auto& [key, e] : particles_)
    if (key.second == layer_id) return e.capacity;
  return 0;
}

std::optional<std::uint32_t> EffectPass::pen_coverage(const Stack& c,
                                                      const eg::LayerKind::Shape& shape, float trim,
                                                      float outline_width, bool fill) {
  if (bytes_per_texel(format_) != 4) return std::nullopt;
  const float W = float(c.width), H = float(c.height);
  const float s = std::min(1024.0f / std::max(W, H), 1.0f);
  const auto rw = std::uint32_t(std::max(std::lround(W * s), 1L));
  const auto rh = std::uint32_t(std::max(std::lround(H * s), 1L));
  // Flattened: sixteen points along each cubic segment, in raster pixels.
  std::vector<std::array<double, 2>> line;
  const auto& pts = shape.path;
  auto at = [&](const eg::EffectPathPoint& p) {
    return std::array<double, 2>{p.x * double(rw), p.y * double(rh)};
  };
  if (pts.size() >= 2) {
    line.push_back(at(pts[0]));
    const std::size_t segments = shape.closed ? pts.size() : pts.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      const auto& a = pts[i];
      const auto& b = pts[(i + 1) % pts.size()];
      const std::array<double, 2> p0 = at(a), p3 = at(b);
      const std::array<double, 2> p1{(a.x + a.out_x) * double(rw), (a.y + a.out_y) * double(rh)};
      const std::array<double, 2> p2{(b.x + b.in_x) * double(rw), (b.y + b.in_y) * double(rh)};
      for (int k = 1; k <= 16; ++k) {
        const double t = k / 16.0, u = 1 - t;
        line.push_back(
            {u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
             u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] +
                 t * t * t * p3[1]});
      }
    }
  }
  // Trimmed to its first share of the length, the last piece cut at the exact point.
  if (trim < 0.999f && line.size() >= 2) {
    double total = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
      total += std::hypot(line[i][0] - line[i - 1][0], line[i][1] - line[i - 1][1]);
    double keep = std::max(trim, 0.0f) * total;
    std::vector<std::array<double, 2>> cut{line[0]};
    for (std::size_t i = 1; i < line.size() && keep > 0; ++i) {
      const double len = std::hypot(line[i][0] - line[i - 1][0], line[i][1] - line[i - 1][1]);
      if (len <= keep) {
        cut.push_back(line[i]);
        keep -= len;
      } else {
        const double f = keep / len;
        cut.push_back({line[i - 1][0] + (line[i][0] - line[i - 1][0]) * f,
                       line[i - 1][1] + (line[i][1] - line[i - 1][1]) * f});
        keep = 0;
      }
    }
    line = std::move(cut);
  }
  auto path_text = [](const std::vector<std::array<double, 2>>& l) {
    std::string out;
    for (std::size_t i = 0; i < l.size(); ++i)
      out += fmt::format("{} {} {} ", i == 0 ? 'M' : 'L', l[i][0], l[i][1]);
    return out;
  };
  std::string contours;
  for (const auto& contour : shape.contours) {
    for (std::size_t i = 0; i < contour.size(); ++i) {
      const auto p = at(contour[i]);
      contours += fmt::format("{} {} {} ", i == 0 ? 'M' : 'L', p[0], p[1]);
    }
    if (!contour.empty()) contours += "Z ";
  }
  const std::string open = path_text(line);
  const std::string closed = open + "Z " + contours;
  sprite::PathSprite sp;
  sp.width = rw;
  sp.height = rh;
  sp.box_size = {float(rw), float(rh)};
  sp.stroke_align = sprite::StrokeAlign::Inside;  // no padding: the raster is the canvas
  std::vector<std::uint8_t> fills(std::size_t(rw) * rh, 0), outlines(std::size_t(rw) * rh, 0);
  if (fill && line.size() >= 3) {
    sp.path_data = closed;
    if (!contours.empty()) sp.stroke_outline = closed;  // filled even-odd
    fills = sprite::rasterize_path_mask(sprite::path_drawing(sp), !contours.empty());
    sp.stroke_outline.reset();
  }
  if (outline_width > 0 && line.size() >= 2) {
    sp.path_data = shape.closed && trim >= 0.999f ? closed : open;
    sp.stroke_width = std::max(outline_width * s, 0.5f) / 2;  // drawn both sides of the inside edge
    sp.stroke_join = sprite::StrokeJoin::Round;
    sp.stroke_cap = sprite::StrokeCap::Round;
    outlines = sprite::rasterize_path_mask(sprite::path_drawing(sp), true);
  }
  std::vector<std::byte> texels(std::size_t(rw) * rh * 4);
  for (std::size_t i = 0; i < std::size_t(rw) * rh; ++i) {
    const auto f = i < fills.size() ? fills[i] : 0, o = i < outlines.size() ? outlines[i] : 0;
    texels[i * 4] = std::byte(f);
    texels[i * 4 + 1] = std::byte(o);
    texels[i * 4 + 2] = std::byte(f);
    texels[i * 4 + 3] = std::byte(255);
  }
  // Written by the queue before the frame's commands run, so it is not handed out again
  // this frame (the end of the frame frees it).
  const std::uint32_t picture = acquire_texture(rw, rh);
  device_->write_texture(texture(picture), texels, rw * 4, rw, rh);
  return picture;
}

std::optional<std::uint32_t> EffectPass::user_shader(CommandList& list, const Stack& c,
                                                     std::uint32_t below,
                                                     const eg::LayerKind::Shader& layer,
                                                     std::optional<float> over) {
  std::vector<std::string> names;
  names.reserve(layer.params.size());
  for (const auto& p : layer.params) names.push_back(p.name);
  auto built_for = [&](const std::string& under) {
    const std::uint64_t key =
        shader_layer::shader_key(under.empty() ? layer.code : layer.code + '\0' + under, names);
    auto it = user_shaders_.find(key);
    if (it == user_shaders_.end()) {
      auto built = shader_layer::build_pipeline(*device_, layout_.get(), format_, layer.code, names,
                                                std::nullopt, under);
      if (built) {
        pipelines_.emplace_back(device_, *built);
        user_codes_[built->id] = {layer.code, names, under};
      }
      it = user_shaders_.emplace(key, std::move(built)).first;
    }
    return it;
  };
  // Laid over a run of per-pixel filters that was the last pass, drawn onto `below` alone, a
  // layer that reads the stack at most once a pixel works the run out where it reads it: the
  // run's pass goes, and with it a full-size picture drawn and read back.
  std::optional<RunRead> run;
  auto it = user_shaders_.end();
  if (over && last_ && last_->run && last_->target == below && last_->end == list.commands.size() &&
      shader_layer::reads_under_once(layer.code)) {
    it = built_for(under_code(records_[last_->run->record]));
    if (it->second) {
      run = last_->run;
      list.commands.erase(list.commands.begin() + std::ptrdiff_t(last_->begin),
                          list.commands.end());
      last_.reset();
    }
  }
  // Otherwise (or should that not build) it reads the stack drawn below it.
  if (!run) it = built_for({});
  if (!it->second) return std::nullopt;  // the scene names the error; the layer shows nothing
  std::vector<float> values;
  for (std::size_t k = 0; k < layer.params.size() && k < shader_layer::kMaxUploadedParams; ++k)
    values.push_back(c.value(layer.params[k].value, -1e6f, 1e6f, 0));
  const auto words =
      shader_layer::user_record(float(c.width), float(c.height), progress_, c.seconds, values);
  static_assert(sizeof(words.words) == sizeof(Fx));
  Fx record = std::bit_cast<Fx>(words.words);
  if (over) {
    record.op.z = 1 - *over;
    record.op.w = 1;
  }
  // The run's pictures, released once its pass was recorded, are read by this pass now: they
  // are held while its target is taken so that it is none of them.
  std::vector<std::uint32_t> held;
  if (run)
    for (const auto t : {run->t0, run->t1})
      if (t && *t < pool_.size() && !pool_[*t].in_use) {
        pool_[*t].in_use = true;
        held.push_back(*t);
      }
  const std::uint32_t target = acquire_texture(c.width, c.height);
  for (const auto t : held) release(t);
  record_pass(list, *it->second, false, record, target, c.inputs.a, c.inputs.b, below,
              run ? &*run : nullptr);
  return target;
}

// The mask box centred on the canvas and covering it, then the reveal mask's code (its kind,
// plus 16 unless flipped: the edge shows where the mask hides), amount, angle and feather; an
// edge with a film look cuts as that look's transition does.
Fx EffectPass::edge_params(const Stack& c, const eg::LayerKind::Edge& edge) {
  Fx r{};
  const float W = float(c.width), H = float(c.height);
  r.v[0] = {W / 2, H / 2, W / 2, H / 2};
  const float flip = edge.flip ? 0.0f : 16.0f;
  const float amount = c.value(edge.amount, -1e6f, 1e6f, 0);
  if (edge.look) {
    r.v[1] = {15 + flip, amount, float(std::size_t(*edge.look)),
              float(std::min<std::uint8_t>(edge.variant, 3))};
  } else {
    const auto shape = std::size_t(edge.shape);
    const float kind = float(shape < 5 ? shape + 1 : shape + 2);
    r.v[1] = {kind + flip, amount, c.value(edge.angle, -1e6f, 1e6f, 0) * kDegrees,
              std::max(c.k() * c.value(edge.feather, -1e6f, 1e6f, 1), 1.0f)};
  }
  return r;
}

// Where a layer is drawn: the flat map of its transform, and for a layer in 3D, drawn
// untransformed first, the card's projection it is then laid through.
struct EffectPass::Placement {
  FlatMap map;
  std::optional<std::array<double, 9>> card;
};

std::optional<LayerResult> EffectPass::render_layer(
    CommandList& list, const Stack& c, const eg::EffectGraphLayer& layer,
    const std::vector<eg::EffectGraphLayer>& siblings, std::uint32_t below) {
  const auto* as_group = std::get_if<eg::LayerKind::Group>(&layer.kind);
  if (as_group && as_group->space == eg::GroupSpace::three_d) {
    // The kids share the group's space; the group's own matte and filters are not used.
    const auto g =
        layer_space::layer_matrix_3d(layer.transform, c.scope, float(c.width), float(c.height));
    if (!g) return std::nullopt;
    Stack kids = c;
    kids.space = c.space ? layer_space::compose_affine_3d(*c.space, *g) : *g;
    return LayerResult{render_stack(list, kids, as_group->layers), true, {}, 0};
  }
  const auto placed = place_layer(c, layer);
  if (!placed) return std::nullopt;
  const bool has_filters =
      std::ranges::any_of(layer.filters, [](const eg::LayerFilter& f) { return !f.off; });
  auto res = draw_content(list, c, layer, *placed, below, has_filters);
  if (!res) return std::nullopt;
  if (placed->card) res = lay_card(list, c, *placed->card, *res);
  if (layer.matte && !take_matte(list, c, layer, siblings, below, *res)) return std::nullopt;
  if (!has_filters) return res;
  return cut_and_filter(list, c, layer, siblings, below, *res);
}

std::optional<EffectPass::Placement> EffectPass::place_layer(const Stack& c,
                                                             const eg::EffectGraphLayer& layer) {
  const float W = float(c.width), H = float(c.height);
  if (!c.space && !layer_space::takes_3d_path(layer.transform)) {
    auto map = flat_map(layer.transform, c.scope, W, H);
    if (!map) return std::nullopt;
    return Placement{*map, std::nullopt};
  }
  auto m = layer_space::layer_matrix_3d(layer.transform, c.scope, W, H);
  if (!m) return std::nullopt;
  if (c.space) m = layer_space::compose_affine_3d(*c.space, *m);
  const auto seen = layer_space::project_plane(*m, W, H, c.perspective);
  if (!seen) return std::nullopt;
  if (seen->turned_away && layer.backface == eg::Backface::hide) return std::nullopt;
  Placement out{FlatMap{}, std::nullopt};
  if (!std::holds_alternative<eg::LayerKind::Film>(layer.kind) &&
      !std::holds_alternative<eg::LayerKind::Adjust>(layer.kind))
    out.card = seen->inverse;
  return out;
}

std::uint32_t EffectPass::content_pass(CommandList& list, const Placement& placed, float kind,
                                       std::uint32_t w, std::uint32_t h, const Fx& base,
                                       std::optional<std::uint32_t> picture) {
  Fx r = base;
  r.op = {kind, 0, 0, 0};
  r.m0 = placed.map.m0;
  r.m1 = placed.map.m1;
  const std::uint32_t out = acquire_texture(w, h);
  run_pass(list, PassKind::Content, Variant::Normal, r, out, picture);
  return out;
}

std::optional<LayerResult> EffectPass::draw_content(CommandList& list, const Stack& c,
                                                    const eg::EffectGraphLayer& layer,
                                                    const Placement& placed, std::uint32_t below,
                                                    bool has_filters) {
  const auto owned = [](std::uint32_t texture) { return LayerResult{texture, true, {}, 0}; };
  if (std::holds_alternative<eg::LayerKind::Clip>(layer.kind) ||
      std::holds_alternative<eg::LayerKind::Subject>(layer.kind) ||
      std::holds_alternative<eg::LayerKind::Media>(layer.kind)) {
    const auto picture = c.inputs.layer_texture(layer);
    if (!picture) return std::nullopt;
    const auto* subject = std::get_if<eg::LayerKind::Subject>(&layer.kind);
    if (subject && subject->fill == qm_core::model::clip_effect::SubjectFill::matte)
      return owned(content_pass(list, placed, 11, c.width, c.height, Fx{}, picture));
    if (placed.map.identity) return LayerResult{*picture, false, {}, 0};
    return owned(content_pass(list, placed, 1, c.width, c.height, Fx{}, picture));
  }
  if (const auto* solid = std::get_if<eg::LayerKind::Solid>(&layer.kind)) {
    const auto col = color_at(solid->color, c.scope.progress);
    Fx r{};
    r.v[0] = {col[0], col[1], col[2], 1};
    return owned(content_pass(list, placed, 2, 8, 8, r, std::nullopt));
  }
  if (const auto* grad = std::get_if<eg::LayerKind::Gradient>(&layer.kind))
    return owned(
        content_pass(list, placed, 3, c.width, c.height, gradient_params(c, *grad), std::nullopt));
  if (const auto* edge = std::get_if<eg::LayerKind::Edge>(&layer.kind))
    return owned(
        content_pass(list, placed, 7, c.width, c.height, edge_params(c, *edge), std::nullopt));
  if (const auto* noise = std::get_if<eg::LayerKind::Noise>(&layer.kind))
    return owned(draw_noise(list, c, placed, *noise));
  if (const auto* shape = std::get_if<eg::LayerKind::Shape>(&layer.kind))
    return shape->shape == eg::EffectShapeKind::path ? draw_pen(list, c, placed, *shape)
                                                     : owned(draw_shape(list, c, placed, *shape));
  if (const auto* spray = std::get_if<eg::LayerKind::Particles>(&layer.kind)) {
    const std::uint32_t out = acquire_texture(c.width, c.height);
    clear_texture(list, out);
    const auto forward = forward_rows(placed.map);
    particles(list, c, out, layer.id, **spray, forward.first, forward.second);
    return owned(out);
  }
  if (const auto* paint_layer = std::get_if<eg::LayerKind::Paint>(&layer.kind))
    return owned(draw_paint(list, c, placed, layer.id, *paint_layer));
  if (const auto* film_layer = std::get_if<eg::LayerKind::Film>(&layer.kind))
    return owned(film(list, c, below, *film_layer));
  if (std::holds_alternative<eg::LayerKind::Adjust>(layer.kind)) {
    if (has_filters) return LayerResult{below, false, {}, 0};
    // The stack itself cannot be read and written in one pass: lay a copy of it.
    Fx copy{};
    copy.op.x = 2;
    const std::uint32_t out = acquire_texture(c.width, c.height);
    run_pass(list, PassKind::Filter, Variant::Normal, copy, out, below);
    return owned(out);
  }
  if (const auto* shader = std::get_if<eg::LayerKind::Shader>(&layer.kind)) {
    const auto drawn = user_shader(list, c, below, *shader);
    if (!drawn) return std::nullopt;
    return owned(*drawn);
  }
  if (const auto* group = std::get_if<eg::LayerKind::Group>(&layer.kind))
    return owned(draw_group(list, c, placed, *group));
  return std::nullopt;
}

Fx EffectPass::gradient_params(const Stack& c, const eg::LayerKind::Gradient& grad) {
  Fx r{};
  const float W = float(c.width), H = float(c.height);
  r.v[0] = {c.value(grad.x0, -100, 100, 0) * W, c.value(grad.y0, -100, 100, 0.5f) * H,
            c.value(grad.x1, -100, 100, 1) * W, c.value(grad.y1, -100, 100, 0.5f) * H};
  const std::size_t n = std::min<std::size_t>(grad.stops.size(), 8);
  r.v[1] = {float(std::size_t(grad.shape)), c.value(grad.offset, -1e6f, 1e6f, 0),
            grad.repeat ? 1.0f : 0.0f, float(n)};
  for (std::size_t i = 0; i < n; ++i) {
    const auto& stop = grad.stops[i];
    const auto rgb =
        qm_core::model::parse_hex_rgb8(stop.color).value_or(std::array{1.0f, 1.0f, 1.0f});
    r.v[2 + i] = {rgb[0], rgb[1], rgb[2], checked(stop.alpha, 0, 1, 1)};
    const float at = checked(stop.at, -1e6f, 1e6f, 0);
    if (i < 4)
      (&r.v[10].x)[i] = at;
    else
      (&r.v[11].x)[i - 4] = at;
  }
  return r;
}

std::uint32_t EffectPass::draw_noise(CommandList& list, const Stack& c, const Placement& placed,
                                     const eg::LayerKind::Noise& noise) {
  Fx r{};
  const float scale = c.value(noise.scale, 0, 1e6f, 240);
  const int detail = std::clamp<int>(noise.detail, 1, 8);
  r.v[0] = {float(std::size_t(noise.noise)), scale, float(detail),
            c.value(noise.evolution, -1e6f, 1e6f, 0)};
  r.v[1] = {c.value(noise.offset_x, -1e6f, 1e6f, 0), c.value(noise.offset_y, -1e6f, 1e6f, 0),
            c.value(noise.contrast, -1000, 1000, 1), c.value(noise.brightness, -1000, 1000, 0)};
  r.v[2] = {float(noise.seed % 1000000u), noise.color ? 1.0f : 0.0f, 0, 0};
  // Fine features need every pixel; coarse ones are drawn smaller and stretched.
  const float finest =
      stretch_of(placed.map) * scale * c.k() / std::exp2(float(std::min(detail, 8) - 1));
  const std::uint32_t lod = finest >= 16 ? 2 : finest >= 8 ? 1 : 0;
  return content_pass(list, placed, 4, std::max(c.width >> lod, 1u), std::max(c.height >> lod, 1u),
                      r, std::nullopt);
}

std::optional<LayerResult> EffectPass::draw_pen(CommandList& list, const Stack& c,
                                                const Placement& placed,
                                                const eg::LayerKind::Shape& pen) {
  const float k = c.k();
  const float outline = c.value(pen.stroke_width, 0, 1e5f, 0) * k;
  const float fill_opacity = c.value(pen.fill_opacity, 0, 1, 1);
  const auto coverage = pen_coverage(c, pen, c.value(pen.trim, 0, 1, 1), outline, fill_opacity > 0);
  if (!coverage) return std::nullopt;
  const auto fill = color_at(pen.fill, c.scope.progress);
  const auto stroke = color_at(pen.stroke, c.scope.progress);
  Fx r{};
  r.v[0] = {fill[0], fill[1], fill[2], fill_opacity};
  r.v[1] = {stroke[0], stroke[1], stroke[2], outline > 0 ? 1.0f : 0.0f};
  std::uint32_t out = content_pass(list, placed, 6, c.width, c.height, r, coverage);
  const float feather = std::max(c.value(pen.feather, 0, 1e5f, 1), 0.0f) * k;
  if (feather > 1) {
    const std::uint32_t soft = blur(list, out, feather);
    release(out);
    out = soft;
  }
  return LayerResult{out, true, {}, 0};
}

std::uint32_t EffectPass::draw_shape(CommandList& list, const Stack& c, const Placement& placed,
                                     const eg::LayerKind::Shape& shape) {
  Fx r{};
  const float k = c.k();
  const auto fill = color_at(shape.fill, c.scope.progress);
  const auto stroke = color_at(shape.stroke, c.scope.progress);
  r.v[0] = {float(std::size_t(shape.shape)), c.value(shape.width, 0, 1e6f, 400) * k,
            c.value(shape.height, 0, 1e6f, 400) * k, c.value(shape.roundness, 0, 1e6f, 0) * k};
  r.v[1] = {float(std::clamp<int>(shape.sides, 3, 64)), c.value(shape.inner, 0, 1, 0.5f),
            std::max(c.value(shape.feather, 0, 1e5f, 1), 0.0f) * k,
            c.value(shape.stroke_width, 0, 1e5f, 0) * k};
  r.v[2] = {fill[0], fill[1], fill[2], c.value(shape.fill_opacity, 0, 1, 1)};
  r.v[3] = {stroke[0], stroke[1], stroke[2], 1};
  return content_pass(list, placed, 5, c.width, c.height, r, std::nullopt);
}

std::uint32_t EffectPass::draw_paint(CommandList& list, const Stack& c, const Placement& placed,
                                     const std::string& layer_id,
                                     const eg::LayerKind::Paint& paint_layer) {
  // Big brushes need no full resolution: their stamps are drawn at half size.
  float smallest = std::numeric_limits<float>::max();
  for (const auto& st : paint_layer.strokes) smallest = std::min(smallest, st.brush.size);
  const float r = smallest * c.value(paint_layer.size, 0, 1000, 1) * c.k() * stretch_of(placed.map);
  const std::uint32_t shift = r >= 200 ? 1 : 0;
  const std::uint32_t out =
      acquire_texture(std::max(c.width >> shift, 1u), std::max(c.height >> shift, 1u));
  clear_texture(list, out);
  const auto forward = forward_rows(placed.map);
  paint(list, c, out, layer_id, paint_layer, forward.first, forward.second);
  return out;
}

std::uint32_t EffectPass::draw_group(CommandList& list, const Stack& c, const Placement& placed,
                                     const eg::LayerKind::Group& group) {
  Stack kids = c;
  kids.space.reset();  // a flat group's kids lie on its own flat canvas
  if (!group.aspect) {
    const std::uint32_t walked = render_stack(list, kids, group.layers);
    if (placed.map.identity) return walked;
    const std::uint32_t out = content_pass(list, placed, 1, c.width, c.height, Fx{}, walked);
    release(walked);
    return out;
  }
  // Drawn on a canvas of its own shape, centred on the effect's and fitted to it.
  const float W = float(c.width), H = float(c.height);
  const auto [gw, gh] = layer_space::group_canvas(*group.aspect, group.fit, c.width, c.height);
  kids.width = gw;
  kids.height = gh;
  const std::uint32_t fw = frame_width_, fh = frame_height_;
  frame_width_ = gw;
  frame_height_ = gh;
  const std::uint32_t walked = render_stack(list, kids, group.layers);
  frame_width_ = fw;
  frame_height_ = fh;
  const float sx = W / float(gw), sy = H / float(gh);
  const float ox = (float(gw) - W) / 2, oy = (float(gh) - H) / 2;
  const FlatMap& map = placed.map;
  Fx r{};
  r.op = {1, 0, 0, 0};
  r.m0 = {sx * map.m0.x, sx * map.m0.y, sx * (map.m0.z + ox), 0};
  r.m1 = {sy * map.m1.x, sy * map.m1.y, sy * (map.m1.z + oy), 0};
  const std::uint32_t out = acquire_texture(c.width, c.height);
  run_pass(list, PassKind::Content, Variant::Normal, r, out, walked);
  release(walked);
  return out;
}

LayerResult EffectPass::lay_card(CommandList& list, const Stack& c, const std::array<double, 9>& h,
                                 const LayerResult& drawn) {
  Fx r{};
  r.op = {1, 0, 0, 0};
  r.m0 = {float(h[0]), float(h[1]), float(h[2]), 0};
  r.m1 = {float(h[3]), float(h[4]), float(h[5]), 0};
  r.m2 = {float(h[6]), float(h[7]), float(h[8]), 1};
  const std::uint32_t out = acquire_texture(c.width, c.height);
  run_pass(list, PassKind::Content, Variant::Normal, r, out, drawn.texture);
  if (drawn.owned) release(drawn.texture);
  return LayerResult{out, true, {}, 0};
}

bool EffectPass::take_matte(CommandList& list, const Stack& c, const eg::EffectGraphLayer& layer,
                            const std::vector<eg::EffectGraphLayer>& siblings, std::uint32_t below,
                            LayerResult& res) {
  // The track matte: a sibling drawn once per walk and cut to one texture.
  const auto it = std::ranges::find_if(
      siblings, [&](const eg::EffectGraphLayer& s) { return s.id == layer.matte->layer; });
  if (it == siblings.end()) {
    if (res.owned) release(res.texture);
    return false;
  }
  std::optional<std::uint32_t> matte;
  if (const auto cached = mattes_->find(it->id); cached != mattes_->end()) {
    matte = cached->second;
  } else if (!it->hidden && in_range(*it, c.scope.progress)) {
    if (auto drawn = render_layer(list, c, *it, siblings, below)) {
      matte = resolve_layer(list, *drawn);
      mattes_->emplace(it->id, *matte);
    }
  }
  res.matte = matte;  // none reads as the blank texture: an empty matte
  res.matte_mode = std::uint32_t(layer.matte->mode) + 1;
  return true;
}

LayerResult EffectPass::cut_and_filter(CommandList& list, const Stack& c,
                                       const eg::EffectGraphLayer& layer,
                                       const std::vector<eg::EffectGraphLayer>& siblings,
                                       std::uint32_t below, const LayerResult& res) {
  std::uint32_t picture = res.texture;
  bool owned = res.owned;
  if (res.matte_mode != 0) {
    Fx cut{};
    cut.op.x = 15;
    cut.v[0].x = float(res.matte_mode);
    const std::uint32_t out = acquire_texture(c.width, c.height);
    run_pass(list, PassKind::Filter, Variant::Normal, cut, out, picture, res.matte);
    if (owned) release(picture);
    picture = out;
    owned = true;
  }
  picture = apply_filters(list, c, picture, owned, layer.filters, &siblings, below);
  return LayerResult{picture, owned, {}, 0};
}

std::uint32_t EffectPass::resolve_layer(CommandList& list, const LayerResult& r) {
  if (r.owned && r.matte_mode == 0) return r.texture;
  const std::uint32_t out = acquire_texture(frame_width_, frame_height_);
  Fx pass{};
  if (r.matte_mode != 0) {
    pass.op.x = 15;
    pass.v[0].x = float(r.matte_mode);
  } else {
    pass.op.x = 2;
  }
  run_pass(list, PassKind::Filter, Variant::Normal, pass, out, r.texture, r.matte);
  if (r.owned) release(r.texture);
  return out;
}

std::uint32_t EffectPass::render_stack(CommandList& list, const Stack& c,
                                       const std::vector<eg::EffectGraphLayer>& layers) {
  std::uint32_t s = acquire_texture(c.width, c.height);
  // The stack is cleared only once something reads or draws onto it, and while nothing is
  // drawn on it a layer laid plainly over it becomes the stack itself.
  bool cleared = false, bare = true;
  auto make_ready = [&] {
    if (!cleared) clear_texture(list, s);
    cleared = true;
  };
  std::set<std::string> matte_sources;
  for (const auto& l : layers)
    if (l.matte) matte_sources.insert(l.matte->layer);
  std::map<std::string, std::uint32_t> cache;
  auto* outer = mattes_;
  mattes_ = &cache;
  const float p = c.scope.progress;
  // In a 3D context the layers are drawn back to front, ties in list order.
  std::vector<const eg::EffectGraphLayer*> order;
  if (c.space) {
    auto depths =
        layer_space::layer_depths(layers, c.scope, double(c.width), double(c.height), *c.space);
    std::ranges::stable_sort(depths, [](const auto& a, const auto& b) {
      return std::strong_order(a.first, b.first) == std::strong_ordering::greater;
    });
    for (const auto& d : depths) order.push_back(d.second);
  } else {
    for (const auto& l : layers) order.push_back(&l);
  }
  for (const eg::EffectGraphLayer* each : order) {
    const auto& layer = *each;
    if (layer.hidden || !in_range(layer, p) || matte_sources.contains(layer.id)) continue;
    const float a = c.value(layer.opacity, 0, 1, 0);
    if (a <= 0 && layer.blend != eg::LayerBlend::stencil_alpha) continue;
    const bool hw = a > 0 && hardware_blend(layer.blend);
    const bool filtered =
        std::ranges::any_of(layer.filters, [](const eg::LayerFilter& f) { return !f.off; });
    const bool clip = std::holds_alternative<eg::LayerKind::Clip>(layer.kind);
    const bool solid = std::holds_alternative<eg::LayerKind::Solid>(layer.kind);
    if (hw && !filtered && !layer.matte && (clip || solid) && !c.space &&
        !layer_space::takes_3d_path(layer.transform)) {
      const auto map = flat_map(layer.transform, c.scope, float(c.width), float(c.height));
      if (!map) continue;
      Fx r{};
      std::optional<std::uint32_t> picture;
      if (clip) {
        picture = c.inputs.layer_texture(layer);
        if (!picture) continue;
        // A whole, unmoved picture laid first is the stack as it is: copied, not drawn.
        if (!cleared && map->identity && a >= 1 && layer.blend == eg::LayerBlend::normal &&
            *picture < pool_.size() && pool_[*picture].width == c.width &&
            pool_[*picture].height == c.height) {
          list.push(cmd::CopyTextureToTexture{texture(*picture), texture(s), c.width, c.height});
          cleared = true;
          bare = false;
          continue;
        }
        r.op = {1, 0, 1 - a, 0};
      } else {
        const auto col = color_at(std::get<eg::LayerKind::Solid>(layer.kind).color, p);
        r.op = {2, 0, 1 - a, 0};
        r.v[0] = {col[0], col[1], col[2], 1};
      }
      r.m0 = map->m0;
      r.m1 = map->m1;
      // Laid over nothing, the layer's own pass clears the stack.
      record_pass(list, kind_pipeline("content_fs", int(r.op.x), hardware_variant(layer.blend)),
                  cleared, r, s, picture, std::nullopt, std::nullopt);
      cleared = true;
      bare = false;
      continue;
    }
    // Layers that read the stack under them, or draw a sibling that may.
    if (!drawn_alone(layer)) make_ready();
    // A shader layer laid normally lays itself over the stack in its own pass.
    if (const auto* shader = std::get_if<eg::LayerKind::Shader>(&layer.kind);
        shader && hw && layer.blend == eg::LayerBlend::normal && !filtered && !layer.matte &&
        !c.space && !layer_space::takes_3d_path(layer.transform) &&
        flat_map(layer.transform, c.scope, float(c.width), float(c.height))) {
      if (const auto drawn = user_shader(list, c, s, *shader, a)) {
        release(s);
        s = *drawn;
        bare = false;
      }
      continue;
    }
    if (std::holds_alternative<eg::LayerKind::Adjust>(layer.kind) &&
        layer.blend == eg::LayerBlend::normal && a >= 0.999f && !layer.matte) {
      make_ready();
      bool owned = true;
      s = apply_filters(list, c, s, owned, layer.filters, &layers, s);
      bare = false;
      continue;
    }
    const auto r = render_layer(list, c, layer, layers, s);
    if (!r) continue;
    if (bare && r->owned && r->matte_mode == 0 && layer.blend == eg::LayerBlend::normal &&
        a >= 0.999f && pool_[r->texture].width == c.width && pool_[r->texture].height == c.height) {
      release(s);
      s = r->texture;
      cleared = true;
      bare = false;
      continue;
    }
    make_ready();
    bare = false;
    if (hw) {
      Fx b{};
      b.v[0] = {float(r->matte_mode), a, 0, 0};
      run_pass(list, PassKind::Blit, hardware_variant(layer.blend), b, s, r->texture, r->matte);
    } else {
      const std::uint32_t next = acquire_texture(c.width, c.height);
      Fx b{};
      b.v[0] = {float(std::size_t(layer.blend)), a, float(r->matte_mode), 0};
      run_pass(list, PassKind::Composite, Variant::Normal, b, next, s, r->texture, r->matte);
      release(s);
      s = next;
    }
    if (r->owned) release(r->texture);
  }
  make_ready();
  for (const auto& [id, t] : cache) release(t);
  mattes_ = outer;
  return s;
}

namespace {

// The controls' values, checked, read by name from this thread's effect context while the
// stack is drawn (the outer effect's come back after).
qm_core::model::clip_effect::EffectContext controls_context(const compositor::EffectLayer& e) {
  qm_core::model::clip_effect::EffectContext context;
  // The phase stays below 1, so a cycling value's last key is met only at the cycle's end.
  context.cycle_time = std::min(checked(e.cycle, 0, 1, 0), std::nextafter(1.0f, 0.0f));
  for (std::size_t k = 0; k < context.binds.size() && k < e.binds.size(); ++k)
    if (e.binds[k] && std::isfinite(*e.binds[k]))
      context.binds[k] = checked(*e.binds[k], -1e3f, 1e3f, 0);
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
  if (const auto* shader = std::get_if<eg::LayerKind::Shader>(&layer.kind))
    for (const char* name : {"sample_a", "sample_clip", "t0"})
      if (shader->code.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace

int EffectPass::first_blur_halvings(const compositor::EffectLayer& e, std::uint32_t width,
                                    std::uint32_t height) {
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
        ++readers;
        reader = &l;
      }
      if (l.matte) drawn_by_others.insert(l.matte->layer);
      for (const auto& f : l.filters)
        if (const auto* d = std::get_if<eg::filter::Displace>(&f.filter))
          drawn_by_others.insert(d->map);
      if (const auto* group = std::get_if<eg::LayerKind::Group>(&l.kind)) self(self, group->layers);
    }
  };
  walk(walk, stack);
  if (readers != 1 || reader < stack.data() || reader >= stack.data() + stack.size() ||
      drawn_by_others.contains(reader->id) || reader->hidden || reader->matte ||
      layer_space::takes_3d_path(reader->transform))
    return 0;
  Stack c;
  c.width = std::max(width, 1u);
  c.height = std::max(height, 1u);
  c.scope = {checked(e.progress, 0, 1, 0), e.effect.get()};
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
  return halvings > 1 ? halvings / 2 * 2 : halvings;
}

std::uint32_t EffectPass::render_effect(CommandList& list, const compositor::EffectLayer& e,
                                        const EffectInputs& inputs, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t slot) {
  static const std::vector<eg::EffectGraphLayer> kNone;
  const auto& stack = e.effect ? e.effect->stack : kNone;
  ensure_params((16 + count_records(stack) + records_.size()) * kRecordBytes);
  if (slots_.size() <= slot) slots_.resize(slot + 1);
  ResultSlot& held = slots_[slot];
  held.used = true;
  if (held.texture) {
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
    const auto outer = std::pair(halved_a_, halved_a_count_);
    halved_a_ = inputs.a_halvings > 0 ? inputs.a : std::nullopt;
    halved_a_count_ = halved_a_ ? inputs.a_halvings : 0;
    r = render_stack(list, c, stack);
    std::tie(halved_a_, halved_a_count_) = outer;
  }

  const float o = checked(e.opacity, 0, 1, 0);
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

void EffectPass::end_frame() {
  for (auto& s : slots_) {
    if (!s.used && s.texture) {
      if (*s.texture < pool_.size()) pool_[*s.texture].kept = false;
      s.texture.reset();
    }
    s.used = false;
  }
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
  for (auto& [key, e] : particles_) e.used = false;
  frame_buffers_.clear();
  atlas_retired_views_.clear();
  atlas_retired_.clear();
}

namespace {

// A size x size x layers single-byte array texture holding `bytes`, uploaded in one write.
std::pair<Owned<Texture>, Owned<TextureView>> layered_r8_texture(
    Device& dev, const std::string& label, std::uint32_t size, std::uint32_t layers,
    std::span<const std::uint8_t> bytes) {
  TextureDesc d;
  d.label = label;
  d.width = d.height = size;
  d.depth = layers;
  d.format = TextureFormat::R8Unorm;
  d.usage = texture_usage::CopyDst | texture_usage::TextureBinding;
  d.dimension = TextureDimension::D2Array;
  Owned<Texture> tex{&dev, dev.create_texture(d)};
  dev.write_texture(tex.get(), std::as_bytes(bytes), size, size, size, layers);
  Owned<TextureView> view{&dev, dev.create_view(tex.get())};
  return {std::move(tex), std::move(view)};
}

// Resampled with a triangle filter as wide as the step between output pixels (at least one
// source pixel), one axis after the other; 8-bit RGBA in and out.
std::vector<float> triangle_axis(const std::vector<float>& in, std::uint32_t w, std::uint32_t h,
                                 std::uint32_t out_n, bool along_x) {
  const std::uint32_t n = along_x ? w : h;
  const std::uint32_t other = along_x ? h : w;
  const double scale = double(out_n) / double(n);
  const double support = std::max(1.0, 1.0 / scale);
  std::vector<float> out(std::size_t(out_n) * other * 4, 0.0f);
  for (std::uint32_t o = 0; o < out_n; ++o) {
    const double centre = (o + 0.5) / scale;
    const auto lo = std::int64_t(std::floor(centre - support));
    const auto hi = std::int64_t(std::ceil(centre + support));
    std::vector<std::pair<std::uint32_t, double>> taps;
    double total = 0;
    for (std::int64_t i = std::max<std::int64_t>(lo, 0); i < std::min<std::int64_t>(hi, n); ++i) {
      const double wgt = std::max(0.0, 1.0 - std::abs((double(i) + 0.5 - centre) / support));
      if (wgt <= 0) continue;
      taps.emplace_back(std::uint32_t(i), wgt);
      total += wgt;
    }
    if (total <= 0) continue;
    for (std::uint32_t q = 0; q < other; ++q)
      for (const auto& [i, wgt] : taps) {
        const std::size_t src =
            along_x ? (std::size_t(q) * w + i) * 4 : (std::size_t(i) * w + q) * 4;
        const std::size_t dst =
            along_x ? (std::size_t(q) * out_n + o) * 4 : (std::size_t(o) * w + q) * 4;
        for (int ch = 0; ch < 4; ++ch) out[dst + ch] += float(wgt / total) * in[src + ch];
      }
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> EffectPass::picture_tip(const std::string& path) {
  constexpr std::uint32_t N = brush_tips::kTipSize;
  std::vector<std::uint8_t> layer(std::size_t(N) * N, 0);
  auto pic = sprite::load_picture(path, kMaxTextureDimension2D);
  if (!pic || pic->width == 0 || pic->height == 0 ||
      pic->pixels.size() < std::size_t(pic->width) * pic->height * 4)
    return layer;
  const std::uint32_t w = pic->width, h = pic->height;
  bool opaque = true;
  for (std::size_t i = 3; i < pic->pixels.size(); i += 4) opaque = opaque && pic->pixels[i] >= 250;
  const double scale = double(N) / double(std::max(w, h));
  const auto nw = std::uint32_t(std::max(1.0, std::round(w * scale)));
  const auto nh = std::uint32_t(std::max(1.0, std::round(h * scale)));
  std::vector<float> px(pic->pixels.begin(), pic->pixels.end());
  px = triangle_axis(px, w, h, nw, true);
  px = triangle_axis(px, nw, h, nh, false);
  const std::uint32_t x0 = (N - nw) / 2, y0 = (N - nh) / 2;
  for (std::uint32_t y = 0; y < nh; ++y)
    for (std::uint32_t x = 0; x < nw; ++x) {
      const float* p = &px[(std::size_t(y) * nw + x) * 4];
      auto b = [](float v) { return std::uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
      const std::uint32_t v = opaque ? (54 * b(p[0]) + 183 * b(p[1]) + 19 * b(p[2])) >> 8 : b(p[3]);
      layer[std::size_t(y0 + y) * N + x0 + x] = std::uint8_t(v);
    }
  return layer;
}

EffectPass::PictureTips EffectPass::picture_tips(const te::TransitionEffect* effect) {
  PictureTips out;
  if (!effect) return out;
  std::set<std::string> used;
  std::function<void(const std::vector<eg::EffectGraphLayer>&)> walk =
      [&](const std::vector<eg::EffectGraphLayer>& layers) {
        for (const auto& l : layers) {
          if (const auto* p = std::get_if<eg::LayerKind::Paint>(&l.kind))
            for (const auto& st : p->strokes)
              if (st.brush.tip_asset) used.insert(*st.brush.tip_asset);
          if (const auto* g = std::get_if<eg::LayerKind::Group>(&l.kind)) walk(g->layers);
        }
      };
  walk(effect->stack);
  for (const auto& a : effect->assets) {
    if (!used.contains(a.id) || std::ranges::find(out.names, a.id) != out.names.end()) continue;
    out.names.push_back(a.id);
    out.paths.push_back(a.file);
  }
  return out;
}

void EffectPass::ensure_brush_atlas(const std::vector<std::string>& paths) {
  if (atlas_tips_ && paths == atlas_paths_) return;
  atlas_paths_ = paths;
  ++atlas_builds_;
  auto tips = brush_tips::tip_bytes();
  for (const auto& p : paths) {
    const auto layer = picture_tip(p);
    tips.insert(tips.end(), layer.begin(), layer.end());
  }
  const auto layers = std::uint32_t(brush_tips::kTipCount + paths.size());
  // Passes recorded earlier this frame may still read the atlas being replaced.
  for (auto* t : {&atlas_tips_, &atlas_grains_})
    if (*t) atlas_retired_.push_back(std::move(*t));
  for (auto* v : {&atlas_tips_view_, &atlas_grains_view_})
    if (*v) atlas_retired_views_.push_back(std::move(*v));
  std::tie(atlas_tips_, atlas_tips_view_) = layered_r8_texture(
      *device_, "brush tips", brush_tips::kTipSize, std::min(layers, kMaxTextureArrayLayers), tips);
  atlas_tip_layers_ = std::min(layers, kMaxTextureArrayLayers);
  const auto grains = brush_tips::grain_bytes();
  std::tie(atlas_grains_, atlas_grains_view_) = layered_r8_texture(
      *device_, "brush grains", brush_tips::kGrainSize, brush_tips::kGrainCount, grains);
  if (!grain_sampler_)
    grain_sampler_ = {device_, device_->create_sampler({"brush grain", true, true})};
}

}  // namespace qm_engine::effects
