#include "qm/engine/effects/effect_pass.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "qm/engine/compositor/color_layer.hpp"
#include "qm/engine/gpu/context.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::effects {

using namespace qm_engine::gpu;

namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
constexpr std::uint32_t kFilmSlots = compositor::ColorLayerPass::kSlots;

constexpr BlendComponent kOver{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add};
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
  return b == eg::LayerBlend::add ? Variant::Add : b == eg::LayerBlend::screen ? Variant::Screen
                                                                               : Variant::Normal;
}

bool hardware_blend(eg::LayerBlend b) {
  return b == eg::LayerBlend::normal || b == eg::LayerBlend::add || b == eg::LayerBlend::screen;
}

bool in_range(const eg::EffectGraphLayer& layer, float p) {
  return p >= layer.from && p <= layer.to;  // a NaN on either side skips the layer
}

std::size_t count_records(const std::vector<eg::EffectGraphLayer>& layers) {
  std::size_t n = 0;
  for (const auto& l : layers) {
    n += 24 * l.filters.size() + 8;
    if (const auto* g = std::get_if<eg::LayerKind::Group>(&l.kind)) n += count_records(g->layers);
  }
  return n;
}

}  // namespace

// The state of one stack walk.
struct EffectPass::Stack {
  std::uint32_t width = 1, height = 1;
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
      {shader_stage::Fragment, BindingType::Sampler}};
  layout_ = {&dev, gpu_bind_group_layout(dev, entries)};
  sampler_ = {&dev, dev.create_sampler({"effect", true})};
  blank_ = {&dev, dev.create_texture({.label = "effect blank",
                                      .width = 1,
                                      .height = 1,
                                      .format = format,
                                      .usage = texture_usage::CopyDst |
                                               texture_usage::TextureBinding})};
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
  const char* plain_entries[] = {"content_fs", "filter_fs", "composite_fs", "cover_fs"};
  for (std::size_t i = 0; i < plain_.size(); ++i) {
    auto p = make(plain_entries[i], std::nullopt);
    if (!p) return std::unexpected(p.error());
    plain_[i] = *p;
  }
  auto present = make("present_fs", kNormal);
  if (!present) return std::unexpected(present.error());
  present_ = *present;
  const BlendState variants[] = {kNormal, kAdd, kScreen};
  for (std::size_t i = 0; i < 3; ++i) {
    auto c = make("content_fs", variants[i]);
    if (!c) return std::unexpected(c.error());
    content_blend_[i] = *c;
    auto b = make("blit_fs", variants[i]);
    if (!b) return std::unexpected(b.error());
    blit_[i] = *b;
  }
  auto film = compositor::ColorLayerPass::create(dev, format, lut_layout);
  if (!film) return std::unexpected(film.error());
  film_pass_ = std::move(*film);
  return {};
}

RenderPipeline EffectPass::pipeline(PassKind kind, Variant v) const {
  const auto i = std::min<std::size_t>(std::size_t(v), 2);
  switch (kind) {
    case PassKind::Content: return plain_[0];
    case PassKind::Filter: return plain_[1];
    case PassKind::Composite: return plain_[2];
    case PassKind::Cover: return plain_[3];
    case PassKind::Present: return present_;
    case PassKind::ContentBlend: return content_blend_[i];
    case PassKind::Blit: return blit_[i];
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
  e.texture = {device_, device_->create_texture(
                            {.label = "effect layer",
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
                                 std::optional<std::uint32_t> t2) {
  auto v = [&](std::optional<std::uint32_t> t) { return t ? view(*t) : blank_view_.get(); };
  groups_.emplace_back(device_, device_->create_bind_group(
                                    {"effect",
                                     layout_.get(),
                                     {{0, BufferBinding{params_.get(), 0, kRecordBytes}},
                                      {1, v(t0)},
                                      {2, v(t1)},
                                      {3, v(t2)},
                                      {4, sampler_.get()}}}));
  return groups_.back().get();
}

void EffectPass::run_pass(CommandList& list, PassKind kind, Variant variant, Fx record,
                          std::uint32_t target, std::optional<std::uint32_t> t0,
                          std::optional<std::uint32_t> t1, std::optional<std::uint32_t> t2) {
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
  const BindGroup group = bind_group(t0, t1, t2);
  const bool load = kind == PassKind::ContentBlend || kind == PassKind::Blit;
  list.push(cmd::BeginRenderPass{"effect", view(target), load ? LoadOp::Load : LoadOp::Clear, {}});
  list.push(cmd::SetPipeline{pipeline(kind, variant)});
  list.push(cmd::SetBindGroup{0, group, {offset}});
  list.push(cmd::Draw{3, 1, 0, 0});
  list.push(cmd::EndRenderPass{});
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
  if (records_.empty()) return;
  const auto bytes = std::as_bytes(std::span(records_));
  auto write = [&](const Owned<Buffer>& buffer, std::uint64_t capacity) {
    if (buffer) device_->write_buffer(buffer.get(), 0, bytes.first(std::min<std::size_t>(bytes.size(), capacity)));
  };
  write(params_, params_capacity_);
  for (const auto& [old, capacity] : retired_) write(old, capacity);
}

std::uint32_t EffectPass::blur(CommandList& list, std::uint32_t n, float radius) {
  std::uint32_t w = n < pool_.size() ? pool_[n].width : 1, h = n < pool_.size() ? pool_[n].height : 1;
  const std::uint32_t w0 = w, h0 = h;
  const float d = float(frame_width_) / float(std::max(w, 1u));
  float sigma = std::max(radius * 0.5f / d, 0.01f);
  std::optional<std::uint32_t> small;
  for (int halvings = 0; sigma > 6 && halvings < 5; ++halvings) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    const std::uint32_t next = acquire_texture(w, h);
    Fx copy{};
    copy.op.x = 2;
    run_pass(list, PassKind::Filter, Variant::Normal, copy, next, small.value_or(n));
    if (small) release(*small);
    small = next;
    sigma /= 2;
  }
  const float taps = std::clamp(std::ceil(3 * sigma), 1.0f, 32.0f);
  const std::uint32_t across = acquire_texture(w, h);
  Fx pass{};
  pass.op.x = 1;
  pass.v[0] = {float(frame_width_) / float(w), 0, sigma, taps};
  run_pass(list, PassKind::Filter, Variant::Normal, pass, across, small.value_or(n));
  const std::uint32_t down = acquire_texture(w, h);
  pass.v[0] = {0, float(frame_height_) / float(h), sigma, taps};
  run_pass(list, PassKind::Filter, Variant::Normal, pass, down, across);
  release(across);
  if (small) release(*small);
  if (w == w0 && h == h0) return down;
  const std::uint32_t full = acquire_texture(w0, h0);
  Fx copy{};
  copy.op.x = 2;
  run_pass(list, PassKind::Filter, Variant::Normal, copy, full, down);
  release(down);
  return full;
}

std::uint32_t EffectPass::apply_filter(CommandList& list, const Stack& c, std::uint32_t n,
                                       const eg::Filter& filter, bool release_input) {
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
  if (const auto* b = std::get_if<f::Blur>(&filter)) {
    const float radius = c.value(b->radius, 0, 4000, 0) * k;
    if (radius >= 0.3f) out = blur(list, n, radius);
  } else if (const auto* db = std::get_if<f::DirectionalBlur>(&filter)) {
    const float len = c.value(db->length, -8000, 8000, 0) * k;
    const float th_ = c.value(db->angle, -1e6f, 1e6f, 0) * kDegrees;
    r.v[0] = {len * std::cos(th_), len * std::sin(th_), 0, 0};
    out = one_pass(3, r);
  } else if (const auto* rb = std::get_if<f::RadialBlur>(&filter)) {
    r.v[0] = {c.value(rb->x, -100, 100, 0.5f) * W, c.value(rb->y, -100, 100, 0.5f) * H,
              c.value(rb->amount, -100, 100, 0), rb->spin ? 1.0f : 0.0f};
    out = one_pass(4, r);
  } else if (const auto* g = std::get_if<f::Glow>(&filter)) {
    r.v[0].x = c.value(g->threshold, -1, 2, 0.6f);
    const std::uint32_t bright = one_pass(5, r);
    const std::uint32_t blurred = blur(list, bright, std::max(c.value(g->radius, 0, 4000, 0) * k, 0.5f));
    release(bright);
    const auto col = rgb(g->color);
    Fx add{};
    add.v[0] = {col[0], col[1], col[2], c.value(g->intensity, 0, 100, 1)};
    out = one_pass(6, add, blurred);
    release(blurred);
  } else if (const auto* lv = std::get_if<f::Levels>(&filter)) {
    r.v[0] = {c.value(lv->black, -10, 10, 0), c.value(lv->white, -10, 10, 1),
              c.value(lv->gamma, 0.01f, 100, 1), lv->alpha ? 1.0f : 0.0f};
    out = one_pass(11, r);
  } else if (const auto* co = std::get_if<f::Color>(&filter)) {
    const auto tint = rgb(co->tint);
    r.v[0] = {c.value(co->brightness, -10, 10, 0), c.value(co->contrast, -100, 100, 1),
              c.value(co->saturation, -100, 100, 1), c.value(co->hue, -1e6f, 1e6f, 0) * kDegrees};
    r.v[1] = {tint[0], tint[1], tint[2], c.value(co->tint_amount, 0, 1, 0)};
    r.v[2].x = co->invert ? 1.0f : 0.0f;
    out = one_pass(12, r);
  } else if (const auto* ch = std::get_if<f::Chroma>(&filter)) {
    const float a = c.value(ch->amount, -8000, 8000, 0) * k;
    const float th_ = c.value(ch->angle, -1e6f, 1e6f, 0) * kDegrees;
    r.v[0] = {a * std::cos(th_), a * std::sin(th_), 0, 0};
    out = one_pass(13, r);
  } else if (const auto* sh = std::get_if<f::Sharpen>(&filter)) {
    r.v[0] = {c.value(sh->amount, -100, 100, 1), std::max(c.value(sh->radius, 0, 2000, 2) * k, 0.2f),
              0, 0};
    out = one_pass(16, r);
  } else if (const auto* px = std::get_if<f::Pixelate>(&filter)) {
    r.v[0] = {std::max(c.value(px->size, 0, 8192, 24) * k, 1.0f), c.value(px->mix, 0, 1, 1), 0, 0};
    out = one_pass(17, r);
  } else if (const auto* gr = std::get_if<f::Grain>(&filter)) {
    const float seconds = checked(c.seconds, -1e7f, 1e7f, 0);
    r.v[0] = {c.value(gr->amount, 0, 10, 0.2f), c.value(gr->size, 0, 2000, 1.5f) * k,
              std::floor(seconds * 24), 0};
    out = one_pass(14, r);
  }
  // Edge glow, choke, displace and warp are not drawn yet: the picture passes unchanged
  // (effects holding them are reported and left to the plain draw).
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
  item.film = compositor::FilmLook{float(std::size_t(layer.look)), float(layer.variant),
                                   c.value(layer.progress, 0, 1, 0), checked(c.seconds, -1e7f, 1e7f, 0),
                                   c.value(layer.amount, 0, 1, 0)};
  film_pass_->prepare(slot, item, 0, 0);
  list.push(cmd::BeginRenderPass{"effect", view(target), LoadOp::Clear, {}});
  film_pass_->draw(list, slot, lut_placeholder_);
  list.push(cmd::EndRenderPass{});
  return target;
}

std::optional<LayerResult> EffectPass::render_layer(CommandList& list, const Stack& c,
                                                    const eg::EffectGraphLayer& layer,
                                                    const std::vector<eg::EffectGraphLayer>& siblings,
                                                    std::uint32_t below) {
  const auto map = flat_map(layer.transform, c.scope, float(c.width), float(c.height));
  if (!map) return std::nullopt;
  auto content = [&](float kind, std::uint32_t w, std::uint32_t h, const Fx& base,
                     std::optional<std::uint32_t> picture) {
    Fx r = base;
    r.op = {kind, 0, 0, 0};
    r.m0 = map->m0;
    r.m1 = map->m1;
    const std::uint32_t out = acquire_texture(w, h);
    run_pass(list, PassKind::Content, Variant::Normal, r, out, picture);
    return out;
  };
  LayerResult res;
  bool has_filters = std::ranges::any_of(layer.filters, [](const eg::LayerFilter& f) { return !f.off; });
  if (const auto* clip = std::get_if<eg::LayerKind::Clip>(&layer.kind)) {
    const auto picture = clip->clip == te::EffectClip::incoming ? c.inputs.b : c.inputs.a;
    if (!picture) return std::nullopt;
    if (map->identity) {
      res = {*picture, false, {}, 0};
    } else {
      res = {content(1, c.width, c.height, Fx{}, picture), true, {}, 0};
    }
  } else if (const auto* solid = std::get_if<eg::LayerKind::Solid>(&layer.kind)) {
    const auto col = color_at(solid->color, c.scope.progress);
    Fx r{};
    r.v[0] = {col[0], col[1], col[2], 1};
    res = {content(2, 8, 8, r, std::nullopt), true, {}, 0};
  } else if (const auto* film_layer = std::get_if<eg::LayerKind::Film>(&layer.kind)) {
    res = {film(list, c, below, *film_layer), true, {}, 0};
  } else if (std::holds_alternative<eg::LayerKind::Adjust>(layer.kind)) {
    if (has_filters) {
      res = {below, false, {}, 0};
    } else {
      // The stack itself cannot be read and written in one pass: lay a copy of it.
      Fx copy{};
      copy.op.x = 2;
      const std::uint32_t out = acquire_texture(c.width, c.height);
      run_pass(list, PassKind::Filter, Variant::Normal, copy, out, below);
      res = {out, true, {}, 0};
    }
  } else if (const auto* group = std::get_if<eg::LayerKind::Group>(&layer.kind)) {
    if (group->space != eg::GroupSpace::flat || group->aspect) return std::nullopt;
    const std::uint32_t walked = render_stack(list, c, group->layers);
    if (map->identity) {
      res = {walked, true, {}, 0};
    } else {
      res = {content(1, c.width, c.height, Fx{}, walked), true, {}, 0};
      release(walked);
    }
  } else {
    return std::nullopt;
  }

  // The track matte: a sibling drawn once per walk and cut to one texture.
  if (layer.matte) {
    const auto it = std::ranges::find_if(
        siblings, [&](const eg::EffectGraphLayer& s) { return s.id == layer.matte->layer; });
    if (it == siblings.end()) {
      if (res.owned) release(res.texture);
      return std::nullopt;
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
  }
  if (!has_filters) return res;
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
  for (const auto& f : layer.filters) {
    if (f.off) continue;
    const std::uint32_t next = apply_filter(list, c, picture, f.filter, owned);
    if (next != picture) owned = true;
    picture = next;
  }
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
  clear_texture(list, s);
  std::set<std::string> matte_sources;
  for (const auto& l : layers)
    if (l.matte) matte_sources.insert(l.matte->layer);
  std::map<std::string, std::uint32_t> cache;
  auto* outer = mattes_;
  mattes_ = &cache;
  const float p = c.scope.progress;
  for (const auto& layer : layers) {
    if (layer.hidden || !in_range(layer, p) || matte_sources.contains(layer.id)) continue;
    const float a = c.value(layer.opacity, 0, 1, 0);
    if (a <= 0 && layer.blend != eg::LayerBlend::stencil_alpha) continue;
    const bool hw = a > 0 && hardware_blend(layer.blend);
    const bool filtered =
        std::ranges::any_of(layer.filters, [](const eg::LayerFilter& f) { return !f.off; });
    const bool clip = std::holds_alternative<eg::LayerKind::Clip>(layer.kind);
    const bool solid = std::holds_alternative<eg::LayerKind::Solid>(layer.kind);
    if (hw && !filtered && !layer.matte && (clip || solid)) {
      const auto map = flat_map(layer.transform, c.scope, float(c.width), float(c.height));
      if (!map) continue;
      Fx r{};
      std::optional<std::uint32_t> picture;
      if (clip) {
        const auto& k = std::get<eg::LayerKind::Clip>(layer.kind);
        picture = k.clip == te::EffectClip::incoming ? c.inputs.b : c.inputs.a;
        if (!picture) continue;
        r.op = {1, 0, 1 - a, 0};
      } else {
        const auto col = color_at(std::get<eg::LayerKind::Solid>(layer.kind).color, p);
        r.op = {2, 0, 1 - a, 0};
        r.v[0] = {col[0], col[1], col[2], 1};
      }
      r.m0 = map->m0;
      r.m1 = map->m1;
      run_pass(list, PassKind::ContentBlend, hardware_variant(layer.blend), r, s, picture);
      continue;
    }
    if (std::holds_alternative<eg::LayerKind::Adjust>(layer.kind) &&
        layer.blend == eg::LayerBlend::normal && a >= 0.999f && !layer.matte) {
      for (const auto& f : layer.filters)
        if (!f.off) s = apply_filter(list, c, s, f.filter, true);
      continue;
    }
    const auto r = render_layer(list, c, layer, layers, s);
    if (!r) continue;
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
  for (const auto& [id, t] : cache) release(t);
  mattes_ = outer;
  return s;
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
  c.scope = {progress_, e.effect.get(), e.controls};
  for (auto& v : c.scope.controls) v = checked(v, -1e6f, 1e6f, 1);
  c.inputs = inputs;
  c.seconds = checked(e.seconds, -1e7f, 1e7f, 0);
  std::uint32_t r = render_stack(list, c, stack);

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
}

}  // namespace qm_engine::effects
