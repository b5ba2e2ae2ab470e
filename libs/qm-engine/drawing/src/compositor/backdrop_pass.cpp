/*
 * Turns a backdrop paint into a uniform block and a bind group, then draws them with a single
 * three-vertex draw. prepare() chooses the path: pictures are loaded into a cache, noise-heavy
 * patterns get a second block and their own target, and gradients, checkers and other patterns go
 * straight into the main block. The groups draw() can bind all read the same main buffer, so the
 * block uploaded last governs whichever one is chosen. In a frame, prepare() runs first, then
 * show() if the caller supplies its own picture, then encode_pattern() ahead of the main render
 * pass, and draw() inside it.
 */
#include "compositor/backdrop_pass.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "qm/engine/gpu/context.hpp"
#include "qm/engine/picture/box_blur.hpp"
#include "qm/engine/picture/picture.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

namespace {

// The image field starts as scale 1 and offset 0, which maps a texture onto the whole output
// unchanged. size.z, the light count, stays 0 until a gradient sets it.
BackdropBlock empty_block(std::uint32_t width, std::uint32_t height) {
  BackdropBlock b;
  b.image = {1, 1, 0, 0};
  b.size = {float(width), float(height), 0, 0};
  return b;
}

// Half away from zero, at least 0, saturated to the target's range (NaN gives 0).
template <class U>
U round_saturated(double v) {
  // Written as a negated comparison so that NaN, which fails every ordering test, also lands here.
  if (!(v > 0)) return 0;
  const double r = std::round(v);
  // Saturation is tested before the cast, since converting an out-of-range double to an integer is
  // undefined. The test is >= because the 64-bit maximum rounds up to 2^64 as a double, a value
  // that no longer fits.
  if (r >= double(std::numeric_limits<U>::max())) return std::numeric_limits<U>::max();
  return U(r);
}

BackdropBlock animated_block(const draw_list::paint::Animated& a, std::uint32_t width,
                             std::uint32_t height) {
  BackdropBlock b = empty_block(width, height);
  // The block has room for six colours, so a paint with eight keeps its first six, and the shader
  // gets the clipped count in params.w.
  const std::size_t n = std::min<std::size_t>(a.colors.size(), 6);
  b.params = {float(BackdropKind::Animated), 0, a.grain, float(n)};
  for (std::size_t k = 0; k < n; ++k)
    b.stops[k] = {a.colors[k][0], a.colors[k][1], a.colors[k][2], 0};
  b.anim = {float(a.pattern), a.circle[0], a.circle[1], a.scale};
  b.anim2 = {a.intensity, 0, a.direction, a.phase};
  const auto seed = backdrop_seed_offset(a.seed);
  // image.xy carries the noise offset here instead of a UV scale, so an animated block can't also
  // describe a picture fit.
  b.image.x = seed[0];
  b.image.y = seed[1];
  return b;
}

}  // namespace

std::array<float, 2> backdrop_seed_offset(std::uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so a seed gives the same offset on every platform.
  // Changing a constant in this mix would move the arrangement of existing seeds.
  std::uint32_t s = seed * 0x9e3779b9u;
  s ^= s >> 16;
  std::array<float, 2> out{};
  // One constant per axis, so x and y get different hashes from the same seed.
  const std::uint32_t streams[2] = {0x51u, 0xa7u};
  for (int i = 0; i < 2; ++i) {
    std::uint32_t h = s ^ streams[i];
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    // The remainder is at most 9972, which keeps each offset between 0 and about 136.6.
    out[i] = float(h % 9973u) * 0.0137f;
  }
  return out;
}

bool backdrop_pattern_reduced(std::uint32_t pattern) {
  switch (pattern) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 11:
      return true;
    // Unlisted patterns are drawn directly into the main pass at full size.
    default:
      return false;
  }
}

std::pair<std::uint32_t, std::uint32_t> backdrop_pattern_size(std::uint32_t width,
                                                              std::uint32_t height) {
  const std::uint32_t short_side = std::min(width, height);
  // 1920x1080 scales by 480/1080 to 853x480, while a short side of 480 or less keeps its size. The
  // lower bound of 1 keeps a zero-sized output from asking for an empty texture.
  if (short_side >= 481) {
    const double s = 480.0 / double(short_side);
    return {std::max(round_saturated<std::uint32_t>(width * s), 1u),
            std::max(round_saturated<std::uint32_t>(height * s), 1u)};
  }
  return {std::max(width, 1u), std::max(height, 1u)};
}

draw_list::Vec4 backdrop_cover(std::uint32_t pw, std::uint32_t ph, std::uint32_t width,
                               std::uint32_t height) {
  const float a = float(pw) / float(std::max(ph, 1u));
  const float c = float(width) / float(std::max(height, 1u));
  // The picture is wider than the output, so its sides are cropped: a 2:1 picture over a square
  // samples half its width, starting at 0.25. The other case crops top and bottom in the same way.
  if (a > c) return {c / a, 1, (1 - c / a) / 2, 0};
  return {1, a / c, 0, (1 - a / c) / 2};
}

std::uint64_t backdrop_picture_blur(float blur, std::uint32_t pw, std::uint32_t ph,
                                    std::uint32_t width, std::uint32_t height) {
  // The larger of the two side ratios converts the blur. A 2560x1440 picture over 1280x720 has a
  // ratio of 2, so a blur of 10 becomes a radius of 20.
  const double ratio =
      std::max(double(pw) / double(std::max(width, 1u)), double(ph) / double(std::max(height, 1u)));
  return round_saturated<std::uint64_t>(double(blur) * ratio);
}

// Rounding lets nearby blurs share a cache entry: 9.6 and 10.2 both give 10.
std::uint32_t backdrop_blur_key(float blur) { return round_saturated<std::uint32_t>(blur); }

BackdropBlock backdrop_block(const draw_list::BackdropPaint& paint, std::uint32_t width,
                             std::uint32_t height) {
  BackdropBlock b = empty_block(width, height);
  if (const auto* g = std::get_if<draw_list::paint::Gradient>(&paint)) {
    const std::size_t n = std::min<std::size_t>(g->stops.size(), 6);
    b.params = {float(g->kind), g->angle, g->grain, float(n)};
    for (std::size_t k = 0; k < n; ++k)
      b.stops[k] = {g->stops[k].r, g->stops[k].g, g->stops[k].b, g->stops[k].pos};
    b.base = {g->base[0], g->base[1], g->base[2], 1};
    // Lights are limited to the eight the block can hold, and size.z carries the clipped count.
    const std::size_t m = std::min<std::size_t>(g->blobs.size(), 8);
    b.size.z = float(m);
    for (std::size_t k = 0; k < m; ++k) {
      const auto& l = g->blobs[k];
      b.blob[k] = {l.x, l.y, l.size, l.intensity};
      b.blob_color[k] = {l.r, l.g, l.b, 1};
    }
  } else if (const auto* c = std::get_if<draw_list::paint::Checker>(&paint)) {
    // The cell follows the short side: 1080 gives 27 px, and anything below 160 stays at 4 px.
    const float cell = std::max(float(std::min(width, height)) / 40.0f, 4.0f);
    b.params = {float(BackdropKind::Checker), cell, 0, 0};
    // NaN is tested separately because clamp would return it unchanged.
    const float alpha = std::isnan(c->alpha) ? 0.0f : std::clamp(c->alpha, 0.0f, 1.0f);
    b.base = {c->color[0], c->color[1], c->color[2], alpha};
  } else if (const auto* a = std::get_if<draw_list::paint::Animated>(&paint)) {
    b = animated_block(*a, width, height);
  }
  return b;
}

std::expected<std::unique_ptr<BackdropPass>, std::string> BackdropPass::create(
    Device& dev, TextureFormat format) {
  std::unique_ptr<BackdropPass> p(new BackdropPass(dev));
  p->module_ = {&dev, gpu_shader_module(dev, "backdrop", shaders::module_source("backdrop"))};
  const BindGroupLayoutEntry entries[] = {{shader_stage::Fragment, BindingType::UniformBuffer},
                                          {shader_stage::Fragment, BindingType::Texture2D},
                                          {shader_stage::Fragment, BindingType::Sampler}};
  p->layout_ = {&dev, gpu_bind_group_layout(dev, entries)};
  const BindGroupLayout layouts[] = {p->layout_.get()};
  auto main = gpu_render_pipeline(dev, p->module_.get(), "backdrop_vs", "backdrop_fs", layouts,
                                  format, std::nullopt, {});
  if (!main) return std::unexpected(main.error());
  p->main_ = {&dev, *main};
  // A pipeline is tied to its target format, so the same shaders are built a second time for the
  // half-float pattern texture.
  auto pattern = gpu_render_pipeline(dev, p->module_.get(), "backdrop_vs", "backdrop_fs", layouts,
                                     TextureFormat::Rgba16Float, std::nullopt, {});
  if (!pattern) return std::unexpected(pattern.error());
  p->pattern_ = {&dev, *pattern};
  const std::uint32_t usage = buffer_usage::Uniform | buffer_usage::CopyDst;
  // The pattern and main blocks are both needed in one frame; a shared buffer would keep only the
  // one written last.
  p->main_buffer_ = {&dev, dev.create_buffer({"backdrop", sizeof(BackdropBlock), usage})};
  p->pattern_buffer_ = {&dev,
                        dev.create_buffer({"backdrop pattern", sizeof(BackdropBlock), usage})};

  auto placeholder = [&](Owned<Texture>& texture, Owned<TextureView>& view) {
    texture = {&dev, dev.create_texture(
                         {.label = "backdrop placeholder",
                          .format = TextureFormat::Rgba8Unorm,
                          .usage = texture_usage::CopyDst | texture_usage::TextureBinding})};
    // The layout requires a texture at binding 1 even for paints that have none, so a single
    // opaque black texel fills the place.
    const std::uint8_t black[4] = {0, 0, 0, 255};
    dev.write_texture(texture.get(), std::as_bytes(std::span(black)), 4, 1, 1);
    view = {&dev, dev.create_view(texture.get())};
  };
  placeholder(p->placeholder_, p->placeholder_view_);
  placeholder(p->pattern_placeholder_, p->pattern_placeholder_view_);
  p->sampler_ = {&dev, dev.create_sampler({"backdrop", true})};
  p->pattern_sampler_ = {&dev, dev.create_sampler({"backdrop pattern", true})};
  p->default_group_ = {&dev, dev.create_bind_group({"backdrop",
                                                    p->layout_.get(),
                                                    {{0, BufferBinding{p->main_buffer_.get()}},
                                                     {1, p->placeholder_view_.get()},
                                                     {2, p->sampler_.get()}}})};
  // This group is bound while rendering into the pattern target, and a texture can't be sampled in
  // the pass that writes it, so it reads a placeholder rather than target_.
  p->pattern_group_ = {&dev, dev.create_bind_group({"backdrop pattern",
                                                    p->layout_.get(),
                                                    {{0, BufferBinding{p->pattern_buffer_.get()}},
                                                     {1, p->pattern_placeholder_view_.get()},
                                                     {2, p->pattern_sampler_.get()}}})};
  return p;
}

void BackdropPass::upload(Buffer buffer, const BackdropBlock& block) {
  device_->write_buffer(buffer, 0, bytes_of(block));
  // last_block_ mirrors the main buffer only; pattern uploads leave it alone.
  if (buffer == main_buffer_.get()) last_block_ = block;
}

// The group reads main_buffer_, so the main block decides how the view is sampled. Whoever draws
// with it needs a matching block uploaded first, as show() and prepare() do.
Owned<BindGroup> BackdropPass::view_bind_group(TextureView view) const {
  Device& dev = *device_;
  // The sampler must outlive the group: it is kept with the pass's own.
  return {&dev, dev.create_bind_group(
                    {"backdrop view",
                     layout_.get(),
                     {{0, BufferBinding{main_buffer_.get()}}, {1, view}, {2, sampler_.get()}}})};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> BackdropPass::pattern_target_size() const {
  if (!target_) return std::nullopt;
  return std::pair{target_->width, target_->height};
}

bool BackdropPass::cache_picture(const Key& key, float blur, std::uint32_t width,
                                 std::uint32_t height) {
  auto picture = sprite::load_picture(key.first, kPictureSize);
  // The byte count is computed in size_t so that large sides don't wrap in 32 bits, and a short
  // buffer is rejected before the blur and upload read it. A failure stores nothing, so the next
  // prepare() with this key tries to load again.
  if (!picture || picture->width == 0 || picture->height == 0 ||
      picture->pixels.size() < std::size_t(picture->width) * picture->height * 4)
    return false;
  const std::uint64_t r =
      backdrop_picture_blur(blur, picture->width, picture->height, width, height);
  if (r >= 1) {
    // Half the radius is used per box pass, between 1 and 2^20: r = 20 gives 10, and r = 1 still
    // gives 1.
    const std::uint32_t q =
        std::uint32_t(std::min<std::uint64_t>(std::max<std::uint64_t>(r / 2, 1), 1u << 20));
    std::vector<std::uint8_t> scratch(picture->pixels.size());
    // Repeated box blurs approach a Gaussian. Each round goes to scratch and back, so the finished
    // pixels end up in picture->pixels, which is what gets uploaded.
    for (int round = 0; round < 3; ++round) {
      picture::box_blur_pass(picture->pixels, scratch, picture->width, picture->height, q, false);
      picture::box_blur_pass(scratch, picture->pixels, picture->width, picture->height, q, true);
    }
  }
  Device& dev = *device_;
  CachedPicture entry;
  entry.width = picture->width;
  entry.height = picture->height;
  entry.texture = {
      &dev, dev.create_texture({.label = "backdrop picture",
                                .width = entry.width,
                                .height = entry.height,
                                .format = TextureFormat::Rgba8Unorm,
                                .usage = texture_usage::TextureBinding | texture_usage::CopyDst})};
  dev.write_texture(entry.texture.get(), std::as_bytes(std::span(picture->pixels)), entry.width * 4,
                    entry.width, entry.height);
  entry.view = {&dev, dev.create_view(entry.texture.get())};
  entry.sampler = {&dev, dev.create_sampler({"backdrop picture", true})};
  entry.group = {&dev, dev.create_bind_group({"backdrop",
                                              layout_.get(),
                                              {{0, BufferBinding{main_buffer_.get()}},
                                               {1, entry.view.get()},
                                               {2, entry.sampler.get()}}})};
  // A full cache is emptied as a whole: a sixth key drops the five held and then becomes the only
  // entry. Clearing before the insertion is what lets the new picture survive.
  if (pictures_.size() >= kPictureCache) pictures_.clear();
  pictures_.insert_or_assign(key, std::move(entry));
  return true;
}

bool BackdropPass::prepare(const std::optional<draw_list::BackdropPaint>& paint,
                           std::uint32_t width, std::uint32_t height) {
  // Last frame's choice is dropped before any early return, so a false result leaves no picture,
  // pattern or caller's view selected.
  current_.reset();
  pattern_flag_ = false;
  shown_ = {};
  if (!paint) return false;
  if (std::holds_alternative<draw_list::paint::Blur>(*paint)) return false;

  if (const auto* picture = std::get_if<draw_list::paint::Picture>(&*paint)) {
    Key key{picture->source, backdrop_blur_key(picture->blur)};
    if (!pictures_.contains(key) && !cache_picture(key, picture->blur, width, height)) return false;
    const auto it = pictures_.find(key);
    if (it == pictures_.end()) return false;
    BackdropBlock b = empty_block(width, height);
    b.params = {float(BackdropKind::Picture), 0, 0, 0};
    b.image = backdrop_cover(it->second.width, it->second.height, width, height);
    // Only the key is kept, not a pointer into the cache; draw() looks the entry up again.
    current_ = std::move(key);
    upload(main_buffer_.get(), b);
    return true;
  }

  const auto* animated = std::get_if<draw_list::paint::Animated>(&*paint);
  if (animated && backdrop_pattern_reduced(animated->pattern)) {
    const auto [pw, ph] = backdrop_pattern_size(width, height);
    BackdropBlock pattern = animated_block(*animated, pw, ph);
    // Grain is switched off in the reduced picture and put in the main block below. Otherwise it
    // would be stretched with the pattern and then added a second time.
    pattern.params.z = 0;
    upload(pattern_buffer_.get(), pattern);
    // The target is remade only when the reduced size changes, so animating at a steady size
    // allocates nothing new here.
    if (!target_ || target_->width != pw || target_->height != ph) {
      Device& dev = *device_;
      PatternTarget t;
      t.width = pw;
      t.height = ph;
      t.texture = {&dev, dev.create_texture({.label = "backdrop pattern",
                                             .width = pw,
                                             .height = ph,
                                             .format = TextureFormat::Rgba16Float,
                                             .usage = texture_usage::RenderAttachment |
                                                      texture_usage::TextureBinding})};
      t.view = {&dev, dev.create_view(t.texture.get())};
      t.group = view_bind_group(t.view.get());
      target_ = std::move(t);
    }
    BackdropBlock main = empty_block(width, height);
    // The finished pattern is sampled as a picture. It has the output's shape apart from rounding,
    // so the default scale and offset from empty_block() serve without a cover fit.
    main.params = {float(BackdropKind::Picture), 0, animated->grain, 0};
    upload(main_buffer_.get(), main);
    pattern_flag_ = true;
    return true;
  }
  // Gradients, checkers and full-size patterns need no texture; current_ stays empty and draw()
  // binds the default group.
  upload(main_buffer_.get(), backdrop_block(*paint, width, height));
  return true;
}

void BackdropPass::encode_pattern(CommandList& list) const {
  // Makes the call harmless on frames without a reduced pattern, so callers need not check first.
  if (!pattern_flag_ || !target_) return;
  list.push(cmd::BeginRenderPass{"backdrop pattern", target_->view.get(), LoadOp::Clear,
                                 Color{0, 0, 0, 1}});
  list.push(cmd::SetPipeline{pattern_.get()});
  list.push(cmd::SetBindGroup{0, pattern_group_.get(), {}});
  list.push(cmd::Draw{3, 1, 0, 0});
  list.push(cmd::EndRenderPass{});
}

void BackdropPass::show(BindGroup view_group, std::uint32_t width, std::uint32_t height) {
  // shown_ takes precedence in draw(), and the other choices are cleared so that no pattern is
  // encoded for a frame that won't show it. The next prepare() clears shown_, so this has to be
  // called again for each frame that uses it.
  current_.reset();
  pattern_flag_ = false;
  shown_ = view_group;
  BackdropBlock b = empty_block(width, height);
  b.params = {float(BackdropKind::Picture), 0, 0, 0};
  upload(main_buffer_.get(), b);
}

void BackdropPass::draw(CommandList& list) const {
  // The order of these tests matters: a caller's view comes first, then the pattern, then a cached
  // picture. With none of them chosen, the default group draws from the uniform block alone.
  BindGroup group;
  if (shown_) {
    group = shown_;
  } else if (pattern_flag_) {
    if (!target_) return;
    group = target_->group.get();
  } else if (!current_) {
    group = default_group_.get();
  } else {
    const auto it = pictures_.find(*current_);
    if (it == pictures_.end()) return;
    group = it->second.group.get();
  }
  list.push(cmd::SetPipeline{main_.get()});
  list.push(cmd::SetBindGroup{0, group, {}});
  list.push(cmd::Draw{3, 1, 0, 0});
}

}  // namespace qm_engine::compositor
